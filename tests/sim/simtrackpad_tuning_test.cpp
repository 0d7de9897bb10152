// What the simulated module offers a tuning: a finger sweep that touches every channel in use, a
// weak channel that gains little from a finger, a noise of its own per channel, the per-channel
// touch-threshold adjustment, and a second firmware scaling of the threshold bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "simtrackpad_test_support.h"

namespace {

using namespace simtrackpad;

constexpr int kTouches = 2;

bool Bit(const std::array<uint16_t, 15>& Rows, int Channel) { return (Rows[Channel / 10] >> (Channel % 10) & 1) != 0; }

struct TSeen {
  std::array<int, 150> MaxDelta{};
  std::array<bool, 150> Touched{}, Prox{};
  // The smallest delta that was in touch coming from out of touch.
  std::array<int, 150> FirstTouch{};
};

TSeen Sweep(const TSimChipConfig& Config, int Cycles, const std::function<void(TSimTrackpad&)>& Setup = {}) {
  auto Chip = MakeChip(Config);
  if (Setup) Setup(*Chip);
  Chip->SetTouchMode(TSimTouchMode::Sweep);
  TSeen Seen;
  Seen.FirstTouch.fill(100000);
  std::array<bool, 150> Before{};
  for (int i = 0; i < Cycles; ++i) {
    const TFrame F = NextFrame(*Chip, kTouches);
    for (int c = 0; c < 150; ++c) {
      Seen.MaxDelta[c] = std::max<int>(Seen.MaxDelta[c], F.Deltas[c]);
      const bool Touch = Bit(F.Touch, c);
      Seen.Touched[c] = Seen.Touched[c] || Touch;
      Seen.Prox[c] = Seen.Prox[c] || Bit(F.Prox, c);
      if (Touch && !Before[c]) Seen.FirstTouch[c] = std::min<int>(Seen.FirstTouch[c], F.Deltas[c]);
      Before[c] = Touch;
    }
  }
  return Seen;
}

// One whole sweep of the KTP810 module's 10 Tx rows of 8 Rx channels at 10 ms per cycle: 9 / 4 s
// along a row and 0.2 s lifted, and a little more.
constexpr int kSweepCycles = 10 * (2250 + 200) / 10 + 50;

TEST(SimTrackpadTuning, TheSweepTouchesEveryChannelInUseAndNoOther) {
  const TSeen Seen = Sweep(TSimChipConfig{}, kSweepCycles);
  for (int c = 0; c < 150; ++c) {
    const bool InUse = c / 10 < 10 && c % 10 < 8;
    EXPECT_EQ(Seen.Touched[c], InUse) << c;
    if (InUse) EXPECT_GT(Seen.MaxDelta[c], 200) << c;
  }
}

TEST(SimTrackpadTuning, AWeakChannelGainsAFractionOfTheSignalItsNeighboursDo) {
  TSimChipConfig Config;
  std::string Error;
  ASSERT_TRUE(ParseSimFaults("weak:t3r4,noise:t5r5:30", Config.Faults, Error)) << Error;
  EXPECT_EQ(Config.Faults.ChannelNoise[55], 30);
  const TSeen Seen = Sweep(Config, kSweepCycles);
  EXPECT_FALSE(Seen.Touched[34]);
  EXPECT_NEAR(Seen.MaxDelta[34], kSimWeakSignalShare * Seen.MaxDelta[35], 8);
  for (int c : {24, 33, 35, 44}) EXPECT_TRUE(Seen.Touched[c]) << c;
  EXPECT_FALSE(ParseSimFaults("noise:t5r5", Config.Faults, Error));
  EXPECT_FALSE(ParseSimFaults("weak:t15r0", Config.Faults, Error));
}

TEST(SimTrackpadTuning, TouchSwitchesWhereTheScalingAndTheAdjustmentPutIt) {
  const uint16_t Adjust = Addresses().adr_TTAdjustStart;
  const auto Raise = [Adjust](TSimTrackpad& Chip) { WriteBytes(Chip, static_cast<uint16_t>(Adjust + 12), {20}); };
  // The shipped scaling: reference x 48 / 256, about 94 counts at the target of 500.
  TSeen Seen = Sweep(TSimChipConfig{}, kSweepCycles, Raise);
  EXPECT_NEAR(Seen.FirstTouch[11], 94, 16);
  EXPECT_NEAR(Seen.FirstTouch[12], 133, 16) << "48 + 20";
  // Counts: 4 x 48 = 192.
  TSimChipConfig Counts;
  Counts.ThresholdScale = TSimThresholdScale::Counts;
  Seen = Sweep(Counts, kSweepCycles, Raise);
  EXPECT_NEAR(Seen.FirstTouch[11], 192, 16);
  EXPECT_FALSE(Seen.Touched[12]) << "4 x 68 is beyond the finger's signal";
}

}  // namespace
