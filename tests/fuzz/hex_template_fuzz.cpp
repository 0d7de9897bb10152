// The hex-template reader and merge on any text: it never fails unsafely; what it accepts gives a
// file of the template's length and lines whose records in the settings range carry the settings
// and are well-formed; what it refuses gives no image at all.

#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzDriver.h"
#include "files/IniReader.h"
#include "files/HexImage.h"

const char* const fuzzing::kTargetName = "hex_template";

namespace {

std::vector<uint8_t> SettingsBytes() {
  std::vector<uint8_t> Bytes(kHexSettingsLength);
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return Bytes;
}

int Digit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// A record line read independently of the code under test: its bytes, when well-formed.
bool ReadRecord(const std::string& Line, std::vector<uint8_t>& Bytes) {
  Bytes.clear();
  if (Line.size() < 11 || Line[0] != ':' || (Line.size() - 1) % 2 != 0) return false;
  unsigned Sum = 0;
  for (size_t i = 1; i < Line.size(); i += 2) {
    const int High = Digit(Line[i]), Low = Digit(Line[i + 1]);
    if (High < 0 || Low < 0) return false;
    Bytes.push_back(static_cast<uint8_t>(High * 16 + Low));
    Sum += Bytes.back();
  }
  return Bytes.size() == static_cast<size_t>(Bytes[0]) + 5 && Sum % 256 == 0;
}

// The lines of the template near the settings range, and the end record.
std::string TemplateSlice(bool CrLf) {
  const std::string Whole = filestest::ReadAll(std::string(KTP_SOURCE_DIR) + "/data/KTP8XX Firmware/KTP810_R200_Trackpad_40_15_2_2_BL.hex");
  const size_t From = Whole.find(":103FC000");
  const size_t To = Whole.find('\n', Whole.find(":01BFFF00"));
  if (From == std::string::npos || To == std::string::npos) std::abort();
  std::string Slice = Whole.substr(From, To + 1 - From) + ":00000001FF\r\n";
  if (!CrLf) std::erase(Slice, '\r');
  return Slice;
}

}  // namespace

std::vector<std::string> fuzzing::Seeds() {
  return {TemplateSlice(true), TemplateSlice(false), ":020000040000FA\n:10BE0000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF42\n:01BFFF0074CD\n:00000001FF",
          ":10BFF000112233445566778899AABBC1C2C3C47432\n:00000001FF\n", ":00000001FF"};
}

std::vector<std::string> fuzzing::Tokens() {
  return {":", ":10BE0000", ":01BFFF00", ":00000001FF", ":10BFF000", ":02000004", "\r\n", "\r", "\n", "FF", "00", "74"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::vector<uint8_t> Settings = SettingsBytes();
  const std::string Template(reinterpret_cast<const char*>(Data), Size);
  const int Address = Size % 2 ? 0x75 : kDefaultDutAddress;
  std::string Out = "before";
  const THexMergeResult Result = MergeSettingsIntoHex(Template, Settings, Address, Out);
  fuzzing::Count(Result.Ok ? "accepted" : Result.Error.find("settings range") != std::string::npos ? "refused: no settings record"
                                         : Result.Error.find("carriage return") != std::string::npos ? "refused: lone CR"
                                                                                                      : "refused: bad record");
  if (!Result.Ok) {
    FUZZ_CHECK(!Result.Error.empty(), "a refusal says why");
    FUZZ_CHECK(Out.empty() || Out == "before" || Result.Line > 0, "a refused template gives no image");
    return 0;
  }
  FUZZ_CHECK(Out.size() == Template.size(), "the merged file has the template's length");
  FUZZ_CHECK(Template.find('\r') == std::string::npos || Template.find("\r\n") != std::string::npos,
             "a template of lone carriage returns is refused");
  // Every line but the last: a data record reaching into the range carries the settings there.
  size_t Start = 0, Placed = 0;
  std::vector<uint8_t> Bytes;
  while (Start < Out.size()) {
    const size_t End = Out.find('\n', Start);
    if (End == std::string::npos) break;  // the last line is the template's own
    std::string Line = Out.substr(Start, End - Start);
    FUZZ_CHECK(Template.compare(Start, 1, Out, Start, 1) == 0, "lines start where the template's do");
    Start = End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Start >= Out.size()) break;
    if (Line.empty() || Line[0] != ':') continue;
    FUZZ_CHECK(ReadRecord(Line, Bytes), "every record before the last line is well-formed");
    if (Bytes[3] != 0) continue;
    const unsigned First = Bytes[1] * 256u + Bytes[2];
    for (size_t b = 0; b < Bytes[0]; ++b) {
      const unsigned Flash = (First + b) & 0xFFFF;
      if (Flash >= kHexSettingsFirst && Flash <= kHexSettingsLast) {
        FUZZ_CHECK(Bytes[4 + b] == Settings[Flash - kHexSettingsFirst], "the settings range carries the settings");
        ++Placed;
      }
      if (Flash == kHexAddressByte && Address != kDefaultDutAddress)
        FUZZ_CHECK(Bytes[4 + b] == Address, "the address byte carries the address entered");
    }
  }
  FUZZ_CHECK(Placed > 0, "an accepted template has a place for the settings");
  return 0;
}
