#pragma once
// The firmware image that carries the chip's settings: an Intel HEX template with the settings
// range (flash 0xBE00 to 0xBFFA) taken from the settings image and the DUT's I2C address (flash
// 0xBFFF) taken from the address the user entered; the names the export proposes for it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

inline constexpr uint16_t kHexSettingsFirst = 0xBE00;
inline constexpr uint16_t kHexSettingsLast = 0xBFFA;  // 507 bytes
inline constexpr uint16_t kHexAddressByte = 0xBFFF;
inline constexpr int kHexSettingsLength = kHexSettingsLast - kHexSettingsFirst + 1;
inline constexpr int kDefaultDutAddress = 0x74;  // the address the templates carry

enum class THexType { Bootloader = 0, Flash = 1 };  // the items of "Export Type"
enum class THexChip { KTP810, KTP820, KTP830 };

// The DUT address as typed: two hexadecimal digits for an address from 8 to 119; nothing when
// the text is empty, not hexadecimal or outside that range.
std::optional<int> ParseDutAddress(const std::string& Text);

// The export's proposed file name, without extension, e.g. KTP810_R200_40_15_2_2_Settings_V1.3_BL.
std::string SuggestedHexName(THexChip Chip, bool Custom, bool AppendVersion, int Major, int Minor, THexType Type);

// A chosen file whose name is not the proposed one gets its version part renewed: the part of the
// file name from the first "_V" (else "_v") to the extension becomes "_V<Major>.<Minor>". Only the
// file name is touched, never the folders of the path.
std::string RenewHexVersion(const std::string& Path, int Major, int Minor);

// Whether the chosen path is the proposed name with one of the extensions ".hex", ".HEX", ".Hex".
bool IsSuggestedHexName(const std::string& Path, const std::string& Suggested);

struct THexMergeResult {
  bool Ok = false;
  int Line = 0;       // the template line that could not be used (1-based), when not Ok; 0 for the whole
  std::string Error;  // what was wrong with it
  std::optional<uint8_t> TemplateAddress;  // the template's own byte at 0xBFFF, when it has one
};

// A template is a firmware image of a few hundred kB at most; a larger file is refused unread.
inline constexpr std::uintmax_t kMaxHexTemplateBytes = 1 << 20;

// Copies the Template (the whole text of an Intel HEX file) to Out with the settings range and
// the address merged in. Settings holds the image bytes for flash 0xBE00 on (at least 507).
// DutAddress other than 0x74 replaces the template's byte at 0xBFFF. The last line and lines that
// are not records are copied as they are; records outside the merged bytes keep their text; a
// merged record is written with upper-case digits and a new checksum; line ends are kept. A
// record that is not well-formed (digits, length, checksum) stops the merge. A template that gives
// the settings no place is refused: one without a data record in the settings range, one whose
// lines end in a carriage return alone (its records would all be one line, copied as it is) and
// one larger than kMaxHexTemplateBytes.
THexMergeResult MergeSettingsIntoHex(const std::string& Template, std::span<const uint8_t> Settings, int DutAddress,
                                     std::string& Out);
