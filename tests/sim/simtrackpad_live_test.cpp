// The simulated trackpad controller's live data, driven cycle by cycle as the CT drives it and
// decoded by the stream block layout: determinism, consistency of touches, deltas and states,
// the settings that shape the stream, gestures, power modes and the status flags.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "simtrackpad_test_support.h"

namespace {

using namespace simtrackpad;

// The number of touch points each frame's XY block is decoded with, unless a test asks for more.
constexpr int kDefaultTouches = 2;
// The Active-mode cycle time in milliseconds; the kRoundCycles conversion depends on it.
constexpr int kDefaultPeriodMs = 10;
// Every gesture kind comes once per round of the chip's script.
constexpr int kRoundCycles = TSimGestureScript::kMaxRoundMs / kDefaultPeriodMs;

// ---- Determinism ----------------------------------------------------------------------------

std::vector<std::vector<uint8_t>> Payloads(uint64_t Seed, int Cycles) {
  // Only the seed differs from the default config, so any change in the frames comes from the
  // seed.
  TSimChipConfig config;
  config.Seed = Seed;
  const auto chip = MakeChip(config);
  std::vector<std::vector<uint8_t>> payloads;
  // Each payload is the whole raw stream of one cycle, so comparisons cover every byte rather than
  // decoded fields.
  for (int i = 0; i < Cycles; ++i) payloads.push_back(StreamCycle(*chip, FullStream(kDefaultTouches)));
  return payloads;
}

// Two chips with seed 7 must give identical payloads for 400 cycles. Seed 8 must differ in more
// than 200 of them, because a few quiet frames may match by chance.
TEST(SimTrackpadLive, TheSameSeedGivesTheSameFramesAndAnotherSeedOthers) {
  constexpr int kCycles = 400;
  const auto first = Payloads(7, kCycles);
  EXPECT_EQ(first, Payloads(7, kCycles));
  const auto other = Payloads(8, kCycles);
  int different = 0;
  for (int i = 0; i < kCycles; ++i) different += first[i] != other[i];
  EXPECT_GT(different, kCycles / 2);
}

// Switching the supply off and on must restart the frame sequence from the beginning. Here the
// second 200 payloads must equal the first 200 byte for byte.
TEST(SimTrackpadLive, PowerCycleStartsTheSameFramesAgain) {
  const auto chip = MakeChip();
  std::vector<std::vector<uint8_t>> before, after;
  for (int i = 0; i < 200; ++i) before.push_back(StreamCycle(*chip, FullStream(kDefaultTouches)));
  chip->OnPowerChanged(false);
  std::vector<uint8_t> out(1);
  // While unpowered, Read reports failure instead of returning stale bytes.
  EXPECT_FALSE(chip->Read(Addresses().adr_ProductNumber, 1, out.data())) << "no supply, no answer";
  chip->OnPowerChanged(true);
  for (int i = 0; i < 200; ++i) after.push_back(StreamCycle(*chip, FullStream(kDefaultTouches)));
  EXPECT_EQ(before, after);
}

// ---- Consistency ----------------------------------------------------------------------------

TEST(SimTrackpadLive, TouchesStatesAndDeltasAgreeOverManyCycles) {
  const auto chip = MakeChip();
  // Arguments, in order: the chip's thresholds, the measured channels, the X and Y resolutions
  // (768 and 1024 by default), and the number of points to expect.
  TConsistency check{ThresholdsOf(*chip), ChannelsInUse(8, 10), 768, 1024, kDefaultTouches};
  for (int i = 0; i < kRoundCycles / 2; ++i) {
    check.Check(NextFrame(*chip, kDefaultTouches), i);
    // Check asserts, and a fatal failure inside it does not stop this loop on its own; returning
    // here avoids a flood of follow-on failures.
    if (testing::Test::HasFatalFailure()) return;
  }
  // Half a round must show some touch frames and every touch count from 0 to 2.
  EXPECT_GT(check.TouchFrames, kRoundCycles / 10);
  EXPECT_EQ(check.TouchCounts, (std::set<int>{0, 1, 2}));
  EXPECT_GT(check.SnapFrames, 0) << "pressing hard snaps";
}

// Reduces the grid to 6 Rx by 5 rows and switches off two channels in the active mask. Check then
// must see no measurement on the 150 channels outside that set.
TEST(SimTrackpadLive, ChannelsOutsideTheCountsOrInactiveAreNotMeasured) {
  const auto chip = MakeChip();
  SetByte(*chip, TSimSetting::RxCount, 6);
  SetByte(*chip, TSimSetting::TxCount, 5);
  // Channel (row 1, Rx 2) and (row 3, Rx 0) off: row words of the active-channel mask.
  const uint16_t active = Addresses().adr_ActiveChannelStart;
  // Each row has a two-byte word, high byte first, at offset 2 * row. Row 1 is at +2; 0x03FB has
  // bits 0 to 9 set except bit 2, so Rx 2 of row 1 is off.
  WriteBytes(*chip, static_cast<uint16_t>(active + 2), {0x03, 0xFB});
  // Row 3 is at +6; 0x03FE clears bit 0, switching off Rx 0 of row 3.
  WriteBytes(*chip, static_cast<uint16_t>(active + 6), {0x03, 0xFE});
  std::set<int> measured = ChannelsInUse(6, 5);
  // Channel index is row * 10 + Rx: row 1, Rx 2 gives 12, and row 3, Rx 0 gives 30.
  measured.erase(12);
  measured.erase(30);
  TConsistency check{ThresholdsOf(*chip), measured, 768, 1024, kDefaultTouches};
  for (int i = 0; i < kRoundCycles / 4; ++i) {
    check.Check(NextFrame(*chip, kDefaultTouches), i);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(check.TouchingChannels, 0);
}

// ---- Settings that shape the stream ---------------------------------------------------------

class SimTrackpadTouchCount : public testing::TestWithParam<int> {};

// Sets MaxMultiTouches to the parameter and decodes five points every frame. Points past the
// setting must be absent, and the largest touch count seen must be the smaller of the setting and
// two. The too-many-fingers bit, 0x04 of Info1, must appear exactly when the setting is below two.
TEST_P(SimTrackpadTouchCount, PointsBeyondTheNumberOfTouchesAreAbsent) {
  const int touches = GetParam();
  const auto chip = MakeChip();
  SetByte(*chip, TSimSetting::MaxMultiTouches, static_cast<uint8_t>(touches));
  TConsistency check{ThresholdsOf(*chip), ChannelsInUse(8, 10), 768, 1024, touches};
  bool tooMany = false;
  for (int i = 0; i < kRoundCycles / 2; ++i) {
    // The XY block always holds five points; those beyond the setting read 65535.
    const TFrame f = NextFrame(*chip, 5);
    check.Check(f, i);
    if (testing::Test::HasFatalFailure()) return;
    // The check starts at point 2 even for settings of 0 or 1, so only points 2 to 4 are required
    // to be empty there.
    for (int k = std::max(touches, 2); k < 5; ++k) ASSERT_EQ(f.Points[k].X, 65535);
    tooMany = tooMany || (f.Info1 & 0x04) != 0;
  }
  // TouchCounts is an ordered set, so rbegin is the highest count seen.
  EXPECT_EQ(*check.TouchCounts.rbegin(), std::min(touches, 2)) << "the script uses up to two fingers";
  EXPECT_EQ(tooMany, touches < 2) << "too many fingers";
}

INSTANTIATE_TEST_SUITE_P(Settings, SimTrackpadTouchCount, testing::Values(0, 1, 2, 5));

// With an X resolution of 200 and a Y resolution of 90, Check keeps every point inside those
// bounds. The maxima must then exceed 120 and 55, that is 60 percent of each range, so the points
// are scaled to the new resolution, not just clipped.
TEST(SimTrackpadLive, TouchPointsFollowTheResolutionAndTheFlips) {
  const auto chip = MakeChip();
  SetWord(*chip, TSimSetting::XResolution, 200);
  SetWord(*chip, TSimSetting::YResolution, 90);
  TConsistency check{ThresholdsOf(*chip), ChannelsInUse(8, 10), 200, 90, kDefaultTouches};
  int maxX = 0, maxY = 0;
  for (int i = 0; i < kRoundCycles / 4; ++i) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    check.Check(f, i);
    if (testing::Test::HasFatalFailure()) return;
    for (int k = 0; k < f.NoOfTouches; ++k) {
      maxX = std::max<int>(maxX, f.Points[k].X);
      maxY = std::max<int>(maxY, f.Points[k].Y);
    }
  }
  EXPECT_GT(maxX, 120);
  EXPECT_GT(maxY, 55);
}

// The touching channels lie under the reported point: columns follow X and rows follow Y, or
// the other way round with the axes switched; flips mirror them.
struct TAxisCase {
  uint8_t Flags;
  bool Switched, FlipX, FlipY;
};

class SimTrackpadAxes : public testing::TestWithParam<TAxisCase> {};

// Only frames with one touch and a valid strongest location (not 0xFF) are checked. The point is
// normalised to 0..1 on the default 768 by 1024 range, mirrored for each flip, then scaled to 8
// columns or 10 rows. For example, x = 0.5 gives column 3.5, and the high nibble may be 3 or 4
// within the 1.01 tolerance. The low nibble is checked the same way against the row.
TEST_P(SimTrackpadAxes, StrongestChannelLiesUnderTheSingleTouch) {
  const TAxisCase c = GetParam();
  const auto chip = MakeChip();
  SetByte(*chip, TSimSetting::XYFlags, c.Flags);
  int checked = 0;
  for (int i = 0; i < kRoundCycles / 4; ++i) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    if (f.NoOfTouches != 1 || f.MaxTouchLocation == 0xFF) continue;
    double x = f.Points[0].X / 767.0, y = f.Points[0].Y / 1023.0;
    if (c.FlipX) x = 1 - x;
    if (c.FlipY) y = 1 - y;
    const double column = (c.Switched ? y : x) * 8 - 0.5, row = (c.Switched ? x : y) * 10 - 0.5;
    ASSERT_NEAR(f.MaxTouchLocation >> 4, column, 1.01) << "cycle " << i;
    ASSERT_NEAR(f.MaxTouchLocation & 0x0F, row, 1.01) << "cycle " << i;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// Each flags byte is paired with the mapping it must produce; 0x07 switches the axes and flips
// both.
INSTANTIATE_TEST_SUITE_P(Flags, SimTrackpadAxes,
                         testing::Values(TAxisCase{0x08, false, false, false}, TAxisCase{0x01, false, true, false},
                                         TAxisCase{0x02, false, false, true}, TAxisCase{0x07, true, true, true}));

// ---- Gestures -------------------------------------------------------------------------------

// The texts the program shows for the gesture bytes of a frame (standard or Vandor table).
std::string GestureText(const TFrame& f, bool Vandor) {
  // Later matches overwrite earlier ones, so the text comes from the last rule that fits. Bytes
  // that no rule fits leave the text empty.
  std::string text;
  const int g0 = f.Events0, g1 = f.Events1;
  const std::pair<int, const char*> single[] = {{1, "Single Tap"}, {2, "Press and Hold"}, {4, "Swipe X-"},
                                                {8, "Swipe X+"},   {16, "Swipe Y+"},        {32, "Swipe Y-"}};
  for (const auto& [value, name] : single)
    if (g0 == value) text = name;
  // In the Vandor table the hold-scroll codes are press-and-hold (2) plus a swipe bit; for
  // example, 6 = 2 + 4 is Hold Scroll X-. The second byte's codes also differ: 2 is zoom, 4
  // vertical and 8 horizontal scroll.
  if (Vandor) {
    const std::pair<int, const char*> hold[] = {
        {6, "Hold Scroll X-"}, {10, "Hold Scroll X+"}, {18, "Hold Scroll Y+"}, {34, "Hold Scroll Y-"}};
    for (const auto& [value, name] : hold)
      if (g0 == value) text = name;
    if (g1 == 1) text = "2 Finger Tap";
    if (g1 == 2 && f.RelX != 0) text = f.RelX > 0 ? "Zoom In" : "Zoom Out";
    if (g1 == 4 && f.RelY != 0) text = "Vertical Scroll";
    if (g1 == 8 && f.RelX != 0) text = "Horizontal Scroll";
  } else {
    if (g1 == 1) text = "2 Finger Tap";
    // In the standard table code 2 is a scroll: vertical if RelY moved, horizontal if only RelX
    // moved, otherwise the text is left unchanged.
    if (g1 == 2) text = f.RelY != 0 ? "Vertical Scroll" : f.RelX != 0 ? "Horizontal Scroll" : text;
    if (g1 == 4 && f.RelX != 0) text = f.RelX > 0 ? "Zoom In" : "Zoom Out";
  }
  return text;
}

struct TGestureCase {
  const char* Title;
  TSimDevice Device;
  std::set<std::string> Texts;
};

void PrintTo(const TGestureCase& Case, std::ostream* Out) { *Out << Case.Title; }

const std::set<std::string> kStandardTexts = {"Single Tap",      "Press and Hold",    "Swipe X-", "Swipe X+",
                                              "Swipe Y+",        "Swipe Y-",          "2 Finger Tap",
                                              "Vertical Scroll", "Horizontal Scroll", "Zoom In",  "Zoom Out"};

std::set<std::string> VandorTexts() {
  std::set<std::string> texts = kStandardTexts;
  texts.insert({"Hold Scroll X-", "Hold Scroll X+", "Hold Scroll Y+", "Hold Scroll Y-"});
  return texts;
}

class SimTrackpadGestures : public testing::TestWithParam<TGestureCase> {};

// Runs at most one round and stops early once every expected text has been seen. Any frame with a
// non-zero gesture byte must decode to a text, so codes outside the variant's table fail the test.
TEST_P(SimTrackpadGestures, EveryKindAppearsWithinOneRound) {
  const bool vandor = GetParam().Device == TSimDevice::Vandor;
  const auto chip = MakeChip(TSimChipConfig::For(GetParam().Device));
  std::set<std::string> seen;
  for (int i = 0; i < kRoundCycles && seen != GetParam().Texts; ++i) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    const std::string text = GestureText(f, vandor);
    if (f.Events0 != 0 || f.Events1 != 0) {
      ASSERT_FALSE(text.empty()) << "bytes " << int(f.Events0) << " " << int(f.Events1);
    }
    if (!text.empty()) seen.insert(text);
  }
  EXPECT_EQ(seen, GetParam().Texts);
}

INSTANTIATE_TEST_SUITE_P(Variants, SimTrackpadGestures,
                         testing::Values(TGestureCase{"Standard", TSimDevice::KTP810, kStandardTexts},
                                         TGestureCase{"Quell", TSimDevice::Quell, kStandardTexts},
                                         TGestureCase{"Vandor", TSimDevice::Vandor, VandorTexts()}),
                         [](const testing::TestParamInfo<TGestureCase>& Info) { return Info.param.Title; });

// Only the tap bit and the zoom bit stay enabled. Over a full round, the only non-zero gesture
// byte pairs may be tap in the first byte and zoom in the second.
TEST(SimTrackpadLive, DisabledGesturesAreNotReported) {
  const auto chip = MakeChip();
  SetByte(*chip, TSimSetting::SingleFingerGestures, 0x01);  // single tap only
  SetByte(*chip, TSimSetting::MultiFingerGestures, 0x04);   // zoom only
  std::set<std::pair<int, int>> bytes;
  for (int i = 0; i < kRoundCycles; ++i) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    if (f.Events0 != 0 || f.Events1 != 0) bytes.insert({f.Events0, f.Events1});
  }
  EXPECT_EQ(bytes, (std::set<std::pair<int, int>>{{1, 0}, {0, 4}}));
}

// ---- Power modes and status -----------------------------------------------------------------

TEST(SimTrackpadLive, WithoutTouchesTheModeFallsToIdleThenLowPower) {
  const auto chip = MakeChip();
  SetByte(*chip, TSimSetting::ActiveTimeout, 1);
  SetByte(*chip, TSimSetting::IdleTimeout, 2);
  SetByte(*chip, TSimSetting::LP1Timeout, 1);  // 20 s
  chip->SetTouching(false);
  // The cycle time, in milliseconds, that each mode 0 to 4 must report, indexed by the frame's
  // mode.
  const int periods[] = {10, 40, 40, 80, 160};
  std::vector<std::pair<int, int>> modes;  // mode, first cycle
  for (int i = 1; i <= 2500; ++i) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    ASSERT_EQ(f.NoOfTouches, 0);
    ASSERT_EQ(f.PrevCycleTime, periods[f.Mode()]);
    // Records each mode with the first cycle it appeared in. Mode 1 never shows here because no
    // finger touches.
    if (modes.empty() || modes.back().first != f.Mode()) modes.push_back({f.Mode(), i});
  }
  // 10 ms per cycle: Idle after 1 s, LP1 2 s later, LP2 20 s after that.
  EXPECT_EQ(modes, (std::vector<std::pair<int, int>>{{0, 1}, {2, 100}, {3, 300}, {4, 2300}}));

  chip->SetTouching(true);
  bool active = false;
  // The loop stops at the first frame that is both touched and Active; 1000 cycles leaves room for
  // the script to place a finger.
  for (int i = 0; i < 1000 && !active; ++i) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    active = f.NoOfTouches > 0 && f.Mode() == 0;
  }
  EXPECT_TRUE(active) << "a touch brings Active back";
}

// Over half a round of the script, mode 1 must only occur with a touch and modes 2 to 4 only
// without one. Both mode 1 and mode 2 must occur at least once.
TEST(SimTrackpadLive, IdleTouchOnlyWithATouchAndTheLowerModesOnlyWithout) {
  const auto chip = MakeChip();
  std::set<int> modes;
  for (int i = 0; i < kRoundCycles / 2; ++i) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    if (f.Mode() == 1) {
      ASSERT_GT(f.NoOfTouches, 0) << i;
    } else if (f.Mode() >= 2) {
      ASSERT_EQ(f.NoOfTouches, 0) << i;
    }
    modes.insert(f.Mode());
  }
  EXPECT_TRUE(modes.contains(1)) << "a resting finger";
  EXPECT_TRUE(modes.contains(2)) << "a rest of the hand";
}

TEST(SimTrackpadLive, ManualControlSetsTheMode) {
  const auto chip = MakeChip();
  // Bit 0x80 of ConfigSettings0 hands mode selection to SystemControl0, whose value 0 to 4 becomes
  // the mode of the next frame.
  SetByte(*chip, TSimSetting::ConfigSettings0, 0x80);
  for (uint8_t mode = 0; mode < 5; ++mode) {
    SetByte(*chip, TSimSetting::SystemControl0, mode);
    EXPECT_EQ(NextFrame(*chip, kDefaultTouches).Mode(), mode);
  }
}

// Bit 0x80 of Info0 stays set on every frame until bit 0x80 of SystemControl0 acknowledges it. The
// acknowledgement takes effect only when the communication window closes. RequestReset then sets
// the flag again.
TEST(SimTrackpadLive, ResetFlagStaysUntilAcknowledged) {
  const auto chip = MakeChip();
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(NextFrame(*chip, kDefaultTouches).Info0 & 0x80) << i;
  SetByte(*chip, TSimSetting::SystemControl0, 0x80);
  EXPECT_TRUE(NextFrame(*chip, kDefaultTouches).Info0 & 0x80) << "written, window still open";
  CloseWindow(*chip);
  EXPECT_EQ(ByteOf(*chip, TSimSetting::SystemControl0), 0) << "the command bit is cleared once carried out";
  for (int i = 0; i < 300; ++i) ASSERT_FALSE(NextFrame(*chip, kDefaultTouches).Info0 & 0x80) << i;

  chip->RequestReset();
  EXPECT_TRUE(NextFrame(*chip, kDefaultTouches).Info0 & 0x80) << "an unexpected reset shows again";
}

// The pending reset is acknowledged first, so the flag seen at the end can only come from the
// software reset. Bit 0x02 of SystemControl1 restores the defaults when the window closes,
// bringing MaxMultiTouches back from 4 to 2 and clearing the command bit.
TEST(SimTrackpadLive, SoftwareResetBringsBackTheDefaults) {
  const auto chip = MakeChip();
  SetByte(*chip, TSimSetting::SystemControl0, 0x80);
  CloseWindow(*chip);
  NextFrame(*chip, kDefaultTouches);
  SetByte(*chip, TSimSetting::MaxMultiTouches, 4);
  SetByte(*chip, TSimSetting::SystemControl1, 0x02);
  EXPECT_EQ(ByteOf(*chip, TSimSetting::MaxMultiTouches), 4) << "nothing happens before the window closes";
  CloseWindow(*chip);
  EXPECT_EQ(ByteOf(*chip, TSimSetting::MaxMultiTouches), 2);
  EXPECT_EQ(ByteOf(*chip, TSimSetting::SystemControl1), 0);
  EXPECT_TRUE(NextFrame(*chip, kDefaultTouches).Info0 & 0x80);
}

// Bit 0x20 of SystemControl0 redoes ATI. The re-ATI flag, 0x10 of Info0, must be set in exactly
// kAtiCycles of the next 50 frames, and the command bit must be cleared.
TEST(SimTrackpadLive, RedoAtiShowsTheReAtiFlagBriefly) {
  const auto chip = MakeChip();
  SetByte(*chip, TSimSetting::SystemControl0, 0x20);
  CloseWindow(*chip);
  int flagged = 0;
  for (int i = 0; i < 50; ++i) flagged += (NextFrame(*chip, kDefaultTouches).Info0 & 0x10) != 0;
  EXPECT_EQ(flagged, TSimTrackpadModel::kAtiCycles);
  EXPECT_EQ(ByteOf(*chip, TSimSetting::SystemControl0), 0);
}

// A new ATI target of 900 leaves the untouched counts near 500 until ATI is redone. After the
// kAtiCycles ATI frames, counts on channels 0, 45 and 97 sit near 900 and their deltas near 0, so
// the references moved with them.
TEST(SimTrackpadLive, RedoAtiMovesTheCountsToANewTarget) {
  const auto chip = MakeChip();
  chip->SetTouching(false);
  SetWord(*chip, TSimSetting::TrackpadAtiTarget, 900);
  EXPECT_NEAR(NextFrame(*chip, kDefaultTouches).Counts[0], 500, 30) << "until the next ATI";
  SetByte(*chip, TSimSetting::SystemControl0, 0x20);
  CloseWindow(*chip);
  for (int i = 0; i < TSimTrackpadModel::kAtiCycles; ++i) NextFrame(*chip, kDefaultTouches);
  const TFrame f = NextFrame(*chip, kDefaultTouches);
  for (int i : {0, 45, 97}) {
    EXPECT_NEAR(f.Counts[i], 900, 50) << i;
    EXPECT_NEAR(f.Deltas[i], 0, 10) << i;
  }
}

// Waits for ten touched frames in a row so a finger is surely down with large deltas. Bit 0x08 of
// SystemControl0 then takes the current counts as references. The next frame's deltas fall below
// 50, no touch is reported, and the command bit is cleared.
TEST(SimTrackpadLive, ReseedTakesTheCountsAsReferences) {
  const auto chip = MakeChip();
  int touching = 0;
  TFrame f{};
  while (touching < 10) {
    f = NextFrame(*chip, kDefaultTouches);
    touching = f.NoOfTouches > 0 ? touching + 1 : 0;
  }
  EXPECT_GT(*std::max_element(f.Deltas.begin(), f.Deltas.end()), 150);
  SetByte(*chip, TSimSetting::SystemControl0, 0x08);
  CloseWindow(*chip);
  f = NextFrame(*chip, kDefaultTouches);
  EXPECT_LT(*std::max_element(f.Deltas.begin(), f.Deltas.end()), 50);
  EXPECT_EQ(f.NoOfTouches, 0) << "the finger is part of the reference now";
  EXPECT_EQ(ByteOf(*chip, TSimSetting::SystemControl0), 0);
}

struct TFlagCase {
  TSimStatusFlag Flag;
  int Byte;  // 0: info byte 0, 1: info byte 1
  uint8_t Bit;
};

class SimTrackpadFlags : public testing::TestWithParam<TFlagCase> {};

// RequestFlag with 3 sets the flag on exactly the first three frames of six. For ReportRateMissed
// the reported cycle time is also 16 ms on those frames instead of the usual 10.
TEST_P(SimTrackpadFlags, RequestedFlagShowsForTheRequestedCycles) {
  const TFlagCase c = GetParam();
  const auto chip = MakeChip();
  chip->RequestFlag(c.Flag, 3);
  std::vector<bool> shown;
  for (int i = 0; i < 6; ++i) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    shown.push_back(((c.Byte == 0 ? f.Info0 : f.Info1) & c.Bit) != 0);
    if (c.Flag == TSimStatusFlag::ReportRateMissed) {
      EXPECT_EQ(f.PrevCycleTime, shown.back() ? 16 : 10);
    }
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, false, false}));
}

INSTANTIATE_TEST_SUITE_P(Flags, SimTrackpadFlags,
                         testing::Values(TFlagCase{TSimStatusFlag::ATIError, 0, 0x08},
                                         TFlagCase{TSimStatusFlag::ReATI, 0, 0x10},
                                         TFlagCase{TSimStatusFlag::ALPATIError, 0, 0x20},
                                         TFlagCase{TSimStatusFlag::ALPReATI, 0, 0x40},
                                         TFlagCase{TSimStatusFlag::PalmReject, 1, 0x02},
                                         TFlagCase{TSimStatusFlag::ReportRateMissed, 1, 0x08},
                                         TFlagCase{TSimStatusFlag::SwitchInput, 1, 0x20}));

// ReportRateHz is 1000 divided by the active period in milliseconds, rounded: 10 ms gives 100, and
// 16 ms gives 62.5, rounded to 63. A period of 0 reports 1000. The new period also shows at once
// as the next frame's PrevCycleTime.
TEST(SimTrackpadLive, ActiveReportRateSetsTheCycleTimeAndTheRate) {
  const auto chip = MakeChip();
  EXPECT_EQ(chip->ReportRateHz(), 100);
  SetWord(*chip, TSimSetting::ActiveReportRate, 16);
  EXPECT_EQ(chip->ReportRateHz(), 63);
  EXPECT_EQ(NextFrame(*chip, kDefaultTouches).PrevCycleTime, 16);
  SetWord(*chip, TSimSetting::ActiveReportRate, 0);
  EXPECT_EQ(chip->ReportRateHz(), 1000);
}

// On each frame, AlpCount must equal the sum of the ten per-Rx ALP counts, and Rx 8 and 9 must
// stay at 0. The prox bit must be set exactly when the count is at least 20 above its long-term
// average, and it must be seen at least once.
TEST(SimTrackpadLive, AlpChannelSeesTheFingersAndFollowsItsSetUp) {
  const auto chip = MakeChip();
  bool prox = false;
  for (int i = 0; i < kRoundCycles / 4; ++i) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    int sum = 0;
    for (int n = 0; n < 10; ++n) sum += f.AlpCounts[n];
    ASSERT_EQ(f.AlpCount, sum);
    ASSERT_EQ(f.AlpCounts[8] + f.AlpCounts[9], 0) << "Rx 8 and 9 are not in the ALP channel of a KTP810";
    ASSERT_EQ(f.AlpProx == 1, f.AlpCount - f.AlpLta >= 20);
    prox = prox || f.AlpProx == 1;
  }
  EXPECT_TRUE(prox);
  // The word 0x0005 at TotalRxs + 28 has bits 0 and 2 set, so only Rx 0 and 2 feed the ALP channel
  // on the next frame.
  WriteBytes(*chip, Addresses().adr_TotalRxs + 28, {0x00, 0x05});  // Rx 0 and 2 only
  TFrame f = NextFrame(*chip, kDefaultTouches);
  EXPECT_GT(f.AlpCounts[0], 0);
  EXPECT_EQ(f.AlpCounts[1], 0);
  EXPECT_GT(f.AlpCounts[2], 0);
  SetByte(*chip, TSimSetting::AlpChannel, 0x20);  // ALP channel off
  f = NextFrame(*chip, kDefaultTouches);
  EXPECT_EQ(f.AlpCount, 0);
}

}  // namespace

namespace {

// ---- Chosen noise ---------------------------------------------------------------------------

TEST(SimTrackpadLive, AChosenNoiseSpreadsEachUntouchedChannelOverExactlyItsPeakToPeak) {
  // Gives channel i a peak-to-peak of i % 13 counts with no finger on the pad and collects every
  // count value over 600 frames. On each measured channel, the range must equal its peak-to-peak
  // exactly, and every value in between must occur. ClearNoise then restores the default spread.
  const auto chip = MakeChip();
  chip->SetTouching(false);
  std::array<int, kSimChannels> PeakToPeak{};
  for (int i = 0; i < kSimChannels; ++i) PeakToPeak[i] = i % 13;  // 0 to 12 counts
  chip->SetNoise(PeakToPeak);
  std::array<std::set<int>, kSimChannels> Seen;
  for (int n = 0; n < 600; ++n) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    for (int i = 0; i < kSimChannels; ++i) Seen[i].insert(f.Counts[i]);
  }
  const std::set<int> InUse = ChannelsInUse(8, 10);
  for (int i : InUse) {
    SCOPED_TRACE("channel " + std::to_string(i));
    // Without drift every value of the range comes, and nothing outside it.
    EXPECT_EQ(*Seen[i].rbegin() - *Seen[i].begin(), PeakToPeak[i]);
    // A peak-to-peak of p has p + 1 possible values; for example, 12 allows 13 distinct counts.
    EXPECT_EQ(static_cast<int>(Seen[i].size()), PeakToPeak[i] + 1);
  }
  chip->ClearNoise();
  std::array<std::set<int>, kSimChannels> Default;
  for (int n = 0; n < 200; ++n) {
    const TFrame f = NextFrame(*chip, kDefaultTouches);
    for (int i : InUse) Default[i].insert(f.Counts[i]);
  }
  // The default noise again: +-2 counts and the drift, whatever the chosen amplitude was.
  for (int i : InUse) EXPECT_LE(*Default[i].rbegin() - *Default[i].begin(), 4 + 2) << "channel " << i;
}

}  // namespace
