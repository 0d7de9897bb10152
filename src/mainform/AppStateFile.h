#pragma once
// The application-state file: the main window's placement, the update options, the log window's
// choices and the recent settings files, read at the start-up step and written at the end.

#include <string>

#include "common/VrlListBox.h"
#include "logging/LogUnit.h"
#include "mainform/AppEnvironment.h"
#include "mainform/MainWindowHost.h"
#include "mainform/WebUpdaterHost.h"
#include "settings/SettingsUnit.h"

class TAppStateFile {
public:
  TAppStateFile(const TAppEnvironment& Environment, IMainWindowHost& Host, TLogForm& LogForm, TSettingsForm& SettingsForm,
                TWebUpdaterLink& WebUpdates, TVrlListBox& Messages);
  TAppStateFile(const TAppStateFile&) = delete;
  TAppStateFile& operator=(const TAppStateFile&) = delete;

  // The file is still to be read (again after a failed read).
  bool Pending() const { return FPending; }
  // Reads the file, creating it and its folders the first time; a failure is reported in the
  // message list and the file stays pending.
  void Restore();
  // Failures are ignored: the program is ending.
  void Save();

private:
  bool Read(std::string& Error);

  const TAppEnvironment& FEnvironment;
  IMainWindowHost& FHost;
  TLogForm& FLogForm;
  TSettingsForm& FSettingsForm;
  TWebUpdaterLink& FWebUpdates;
  TVrlListBox& FMessages;
  bool FPending = true;
};
