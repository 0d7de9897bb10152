/*
 * Reads and writes the application-state file for the main window and the windows it hosts.
 * Restore runs Read and clears the pending flag only when Read succeeds. Read creates the folders,
 * then either seeds a new file with the window width or restores the placement, update options,
 * log choices and recent files. Save writes the same parts back with one file update.
 */
#include "mainform/AppStateFile.h"

#include <filesystem>
#include <system_error>

#include "common/IniFile.h"
#include "session/AppState.h"

TAppStateFile::TAppStateFile(const TAppEnvironment& Environment, IMainWindowHost& Host, TLogForm& LogForm,
                             TSettingsForm& SettingsForm, TWebUpdaterLink& WebUpdates, TVrlListBox& Messages)
    : FEnvironment(Environment), FHost(Host), FLogForm(LogForm), FSettingsForm(SettingsForm), FWebUpdates(WebUpdates),
      FMessages(Messages) {}

void TAppStateFile::Restore() {
  std::string Error;
  // On failure FPending stays true, so a later Restore can try the whole read again.
  if (!Read(Error)) {
    FMessages.VrlAddItem("Error loading saved settings!", TVrlItemType::aError);
    return;
  }
  FPending = false;
}

bool TAppStateFile::Read(std::string& Error) {
  if (!CreateAppStateFolders(FEnvironment.LocalDataPath(), Error)) return false;
  std::error_code Code;
  // Existence is tested before TIniFile is built; a filesystem error leaves Exists false, and the
  // file is then handled as a new one.
  const bool Exists = std::filesystem::exists(FEnvironment.IniFilePath(), Code);
  TIniFile Ini(FEnvironment.IniFilePath());
  if (Ini.LoadFailed()) {
    Error = Ini.ErrorText();
    return false;
  }
  if (!Exists) {
    // A new file records only the current width; nothing else is restored from it.
    Ini.WriteInteger(kMainFormSection, "Width", FHost.Placement().Width);
    if (Ini.UpdateFile()) return true;
    Error = Ini.ErrorText();
    return false;
  }
  // SavedPlacement gets a test of whether a point lies on a monitor; the action it picks is then
  // applied through the host.
  const TPlacementRestore Restore =
      SavedPlacement(Ini, FHost.Placement(), [this](int X, int Y) { return FHost.MonitorContains(X, Y); });
  switch (Restore.Action) {
    case TPlacementRestore::TAction::MoveAndMaximize:
      FHost.MoveTo(Restore.Placement.Left, Restore.Placement.Top);
      FHost.Maximize();
      break;
    case TPlacementRestore::TAction::MoveAndResize:
      FHost.MoveTo(Restore.Placement.Left, Restore.Placement.Top);
      FHost.Resize(Restore.Placement.Width, Restore.Placement.Height);
      break;
    case TPlacementRestore::TAction::Keep:
      break;
  }
  FWebUpdates.SetOptions(ReadUpdateOptions(Ini));
  FLogForm.ReadChoices(Ini);
  FSettingsForm.ReadRecentList(Ini);
  return true;
}

void TAppStateFile::Save() {
  TIniFile Ini(FEnvironment.IniFilePath());
  WriteMainFormState(Ini, FHost.Placement(), FWebUpdates.Options());
  FLogForm.WriteChoices(Ini);
  FSettingsForm.WriteWindowState(Ini);
  Ini.UpdateFile();
}
