#pragma once
// Shared types and helpers used across the program.

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// The vendor's web site: the About box, the user guide and the update server.
inline constexpr const char* kVendorSite = "https://www.virelo.example";

// Report buffers, payload arguments, stream packets and the settings image.
constexpr int kVrlByteArraySize = 32768;
using TVrlByteArray = std::array<uint8_t, kVrlByteArraySize>;

// Stream events: a frame's bytes start at Data[3].
using TStreamingEvent = std::function<void(uint16_t Size, uint8_t HIDToolID, const uint8_t* Data)>;
using TStreamingErrorEvent = std::function<void(uint16_t StreamingErrorCode)>;
using TStreamingDataMissedEvent = std::function<void(uint8_t HidToolID)>;
// Raised with the working copy of every report written to a CT.
using TSendCommandsEvent = std::function<void(const TVrlByteArray& Command)>;

// Raised by HexToInt for text that is not a hexadecimal number.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Text read as a hexadecimal number without prefix ("7F" -> 127). Throws EConvertError.
int HexToInt(const std::string& Text);

bool BitIsSet(uint8_t Value, uint8_t Bit);
void BitSet(uint8_t& Value, uint8_t Bit);
void BitClear(uint8_t& Value, uint8_t Bit);

// Pieces of Text between occurrences of Separator; n separators give n + 1 pieces.
std::vector<std::string> SplitString(const std::string& Text, char Separator);

// "%d.%d.%d.%d" of the program's own version when FileName is this program, empty otherwise.
std::string GetFileVersionString(const std::string& FileName);

// The user's local application-data folder (XDG data home), without trailing separator.
std::string GetLocalAppDataFolder();
// The program's own data folder inside it, with a trailing "/".
std::string VireloDataFolder();

// Numbers are formatted with "." whatever the locale.
std::string FormatFloat(double Value, int Decimals);
