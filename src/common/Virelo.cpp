/*
 * Small shared helpers: parsing hexadecimal text, testing and changing a single bit of a byte,
 * splitting text, the version of this program's own executable, the XDG data folder, and float
 * formatting that ignores the locale.
 */
#include "common/Virelo.h"

#include "common/HexDigits.h"
#include "common/ReportFiles.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

// Returns -1 for anything that is not a hex digit; HexToInt turns that into an error.
int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

namespace {

// Bits 8 and above are ignored by BitSet and BitClear and always read as clear by BitIsSet.
bool IsByteBit(uint8_t Bit) { return Bit < 8; }

uint8_t BitMask(uint8_t Bit) { return static_cast<uint8_t>(1u << Bit); }

// Both names resolved to the same file; false when either cannot be resolved.
bool IsSameFile(const std::filesystem::path& A, const std::filesystem::path& B) {
  // The error_code overload makes an unresolvable name give false instead of throwing.
  std::error_code Error;
  const bool Same = std::filesystem::equivalent(A, B, Error);
  return !Error && Same;
}

std::string StripTrailingSeparators(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

std::string HomeFolder() {
  if (const char* Home = std::getenv("HOME"); Home != nullptr && *Home != '\0') return Home;
  if (const passwd* Entry = getpwuid(getuid()); Entry != nullptr && Entry->pw_dir != nullptr) return Entry->pw_dir;
  return "/tmp";
}

}  // namespace

int HexToInt(const std::string& Text) {
  if (Text.empty()) throw EConvertError("'' is not a valid hexadecimal value");
  long long Value = 0;
  for (char C : Text) {
    const int Digit = HexDigitValue(C);
    // No sign, blanks or "0x" prefix are accepted: "0x7F" fails at 'x'.
    if (Digit < 0) throw EConvertError("'" + Text + "' is not a valid hexadecimal value");
    Value = Value * 16 + Digit;
    // Checked after every digit, so the long long cannot overflow first. "7FFFFFFF" passes, while
    // "80000000" reaches 2147483648 and is rejected.
    if (Value > std::numeric_limits<int>::max()) throw EConvertError("'" + Text + "' is out of range");
  }
  return static_cast<int>(Value);
}

bool BitIsSet(uint8_t Value, uint8_t Bit) { return IsByteBit(Bit) && (Value & BitMask(Bit)) != 0; }

void BitSet(uint8_t& Value, uint8_t Bit) {
  if (IsByteBit(Bit)) Value = static_cast<uint8_t>(Value | BitMask(Bit));
}

void BitClear(uint8_t& Value, uint8_t Bit) {
  if (IsByteBit(Bit)) Value = static_cast<uint8_t>(Value & ~BitMask(Bit));
}

std::vector<std::string> SplitString(const std::string& Text, char Separator) {
  std::vector<std::string> Pieces;
  std::string::size_type Start = 0;
  for (;;) {
    const auto End = Text.find(Separator, Start);
    if (End == std::string::npos) break;
    Pieces.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  // The last piece is always added: ",a," gives "", "a", "", and an empty text gives one empty
  // piece.
  Pieces.push_back(Text.substr(Start));
  return Pieces;
}

std::string GetFileVersionString(const std::string& FileName) {
  // Linux executables carry no version block; the only version known is this program's own.
  if (FileName.empty() || !IsSameFile(FileName, "/proc/self/exe")) return {};
  return ProgramVersion();
}

std::string GetLocalAppDataFolder() {
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (const char* DataHome = std::getenv("XDG_DATA_HOME"); DataHome != nullptr && DataHome[0] == '/')
    return StripTrailingSeparators(DataHome);
  return StripTrailingSeparators(HomeFolder()) + "/.local/share";
}

std::string VireloDataFolder() { return GetLocalAppDataFolder() + "/Virelo/"; }

std::string FormatFloat(double Value, int Decimals) {
  // Room for the largest double written out in full, its sign, the point and the decimals.
  constexpr int kMaxDecimals = 30;
  // For IEEE doubles max_exponent10 is 308, so the largest value has 309 integer digits. Adding
  // the sign, the point and 30 decimals needs 341 bytes, within the 342 reserved.
  char Text[std::numeric_limits<double>::max_exponent10 + kMaxDecimals + 4];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed,
                                    std::clamp(Decimals, 0, kMaxDecimals));
  return std::string(Text, Result.ptr);
}
