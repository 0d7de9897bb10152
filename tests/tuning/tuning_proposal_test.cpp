// The proposal from measured figures: the same module under two firmware scalings of the
// threshold bytes gets the same thresholds in counts from different bytes, because the mapping
// is taken from where the bits switched; a weak channel is flagged and left alone while its
// neighbours are tuned; the rules file is read and refused as it should be.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "tuning/TuningProposal.h"

namespace {

constexpr int kRows = 8;

TChannelFlags Active() {
  TChannelFlags A{};
  for (int c = 0; c < kRows * kLiveColumns; ++c) A[static_cast<size_t>(c)] = true;
  return A;
}

// A bracket around a threshold of Delta counts, as frames leave it.
TSwitchBracket Around(double Delta) {
  // A threshold of 93.75 stayed at 93 and switched at 94, so the bracket closes on 94.
  TSwitchBracket B;
  B.Stayed(static_cast<int>(std::ceil(Delta)) - 1);
  B.Switched(static_cast<int>(std::ceil(Delta)));
  return B;
}

struct TModule {
  std::function<double(int Byte)> ProxDelta;               // what a prox byte gives
  std::function<double(int Byte, double Reference)> Touch;  // what a touch byte gives
};

// A module of noise 10 p-p and signal 200 (Signal[c] where given) measured with Chip's settings.
void Measure(const TModule& M, const TChipThresholds& Chip, const std::map<int, int>& Signals, TIdleResult& Idle,
             TTouchResult& Touch) {
  // References run 480..516 in steps of 6 with c % 7, and every channel has 10 counts of noise
  // peak to peak.
  for (int c = 0; c < kRows * kLiveColumns; ++c) {
    const double Reference = 480 + c % 7 * 6;
    TIdleChannel& N = Idle.Channels[static_cast<size_t>(c)];
    N.Frames = 1000;
    N.MinDelta = -5;
    N.MaxDelta = 5;
    N.MeanReference = Reference;
    TTouchChannel& T = Touch.Channels[static_cast<size_t>(c)];
    T.TouchedFrames = 40;
    T.Signal = Signals.count(c) ? Signals.at(c) : 200;
    TChannelSwitches& S = Touch.Switches[static_cast<size_t>(c)];
    S.Prox = Around(M.ProxDelta(Chip.Prox));
    const int Adjust = Chip.TouchAdjust[static_cast<size_t>(c)];
    // Touch brackets exist only where the signal beats the set byte: weak channel 34 with
    // reference 516 needs floor(516 x 51 / 256) = 102 > 30, so it gets none.
    if (*T.Signal > M.Touch(Chip.TouchSet + Adjust, Reference)) {
      S.TouchOn = Around(M.Touch(Chip.TouchSet + Adjust, Reference));
      S.TouchOff = Around(M.Touch(Chip.TouchClear + Adjust, Reference));
    }
  }
}

// Prox 20, touch set 48, touch clear 32: the bytes the chip starts with.
TChipThresholds Defaults() {
  TChipThresholds Chip;
  Chip.Prox = 20;
  Chip.TouchSet = 48;
  Chip.TouchClear = 32;
  return Chip;
}

// Prox bytes are counts and a touch byte is that many 256ths of the reference, floored.
const TModule kReferenceScaling{[](int B) { return B * 1.0; }, [](int B, double Ref) { return std::floor(Ref * B / 256); }};
// A prox byte is 2 counts and a touch byte 4 counts: 48 gives 192.
const TModule kCountsScaling{[](int B) { return B * 2.0; }, [](int B, double) { return B * 4.0; }};

TEST(TuningProposal, BothScalingsGiveTheRulesThresholdsInCountsFromTheirOwnBytes) {
  std::array<TChipThresholds, 2> Proposed;
  int k = 0;
  for (const TModule* M : {&kReferenceScaling, &kCountsScaling}) {
    TIdleResult Idle;
    TTouchResult Touch;
    Measure(*M, Defaults(), {}, Idle, Touch);
    const TTuningProposal P = ProposeThresholds(Idle, Touch, Defaults(), Active(), TTuningRules{});
    ASSERT_TRUE(P.CanTune);
    EXPECT_TRUE(P.Weak.empty());
    EXPECT_TRUE(P.Problems.empty()) << P.Problems.front();
    for (int c = 0; c < kRows * kLiveColumns; ++c) {
      const TTunedChannel& Ch = P.Channels[static_cast<size_t>(c)];
      SCOPED_TRACE(ChannelName(c));
      ASSERT_EQ(Ch.Status, TChannelStatus::Tuned);
      // What the proposed bytes give on this module, worked out by the module's own rule.
      const double Reference = Idle.Channels[static_cast<size_t>(c)].MeanReference;
      const double On = M->Touch(P.Proposed.TouchSet + Ch.Adjust, Reference);
      const double Off = M->Touch(P.Proposed.TouchClear + Ch.Adjust, Reference);
      // On should be 0.75 of the 200 signal, 150 counts, and off 0.875 of that, about 131.
      EXPECT_NEAR(On, 0.75 * 200, 6);
      EXPECT_NEAR(Off, 0.75 * 200 * 0.875, 8);
      EXPECT_LT(Off, On);
    }
    const double Prox = M->ProxDelta(P.Proposed.Prox);
    // Prox must land 0.40 x 200 = 80 counts, at most 2 above.
    EXPECT_GE(Prox, 0.40 * 200);
    EXPECT_LE(Prox, 0.40 * 200 + 2);
    Proposed[static_cast<size_t>(k++)] = P.Proposed;
  }
  // The bytes differ by the scalings' ratio.
  EXPECT_NEAR(Proposed[0].Prox, 2 * Proposed[1].Prox, 1);
  EXPECT_NEAR(Proposed[0].TouchSet, 2 * Proposed[1].TouchSet, 4);
}

TEST(TuningProposal, AWeakChannelIsFlaggedAndKeepsItsAdjustmentItsNeighboursAreTuned) {
  constexpr int kWeak = 34;
  TChipThresholds Chip = Defaults();
  // A non-zero adjustment shows that the weak channel's own adjustment is kept rather than reset.
  Chip.TouchAdjust[kWeak] = 3;
  TIdleResult Idle;
  TTouchResult Touch;
  Measure(kReferenceScaling, Chip, {{kWeak, 30}}, Idle, Touch);
  const TTuningProposal P = ProposeThresholds(Idle, Touch, Chip, Active(), TTuningRules{});
  ASSERT_EQ(P.Weak, std::vector<int>{kWeak});
  const TTunedChannel& Weak = P.Channels[kWeak];
  EXPECT_EQ(Weak.Status, TChannelStatus::Weak);
  EXPECT_NE(Weak.Reason.find(kWeakChannelText), std::string::npos);
  EXPECT_EQ(Weak.Adjust, 3);
  EXPECT_FALSE(Weak.ProposedTouchOn.has_value());
  // No diff row may write the weak channel's adjustment.
  for (const TDiffRow& Row : P.Diff) EXPECT_NE(Row.Setting, "Touch Adjust " + ChannelName(kWeak));
  for (int Neighbour : {24, 44, 33, 35}) {
    EXPECT_EQ(P.Channels[static_cast<size_t>(Neighbour)].Status, TChannelStatus::Tuned) << Neighbour;
    EXPECT_NEAR(*P.Channels[static_cast<size_t>(Neighbour)].ProposedTouchOn, 150, 6);
  }
}

TEST(TuningProposal, UntouchedChannelsAreListedAndNothingIsProposedWithoutASwitch) {
  TIdleResult Idle;
  TTouchResult Touch;
  Measure(kReferenceScaling, Defaults(), {}, Idle, Touch);
  // With no signal, channel 7 counts as untouched.
  Touch.Channels[7].Signal.reset();
  TTuningProposal P = ProposeThresholds(Idle, Touch, Defaults(), Active(), TTuningRules{});
  EXPECT_EQ(P.Untouched, std::vector<int>{7});
  EXPECT_EQ(P.Channels[7].Status, TChannelStatus::Untouched);

  // Without any touch switch the byte-to-count mapping cannot be found, so nothing is proposed.
  for (auto& S : Touch.Switches) S.TouchOn = S.TouchOff = TSwitchBracket{};
  P = ProposeThresholds(Idle, Touch, Defaults(), Active(), TTuningRules{});
  EXPECT_FALSE(P.CanTune);
  EXPECT_TRUE(P.Diff.empty());
  ASSERT_FALSE(P.Problems.empty());
  EXPECT_NE(P.Problems.front().find("touch"), std::string::npos);
}

TEST(TuningProposal, OnlyAcceptedRowsAreTaken) {
  TIdleResult Idle;
  TTouchResult Touch;
  Measure(kReferenceScaling, Defaults(), {}, Idle, Touch);
  TTuningProposal P = ProposeThresholds(Idle, Touch, Defaults(), Active(), TTuningRules{});
  ASSERT_GE(P.Diff.size(), 3u);
  ASSERT_EQ(P.Diff[0].Setting, "Prox Threshold");
  // The prox row is refused, so prox keeps the chip's 20 while the accepted touch set is taken.
  P.Diff[0].Accepted = false;
  const TChipThresholds T = AcceptedThresholds(P);
  EXPECT_EQ(T.Prox, 20);
  EXPECT_EQ(T.TouchSet, P.Proposed.TouchSet);
}

TEST(TuningRules, TheFileSetsTheRulesItNamesAndRefusesWhatIsNoRule) {
  TTuningRules Rules;
  std::string Error;
  // Comment lines, ; remarks, blank lines and spaces around = are all accepted.
  ASSERT_TRUE(TTuningRules::Parse("# ours\ntouch_set_share = 0.7\n\nmin_snr=8 ; stricter\n", Rules, Error)) << Error;
  EXPECT_DOUBLE_EQ(Rules.TouchSetShare, 0.7);
  EXPECT_DOUBLE_EQ(Rules.MinSnr, 8);
  // A rule the file does not name keeps its default.
  EXPECT_DOUBLE_EQ(Rules.ProxShare, 0.40);
  TTuningRules Again;
  // Text writes the rules back in a form Parse reads again.
  ASSERT_TRUE(TTuningRules::Parse(Rules.Text(), Again, Error));
  EXPECT_DOUBLE_EQ(Again.TouchSetShare, 0.7);
  EXPECT_DOUBLE_EQ(Again.MinSnr, 8);
  // An unknown name, a share above 1, a missing value and a fractional frame count are each
  // refused.
  for (const char* Bad : {"touch_set = 0.7", "touch_set_share = 1.5", "min_snr", "min_touched_frames = 2.5"}) {
    TTuningRules Kept;
    EXPECT_FALSE(TTuningRules::Parse(Bad, Kept, Error)) << Bad;
    EXPECT_NE(Error.find("line 1"), std::string::npos) << Error;
    // A refused file changes no rule, so the default 0.75 stays.
    EXPECT_DOUBLE_EQ(Kept.TouchSetShare, 0.75);
  }
}

}  // namespace
