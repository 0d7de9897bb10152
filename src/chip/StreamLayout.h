#pragma once
// The stream options of the settings window and the stream definition built from them.
//
// The user picks what the CT streams with eleven check boxes; the choice is one 16-bit setup
// word, one bit per box. SetupStreaming turns the word into the definition the CT is sent: one
// 4-byte entry per streamed register block (address high, address low, length high, length
// low), in a fixed block order, closed by the terminator entry 0xEE 0xEE 0x00 0x01. It also
// records where each block starts in a delivered frame: the blocks follow the three header
// bytes of the frame without gaps, in definition order.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/Virelo.h"
#include "chip/MemoryMap.h"

// ---- The eleven stream options ----

inline constexpr uint16_t kStrXY = 0x001;
inline constexpr uint16_t kStrProx = 0x002;
inline constexpr uint16_t kStrTouch = 0x004;
inline constexpr uint16_t kStrSnap = 0x008;
inline constexpr uint16_t kStrGesture = 0x010;
inline constexpr uint16_t kStrCounts = 0x020;
inline constexpr uint16_t kStrReferences = 0x040;
inline constexpr uint16_t kStrDeltas = 0x080;
inline constexpr uint16_t kStrALPCounts = 0x100;
inline constexpr uint16_t kStrALPLTA = 0x200;
inline constexpr uint16_t kStrALPProx = 0x400;
inline constexpr uint16_t kStrAllOptions = 0x7FF;  // bits 0x800 to 0x8000 are never used

struct TStreamOption {
  uint16_t Bit;
  std::string_view CheckBox;  // the settings window's check box
  std::string_view Caption;
};

// In bit order.
inline constexpr std::array<TStreamOption, 11> kStreamOptions = {{
    {kStrXY, "StrXYCheck", "XY Data"},
    {kStrProx, "StrPCheck", "Prox Status"},
    {kStrTouch, "StrTCheck", "Touch Status"},
    {kStrSnap, "StrSnapCheck", "Snap Status"},
    {kStrGesture, "StrGestureCheck", "Gesture"},
    {kStrCounts, "StrCSCheck", "Count Values"},
    {kStrReferences, "StrRefCheck", "Reference Values"},
    {kStrDeltas, "StrDeltaCheck", "Delta (Count - Reference)"},
    {kStrALPCounts, "StrALPCountCheck", "ALP Counts"},
    {kStrALPLTA, "StrALPLTACheck", "ALP LTA"},
    {kStrALPProx, "StrALPProxCheck", "ALP Prox Status"},
}};

// ---- Block sizes and frame geometry ----

inline constexpr int kFrameHeaderLength = 3;  // CT identifier and packet type, two transport bytes
inline constexpr int kMaxTouchPoints = 5;
inline constexpr int kXYHeaderLength = 11;    // the XY block before its touch points
inline constexpr int kXYPointLength = 7;      // X, Y, strength (16 bits each) and area of one point
inline constexpr int kStatusBlockLength = 30;        // prox, touch, snap: one 16-bit word per Tx row
inline constexpr int kChannelValueBlockLength = 300;  // counts, references, deltas: 150 16-bit values
inline constexpr int kALPProxBlockLength = 1;
inline constexpr int kALPCountsBlockLength = 22;     // combined count, then ten individual counts
inline constexpr int kALPLTABlockLength = 2;
inline constexpr uint16_t kStreamTerminatorAddress = 0xEEEE;
inline constexpr int kStreamTerminatorLength = 1;
inline constexpr int kStreamEntryLength = 4;

// MaxMultiTouches held to the 0 to 5 touch points the live data can take.
int ClampTouchPoints(int MaxMultiTouches);
// Length of the XY block the decode reads for the given number of touch points.
constexpr int XYBlockLength(int TouchPoints) { return kXYHeaderLength + kXYPointLength * TouchPoints; }

// ---- The stream definition ----

class TStreamLayout {
public:
  // Rebuilds the definition, the active flags and the start indexes from the setup word.
  // Blocks are taken in this order: XY, prox, touch, snap, counts, references, deltas, ALP prox,
  // ALP counts, ALP LTA, then the terminator. A block that is off keeps its old start index.
  // The XY block is const_len_XYDadta + MaxMultiTouches x len_XYData bytes long (MaxMultiTouches
  // held to 0 to 5), and TouchPoints keeps that count for the decode. Does not talk to the CT.
  void SetupStreaming(uint16_t SetupWord, const TRegisterAddresses& Addresses, int MaxMultiTouches);

  // The definition bytes to send: NoOfAdrChanges entries of 4 bytes.
  std::span<const uint8_t> Definition() const;

  bool XYActive = true;
  bool ProxActive = false;
  bool TouchActive = false;
  bool SnapActive = false;
  bool GesturesActive = false;
  bool CSActive = false;
  bool LTAActive = false;
  bool DeltaActive = false;
  bool ALPCSActive = false;
  bool ALPLTAActive = false;
  bool ALPProxStatusActive = false;

  // Offset of each block's first byte in a delivered frame.
  int XYStartIndex = 0;
  int ProxStartIndex = 0;
  int TouchStartIndex = 0;
  int SnapStartIndex = 0;
  int CSStartIndex = 0;
  int LTAStartIndex = 0;
  int DeltaStartIndex = 0;
  int ALPCSStartIndex = 0;
  int ALPLTAStartIndex = 0;
  int ALPProxStatusStartIndex = 0;

  // Touch points in the XY block of this definition (0 to 5): the frames the CT sends for it
  // carry this many, whatever the program's touch count has become since. 2, the program's
  // starting count, until the first set-up.
  int TouchPoints = 2;

  TVrlByteArray FStreamBytes{};  // the definition entries from offset 0, the rest 0
  int NoOfAdrChanges = 1;        // number of entries, terminator included
  int FStreamLength = 0;         // payload bytes of one frame, the terminator's byte included

private:
  void AppendEntry(uint16_t Address, int Length);
};
