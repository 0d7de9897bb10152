/*
 * Finds the firmware updater and its minimum-version file, formats packed firmware words, and
 * judges a device's firmware. LocateFirmwareUpdater takes the updater's folder from the registry
 * and loads MinVer from beside it. JudgeFirmware then combines MinVer with the program's own
 * firmware for the model into labels, a state and that state's colours. MatchFirmwareFile and
 * CtUpdaterRunnable prepare a run of the updater.
 */
#include "ctsetup/CtFirmware.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <system_error>

#include "common/IniFile.h"
#include "common/Registry.h"
#include "common/Virelo.h"

namespace {

// Text and panel colours per state: green for UpToDate, orange for Recommended, red for Outdated
// and Unsupported.
constexpr TRGB kGreenText{0, 128, 0};
constexpr TRGB kGreenPanel{240, 255, 240};
constexpr TRGB kOrangeText{255, 128, 0};
constexpr TRGB kOrangePanel{255, 233, 210};
constexpr TRGB kRedText{255, 0, 0};
constexpr TRGB kRedPanel{255, 240, 240};

// This program's own firmware of a model: version, build, release.
struct TOwnFirmware {
  int32_t Version, Build, Release;
  int32_t Packed() const { return PackRelease(Version, Build, Release); }
};
constexpr TOwnFirmware OwnFirmware(TCtModel Model) {
  const TCtModelInfo& Info = *CtModelInfo(Model);
  return {static_cast<int32_t>(Info.Firmware), Info.Build, Info.Release};
}
constexpr TOwnFirmware kOwnUD10 = OwnFirmware(TCtModel::UD10);
constexpr TOwnFirmware kOwnUB40A = OwnFirmware(TCtModel::UB40A);
constexpr TOwnFirmware kOwnUB40 = OwnFirmware(TCtModel::UB40);

// At least the program's own firmware. For UD10 and UB40A a build of 0 is older and a build above
// 1 newer whatever the release.
bool AtLeastOwn(TCtModel Model, uint32_t Version, uint8_t Build, uint8_t Release, const TOwnFirmware& Own) {
  // Version decides first. For UD10 and UB40A with build 1, only the releases are compared; for
  // example, release 12 against an own release of 11 counts as up to date.
  if (Version != static_cast<uint32_t>(Own.Version)) return Version > static_cast<uint32_t>(Own.Version);
  if (Model == TCtModel::UD10 || Model == TCtModel::UB40A) {
    if (Build == 0) return false;
    if (Build > 1) return true;
    return Release >= Own.Release;
  }
  if (Build != Own.Build) return Build > Own.Build;
  return Release >= Own.Release;
}

}  // namespace

TMinVer ReadMinVer(const std::string& FileName) {
  TMinVer MinVer;
  std::error_code Code;
  // Without the file the default TMinVer is returned; filesystem errors go into Code and count as
  // a missing file.
  if (!std::filesystem::exists(FileName, Code)) return MinVer;
  const TIniFile Ini(FileName);
  const std::pair<const char*, int32_t*> Keys[] = {{"UB30", &MinVer.UB30},   {"UD10", &MinVer.UD10},
                                                   {"UR10", &MinVer.UR10},   {"UB50", &MinVer.UB50},
                                                   {"UB40", &MinVer.UB40},   {"UB40A", &MinVer.UB40A},
                                                   {"UB40N", &MinVer.UB40N}, {"UD10N", &MinVer.UD10N}};
  try {
    // Keys are read in this order from section CT, each as hex with "0" when absent, so a throw
    // leaves the later fields at their defaults.
    for (const auto& [Key, Field] : Keys) *Field = HexToInt(Ini.ReadString("CT", Key, "0"));
  } catch (const std::exception&) {
    // The fields read so far keep their values.
  }
  return MinVer;
}

std::string CtUpdaterProgram(const std::string& UpdaterPath) {
  return UpdaterPath.empty() ? std::string() : UpdaterPath + "/" + kCtUpdaterExeName;
}

TCtUpdaterLocation LocateFirmwareUpdater(TRegistry& Registry) {
  TCtUpdaterLocation Location;
  Location.Path = ReadCompanionProgram(Registry, kCtUpdaterRegName).InstallDir;
  std::error_code Code;
  // Installed needs the program to exist as a regular file; MinVer is read only then, so without
  // an installation it stays at its defaults.
  Location.Installed = !Location.Path.empty() && std::filesystem::is_regular_file(CtUpdaterProgram(Location.Path), Code);
  const std::string MinVerFile = Location.Path + "/" + kMinVerFileName;
  if (Location.Installed && std::filesystem::exists(MinVerFile, Code)) Location.MinVer = ReadMinVer(MinVerFile);
  return Location;
}

TCtUpdaterLocation LocateFirmwareUpdater() {
  TRegistry Registry;
  return LocateFirmwareUpdater(Registry);
}

std::string FormatFirmwareVersion(uint32_t Version) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04X", Version);
  std::string Result = Text;
  // Four hex digits with a dot after the first two: 0x0123 gives "01.23".
  return Result.insert(2, ".");
}

std::string FormatReleaseWord(int32_t Word) {
  char ReleaseHex[8];
  std::snprintf(ReleaseHex, sizeof ReleaseHex, "%02X", static_cast<unsigned>(Word % 256));
  // The version is in the top 16 bits, the build (decimal) in bits 8 to 15 and the release (hex)
  // in the low byte: 0x01230105 gives "V01.23 Build 1 Release 05".
  return "V" + FormatFirmwareVersion(static_cast<uint32_t>(Word / 65536)) + " Build " + std::to_string((Word / 256) % 256) +
         " Release " + ReleaseHex;
}

std::string ReleaseText(uint8_t Release) {
  switch (Release) {
    case 10: return "Alpha";
    case 11: return "Beta";
    case 12: return "Customer";
    default: return "Custom";
  }
}

TFirmwareJudgement JudgeFirmware(TCtModel Model, uint32_t Version, uint8_t Build, uint8_t Release, const TMinVer& MinVer) {
  TFirmwareJudgement J;
  int32_t Minimum = 0;
  const TOwnFirmware* Own = nullptr;
  // The updater's newest release word and plain version of the model, and the minimum.
  const auto Labels = [&](int32_t Word, int32_t Plain, const TOwnFirmware& OwnFirmware) {
    // Without a release word (below 1), the label falls back to the plain version, without "V".
    J.StableLabel = Word >= 1 ? FormatReleaseWord(Word) : FormatFirmwareVersion(static_cast<uint32_t>(Plain));
    // The program's own firmware is preferred when the updater's newest word is not newer than it.
    J.LocalPref = Word >= 1 && Word <= OwnFirmware.Packed();
    J.PreferredLabel = J.LocalPref ? FormatReleaseWord(OwnFirmware.Packed()) : J.StableLabel;
    Own = &OwnFirmware;
  };
  switch (Model) {
    case TCtModel::UB40:
      Labels(MinVer.UB40N, MinVer.UB40, kOwnUB40);
      Minimum = MinVer.UB40;
      break;
    case TCtModel::UB40A:
      Labels(MinVer.UB40A, MinVer.UB40A, kOwnUB40A);
      // One UB40A value serves as both the release word and the minimum; its top 16 bits give the
      // minimum version.
      Minimum = MinVer.UB40A / 65536;
      break;
    case TCtModel::UD10:
      Labels(MinVer.UD10N, MinVer.UD10, kOwnUD10);
      Minimum = MinVer.UD10;
      break;
    case TCtModel::UB50:
      // UB50 gets labels only: Own stays null and Minimum stays 0, so updating is off and the
      // state is Unsupported.
      J.StableLabel = J.PreferredLabel = "V" + FormatFirmwareVersion(static_cast<uint32_t>(MinVer.UB50));
      break;
    case TCtModel::Other:
      break;
  }
  J.UpdateEnabled = Own != nullptr;
  // Widening to int64 compares any uint32 version against the signed minimum.
  if (static_cast<int64_t>(Version) < Minimum) {
    J.State = TFirmwareState::Outdated;
    J.StatusText = kFirmwareOutdated;
    J.StatusColor = kRedText;
    J.PanelColor = kRedPanel;
  } else if (!Own) {
    J.State = TFirmwareState::Unsupported;
    J.StatusText = kUnsupportedDevice;
    J.StatusColor = kRedText;
    J.PanelColor = kRedPanel;
  } else if (AtLeastOwn(Model, Version, Build, Release, *Own)) {
    J.State = TFirmwareState::UpToDate;
    J.StatusText = kFirmwareUpToDate;
    J.StatusColor = kGreenText;
    J.PanelColor = kGreenPanel;
  } else {
    J.State = TFirmwareState::Recommended;
    J.StatusText = kFirmwareRecommended;
    J.StatusColor = kOrangeText;
    J.PanelColor = kOrangePanel;
  }
  return J;
}

std::string FirmwareFileTag(TCtModel Model) {
  switch (Model) {
    case TCtModel::UD10: return "UD10";
    case TCtModel::UB40A: return "UB40A";
    case TCtModel::UB40: return "UB40";
    default: return {};
  }
}

std::optional<std::string> MatchFirmwareFile(TCtModel Model, const std::vector<std::string>& Files) {
  const std::string Tag = FirmwareFileTag(Model);
  if (Tag.empty()) return std::nullopt;
  const auto WordCharacter = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0; };
  for (const std::string& File : Files) {
    const std::string Name = std::filesystem::path(File).filename().string();
    // Every occurrence of the tag is tried, and a match needs no letter or digit on either side.
    // For UB40, "UB40A_UB40.bin" fails at 0 but matches at 6. The first matching path is returned
    // as given.
    for (size_t At = Name.find(Tag); At != std::string::npos; At = Name.find(Tag, At + 1)) {
      const size_t End = At + Tag.size();
      if ((At == 0 || !WordCharacter(Name[At - 1])) && (End == Name.size() || !WordCharacter(Name[End]))) return File;
    }
  }
  return std::nullopt;
}

bool CtUpdaterRunnable(const std::string& UpdaterPath, std::string& Why) {
  const std::string Program = CtUpdaterProgram(UpdaterPath);
  std::error_code Code;
  if (Program.empty() || !std::filesystem::is_regular_file(Program, Code)) {
    Why = Program.empty() ? std::string("The firmware updater is not installed") : Program + " is not there";
    return false;
  }
  // The file exists but may not be executable; the reason comes from the errno that access sets.
  if (access(Program.c_str(), X_OK) != 0) {
    Why = Program + " cannot be run: " + std::strerror(errno);
    return false;
  }
  return true;
}

// Argument lists for the updater: a fixed one for the stable update, and for a file its path
// followed by a fixed second argument.
std::vector<std::string> StableUpdateArguments() { return {"Override"}; }

std::vector<std::string> FileUpdateArguments(const std::string& FirmwareFile) { return {FirmwareFile, "Y"}; }
