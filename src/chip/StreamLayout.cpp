#include "chip/StreamLayout.h"

#include <algorithm>

namespace {

// One register block of the stream, in definition order.
struct TBlockDef {
  uint16_t Bit;
  bool TStreamLayout::*Active;
  int TStreamLayout::*StartIndex;
  uint16_t TRegisterAddresses::*Address;
  uint16_t AddressOffset;  // the ALP prox byte is the one after its named register
  int Length;              // 0 for the XY block, whose length depends on the touch points
};

using L = TStreamLayout;
using A = TRegisterAddresses;

constexpr TBlockDef kXYBlock = {kStrXY, &L::XYActive, &L::XYStartIndex, &A::adr_MaxTouchLocation, 0, 0};

// The status blocks, between the XY block and the gesture option.
constexpr std::array<TBlockDef, 3> kStatusBlocks = {{
    {kStrProx, &L::ProxActive, &L::ProxStartIndex, &A::adr_ProxStatusStart, 0, kStatusBlockLength},
    {kStrTouch, &L::TouchActive, &L::TouchStartIndex, &A::adr_TouchStatusStart, 0, kStatusBlockLength},
    {kStrSnap, &L::SnapActive, &L::SnapStartIndex, &A::adr_SnapStatusStart, 0, kStatusBlockLength},
}};

// The blocks after the gesture option, in definition order; note the ALP prox block comes before the ALP counts
// although its option bit is the highest.
constexpr std::array<TBlockDef, 6> kValueBlocks = {{
    {kStrCounts, &L::CSActive, &L::CSStartIndex, &A::adr_CountStart, 0, kChannelValueBlockLength},
    {kStrReferences, &L::LTAActive, &L::LTAStartIndex, &A::adr_ReferenceStart, 0, kChannelValueBlockLength},
    {kStrDeltas, &L::DeltaActive, &L::DeltaStartIndex, &A::adr_DeltaStart, 0, kChannelValueBlockLength},
    {kStrALPProx, &L::ALPProxStatusActive, &L::ALPProxStatusStartIndex, &A::adr_LP_ProxStatus, 1, kALPProxBlockLength},
    {kStrALPCounts, &L::ALPCSActive, &L::ALPCSStartIndex, &A::adr_LPIntegratedCount, 0, kALPCountsBlockLength},
    {kStrALPLTA, &L::ALPLTAActive, &L::ALPLTAStartIndex, &A::adr_LPLTAStart, 0, kALPLTABlockLength},
}};

}  // namespace

int ClampTouchPoints(int MaxMultiTouches) { return std::clamp(MaxMultiTouches, 0, kMaxTouchPoints); }

void TStreamLayout::SetupStreaming(uint16_t SetupWord, const TRegisterAddresses& Addresses, int MaxMultiTouches) {
  FStreamBytes.fill(0);
  FStreamLength = 0;
  NoOfAdrChanges = 0;
  int PayloadLength = 0;

  auto Take = [&](const TBlockDef& Block, int Length) {
    const bool Ticked = (SetupWord & Block.Bit) != 0;
    this->*Block.Active = Ticked;
    if (!Ticked) return;
    this->*Block.StartIndex = kFrameHeaderLength + PayloadLength;
    AppendEntry(static_cast<uint16_t>(Addresses.*Block.Address + Block.AddressOffset), Length);
    PayloadLength += Length;
  };

  TouchPoints = ClampTouchPoints(MaxMultiTouches);
  const int XYLength = Addresses.const_len_XYDadta + TouchPoints * Addresses.len_XYData;
  Take(kXYBlock, XYLength);
  for (const TBlockDef& Block : kStatusBlocks) Take(Block, Block.Length);
  GesturesActive = (SetupWord & kStrGesture) != 0;
  for (const TBlockDef& Block : kValueBlocks) Take(Block, Block.Length);

  AppendEntry(kStreamTerminatorAddress, kStreamTerminatorLength);
  FStreamLength = PayloadLength + kStreamTerminatorLength;
}

std::span<const uint8_t> TStreamLayout::Definition() const {
  return {FStreamBytes.data(), static_cast<size_t>(NoOfAdrChanges * kStreamEntryLength)};
}

void TStreamLayout::AppendEntry(uint16_t Address, int Length) {
  uint8_t* Entry = FStreamBytes.data() + kStreamEntryLength * NoOfAdrChanges;
  Entry[0] = static_cast<uint8_t>(Address >> 8);
  Entry[1] = static_cast<uint8_t>(Address);
  Entry[2] = static_cast<uint8_t>(Length >> 8);
  Entry[3] = static_cast<uint8_t>(Length);
  ++NoOfAdrChanges;
}
