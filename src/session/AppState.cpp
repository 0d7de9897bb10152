/*
 * Builds the paths of the state file and creates its folders. Reads and writes the main window's
 * placement, the updater options and the extra CT IDs in the INI file. SavedPlacement asks the
 * caller's MonitorContains whether the saved corner lies on some monitor, and answers with an
 * action instead of moving the window itself.
 */
#include "session/AppState.h"

#include <filesystem>
#include <system_error>

#include "common/IniFile.h"

namespace {

constexpr const char* kProduct = "KTP8XX-R200";
constexpr const char* kStateMax = "Max";
constexpr const char* kStateNormal = "Nor";
// A maximised window's corner lies just off its monitor; this inset finds the monitor.
constexpr int kMaximizedCornerInset = 10;

// Creates missing parents as well: a fresh account may not have its local data folder yet.
bool CreateFolder(const std::string& Folder, std::string& Error) {
  // The result of create_directories is ignored because it is false without an error when the
  // folder already exists. Success needs both no error code and an existing directory.
  std::error_code Code;
  std::filesystem::create_directories(Folder, Code);
  if (!Code && std::filesystem::is_directory(Folder, Code)) return true;
  // The system message is appended only when a filesystem call reported one.
  Error = "Cannot create folder " + Folder + (Code ? ": " + Code.message() : "");
  return false;
}

}  // namespace

std::string AppStateFolder(const std::string& LocalDataPath) { return LocalDataPath + kProduct; }

std::string AppStateFilePath(const std::string& LocalDataPath) {
  return AppStateFolder(LocalDataPath) + "/Virelo" + kProduct + ".ini";
}

bool CreateAppStateFolders(const std::string& LocalDataPath, std::string& Error) {
  // The parent is created first. If that fails, the second call is skipped and Error names the
  // parent.
  return CreateFolder(LocalDataPath, Error) && CreateFolder(AppStateFolder(LocalDataPath), Error);
}

TPlacementRestore SavedPlacement(const TIniFile& Ini, const TWindowPlacement& Current,
                                 const std::function<bool(int X, int Y)>& MonitorContains) {
  TPlacementRestore Restore;
  // Starting from Current keeps Maximized as it is, and keeps Width and Height unless
  // MoveAndResize is chosen.
  Restore.Placement = Current;
  Restore.Placement.Left = Ini.ReadInteger(kMainFormSection, "Left", Current.Left);
  Restore.Placement.Top = Ini.ReadInteger(kMainFormSection, "Top", Current.Top);
  const int Left = Restore.Placement.Left;
  const int Top = Restore.Placement.Top;
  if (Ini.ReadString(kMainFormSection, "State", kStateNormal) == kStateMax) {
    // For saved Left -4 and Top -4 of a maximised window, the point (6, 6) is tested.
    if (MonitorContains(Left + kMaximizedCornerInset, Top + kMaximizedCornerInset))
      Restore.Action = TPlacementRestore::TAction::MoveAndMaximize;
  } else if (MonitorContains(Left, Top)) {
    Restore.Action = TPlacementRestore::TAction::MoveAndResize;
    // The size is read only for MoveAndResize, so a window that stays put keeps its current size.
    Restore.Placement.Width = Ini.ReadInteger(kMainFormSection, "Width", Current.Width);
    Restore.Placement.Height = Ini.ReadInteger(kMainFormSection, "Height", Current.Height);
  }
  return Restore;
}

TUpdateOptions ReadUpdateOptions(const TIniFile& Ini) {
  TUpdateOptions Options;
  Options.DontShow = Ini.ReadBool(kMainFormSection, "Updates", false);
  // A missing key reads as true, which matches the struct's default.
  Options.OnlyMainProgram = Ini.ReadBool(kMainFormSection, "Updates1", true);
  return Options;
}

void WriteMainFormState(TIniFile& Ini, const TWindowPlacement& Placement, const TUpdateOptions& Options) {
  Ini.WriteInteger(kMainFormSection, "Width", Placement.Width);
  Ini.WriteInteger(kMainFormSection, "Height", Placement.Height);
  Ini.WriteInteger(kMainFormSection, "Left", Placement.Left);
  Ini.WriteInteger(kMainFormSection, "Top", Placement.Top);
  // SavedPlacement treats any text other than "Max" as a normal window.
  Ini.WriteString(kMainFormSection, "State", Placement.Maximized ? kStateMax : kStateNormal);
  Ini.WriteBool(kMainFormSection, "Updates", Options.DontShow);
  Ini.WriteBool(kMainFormSection, "Updates1", Options.OnlyMainProgram);
}

std::vector<TCtIdRule> ReadExtraCtIds(const TIniFile& Ini, std::vector<std::string>& Bad) {
  return ParseCtIdRules(Ini.ReadString(kCtIdsSection, "ExtraIDs", ""), Bad);
}
