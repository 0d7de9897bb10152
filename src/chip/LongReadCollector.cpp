/*
 * Copies the payloads of long-read packets into the shared settings image, in arrival order, until
 * the expected byte count is reached.
 */
#include "chip/LongReadCollector.h"

#include <algorithm>
#include <cstring>

#include "chip/FrameDecoder.h"

namespace {
constexpr uint8_t kNoDataMarker = 0xFF;
constexpr int kPacketHeader = 3;
}  // namespace

void TLongReadCollector::Start(int Length) {
  FImage.fill(0);
  FLongReadLength = std::clamp(Length, 0, kVrlByteArraySize);
  // 676 bytes arrive as 21 packets of 32 and a last one of 676 % 32 = 4.
  FLongReadRes = FLongReadLength % kLongReadChunk;
  FLongReadCount = 0;
}

bool TLongReadCollector::Feed(const uint8_t* Frame, int Size) {
  if (!InProgress() || Frame == nullptr || Size < 1 || FramePacketType(Frame) != kLongReadPacketType) return false;
  if (Size < kPacketHeader) {
    ++FShortPackets;
    return false;
  }
  if (Frame[2] == kNoDataMarker) return false;
  const int Missing = FLongReadLength - FLongReadCount;
  // A packet gives 32 bytes while 32 or more are missing, then the remainder; any bytes beyond
  // that are ignored.
  const int Take = Missing >= kLongReadChunk ? kLongReadChunk : FLongReadRes;
  if (Size < kPacketHeader + Take) {
    ++FShortPackets;
    return false;
  }
  std::memcpy(FImage.data() + FLongReadCount, Frame + kPacketHeader, static_cast<size_t>(Take));
  FLongReadCount += Take;
  // True only for the packet that brings the count up to the length.
  return !InProgress();
}
