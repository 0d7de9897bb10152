/*
 * Turns raw CT packets into TLiveData. RouteFrame sorts out frames of other CTs and long-read
 * packets. DecodeFrame then checks that the frame holds every active block of the layout, and only
 * then decodes the XY block, the per-row status and per-channel value blocks, and the ALP blocks,
 * in that order. Multi-byte values are read high byte first: bytes 0x01 0x2C give 300. The XY
 * decode also keeps the relative cursor and moves the draw history on in TLiveData.
 */
#include "chip/FrameDecoder.h"

#include <algorithm>
#include <limits>

// ---- Restart settling ----

void TRestartSettling::Restart() {
  FStreamingRestart = true;
  FStreamingRestartCount = kStreamingRestartCount;
  ++Restarts;
}

// After Restart, calls 1 to 5 count 5 down to 0 and drop their frames. Call 6 finds 0, clears the
// flag and still drops. Call 7 returns false.
bool TRestartSettling::DropFrame() {
  if (!FStreamingRestart) return false;
  if (FStreamingRestartCount > 0)
    --FStreamingRestartCount;
  else
    FStreamingRestart = false;
  return true;
}

// ---- Routing ----

TFrameRoute RouteFrame(const uint8_t* Frame, int Size, int CTID, bool LongRead) {
  // The CT filter comes first, so another CT's packets are dropped even during a long read. Size
  // only has to cover byte 0 here; the decoder checks the length against the layout.
  if (Frame == nullptr || Size < 1 || FrameCTID(Frame) != CTID) return TFrameRoute::Drop;
  if (!LongRead) return TFrameRoute::Decode;
  return FramePacketType(Frame) == kLongReadPacketType ? TFrameRoute::LongRead : TFrameRoute::Drop;
}

// ---- Decode ----

namespace {

constexpr uint16_t kNoTouchCoordinate = 0xFFFF;

uint16_t Word(const uint8_t* P) { return static_cast<uint16_t>(P[0] << 8 | P[1]); }
int16_t SignedWord(const uint8_t* P) { return static_cast<int16_t>(Word(P)); }

bool BlockFits(bool Active, int Start, int Length, int Size) {
  // An inactive block always fits. An active one must lie wholly within Size, since BlockAt uses
  // start indexes as offsets from byte 0 of the frame.
  return !Active || (Start >= 0 && Start + Length <= Size);
}

bool FrameCoversLayout(int Size, const TStreamLayout& L, int TouchPoints) {
  // This runs before anything is written, so a short frame leaves Live unchanged.
  return Size >= kFrameHeaderLength + L.FStreamLength &&
         BlockFits(L.XYActive, L.XYStartIndex, XYBlockLength(TouchPoints), Size) &&
         BlockFits(L.ProxActive, L.ProxStartIndex, kStatusBlockLength, Size) &&
         BlockFits(L.TouchActive, L.TouchStartIndex, kStatusBlockLength, Size) &&
         BlockFits(L.SnapActive, L.SnapStartIndex, kStatusBlockLength, Size) &&
         BlockFits(L.CSActive, L.CSStartIndex, kChannelValueBlockLength, Size) &&
         BlockFits(L.LTAActive, L.LTAStartIndex, kChannelValueBlockLength, Size) &&
         BlockFits(L.DeltaActive, L.DeltaStartIndex, kChannelValueBlockLength, Size) &&
         BlockFits(L.ALPProxStatusActive, L.ALPProxStatusStartIndex, kALPProxBlockLength, Size) &&
         BlockFits(L.ALPCSActive, L.ALPCSStartIndex, kALPCountsBlockLength, Size) &&
         BlockFits(L.ALPLTAActive, L.ALPLTAStartIndex, kALPLTABlockLength, Size);
}

// Adds the movement to the cursor, then holds the cursor to 0 .. Resolution. The sum is taken
// in full so that a large move near the top stops at the resolution instead of wrapping.
int16_t MoveCursor(int16_t Cursor, int16_t Move, int Resolution) {
  const int Top = std::clamp(Resolution, 0, static_cast<int>(std::numeric_limits<int16_t>::max()));
  // A cursor of 700 moved by 100 at resolution 768 stops at 768; a cursor of 5 moved by -20 stops
  // at 0.
  return static_cast<int16_t>(std::clamp(Cursor + Move, 0, Top));
}

// With one finger and no zoom or scroll the cursor follows the relative movement.
void AccumulateRelativeCursor(TLiveData& Live) {
  // With zoom, scroll or another finger count the move is 0, but the cursor is still clamped, so a
  // lowered resolution pulls it in.
  const bool Moving = !Live.FZoom && !Live.FScroll && Live.NoOfTouches == 1;
  Live.RelXCur = MoveCursor(Live.RelXCur, Moving ? Live.RelXPos : int16_t{0}, Live.XResolution);
  Live.RelYCur = MoveCursor(Live.RelYCur, Moving ? Live.RelYPos : int16_t{0}, Live.YResolution);
}

// Touch point k: previous values kept and stored in the current draw record, new values read
// and stored next to them. Returns whether the point is valid.
bool DecodeTouchPoint(const uint8_t* P, int k, TDrawRecord& Record, TLiveData& Live) {
  // Previous values are saved before the new ones are read, so they hold the last decoded frame's
  // point, or 65535 before any frame.
  Live.XPosPrev[k] = Live.XPos[k];
  Live.YPosPrev[k] = Live.YPos[k];
  Live.TSPrev[k] = static_cast<float>(Live.TouchStrength[k]);
  Record[kDrawPrevX + k] = Live.XPosPrev[k];
  Record[kDrawPrevY + k] = Live.YPosPrev[k];
  Record[kDrawPrevTS + k] = Live.TSPrev[k];

  // Point bytes: X in 0-1, Y in 2-3, strength in 4-5, area in 6.
  const uint16_t X = Word(P), Y = Word(P + 2), Strength = Word(P + 4);
  Live.XPos[k] = X;
  Live.YPos[k] = Y;
  Live.TouchStrength[k] = Strength;
  Live.Area[k] = P[6];
  // TSMax only rises, to 100 above the new strength: a strength of 1600 over a TSMax of 1500 gives
  // 1700.
  if (Strength > Live.TSMax) Live.TSMax = Strength + 100;

  Record[kDrawX + k] = X;
  Record[kDrawY + k] = Y;
  Record[kDrawTS + k] = Strength;
  return X < kNoTouchCoordinate && Y < kNoTouchCoordinate;
}

void DecodeXYBlock(const uint8_t* B, bool GesturesActive, int TouchPoints, TLiveData& Live) {
  Live.PrevNoOfTouches = Live.NoOfTouches;
  Live.MaxTouchLocation = B[0];
  Live.PrevCycleTime = B[1];
  Live.GestureEvents0 = B[2];
  Live.GestureEvents1 = B[3];
  Live.InfoByte0 = B[4];
  Live.InfoByte1 = B[5];
  Live.NoOfTouches = B[6];
  Live.RelXPos = SignedWord(B + 7);
  Live.RelYPos = SignedWord(B + 9);

  // Bit 1 is zoom and bit 0 is scroll, read only while gestures stream; otherwise both flags are
  // false.
  Live.FZoom = GesturesActive && (Live.GestureEvents1 & 0x02) != 0;
  Live.FScroll = GesturesActive && (Live.GestureEvents1 & 0x01) != 0;
  AccumulateRelativeCursor(Live);

  // The record is fetched once, so every point's previous and new values land in the same record
  // before the buffer may advance.
  TDrawRecord& Record = Live.CurrentDrawRecord();
  bool Touched = false;
  // The |= does not short-circuit, so every point is decoded even after a valid one is found.
  for (int k = 0; k < TouchPoints; ++k)
    Touched |= DecodeTouchPoint(B + kXYHeaderLength + kXYPointLength * k, k, Record, Live);

  // One record per touched frame, and one more after the last touched frame so the drawing
  // sees where the stroke ended.
  if (Touched) {
    Live.FWasValidXY = true;
    Live.AdvanceDrawBuffer();
  } else if (Live.FWasValidXY) {
    Live.FWasValidXY = false;
    Live.AdvanceDrawBuffer();
  }
}

// Bit c of Word is the state of channel (Row, c); bits 10 to 15 are not channels.
void DecodeStates(uint16_t Word, int Row, TLiveData::TChannels<bool>& Now, TLiveData::TChannels<bool>& Prev) {
  // For row 2, the word 0x0005 sets channels 20 and 22 and clears the other eight.
  for (int c = 0; c < kLiveColumns; ++c) {
    const int i = kLiveColumns * Row + c;
    Prev[i] = Now[i];
    Now[i] = (Word >> c & 1) != 0;
  }
}

// A block's first byte in the frame, or null when the block is not streamed.
const uint8_t* BlockAt(const uint8_t* Frame, bool Active, int Start) { return Active ? Frame + Start : nullptr; }

void DecodeChannelBlocks(const uint8_t* Frame, const TStreamLayout& L, int TrackpadTarget, TLiveData& Live) {
  const uint8_t* Prox = BlockAt(Frame, L.ProxActive, L.ProxStartIndex);
  const uint8_t* Touch = BlockAt(Frame, L.TouchActive, L.TouchStartIndex);
  const uint8_t* Snap = BlockAt(Frame, L.SnapActive, L.SnapStartIndex);
  const uint8_t* Counts = BlockAt(Frame, L.CSActive, L.CSStartIndex);
  const uint8_t* References = BlockAt(Frame, L.LTAActive, L.LTAStartIndex);
  const uint8_t* Deltas = BlockAt(Frame, L.DeltaActive, L.DeltaStartIndex);
  // A target of 500 gives 3/500 = 0.006, so a count of 1000 scales to 6.0.
  const double Scale = TrackpadTarget > 0 ? 3.0 / TrackpadTarget : 0.0;

  for (int r = 0; r < kLiveRows; ++r) {
    // Status words take two bytes per row; after the loop, ProxValue, TouchValue and SnapValue
    // hold row 14's words.
    if (Prox) Live.ProxValue = Word(Prox + 2 * r);
    if (Touch) Live.TouchValue = Word(Touch + 2 * r);
    if (Snap) Live.SnapValue = Word(Snap + 2 * r);
    for (int c = 0; c < kLiveColumns; ++c) {
      const int i = kLiveColumns * r + c;
      // Row 3, column 4 is channel 34, at byte 68 of each value block.
      const int Offset = 2 * i;  // 20 x row + 2 x column
      if (Counts) {
        Live.FCurrentChs[i] = Word(Counts + Offset);
        Live.FCurrentChsCalc[i] = static_cast<float>(Scale * Live.FCurrentChs[i]);
      }
      if (References) {
        Live.FCurrentLTAs[i] = Word(References + Offset);
        Live.FCurrentLTAsCalc[i] = static_cast<float>(Scale * Live.FCurrentLTAs[i]);
      }
      if (Deltas) {
        Live.FCurrentDeltas[i] = SignedWord(Deltas + Offset);
        // Deltas are signed: -250 becomes -2.5.
        Live.FCurrentDeltasCalc[i] = static_cast<float>(Live.FCurrentDeltas[i] * 0.01);
      }
    }
    if (Prox) DecodeStates(Live.ProxValue, r, Live.FProxBools, Live.FPrevProxBools);
    if (Touch) DecodeStates(Live.TouchValue, r, Live.FTouchBools, Live.FPrevTouchBools);
    if (Snap) DecodeStates(Live.SnapValue, r, Live.FSnapBools, Live.FPrevSnapBools);
  }
}

void DecodeALPBlocks(const uint8_t* Frame, const TStreamLayout& L, TLiveData& Live) {
  if (L.ALPProxStatusActive) Live.ALPProxBits = Frame[L.ALPProxStatusStartIndex];
  if (L.ALPCSActive) {
    const uint8_t* B = Frame + L.ALPCSStartIndex;
    // A total word comes first, then channel n's word at byte 2 + 2n.
    Live.ALPCount = Word(B);
    for (int n = 0; n < kALPChannels; ++n) Live.ALPIndividualCounts[n] = Word(B + 2 + 2 * n);
  }
  if (L.ALPLTAActive) Live.ALPLTAs[0] = Word(Frame + L.ALPLTAStartIndex);
}

}  // namespace

bool TFrameDecoder::DecodeFrame(const uint8_t* Frame, int Size, const TStreamLayout& Layout, int TrackpadTarget,
                                TLiveData& Live) {
  // The same clamped count drives the length check and the XY decode, so no point is read that was
  // not checked.
  const int TouchPoints = ClampTouchPoints(Layout.TouchPoints);
  if (Frame == nullptr || !FrameCoversLayout(Size, Layout, TouchPoints)) {
    ++FShortFrames;
    return false;
  }
  // The channel and ALP blocks are decoded even when the XY block is inactive.
  if (Layout.XYActive) DecodeXYBlock(Frame + Layout.XYStartIndex, Layout.GesturesActive, TouchPoints, Live);
  DecodeChannelBlocks(Frame, Layout, TrackpadTarget, Live);
  DecodeALPBlocks(Frame, Layout, Live);
  return true;
}
