/*
 * Derives the program's folder, version, data folder and application-state file path from the
 * executable path once, at construction. It finds the CT firmware updater only when asked, and
 * builds the web updater's settings on each call.
 */
#include "mainform/AppEnvironment.h"

#include <filesystem>

#include "common/IniFile.h"
#include "common/Virelo.h"
#include "session/AppState.h"
#include "update/WebCheckUnit.h"

// FIniFilePath is built from FLocalDataPath, which works only because FLocalDataPath is declared,
// and so initialised, before it.
TAppEnvironment::TAppEnvironment(const std::string& ExecutablePath)
    : FAppPath(std::filesystem::path(ExecutablePath).parent_path().string() + "/"),
      FAppVersion("V" + GetFileVersionString(ExecutablePath)),
      FLocalDataPath(VireloDataFolder()),
      FIniFilePath(AppStateFilePath(FLocalDataPath)) {}

void TAppEnvironment::LocateFirmwareUpdater() { FUpdater = ::LocateFirmwareUpdater(); }

TUpdaterClass::TConfig TAppEnvironment::WebUpdaterConfig() const {
  TUpdaterClass::TConfig Config;
  Config.ServerAddress = ReadUpdateServer(TIniFile(FIniFilePath));
  Config.Environment = DefaultCheckEnvironment();
  Config.Environment.LocalDataPath = FLocalDataPath;
  return Config;
}
