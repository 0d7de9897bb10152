#pragma once
// The application-state file: the main window's placement and the web updater's two options in
// section "MainForm" of VireloKTP8XX-R200.ini under the user's local data folder.

#include <functional>
#include <string>
#include <vector>

#include "link/CtIds.h"

class TIniFile;

struct TWindowPlacement {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Maximized = false;
  friend bool operator==(const TWindowPlacement&, const TWindowPlacement&) = default;
};

// The web updater's check boxes kept in the file ("Updates", "Updates1").
struct TUpdateOptions {
  bool DontShow = false;        // don't show the update window at start
  bool OnlyMainProgram = true;  // download the main program only
  friend bool operator==(const TUpdateOptions&, const TUpdateOptions&) = default;
};

inline constexpr const char* kMainFormSection = "MainForm";

// LocalDataPath is the "Virelo" folder with its trailing separator.
std::string AppStateFolder(const std::string& LocalDataPath);
std::string AppStateFilePath(const std::string& LocalDataPath);

// Creates the Virelo folder and the file's folder when missing. False with Error set on failure.
bool CreateAppStateFolders(const std::string& LocalDataPath, std::string& Error);

// What the saved placement asks of the window.
struct TPlacementRestore {
  enum class TAction { Keep, MoveAndResize, MoveAndMaximize };
  TAction Action = TAction::Keep;
  TWindowPlacement Placement;  // Left/Top (and Width/Height for MoveAndResize) to apply
};

// A maximised window is restored when some monitor contains (Left + 10, Top + 10), a normal one
// when some monitor contains (Left, Top); a position on no monitor keeps the window where it is.
// Missing values default to the window's Current placement.
TPlacementRestore SavedPlacement(const TIniFile& Ini, const TWindowPlacement& Current,
                                 const std::function<bool(int X, int Y)>& MonitorContains);

TUpdateOptions ReadUpdateOptions(const TIniFile& Ini);

// IDs of CTs beyond the program's own table, for CTs it does not know yet: key "ExtraIDs" of
// section "ConfigurationTools", written as the udev rule writes IDs, separated by commas or blanks
// ("ExtraIDs=2e5a:0e01, 1234:56??"; "??" takes every product ID with that high byte). Entries that
// are not of this form are given back in Bad.
inline constexpr const char* kCtIdsSection = "ConfigurationTools";
std::vector<TCtIdRule> ReadExtraCtIds(const TIniFile& Ini, std::vector<std::string>& Bad);

// Writes Width, Height, Left, Top, State, Updates and Updates1.
void WriteMainFormState(TIniFile& Ini, const TWindowPlacement& Placement, const TUpdateOptions& Options);
