/*
 * Parses and rewrites Intel HEX text and forms the export's file names. MergeSettingsIntoHex
 * splits the template into lines and parses each record line with ParseRecord. It replaces bytes
 * of data records that fall in the settings range or on the address byte and re-encodes only those
 * records; other lines are copied byte for byte. The name helpers share FileNameOf, so they work
 * on the file name alone.
 */
#include "files/HexImage.h"

#include "common/HexDigits.h"
#include "session/AddressDialogLogic.h"

#include <algorithm>
#include <vector>

namespace {

// Upper-case digits: 0x3A appends "3A".
void AppendHexByte(std::string& Out, uint8_t Byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Out += kDigits[Byte >> 4];
  Out += kDigits[Byte & 0x0F];
}

// One record line without its line end: ":" LL AAAA TT DD... CC.
struct TRecord {
  int Count = 0;
  uint16_t Address = 0;
  int Type = 0;
  std::vector<uint8_t> Data;
};

// The caller has checked the leading ':', so digits start at index 1. Eleven characters is the
// shortest record: colon, count, two address bytes, type and checksum. All bytes, checksum
// included, must sum to 0 modulo 256: in ":00000001FF", 0x01 + 0xFF = 0x100. An empty return means
// success.
std::string ParseRecord(const std::string& Line, TRecord& Record) {
  if ((Line.size() - 1) % 2 != 0 || Line.size() < 11) return "a record needs at least 11 characters in pairs of digits";
  std::vector<uint8_t> Bytes;
  Bytes.reserve((Line.size() - 1) / 2);
  for (size_t i = 1; i + 1 < Line.size(); i += 2) {
    const int High = HexDigitValue(Line[i]), Low = HexDigitValue(Line[i + 1]);
    // Columns are 1-based and count the colon: a bad high digit at index 3 is column 4.
    if (High < 0 || Low < 0) return "not a hexadecimal digit at column " + std::to_string(High < 0 ? i + 1 : i + 2);
    Bytes.push_back(static_cast<uint8_t>(High << 4 | Low));
  }
  Record.Count = Bytes[0];
  if (Bytes.size() != static_cast<size_t>(Record.Count) + 5)
    return "the byte count " + std::to_string(Record.Count) + " does not match the record's length";
  uint8_t Sum = 0;
  for (uint8_t B : Bytes) Sum = static_cast<uint8_t>(Sum + B);
  if (Sum != 0) return "wrong checksum";
  Record.Address = static_cast<uint16_t>(Bytes[1] << 8 | Bytes[2]);
  Record.Type = Bytes[3];
  Record.Data.assign(Bytes.begin() + 4, Bytes.end() - 1);
  return {};
}

std::string FileNameOf(const std::string& Path) {
  const size_t Slash = Path.find_last_of("/\\");
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

}  // namespace

// One or two hexadecimal digits of either case, then the range check. "4a" gives 0x4A; "" and
// "123" give nothing.
std::optional<int> ParseDutAddress(const std::string& Text) {
  if (Text.empty() || Text.size() > 2) return std::nullopt;
  int Value = 0;
  for (char C : Text) {
    const int D = HexDigitValue(C);
    if (D < 0) return std::nullopt;
    Value = Value * 16 + D;
  }
  if (Value < kLowestSlaveAddress || Value > kHighestSlaveAddress) return std::nullopt;
  return Value;
}

std::string SuggestedHexName(THexChip Chip, bool Custom, bool AppendVersion, int Major, int Minor, THexType Type) {
  std::string Name;
  switch (Chip) {
    case THexChip::KTP810: Name = "KTP810_R200_"; break;
    case THexChip::KTP820: Name = "KTP820_R200_"; break;
    case THexChip::KTP830: Name = "KTP830_R200_"; break;
  }
  if (Custom) {
    Name += "Custom_Settings";
  } else {
    const int Product = Chip == THexChip::KTP810 ? 40 : Chip == THexChip::KTP820 ? 52 : 58;
    Name += std::to_string(Product) + "_15_2_2_Settings";
  }
  // KTP820, not custom, version 2.0, flash gives KTP820_R200_52_15_2_2_Settings_V2.0_FL; a custom
  // name gets no type suffix.
  if (AppendVersion) Name += "_V" + std::to_string(Major) + "." + std::to_string(Minor);
  if (!Custom) Name += Type == THexType::Flash ? "_FL" : "_BL";
  return Name;
}

bool IsSuggestedHexName(const std::string& Path, const std::string& Suggested) {
  const std::string Name = FileNameOf(Path);
  for (const char* Extension : {".hex", ".HEX", ".Hex"})
    if (Name == Suggested + Extension) return true;
  return false;
}

// "out/My_V1.2.hex" with 3, 0 gives "out/My_V3.0.hex", and "out/name.hex" gives
// "out/name_V3.0.hex". The cut is at the first "_V", so "A_Var_V1.hex" gives "A_V3.0.hex".
std::string RenewHexVersion(const std::string& Path, int Major, int Minor) {
  const std::string Name = FileNameOf(Path);
  const std::string Folder = Path.substr(0, Path.size() - Name.size());
  const size_t Dot = Name.rfind('.');
  const std::string Extension = Dot == std::string::npos ? std::string() : Name.substr(Dot);
  std::string Stem = Name.substr(0, Name.size() - Extension.size());
  size_t Cut = Stem.find("_V");
  if (Cut == std::string::npos) Cut = Stem.find("_v");
  if (Cut != std::string::npos) Stem.resize(Cut);
  return Folder + Stem + "_V" + std::to_string(Major) + "." + std::to_string(Minor) + Extension;
}

THexMergeResult MergeSettingsIntoHex(const std::string& Template, std::span<const uint8_t> Settings, int DutAddress,
                                     std::string& Out) {
  THexMergeResult Result;
  if (Settings.size() < static_cast<size_t>(kHexSettingsLength)) {
    Result.Error = "the settings image is shorter than the settings range";
    return Result;
  }
  if (Template.size() > kMaxHexTemplateBytes) {
    Result.Error = "the template is larger than 1 MB: it is not a firmware image";
    return Result;
  }
  // Line is the count of LFs before the lone CR, plus one.
  for (size_t At = Template.find('\r'); At != std::string::npos; At = Template.find('\r', At + 1))
    if (At + 1 == Template.size() || Template[At + 1] != '\n') {
      Result.Line = static_cast<int>(std::count(Template.begin(), Template.begin() + static_cast<long>(At), '\n')) + 1;
      Result.Error = "a line ends in a carriage return alone; the template's lines must end in LF or CR LF";
      return Result;
    }
  Out.clear();
  Out.reserve(Template.size());
  bool SettingsPlaced = false;
  // Lines with their ends; a final line end does not start another line.
  std::vector<std::pair<size_t, size_t>> Lines;  // start, length including the line end
  // A missing final LF still yields a last line; an empty template yields none and ends in the "no
  // data record" error.
  for (size_t Start = 0; Start < Template.size();) {
    const size_t End = Template.find('\n', Start);
    const size_t Next = End == std::string::npos ? Template.size() : End + 1;
    Lines.emplace_back(Start, Next - Start);
    Start = Next;
  }
  TRecord Record;
  for (size_t i = 0; i < Lines.size(); ++i) {
    const std::string Whole = Template.substr(Lines[i].first, Lines[i].second);
    size_t TextLength = Whole.size();
    while (TextLength > 0 && (Whole[TextLength - 1] == '\n' || Whole[TextLength - 1] == '\r')) --TextLength;
    const std::string Text = Whole.substr(0, TextLength);
    if (i + 1 == Lines.size() || Text.empty() || Text[0] != ':') {
      Out += Whole;
      continue;
    }
    if (std::string Error = ParseRecord(Text, Record); !Error.empty()) {
      Result.Line = static_cast<int>(i) + 1;
      Result.Error = std::move(Error);
      return Result;
    }
    bool Merged = false;
    if (Record.Type == 0x00) {
      for (int b = 0; b < Record.Count; ++b) {
        const uint16_t Flash = static_cast<uint16_t>(Record.Address + b);
        // Read before any replacement, so TemplateAddress holds the template's own byte.
        if (Flash == kHexAddressByte) Result.TemplateAddress = Record.Data[b];
        if (Flash >= kHexSettingsFirst && Flash <= kHexSettingsLast) {
          // Index from the range start: a record at 0xBDF0 with 32 bytes reaches 0xBE00 at b = 16,
          // which takes Settings[0].
          Record.Data[b] = Settings[Flash - kHexSettingsFirst];
          Merged = SettingsPlaced = true;
        } else if (Flash == kHexAddressByte && DutAddress != kDefaultDutAddress) {
          Record.Data[b] = static_cast<uint8_t>(DutAddress);
          Merged = true;
        }
      }
    }
    if (!Merged) {
      Out += Whole;
      continue;
    }
    // The first nine characters keep their text; data and checksum are re-encoded, the checksum as
    // the negated byte sum, and the original line end follows.
    uint8_t Sum = static_cast<uint8_t>(Record.Count + (Record.Address >> 8) + (Record.Address & 0xFF) + Record.Type);
    Out.append(Text, 0, 9);
    for (uint8_t B : Record.Data) {
      AppendHexByte(Out, B);
      Sum = static_cast<uint8_t>(Sum + B);
    }
    AppendHexByte(Out, static_cast<uint8_t>(-Sum));
    Out.append(Whole, TextLength, std::string::npos);
  }
  if (!SettingsPlaced) {
    // Out is emptied, so a refused template leaves no partial output.
    Out.clear();
    Result.Error = "the template has no data record in the settings range 0xBE00 to 0xBFFA";
    return Result;
  }
  Result.Ok = true;
  return Result;
}
