// The simulated module's faults, read as the CT reads the chip: an open channel reads near 0 and
// gains nothing from a finger, a noisy channel spreads, a shorted pair reads above its neighbours, an ATI
// error leaves the compensation at the top with the flag set, a channel that needs all its
// compensation reads right with the compensation at the top and no flag, and the chosen noise
// spreads every channel; the faults outlast a power cycle. The parsing of the fault list.

#include <gtest/gtest.h>

#include <algorithm>

#include "simtrackpad_test_support.h"

namespace {

using namespace simtrackpad;

constexpr int kTouches = 2;

struct TSpread {
  int Min = 65535, Max = 0;
  long Sum = 0;
  int Frames = 0;
  double Mean() const { return static_cast<double>(Sum) / Frames; }
};

// Each channel's counts over Cycles frames of an untouched module with Faults.
std::array<TSpread, 150> Counts(const std::string& Faults, int Cycles, TSimTrackpad** Kept = nullptr) {
  TSimChipConfig Config;
  Config.Touching = false;
  std::string Error;
  EXPECT_TRUE(Faults.empty() || ParseSimFaults(Faults, Config.Faults, Error)) << Error;
  static std::unique_ptr<TSimTrackpad> Chip;
  Chip = MakeChip(Config);
  std::array<TSpread, 150> S{};
  for (int i = 0; i < Cycles; ++i) {
    const TFrame F = NextFrame(*Chip, kTouches);
    EXPECT_EQ(F.Info0 & 0x08, Faults.find("ati:") != std::string::npos ? 0x08 : 0) << "the ATI error flag";
    for (int c = 0; c < 150; ++c) {
      S[c].Min = std::min<int>(S[c].Min, F.Counts[c]);
      S[c].Max = std::max<int>(S[c].Max, F.Counts[c]);
      S[c].Sum += F.Counts[c];
      ++S[c].Frames;
    }
  }
  if (Kept) *Kept = Chip.get();
  return S;
}

TEST(SimTrackpadFaults, EachFaultShowsInTheChannelsItHits) {
  const auto Good = Counts("", 300);
  const auto Open = Counts("open:t3r4", 300);
  EXPECT_LT(Open[34].Mean(), Good[34].Mean() / 10);
  EXPECT_NEAR(Open[35].Mean(), Good[35].Mean(), 5) << "its neighbour is as it was";

  const auto Noisy = Counts("noisy:t2r2", 300);
  EXPECT_GE(Noisy[22].Max - Noisy[22].Min, 30);
  EXPECT_LE(Good[22].Max - Good[22].Min, 12);

  const auto Short = Counts("short:t4r4:t4r5", 300);
  for (int c : {44, 45}) EXPECT_GT(Short[c].Mean(), Good[c].Mean() * 1.25) << c;

  TSimTrackpad* Chip = nullptr;
  const auto Ati = Counts("ati:t5r5", 300, &Chip);
  EXPECT_LT(Ati[55].Mean(), Good[55].Mean() * 0.7);
  const uint16_t Compensation = Addresses().adr_ATICompensationStart;
  EXPECT_EQ(ReadBytes(*Chip, static_cast<uint16_t>(Compensation + 55), 1)[0], kSimCompensationMax);
  EXPECT_EQ(ReadBytes(*Chip, static_cast<uint16_t>(Compensation + 54), 1)[0], 100);
  Chip->OnPowerChanged(false);
  Chip->OnPowerChanged(true);
  EXPECT_EQ(ReadBytes(*Chip, static_cast<uint16_t>(Compensation + 55), 1)[0], kSimCompensationMax)
      << "after a power cycle";

  // Its target reached with the last of the compensation: the count as a good channel's, no flag.
  const auto Top = Counts("compmax:t0r7", 300, &Chip);
  EXPECT_NEAR(Top[7].Mean(), Good[7].Mean(), 5);
  EXPECT_EQ(ReadBytes(*Chip, static_cast<uint16_t>(Compensation + 7), 1)[0], kSimCompensationMax);
  EXPECT_EQ(ReadBytes(*Chip, static_cast<uint16_t>(Compensation + 6), 1)[0], 100);

  const auto Noise = Counts("noise:16", 300);
  for (int c : {0, 11, 97}) EXPECT_GE(Noise[c].Max - Noise[c].Min, 14) << c;
}

TEST(SimTrackpadFaults, AFingerAddsNothingToAnOpenChannel) {
  TSimChipConfig Config;
  std::string Error;
  ASSERT_TRUE(ParseSimFaults("open:t0r0,open:t0r1,open:t0r2,open:t0r3,open:t0r4,open:t0r5,open:t0r6,open:t0r7",
                             Config.Faults, Error));
  const auto Chip = MakeChip(Config);
  int Touched = 0;  // frames with a finger on the pad
  for (int i = 0; i < 3000; ++i) {
    const TFrame F = NextFrame(*Chip, kTouches);
    Touched += F.NoOfTouches > 0;
    for (int c = 0; c < 8; ++c) ASSERT_LT(F.Counts[c], 40) << "channel " << c << ", cycle " << i;
  }
  EXPECT_GT(Touched, 100) << "the script's fingers were on the pad";
}

TEST(SimModuleFaults, ParsesTheListAndRefusesWhatIsNoFault) {
  TSimFaults Faults;
  std::string Error;
  ASSERT_TRUE(ParseSimFaults("open:t0r0,noisy:T14R9,short:t1r1:t1r2,ati:t2r3,compmax:t2r4,noise:7", Faults, Error))
      << Error;
  EXPECT_EQ(Faults.At(0), TSimChannelFault::Open);
  EXPECT_EQ(Faults.At(149), TSimChannelFault::Noisy);
  EXPECT_EQ(Faults.At(11), TSimChannelFault::Shorted);
  EXPECT_EQ(Faults.At(12), TSimChannelFault::Shorted);
  EXPECT_EQ(Faults.At(23), TSimChannelFault::AtiError);
  EXPECT_EQ(Faults.At(24), TSimChannelFault::CompensationMax);
  EXPECT_EQ(Faults.NoisePeakToPeak, 7);
  EXPECT_TRUE(Faults.AnyAtiError());
  for (const char* Bad :
       {"open", "open:t15r0", "open:t1r10", "short:t1r1", "short:t1r1:t1r1", "cracked:t1r1", "compmax:t1r1:t1r2", "noise:x", "open:t1r1,"}) {
    TSimFaults Kept = Faults;
    EXPECT_FALSE(ParseSimFaults(Bad, Kept, Error)) << Bad;
    EXPECT_EQ(Kept, Faults) << "a refused list changes nothing: " << Bad;
  }
}

}  // namespace
