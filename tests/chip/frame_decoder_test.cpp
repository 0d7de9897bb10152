/*
 * Unit tests for the stream-frame decoder, its restart settling and the frame router. The fixture
 * builds a TStreamLayout from a setup word and the addresses resolved from the shipped memory map.
 * It writes big-endian words into a zeroed frame at the layout's block start indices and runs
 * TFrameDecoder::DecodeFrame into a TLiveData. That TLiveData keeps its state between decodes
 * within a test, so later cases can check previous-frame fields, the cursor and the draw buffer.
 * Setup must run before NewFrame or Decode, because the frame size and every index come from the
 * layout. RouteFrame and TRestartSettling are tested on their own, without the fixture.
 */
#include "chip/FrameDecoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// CT number written into the high nibble of byte 0 of every test frame; RouteFrame compares that
// nibble against the CT it is given.
constexpr uint8_t kCT = 3;

// The named addresses of the shipped memory map.
const TRegisterAddresses& ShippedAddresses() {
  // Built once per test process on first use, so the map file is read only once. The binary's path
  // comes from the Linux /proc/self/exe link, so the map is looked up beside the test binary. The
  // resolve result is not checked here.
  static const TRegisterAddresses Addresses = [] {
    TMemoryMap Map;
    Map.LoadMemoryMap(MemoryMapFileName(std::filesystem::read_symlink("/proc/self/exe").parent_path()));
    TRegisterAddresses A;
    ResolveRegisterAddresses(Map, A);
    return A;
  }();
  return Addresses;
}

// A stream frame of exactly the size the layout asks for, from CT kCT.
class TFrame {
public:
  // Size is the 3 header bytes plus the layout's stream length, which already counts the final
  // terminator byte; with all options that is 3 + 1062 = 1065. All other bytes start at zero.
  explicit TFrame(const TStreamLayout& L) : Bytes(kFrameHeaderLength + L.FStreamLength) {
    // High nibble is the CT, giving 0x3F for CT 3. Low nibble 0xF is the type that RouteFrame
    // decodes outside a long read and drops during one.
    Bytes[0] = kCT << 4 | 0xF;
  }
  // at() throws on an index past the frame, so a wrong layout index fails the test instead of
  // writing outside the buffer.
  void Byte(int Index, uint8_t Value) { Bytes.at(Index) = Value; }
  // Big-endian, high byte first: 0xFFFB becomes FF FB, which a signed field reads back as -5.
  void Word(int Index, uint16_t Value) {
    Bytes.at(Index) = static_cast<uint8_t>(Value >> 8);
    Bytes.at(Index + 1) = static_cast<uint8_t>(Value);
  }
  std::vector<uint8_t> Bytes;
};

// The header fields that PutXY writes; the other XY header bytes stay zero. Offsets from
// XYStartIndex are: gesture byte 3, touch count 6, RelX 7-8 and RelY 9-10.
struct TXYHeader {
  uint8_t GestureEvents1 = 0;
  uint8_t NoOfTouches = 0;
  int16_t RelX = 0;
  int16_t RelY = 0;
};

// One touch point as stored in the frame. 0xFFFF in X or Y is the decoder's no-touch value, so the
// defaults give an untouched point.
struct TPoint {
  uint16_t X = 0xFFFF, Y = 0xFFFF, Strength = 0;
  uint8_t Area = 0;
};

class FrameDecode : public testing::Test {
protected:
  // Rebuilds the layout for the setup word's blocks and the given touch-point count. Touches also
  // sets how many points PointFrame writes. Live and D keep their state.
  void Setup(uint16_t SetupWord, int MaxMultiTouches = 5) {
    Touches = MaxMultiTouches;
    L.SetupStreaming(SetupWord, ShippedAddresses(), Touches);
  }

  TFrame NewFrame() const { return TFrame(L); }

  void PutXY(TFrame& F, const TXYHeader& H) const {
    F.Byte(L.XYStartIndex + 3, H.GestureEvents1);
    F.Byte(L.XYStartIndex + 6, H.NoOfTouches);
    F.Word(L.XYStartIndex + 7, static_cast<uint16_t>(H.RelX));
    F.Word(L.XYStartIndex + 9, static_cast<uint16_t>(H.RelY));
  }

  // Points follow the 11-byte XY header at 7 bytes each: X, Y and strength words, then an area
  // byte. Point 1 therefore starts at XYStartIndex + 18.
  void PutPoint(TFrame& F, int k, const TPoint& P) const {
    const int At = L.XYStartIndex + 11 + 7 * k;
    F.Word(At, P.X);
    F.Word(At + 2, P.Y);
    F.Word(At + 4, P.Strength);
    F.Byte(At + 6, P.Area);
  }

  // An XY frame whose point 0 is P and whose other points are untouched.
  TFrame PointFrame(const TPoint& P) const {
    TFrame F = NewFrame();
    // Points other than 0 get 0xFFFF coordinates, because zeroed bytes would decode as a valid
    // touch at (0, 0).
    for (int k = 0; k < Touches; ++k) PutPoint(F, k, k == 0 ? P : TPoint{});
    return F;
  }

  // The target scales counts and references as 3.0 / Target * raw, so the default 500 turns a raw
  // 1000 into 6.0.
  bool Decode(const TFrame& F, int Target = 500) {
    return D.DecodeFrame(F.Bytes.data(), static_cast<int>(F.Bytes.size()), L, Target, Live);
  }

  TStreamLayout L;
  // Counts dropped short frames over the whole test.
  TFrameDecoder D;
  // Persists across Decode calls within one test and carries previous-frame values, the cursor and
  // the draw buffer.
  TLiveData Live;
  int Touches = 5;
};

TEST_F(FrameDecode, DecodesEveryBlockOfTheFullFrame) {
  Setup(kStrAllOptions);
  // Pins the all-options length, which makes the frame 1065 bytes.
  ASSERT_EQ(L.FStreamLength, 1062);
  TFrame F = NewFrame();
  // XY header bytes 0 to 6 in order: max touch location, cycle time, two gesture event bytes, two
  // info bytes and the touch count.
  const uint8_t Header[] = {0x32, 10, 0x04, 0x00, 0x81, 0x42, 2};
  for (int b = 0; b < 7; ++b) F.Byte(L.XYStartIndex + b, Header[b]);
  F.Word(L.XYStartIndex + 7, 0xFFFB);
  F.Word(L.XYStartIndex + 9, 0x0007);
  for (int k = 0; k < 5; ++k)
    PutPoint(F, k, k < 2 ? TPoint{uint16_t(100 + k), uint16_t(200 + k), uint16_t(300 + k), uint8_t(10 + k)} : TPoint{});
  // Status blocks hold one word per row of 10 channels, where bit b of row r is channel 10r + b.
  // Row 3 bit 0 is channel 30; bit 10 maps to no channel.
  F.Word(L.ProxStartIndex + 2 * 3, 0x0401);
  // Row 14 bit 9 is channel 149, the last of the 150.
  F.Word(L.TouchStartIndex + 2 * 14, 0x0200);
  // Bits 0 to 9 of row 0 set channels 0 to 9.
  F.Word(L.SnapStartIndex + 2 * 0, 0x03FF);
  for (int i = 0; i < 150; ++i) {
    F.Word(L.CSStartIndex + 2 * i, uint16_t(1000 + i));
    F.Word(L.LTAStartIndex + 2 * i, uint16_t(2000 + i));
    F.Word(L.DeltaStartIndex + 2 * i, uint16_t(i));
  }
  // ALP block: a status byte, then a total count word followed by ten individual count words, then
  // the LTA words.
  F.Byte(L.ALPProxStatusStartIndex, 0x01);
  F.Word(L.ALPCSStartIndex, 0x1234);
  for (int n = 0; n < 10; ++n) F.Word(L.ALPCSStartIndex + 2 + 2 * n, uint16_t(100 + n));
  F.Word(L.ALPLTAStartIndex, 0xBEEF);
  F.Byte(static_cast<int>(F.Bytes.size()) - 1, 0xAA);  // the terminator's byte is not read

  ASSERT_TRUE(Decode(F));

  EXPECT_EQ(Live.MaxTouchLocation, 0x32);
  EXPECT_EQ(Live.PrevCycleTime, 10);
  EXPECT_EQ(Live.GestureEvents0, 0x04);
  EXPECT_EQ(Live.GestureEvents1, 0x00);
  EXPECT_EQ(Live.InfoByte0, 0x81);
  EXPECT_EQ(Live.InfoByte1, 0x42);
  EXPECT_EQ(Live.NoOfTouches, 2);
  // There is no earlier frame, so the previous touch count stays zero.
  EXPECT_EQ(Live.PrevNoOfTouches, 0);
  EXPECT_EQ(Live.RelXPos, -5);
  EXPECT_EQ(Live.RelYPos, 7);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Live.XPos[k], k < 2 ? 100 + k : 65535);
    EXPECT_EQ(Live.YPos[k], k < 2 ? 200 + k : 65535);
    EXPECT_EQ(Live.TouchStrength[k], k < 2 ? 300 + k : 0);
    EXPECT_EQ(Live.Area[k], k < 2 ? 10 + k : 0);
  }
  for (int i = 0; i < 150; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Live.FProxBools[i], i == 30);
    EXPECT_EQ(Live.FTouchBools[i], i == 149);
    EXPECT_EQ(Live.FSnapBools[i], i < 10);
    EXPECT_EQ(Live.FCurrentChs[i], 1000 + i);
    // Channel 0's count 1000 gives 3.0 / 500 x 1000 = 6.0.
    EXPECT_FLOAT_EQ(Live.FCurrentChsCalc[i], static_cast<float>(3.0 / 500 * (1000 + i)));
    EXPECT_EQ(Live.FCurrentLTAs[i], 2000 + i);
    EXPECT_FLOAT_EQ(Live.FCurrentLTAsCalc[i], static_cast<float>(3.0 / 500 * (2000 + i)));
    EXPECT_EQ(Live.FCurrentDeltas[i], i);
    // Deltas scale by a fixed 0.01 that does not depend on the target.
    EXPECT_FLOAT_EQ(Live.FCurrentDeltasCalc[i], static_cast<float>(i * 0.01));
  }
  // Only row 3 of the prox block was written, so its row 14 is still zero.
  EXPECT_EQ(Live.ProxValue, 0);  // the last row's word
  EXPECT_EQ(Live.TouchValue, 0x0200);
  EXPECT_EQ(Live.ALPProxBits, 0x01);
  EXPECT_EQ(Live.ALPCount, 0x1234);
  for (int n = 0; n < 10; ++n) EXPECT_EQ(Live.ALPIndividualCounts[n], 100 + n);
  EXPECT_EQ(Live.ALPLTAs[0], 0xBEEF);
  // A frame of exactly the expected length is not counted as short.
  EXPECT_EQ(D.ShortFrames(), 0);
}

TEST_F(FrameDecode, CountsAndReferencesAreUnsignedDeltasSigned) {
  Setup(kStrCounts | kStrReferences | kStrDeltas);
  TFrame F = NewFrame();
  const int Channel = 10 * 4 + 7;  // row 4, column 7: 20 x 4 + 2 x 7 bytes into each block
  // Byte offset 94 is 2 x 47. 0xFFFE reads as 65534 in the unsigned blocks and as -2 in the signed
  // delta block.
  for (int Start : {L.CSStartIndex, L.LTAStartIndex, L.DeltaStartIndex}) F.Word(Start + 94, 0xFFFE);
  // The ends of the signed range: 0x8000 gives -32768, scaled to -327.68, and 0x7FFF gives 32767.
  F.Word(L.DeltaStartIndex + 2 * 48, 0x8000);
  F.Word(L.DeltaStartIndex + 2 * 49, 0x7FFF);
  ASSERT_TRUE(Decode(F));
  EXPECT_EQ(Live.FCurrentChs[Channel], 65534);
  EXPECT_FLOAT_EQ(Live.FCurrentChsCalc[Channel], static_cast<float>(3.0 / 500 * 65534));
  EXPECT_EQ(Live.FCurrentLTAs[Channel], 65534);
  EXPECT_EQ(Live.FCurrentDeltas[Channel], -2);
  EXPECT_FLOAT_EQ(Live.FCurrentDeltasCalc[Channel], -0.02f);
  EXPECT_EQ(Live.FCurrentDeltas[48], -32768);
  EXPECT_FLOAT_EQ(Live.FCurrentDeltasCalc[48], -327.68f);
  EXPECT_EQ(Live.FCurrentDeltas[49], 32767);
  // The neighbouring channel stays zero, so the word landed on exactly one channel.
  EXPECT_EQ(Live.FCurrentChs[Channel - 1], 0);
}

TEST_F(FrameDecode, ScaledValuesFollowTheTrackpadTargetAndAreZeroForTargetZero) {
  Setup(kStrCounts | kStrReferences);
  TFrame F = NewFrame();
  F.Word(L.CSStartIndex, 600);
  F.Word(L.LTAStartIndex, 900);
  // 3.0 / 300 x 600 = 6.0 and 3.0 / 300 x 900 = 9.0.
  ASSERT_TRUE(Decode(F, 300));
  EXPECT_FLOAT_EQ(Live.FCurrentChsCalc[0], 6.0f);
  EXPECT_FLOAT_EQ(Live.FCurrentLTAsCalc[0], 9.0f);
  // Target 0 gives zero scaled values instead of dividing by zero, while the raw words still
  // update.
  ASSERT_TRUE(Decode(F, 0));
  EXPECT_EQ(Live.FCurrentChs[0], 600);
  EXPECT_EQ(Live.FCurrentLTAs[0], 900);
  EXPECT_EQ(Live.FCurrentChsCalc[0], 0.0f);
  EXPECT_EQ(Live.FCurrentLTAsCalc[0], 0.0f);
}

// Pointers to members let one test body run against the prox, touch or snap block. Each case gives
// the block's setup bit, its start index in the layout, the current and previous channel arrays,
// and the field that receives the block's last row word.
struct TStatusCase {
  const char* Title;
  uint16_t Bit;
  int TStreamLayout::*Start;
  TLiveData::TChannels<bool> TLiveData::*Now;
  TLiveData::TChannels<bool> TLiveData::*Prev;
  uint16_t TLiveData::*Value;
};

class StatusBlock : public FrameDecode, public testing::WithParamInterface<TStatusCase> {};

TEST_P(StatusBlock, RowWordBitsZeroToNineAreTheRowsChannels) {
  const TStatusCase& C = GetParam();
  // The first frame's row 6 bit 0 is channel 60. The second frame moves the touch to channel 61
  // and shifts the first frame's bools into Prev. Its row 14 carries only bits 10 to 15, which set
  // no channel but still reach the Value field whole.
  Setup(C.Bit);
  TFrame First = NewFrame();
  First.Word(L.*C.Start + 2 * 6, 0x0401);  // bit 10 is no channel
  ASSERT_TRUE(Decode(First));
  for (int i = 0; i < 150; ++i) EXPECT_EQ((Live.*C.Now)[i], i == 60) << i;

  TFrame Second = NewFrame();
  Second.Word(L.*C.Start + 2 * 6, 0x0002);
  Second.Word(L.*C.Start + 2 * 14, 0xFC00);
  ASSERT_TRUE(Decode(Second));
  for (int i = 0; i < 150; ++i) {
    EXPECT_EQ((Live.*C.Now)[i], i == 61) << i;
    EXPECT_EQ((Live.*C.Prev)[i], i == 60) << i;
  }
  EXPECT_EQ(Live.*C.Value, 0xFC00);
}

INSTANTIATE_TEST_SUITE_P(
    FrameDecode, StatusBlock,
    testing::Values(TStatusCase{"Prox", kStrProx, &TStreamLayout::ProxStartIndex, &TLiveData::FProxBools,
                                &TLiveData::FPrevProxBools, &TLiveData::ProxValue},
                    TStatusCase{"Touch", kStrTouch, &TStreamLayout::TouchStartIndex, &TLiveData::FTouchBools,
                                &TLiveData::FPrevTouchBools, &TLiveData::TouchValue},
                    TStatusCase{"Snap", kStrSnap, &TStreamLayout::SnapStartIndex, &TLiveData::FSnapBools,
                                &TLiveData::FPrevSnapBools, &TLiveData::SnapValue}),
    [](const auto& Info) { return std::string(Info.param.Title); });

TEST_F(FrameDecode, PointIsValidOnlyWithBothCoordinatesBelow65535) {
  const struct {
    uint16_t X, Y;
    bool Valid;
  } Cases[] = {{65535, 400, false}, {400, 65535, false}, {65535, 65535, false}, {65534, 65534, true}, {0, 0, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X << "," << C.Y);
    // Fresh live data and layout for each case, so the draw buffer index starts at 0 and shows
    // whether this one frame was stored.
    Live = TLiveData();
    Setup(kStrXY);
    ASSERT_TRUE(Decode(PointFrame({C.X, C.Y, 50, 1})));
    EXPECT_EQ(Live.XPos[0], C.X);
    EXPECT_EQ(Live.YPos[0], C.Y);
    EXPECT_EQ(Live.FWasValidXY, C.Valid);
    EXPECT_EQ(Live.FDrawBufIndex, C.Valid ? 1 : 0);
  }
}

TEST_F(FrameDecode, RelativeCursorFollowsOneFingerWithinTheResolution) {
  Setup(kStrXY | kStrGesture);
  // The cursor moves by RelX/RelY only for a single finger with neither zoom nor scroll, clamped
  // per axis. The expected values put the limits at 768 for X and 1024 for Y. For example, 200 +
  // 2000 = 2200 clamps to 1024, and 700 + 32767 clamps to 768.
  const struct {
    TXYHeader H;
    int16_t X, Y;
  } Steps[] = {
      {{0, 1, 100, 200}, 100, 200},
      {{0, 1, -150, 2000}, 0, 1024},
      {{0, 1, 700, -24}, 700, 1000},
      {{0, 1, 32767, -32768}, 768, 0},  // a large move stops at the edge, it does not wrap
      {{0, 2, -300, 300}, 768, 0},      // two fingers do not move the cursor
      {{0, 0, -300, 300}, 768, 0},
      {{0x02, 1, -300, 300}, 768, 0},   // zoom
      {{0x01, 1, -300, 300}, 768, 0},   // scroll
      {{0x04, 1, -300, 300}, 468, 300},
  };
  // PrevNoOfTouches must hold the touch count of the frame decoded just before.
  uint8_t PreviousTouches = 0;
  for (const auto& S : Steps) {
    TFrame F = NewFrame();
    PutXY(F, S.H);
    ASSERT_TRUE(Decode(F));
    EXPECT_EQ(Live.PrevNoOfTouches, PreviousTouches);
    PreviousTouches = S.H.NoOfTouches;
    EXPECT_EQ(Live.RelXCur, S.X) << S.H.RelX;
    EXPECT_EQ(Live.RelYCur, S.Y) << S.H.RelY;
  }
}

TEST_F(FrameDecode, RelativeCursorStaysInsideAChangedResolution) {
  Setup(kStrXY);
  Live.XResolution = 100000;  // more than the cursor can hold
  Live.YResolution = 50;
  TFrame F = NewFrame();
  PutXY(F, {0, 1, 30000, 30000});
  ASSERT_TRUE(Decode(F));
  // Two moves of 30000 make 60000, which the 16-bit cursor cannot hold, so X stops at 32767. Y
  // stops at the resolution of 50 on the first move.
  ASSERT_TRUE(Decode(F));
  EXPECT_EQ(Live.RelXCur, 32767);
  EXPECT_EQ(Live.RelYCur, 50);
}

TEST_F(FrameDecode, ZoomAndScrollOnlyWhileGesturesStream) {
  const struct {
    uint8_t Events;
    bool Zoom, Scroll;
  } Cases[] = {{0x00, false, false}, {0x01, false, true}, {0x02, true, false}, {0x03, true, true}, {0xFC, false, false}};
  for (bool Gestures : {true, false}) {
    // Without the gesture block the same event bits are ignored: neither flag is set and the
    // cursor moves by 5.
    Setup(Gestures ? kStrXY | kStrGesture : kStrXY);
    for (const auto& C : Cases) {
      TFrame F = NewFrame();
      PutXY(F, {C.Events, 1, 5, 5});
      // Live carries over between cases and between both setups, so the expected cursor is
      // relative to its value just before this frame.
      const int16_t Before = Live.RelXCur;
      ASSERT_TRUE(Decode(F));
      EXPECT_EQ(Live.FZoom, Gestures && C.Zoom) << int(C.Events);
      EXPECT_EQ(Live.FScroll, Gestures && C.Scroll) << int(C.Events);
      EXPECT_EQ(Live.RelXCur, Live.FZoom || Live.FScroll ? Before : Before + 5);
    }
  }
}

TEST_F(FrameDecode, TSMaxRisesAboveAStrongerTouch) {
  Setup(kStrXY);
  const struct {
    uint16_t Strength;
    int TSMax;
  } Steps[] = {{1400, 1500}, {1500, 1500}, {1501, 1601}, {1601, 1601}, {2000, 2100}, {100, 2100}};
  for (const auto& S : Steps) {
    ASSERT_TRUE(Decode(PointFrame({10, 10, S.Strength, 1})));
    EXPECT_EQ(Live.TSMax, S.TSMax) << S.Strength;
  }
}

TEST_F(FrameDecode, DrawBufferStoresTouchedFramesAndOneAfterTheLast) {
  // With two points, each record holds slots for points 0 and 1 only.
  Setup(kStrXY, 2);
  const struct {
    uint16_t X;  // 65535: no touch
    int IndexAfter;
  } Frames[] = {{100, 1}, {110, 2}, {65535, 3}, {65535, 3}, {300, 4}, {65535, 5}, {65535, 5}};
  for (const auto& Frame : Frames) {
    ASSERT_TRUE(Decode(PointFrame({Frame.X, uint16_t(Frame.X == 65535 ? 65535 : 500), 40, 1})));
    EXPECT_EQ(Live.FDrawBufIndex, Frame.IndexAfter) << Frame.X;
  }
  // Record r: current X, Y, strength of point 0 next to the previous ones.
  const struct {
    float X, PrevX, Y, PrevY, TS, PrevTS;
  } Records[] = {{100, 65535, 500, 65535, 40, 0},
                 {110, 100, 500, 500, 40, 40},
                 {65535, 110, 65535, 500, 40, 40},
                 {300, 65535, 500, 65535, 40, 40},  // written twice: by the untouched frame, then the touched
                 {65535, 300, 65535, 500, 40, 40}};
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    const TDrawRecord& Rec = Live.FDrawBuf[r];
    EXPECT_EQ(Rec[kDrawX], Records[r].X);
    EXPECT_EQ(Rec[kDrawPrevX], Records[r].PrevX);
    EXPECT_EQ(Rec[kDrawY], Records[r].Y);
    EXPECT_EQ(Rec[kDrawPrevY], Records[r].PrevY);
    EXPECT_EQ(Rec[kDrawTS], Records[r].TS);
    EXPECT_EQ(Rec[kDrawPrevTS], Records[r].PrevTS);
    EXPECT_EQ(Rec[kDrawX + 1], 65535);  // point 1 is never touched
    EXPECT_EQ(Rec[kDrawPrevX + 1], 65535);
    EXPECT_EQ(Rec[kDrawX + 2], 0);  // only MaxMultiTouches points are stored
  }
}

TEST_F(FrameDecode, DrawBufferWrapsAfter20000Records) {
  Setup(kStrXY, 1);
  // n % 60000 keeps X below 65535 so every frame counts as touched; for n < 20000 it simply equals
  // n. After kDrawBufRecords stored frames the index wraps to 0.
  for (int n = 0; n < kDrawBufRecords; ++n) ASSERT_TRUE(Decode(PointFrame({uint16_t(n % 60000), 1, 1, 1})));
  EXPECT_EQ(Live.FDrawBufIndex, 0);
  EXPECT_EQ(Live.FDrawBuf[19999][kDrawX], 19999);
  EXPECT_EQ(Live.FDrawBuf[0][kDrawX], 0);
  // An untouched frame then overwrites record 0, taking its previous X from the last stored frame,
  // 19999.
  ASSERT_TRUE(Decode(PointFrame({})));
  EXPECT_EQ(Live.FDrawBufIndex, 1);
  EXPECT_EQ(Live.FDrawBuf[0][kDrawX], 65535);
  EXPECT_EQ(Live.FDrawBuf[0][kDrawPrevX], 19999);
}

TEST_F(FrameDecode, ClearDrawingStartsAFreshStrokeAtRecordZero) {
  Setup(kStrXY, 1);
  for (uint16_t X : {10, 20, 30}) ASSERT_TRUE(Decode(PointFrame({X, 5, 2000, 1})));
  // ClearDrawing resets the index and gives record 0 no-touch previous coordinates with PrevTS set
  // to TSMax (2000 + 100 = 2100). Record 0's current values stay those of the first frame.
  Live.ClearDrawing();
  EXPECT_EQ(Live.FDrawBufIndex, 0);
  EXPECT_EQ(Live.FDrawBuf[0][kDrawPrevX], 65535);
  EXPECT_EQ(Live.FDrawBuf[0][kDrawPrevY], 65535);
  EXPECT_EQ(Live.FDrawBuf[0][kDrawPrevTS], 2100);
  EXPECT_EQ(Live.FDrawBuf[0][kDrawX], 10);
}

TEST_F(FrameDecode, BlocksNoLongerStreamedKeepTheirLastValues) {
  Setup(kStrAllOptions);
  TFrame Full = NewFrame();
  Full.Word(L.CSStartIndex + 2 * 5, 1234);
  Full.Word(L.DeltaStartIndex + 2 * 5, 0xFFF6);
  Full.Word(L.ProxStartIndex, 0x0001);
  Full.Word(L.ALPLTAStartIndex, 777);
  ASSERT_TRUE(Decode(Full));

  // The layout now streams only XY, so the blocks from the full frame are absent and their live
  // values must survive.
  Setup(kStrXY);
  TFrame XYOnly = NewFrame();
  // Every byte after the 3-byte header is set to 0x5A, so any field the XY block reads changes.
  for (size_t b = 3; b < XYOnly.Bytes.size(); ++b) XYOnly.Bytes[b] = 0x5A;
  ASSERT_TRUE(Decode(XYOnly));
  EXPECT_EQ(Live.InfoByte0, 0x5A);
  EXPECT_EQ(Live.FCurrentChs[5], 1234);
  // 0xFFF6 from the earlier full frame, read as -10.
  EXPECT_EQ(Live.FCurrentDeltas[5], -10);
  EXPECT_TRUE(Live.FProxBools[0]);
  EXPECT_EQ(Live.ALPLTAs[0], 777);
}

TEST_F(FrameDecode, FramesWithoutBlocksChangeNothing) {
  // Neither setup word gives the decoder a block to read. All bytes 0xFF, gesture bits included,
  // leave Live unchanged and zoom off.
  for (uint16_t Word : {uint16_t(0), kStrGesture}) {
    Setup(Word);
    TFrame F = NewFrame();
    // Byte 0 becomes 0xFF as well; DecodeFrame still accepts the frame, since the CT is checked by
    // RouteFrame.
    for (auto& b : F.Bytes) b = 0xFF;
    const TLiveData Before = Live;
    ASSERT_TRUE(Decode(F));
    EXPECT_TRUE(Live == Before) << Word;
    EXPECT_FALSE(Live.FZoom);
  }
}

TEST_F(FrameDecode, NoTouchPointsWithZeroMaxMultiTouches) {
  Setup(kStrXY, 0);
  // 11 XY header bytes plus the terminator, with no point bytes.
  ASSERT_EQ(L.FStreamLength, 12);
  TFrame F = NewFrame();
  PutXY(F, {0, 1, 3, 4});
  // Byte 4 is InfoByte0, which shows the header is still read.
  F.Byte(L.XYStartIndex + 4, 0x21);
  ASSERT_TRUE(Decode(F));
  EXPECT_EQ(Live.InfoByte0, 0x21);
  EXPECT_EQ(Live.RelXCur, 3);
  EXPECT_EQ(Live.XPos[0], 65535);
  EXPECT_EQ(Live.XPosPrev[0], 65535);
  EXPECT_EQ(Live.FDrawBufIndex, 0);
  // No point is decoded, so the draw buffer stays empty.
  EXPECT_EQ(Live.FDrawBuf[0], TDrawRecord{});
}

TEST_F(FrameDecode, ShortFramesAreDroppedAndCounted) {
  Setup(kStrAllOptions);
  TFrame F = NewFrame();
  for (auto& b : F.Bytes) b = 0x11;
  const TLiveData Before = Live;
  // 1064 is one byte short of 1065; each of these sizes is rejected and counted.
  for (int Size : {1064, 1000, 3, 0}) {
    EXPECT_FALSE(D.DecodeFrame(F.Bytes.data(), Size, L, 500, Live)) << Size;
  }
  // A null buffer fails even with the full length and also counts as short, making five.
  EXPECT_FALSE(D.DecodeFrame(nullptr, 1065, L, 500, Live));
  EXPECT_EQ(D.ShortFrames(), 5);
  // Rejected frames leave Live untouched.
  EXPECT_TRUE(Live == Before);
  EXPECT_TRUE(D.DecodeFrame(F.Bytes.data(), 1065, L, 500, Live));
}

TEST_F(FrameDecode, TouchPointsComeFromTheLayoutNotFromTheCallersCount) {
  // The definition in force was built for two touch points; the program's count has since
  // become 5 without a new definition reaching the CT.
  Setup(kStrXY | kStrTouch, 2);
  ASSERT_EQ(L.TouchPoints, 2);
  TFrame F = NewFrame();  // 3 + 25 + 30 + 1 bytes
  // 3 header bytes, 11 + 2 x 7 = 25 XY bytes, 15 rows x 2 = 30 touch bytes and the terminator.
  ASSERT_EQ(F.Bytes.size(), 59u);
  PutXY(F, {0, 2, 0, 0});
  PutPoint(F, 0, {120, 340, 900, 7});
  PutPoint(F, 1, {560, 780, 650, 9});
  F.Word(L.TouchStartIndex + 2 * 4, 0x0005);  // row 4: channels (4, 0) and (4, 2)
  ASSERT_TRUE(D.DecodeFrame(F.Bytes.data(), static_cast<int>(F.Bytes.size()), L, 500, Live));
  EXPECT_EQ(D.ShortFrames(), 0);
  EXPECT_EQ(Live.NoOfTouches, 2);
  EXPECT_EQ(Live.XPos[0], 120);
  EXPECT_EQ(Live.YPos[0], 340);
  EXPECT_EQ(Live.TouchStrength[0], 900);
  EXPECT_EQ(Live.Area[0], 7);
  EXPECT_EQ(Live.XPos[1], 560);
  EXPECT_EQ(Live.YPos[1], 780);
  EXPECT_EQ(Live.TouchStrength[1], 650);
  EXPECT_EQ(Live.Area[1], 9);
  // Points 2 to 4 are not in the frame: they keep their "no touch", nothing is read from the
  // touch block for them.
  for (int k = 2; k < 5; ++k) EXPECT_EQ(Live.XPos[k], 65535) << k;
  // The touch block right after the two points is read at its own place.
  EXPECT_TRUE(Live.FTouchBools[40]);
  EXPECT_FALSE(Live.FTouchBools[41]);
  EXPECT_TRUE(Live.FTouchBools[42]);
  // Point 1's X, 560, is checked in the stored record, and the touched frame advances the index to
  // 1.
  EXPECT_EQ(Live.FDrawBufIndex, 1);
  EXPECT_EQ(Live.FDrawBuf[0][kDrawX + 1], 560);
}

TEST_F(FrameDecode, ALayoutRebuiltForMoreTouchPointsDropsTheFramesOfTheOldOne) {
  Setup(kStrXY, 2);
  const TFrame Old = NewFrame();  // 3 + 25 + 1 bytes
  Setup(kStrXY, 5);
  // The 29 bytes built for two points are short for the five-point layout, so the frame is dropped
  // and counted.
  EXPECT_FALSE(D.DecodeFrame(Old.Bytes.data(), static_cast<int>(Old.Bytes.size()), L, 500, Live));
  EXPECT_TRUE(Decode(NewFrame()));
  // The layout before any set-up streams XY at index 0 with no payload length.
  const TStreamLayout Initial;
  // Header bytes only; against the default layout this frame is rejected as short, the second
  // counted drop.
  const uint8_t Tiny[3] = {kCT << 4 | 0xF, 0, 0};
  EXPECT_FALSE(D.DecodeFrame(Tiny, 3, Initial, 500, Live));
  EXPECT_EQ(D.ShortFrames(), 2);
}

// ---- Restart settling and routing ----

TEST(RestartSettling, DropsTheSixFramesAfterARestart) {
  TRestartSettling S;
  // DropFrame is false before any restart.
  EXPECT_FALSE(S.DropFrame());
  // Restart sets the flag and a count of 5. The flag clears on the sixth drop, so six frames go.
  S.Restart();
  EXPECT_TRUE(S.FStreamingRestart);
  EXPECT_EQ(S.FStreamingRestartCount, 5);
  for (int n = 1; n <= 6; ++n) EXPECT_TRUE(S.DropFrame()) << n;
  EXPECT_FALSE(S.FStreamingRestart);
  EXPECT_FALSE(S.DropFrame());
  EXPECT_FALSE(S.DropFrame());
}

TEST(RestartSettling, ARestartDuringSettlingStartsTheCountAgain) {
  TRestartSettling S;
  S.Restart();
  for (int n = 0; n < 4; ++n) EXPECT_TRUE(S.DropFrame());
  // A second Restart during settling resets the count, so six more drops follow, ten in all.
  S.Restart();
  for (int n = 0; n < 6; ++n) EXPECT_TRUE(S.DropFrame());
  EXPECT_FALSE(S.DropFrame());
}

TEST(RouteFrame, FiltersByCTAndPassesOnlyLongReadPacketsDuringALongRead) {
  // Byte 0's high nibble must equal the CT. Outside a long read, types 0xF and 0xB are both
  // decoded. During a long read only 0xB goes to the long read and 0xF is dropped. Size 0 and CT 0
  // are dropped.
  const struct {
    uint8_t Byte0;
    int Size;
    bool LongRead;
    TFrameRoute Route;
  } Cases[] = {
      {0x3F, 64, false, TFrameRoute::Decode},   {0x4F, 64, false, TFrameRoute::Drop},
      {0x3B, 64, false, TFrameRoute::Decode},   {0x3B, 64, true, TFrameRoute::LongRead},
      {0x3F, 64, true, TFrameRoute::Drop},      {0x5B, 64, true, TFrameRoute::Drop},
      {0x3F, 0, false, TFrameRoute::Drop},      {0x0F, 64, false, TFrameRoute::Drop},
  };
  for (const auto& C : Cases) {
    const uint8_t Frame[1] = {C.Byte0};
    EXPECT_EQ(RouteFrame(Frame, C.Size, kCT, C.LongRead), C.Route) << std::hex << int(C.Byte0) << " " << C.LongRead;
  }
  // A null frame is dropped even with a nonzero size.
  EXPECT_EQ(RouteFrame(nullptr, 64, kCT, false), TFrameRoute::Drop);
}

}  // namespace
