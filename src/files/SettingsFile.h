#pragma once
// Settings files: ini files that keep a controller configuration on disk. Two layouts share the
// sections "IC" (the device name), "Streaming" (the stream selection word) and "GUI" (this tool's
// preferences): the image layout holds the settings image read from the chip in "Memory Map"
// (MM0 to MM670), the group layout the settings window's values group by group, one section per
// group. Both are read back; a file is read and checked as a whole before anything of it is shown
// or sent to the chip.
//
// TSettingsFiles is the main window's part: saving the image after a settings read, saving the
// window's values and loading the chosen file into the window and the chip. A saved image file
// joins the settings window's recent files.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chip/SettingsModel.h"
#include "common/Virelo.h"
#include "common/WindowServices.h"

class TIniFile;
class TSession;

inline constexpr const char* kSettingsDeviceName = "KTP8XX-R200";
inline constexpr int kImageFileBytes = 671;  // MM0 to MM670: image bytes 0-670

inline constexpr const char* kSettingsSavedText = "Settings saved successfully";
inline constexpr const char* kSettingsSaveErrorText = "Error saving settings!";
inline constexpr const char* kSettingsLoadedText = "Settings loaded successfully";
inline constexpr const char* kSettingsLoadErrorText = "Error loading settings!";
inline constexpr const char* kInvalidSettingsFileText = "Invalid settings file selected!";
inline constexpr const char* kInvalidSettingsFileBox =
    "The selected settings file is invalid or ment for a different device.";
inline constexpr const char* kNoSettingsLayoutBox =
    "The selected settings file holds no settings: it has neither a [Memory Map] section nor the sections of "
    "the settings groups.";
inline constexpr const char* kSavingSettingsText = "Saving settings | Please wait...";
inline constexpr const char* kWritingSettingsText = "Writing settings | Please wait...";
inline constexpr const char* kSettingsWriteErrorText = "Error writing settings to device!";
inline constexpr const char* kChipImageUnreadText =
    "The chip's settings could not be read: a group file is only written over them.";

enum class TSettingsFileLayout { Image, Groups };

// What the common sections and the group sections of a settings file hold.
struct TGroupValues {
  int StreamSetup = 0;
  std::array<int, 6> GUI{};
  // Every group that reaches the chip, by TSettingsGroup; empty for the others.
  std::array<std::vector<int>, kSettingsGroupCount> Groups;
};

// A settings file read and checked as a whole.
struct TSettingsFileRead {
  enum class TStatus {
    Ok,
    Unreadable,     // missing or not a text file
    WrongDevice,    // IC/Device missing or not KTP8XX-R200
    NoLayout,       // neither a Memory Map section nor group sections
    MissingSection, // a group file without one of the group sections
    NotANumber,     // a value that is not a decimal integer
    MissingKey,     // a key of the layout is not in the file
    TooLarge,       // larger than any settings file (kMaxSettingsFileBytes)
  };
  TStatus Status = TStatus::Ok;
  std::string Detail;  // which file, section or key, for the message
  TSettingsFileLayout Layout = TSettingsFileLayout::Image;
  TGroupValues Values;                                 // Streaming, GUI and (group layout) the groups
  std::array<uint8_t, kImageFileBytes> Image{};        // image layout: bytes 0-670, each value modulo 256
};

// A settings file is a few tens of kB; anything above this is refused unread.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 1 << 20;

// A file is taken whole or not at all: every key of its layout (the common sections' and those of
// Memory Map or of every group section) must be there and hold a decimal integer.
TSettingsFileRead ReadSettingsFile(const std::string& Path);
// The same for the text of a file, and for a file already read.
TSettingsFileRead ReadSettingsText(const std::string& Text);
TSettingsFileRead ReadSettingsIni(const TIniFile& Ini);

// The image layout: IC, Streaming, GUI, then Memory Map MM0 to MM670 of Image.
bool WriteImageSettingsFile(const std::string& Path, int StreamSetup, std::span<const int> GUI,
                            std::span<const uint8_t> Image, std::string& Error);
// The group layout: IC, Streaming, GUI, then one section per group of the model's current arrays.
bool WriteGroupSettingsFile(const std::string& Path, const TSettingsModel& Model, std::string& Error);

// The main window's settings-file operations.
class TSettingsFiles {
public:
  // SettingsFile is the main window's chosen file.
  TSettingsFiles(TSession& Session, std::string& SettingsFile, IWindowServices& Services);
  TSettingsFiles(const TSettingsFiles&) = delete;
  TSettingsFiles& operator=(const TSettingsFiles&) = delete;

  // The image just read from the chip for saving: asks for the file, saves it and restarts the
  // stream that the read paused. True also when the dialog was cancelled.
  bool SaveSettingsNonVol();
  // The image now held in the session's image buffer saved to Path (no dialog, the stream is not
  // touched); the path joins the settings window's recent files.
  bool SaveImageFile(const std::string& Path);
  // The settings window's values in the group layout; false when cancelled or not written.
  bool SaveSettings();
  bool SaveGroupFile(const std::string& Path);
  // Loads SettingsFile (either layout) into the window and, with UpdateDevice, writes it to the
  // chip. Nothing is shown or written unless the whole file was read and checked. False on any
  // failure, with its message.
  bool LoadSettingsNonVol(bool UpdateDevice);

private:
  void RefuseFile(const TSettingsFileRead& Read);
  bool WriteLoadedSettings();
  // The chip's settings image (adr_SystemControl0 on), read register by register; nothing when a
  // read failed.
  std::optional<TVrlByteArray> ReadChipImage();

  std::optional<std::string> ChooseSaveFile();

  TSession& FSession;
  std::string& FSettingsFile;
  IWindowServices& FServices;
};
