#pragma once
// The web updater as the main window holds it: made at the start-up step by the window's factory,
// asked for updates by the menu, asked about a running download at closing; and what it asks of
// the main window: its window, the "Updates Available" item, the message list, closing, and the
// update options kept in the application-state file.

#include <memory>
#include <string>

#include "common/ControlStates.h"
#include "common/Prompt.h"
#include "mainform/MainWindowHost.h"
#include "session/AppState.h"
#include "session/Session.h"
#include "update/WebUpdater.h"
#include "update/WebUpdaterUnit.h"

class TWebUpdaterLink : public IWebUpdaterHost {
public:
  TWebUpdaterLink(TSession& Session, TControlStates& Controls, IPrompt& Prompt, IMainWindowHost& Host);
  TWebUpdaterLink(const TWebUpdaterLink&) = delete;
  TWebUpdaterLink& operator=(const TWebUpdaterLink&) = delete;

  // Makes the updater of the window (none without one); it then checks at start-up.
  TWebUpdaterFactory WebUpdaterFactory;
  // The start-up step: a second one (after a failed restore) keeps the updater of the first.
  void CreateWebUpdater();
  IWebUpdater* WebUpdater() const { return FWebUpdater.get(); }
  // "Check for updates" and "Updates Available".
  void CheckForUpdates();
  // False while a download runs: the user is told and shown the updates window. Otherwise the
  // updater's worker ends.
  bool CloseQuery();
  // The program ends: the updater goes.
  void Close() { FWebUpdater.reset(); }

  // IWebUpdaterHost
  void ShowDialog() override;
  bool DialogShowing() const override;
  void SetUpdatesAvailableVisible(bool Visible) override;
  void AddMessage(const std::string& Text, bool IsError) override;
  void CloseMainWindow() override;
  // Shown by the web updater window; kept with the window placement.
  TUpdateOptions Options() const override;
  void SetOptions(const TUpdateOptions& Options) override;

private:
  TSession& FSession;
  TControlStates& FControls;
  IPrompt& FPrompt;
  IMainWindowHost& FHost;
  std::unique_ptr<IWebUpdater> FWebUpdater;
  TUpdateOptions FUpdateOptions;
};
