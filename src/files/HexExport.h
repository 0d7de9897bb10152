#pragma once
// "Export Hex": the chip's settings image, read through the stream, merged into a firmware image
// file (see HexImage.h) and written, then offered to the flash programmer (the bootloader type) or
// shown in the file manager (the flash type). The same merge makes the combined image of a
// firmware update that keeps the chip's settings; that file goes to the programmer at once.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/WindowServices.h"
#include "files/HexImage.h"
#include "session/AddressDialogLogic.h"  // the address rules and "Invalid address entered!"

class TSession;

inline constexpr const char* kUnableToReadText = "Unable to read from device!";
inline constexpr const char* kHexExportedItem = "Hex file export successful";
inline constexpr const char* kHexExportedLabel = "Hex Export successful";
inline constexpr const char* kHexErrorItem = "Error occurred!";
inline constexpr const char* kHexUpdatingItem = "Updating Firmware...";
inline constexpr const char* kProgramDeviceQuestion =
    "Export was successful.\n\nDo you want to program the connnected device with these settings?";
inline constexpr const char* kOpenLocationQuestion = "Export was successful.\n\nDo you want to open the file location?";

// What the export says when a custom template's address byte (0xBFFF) differs from the address
// entered.
std::string AddressMismatchText(int TemplateAddress, int Entered);

// The export's choices, as the settings window's export controls hold them.
struct THexExportChoice {
  std::string AddressText = "74";  // AddressEdit: the DUT address to embed
  THexType Type = THexType::Bootloader;
  bool Custom = false;             // CustomHexCheck: Template is the user's file
  std::string Template;            // with Custom
  bool AppendVersion = false;      // AppendVerionCheck
  int Major = 0;                   // CustSetMajorSpin, CustSetMinorSpin: the settings version to embed
  int Minor = 0;
  std::string OutputPath;          // chosen in the save dialog
  std::string Suggested;           // the name proposed in it (SuggestedVersionName)
};

// The address of the folder that holds File, for the desktop's file manager.
std::string FolderUrl(const std::string& File);

class THexExport {
public:
  // Services: the desktop, which shows the folder of a written file.
  THexExport(TSession& Session, IWindowServices& Services);
  THexExport(const THexExport&) = delete;
  THexExport& operator=(const THexExport&) = delete;

  // An export (not a keeping update) has ended: Ok, and whether the file was written.
  std::function<void(bool Ok)> ExportDone;
  // Without the follow-up question the answer is No: nothing is programmed or opened.
  bool AskFollowUp = true;

  // The chip family of the connected chip, for names and templates.
  THexChip Chip() const;
  // The proposed name for the choices (SuggestedVersionName).
  std::string SuggestedName(const THexExportChoice& Choice) const;

  // The export button after its dialogs: checks the address (resetting it to "74" with the error
  // box when not usable) and starts the settings read; the export follows when it completes.
  // False when nothing was started.
  bool ExportHex(THexExportChoice& Choice);
  // The read has completed: merge, write and follow up (ExportAllNonVolHex). Combine: the
  // combined file of a keeping update. False on an error.
  bool ExportAllNonVolHex(bool Combine);

  const std::string& OutputFile() const { return FOutputFile; }  // the file last written
  const std::string& LastError() const { return FLastError; }    // why the last export failed

private:
  std::string TemplateFile(const THexExportChoice& Choice) const;
  THexExportChoice KeptSettingsChoice() const;
  bool Fail(const std::string& Why, bool Combine);
  void RestoreVersion();

  TSession& FSession;
  IWindowServices& FServices;
  THexExportChoice FChoice;
  std::string FOutputFile;
  std::string FLastError;
  bool FVersionWritten = false;
  std::array<uint8_t, 2> FChipVersion{};  // the settings version bytes as read from the chip
};
