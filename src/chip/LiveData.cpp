/*
 * Sets up TLiveData and keeps its draw history as a ring of 20000 records.
 */
#include "chip/LiveData.h"
#include "chip/ChannelName.h"

// Positions start at 65535, so the first decoded frame stores no-touch as its previous values.
TLiveData::TLiveData() : FDrawBuf(kDrawBufRecords, TDrawRecord{}) {
  XPos.fill(kNoTouch);
  YPos.fill(kNoTouch);
  XPosPrev.fill(kNoTouch);
  YPosPrev.fill(kNoTouch);
}

std::string ChannelName(int Channel) {
  return "t" + std::to_string(Channel / kLiveColumns) + "r" + std::to_string(Channel % kLiveColumns);
}

void TLiveData::ClearDrawing() {
  FDrawBufIndex = 0;
  TDrawRecord& First = FDrawBuf[0];
  First[kDrawPrevX] = kNoTouch;
  First[kDrawPrevY] = kNoTouch;
  First[kDrawPrevTS] = static_cast<float>(TSMax);
}

void TLiveData::AdvanceDrawBuffer() {
  const int Next = FDrawBufIndex + 1;
  // Record 19999 is followed by record 0.
  FDrawBufIndex = static_cast<uint16_t>(Next >= kDrawBufRecords ? 0 : Next);
}
