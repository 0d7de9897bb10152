#pragma once
// The CT firmware facts the setup window works from: the CT models, the firmware versions the
// firmware updater ships with ("minver.ini" in its folder), where the updater is installed, and the
// judgement of a CT's firmware against both the updater's and this program's own firmware.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ControlStates.h"
#include "link/CtIds.h"

class TRegistry;

inline constexpr const char* kCtUpdaterRegName = "Virelo_Refirm";
inline constexpr const char* kCtUpdaterExeName = "Virelo Refirm";
inline constexpr const char* kMinVerFileName = "minver.ini";

// The firmware versions the updater ships with, one per CT model, in the file's order.
struct TMinVer {
  int32_t UB30 = 0, UD10 = 0, UR10 = 0, UB50 = 0, UB40 = 0, UB40A = 0, UB40N = 0, UD10N = 0;
  friend bool operator==(const TMinVer&, const TMinVer&) = default;
};

// Reads section "CT" of the file: hexadecimal values, a missing key counts as "0". A value that is
// not hexadecimal ends the reading; the fields read before it keep their values, the rest stay 0.
// A missing file gives all 0.
TMinVer ReadMinVer(const std::string& FileName);

// Where the updater is, from the registry's "Software\Virelo_Refirm" value "Install_Dir".
struct TCtUpdaterLocation {
  std::string Path;        // install folder; empty when not registered
  bool Installed = false;  // the updater program is in that folder
  TMinVer MinVer;          // all 0 unless installed and its "minver.ini" is there
};
TCtUpdaterLocation LocateFirmwareUpdater(TRegistry& Registry);
TCtUpdaterLocation LocateFirmwareUpdater();
std::string CtUpdaterProgram(const std::string& UpdaterPath);  // empty for an empty folder

// V × 65536 + B × 256 + R.
constexpr int32_t PackRelease(int32_t Version, int32_t Build, int32_t Release) {
  return Version * 65536 + Build * 256 + Release;
}
// The version as four hexadecimal digits with "." after the second: 0x0106 gives "01.06".
std::string FormatFirmwareVersion(uint32_t Version);
// "V01.06 Build 19 Release 0C" for a packed release word.
std::string FormatReleaseWord(int32_t Word);
// "Alpha" for 10, "Beta" for 11, "Customer" for 12, "Custom" otherwise.
std::string ReleaseText(uint8_t Release);

inline constexpr const char* kFirmwareUpToDate = "Firmware is up to date";
inline constexpr const char* kFirmwareRecommended = "Firmware update is recommended";
inline constexpr const char* kFirmwareOutdated = "Firmware is outdated!";
inline constexpr const char* kUnsupportedDevice = "Unsupported device";

enum class TFirmwareState { UpToDate, Recommended, Outdated, Unsupported };

// What the setup window shows for one CT's firmware.
struct TFirmwareJudgement {
  TFirmwareState State = TFirmwareState::Unsupported;
  std::string StatusText;
  TRGB StatusColor;
  TRGB PanelColor;
  std::string StableLabel;     // the updater's newest firmware for the model
  std::string PreferredLabel;  // what an update installs
  bool LocalPref = false;      // the update uses this program's own firmware file
  bool UpdateEnabled = false;  // the update button
};
TFirmwareJudgement JudgeFirmware(TCtModel Model, uint32_t Version, uint8_t Build, uint8_t Release, const TMinVer& MinVer);

// The tag a firmware file's name carries for the model; empty for models without own files.
std::string FirmwareFileTag(TCtModel Model);
// The first of Files (in the order given) whose name carries the model's tag as a whole word: the
// tag bounded by the name's ends or by characters other than letters and digits ("CT_UB40_V0106.dfu"
// is a UB40 file, "CT_UB40A_V0100.dfu" is not). Another model's firmware can make a CT unusable.
std::optional<std::string> MatchFirmwareFile(TCtModel Model, const std::vector<std::string>& Files);
// Whether the updater program in UpdaterPath can be started now: a file this user may run. Why
// tells what is wrong when not.
bool CtUpdaterRunnable(const std::string& UpdaterPath, std::string& Why);
// The updater's arguments: "Override" for the stable release, or the firmware file and "Y".
std::vector<std::string> StableUpdateArguments();
std::vector<std::string> FileUpdateArguments(const std::string& FirmwareFile);
