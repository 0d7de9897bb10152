#pragma once
// Where the program lives and keeps its data, and the tools installed beside it.

#include <string>
#include <utility>

#include "ctsetup/CtFirmware.h"
#include "update/WebUpdaterUnit.h"

class TAppEnvironment {
public:
  explicit TAppEnvironment(const std::string& ExecutablePath);

  const std::string& AppPath() const { return FAppPath; }          // the executable's folder, with "/"
  const std::string& AppVersion() const { return FAppVersion; }    // "V" + file version
  const std::string& LocalDataPath() const { return FLocalDataPath; }
  const std::string& IniFilePath() const { return FIniFilePath; }  // the application-state file

  // The CT firmware updater as found by the latest LocateFirmwareUpdater.
  void LocateFirmwareUpdater();
  const std::string& UpdaterPath() const { return FUpdater.Path; }
  const bool& UpdaterInstalled() const { return FUpdater.Installed; }
  const TMinVer& MinVer() const { return FUpdater.MinVer; }

  // A program whose files are not beside its executable (tests), and an updater as if found.
  void SetAppPath(std::string Path) { FAppPath = std::move(Path); }
  void SetFirmwareUpdater(const TCtUpdaterLocation& Updater) { FUpdater = Updater; }
  const TCtUpdaterLocation& FirmwareUpdater() const { return FUpdater; }

  // The updater's settings: the server named in the application-state file (the vendor's site
  // when it names none) and this computer's data folder, version and installed programs.
  TUpdaterClass::TConfig WebUpdaterConfig() const;

private:
  std::string FAppPath;
  std::string FAppVersion;
  std::string FLocalDataPath;
  std::string FIniFilePath;
  TCtUpdaterLocation FUpdater;
};
