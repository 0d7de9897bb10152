#pragma once
// The live-data record: the decoded content of the latest streamed frame, read by frame
// processing, the views and the logger. Only the frame decode writes it (the settings transfer
// also recomputes TSMax, the 2D view clears the draw history). A value whose block is not
// streamed keeps what it last held.
//
// Per-channel arrays have 150 entries, index 10 x Tx row + Rx column; per-point arrays have one
// entry per touch point.

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kLiveChannels = 150;
inline constexpr int kLiveRows = 15;     // Tx lines
inline constexpr int kLiveColumns = 10;  // Rx lines
inline constexpr int kLivePoints = 5;
inline constexpr int kALPChannels = 10;
inline constexpr float kNoTouch = 65535.0f;

// The XY draw history: one record of 30 floats per stored frame.
inline constexpr int kDrawBufRecords = 20000;
inline constexpr int kDrawRecordLength = 30;
inline constexpr int kDrawX = 0;        // X of points 0-4
inline constexpr int kDrawY = 5;        // Y of points 0-4
inline constexpr int kDrawPrevX = 10;   // previous X
inline constexpr int kDrawPrevY = 15;   // previous Y
inline constexpr int kDrawTS = 20;      // touch strength
inline constexpr int kDrawPrevTS = 25;  // previous touch strength
using TDrawRecord = std::array<float, kDrawRecordLength>;

struct TLiveData {
  TLiveData();

  template <typename T>
  using TChannels = std::array<T, kLiveChannels>;
  template <typename T>
  using TPoints = std::array<T, kLivePoints>;

  // XY block bytes 0 to 6 as received.
  uint8_t MaxTouchLocation = 0;  // high nibble column, low nibble row; 0xFF none
  uint8_t PrevCycleTime = 0;     // ms
  uint8_t GestureEvents0 = 0;
  uint8_t GestureEvents1 = 0;
  uint8_t InfoByte0 = 0;
  uint8_t InfoByte1 = 0;
  uint8_t NoOfTouches = 0;
  uint8_t PrevNoOfTouches = 0;   // NoOfTouches of the previous decoded frame

  int16_t RelXPos = 0;  // relative movement as received
  int16_t RelYPos = 0;
  int16_t RelXCur = 0;  // accumulated relative cursor, 0 to XResolution / YResolution
  int16_t RelYCur = 0;
  int XResolution = 768;
  int YResolution = 1024;

  TPoints<float> XPos;      // 65535 = no touch
  TPoints<float> YPos;
  TPoints<float> XPosPrev;
  TPoints<float> YPosPrev;
  TPoints<int> TouchStrength{};
  TPoints<float> TSPrev{};
  TPoints<int> Area{};
  int TSMax = 1500;         // running maximum of touch strength, for line widths

  bool FZoom = false;       // gesture flags of GestureEvents1, only while gestures stream
  bool FScroll = false;

  uint16_t ProxValue = 0;   // status word of the row last decoded
  uint16_t TouchValue = 0;
  uint16_t SnapValue = 0;

  TChannels<bool> FProxBools{}, FTouchBools{}, FSnapBools{};
  TChannels<bool> FPrevProxBools{}, FPrevTouchBools{}, FPrevSnapBools{};
  TChannels<uint16_t> FCurrentChs{};
  TChannels<float> FCurrentChsCalc{};   // 3.0 / trackpad ATI target x count
  TChannels<uint16_t> FCurrentLTAs{};
  TChannels<float> FCurrentLTAsCalc{};  // 3.0 / trackpad ATI target x reference
  TChannels<int16_t> FCurrentDeltas{};
  TChannels<float> FCurrentDeltasCalc{};  // delta x 0.01

  uint8_t ALPProxBits = 0;
  int ALPCount = 0;
  std::array<int, kALPChannels> ALPIndividualCounts{};
  std::array<int, 1> ALPLTAs{};

  // Allocated once here, never resized.
  std::vector<TDrawRecord> FDrawBuf;
  uint16_t FDrawBufIndex = 0;  // record being filled
  bool FWasValidXY = false;    // the previous frame held at least one valid touch

  // Empties the draw history: index 0, and record 0 starts a fresh stroke for point 0
  // (previous X and Y 65535, previous strength TSMax). The caller repaints the view.
  void ClearDrawing();
  // The record being filled.
  TDrawRecord& CurrentDrawRecord() { return FDrawBuf[FDrawBufIndex % kDrawBufRecords]; }
  // Moves to the next record; after the last record the history starts again at 0.
  void AdvanceDrawBuffer();

  friend bool operator==(const TLiveData&, const TLiveData&) = default;
};
