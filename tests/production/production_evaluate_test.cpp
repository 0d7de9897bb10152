// The test classes on figures made up for the purpose: each class passes and fails on its own,
// the first failing class ends the test, an identity that differs cannot be tested, ignored
// channels are not looked at, and the edge class has its own limits. The hard limits alone (what
// a golden unit must pass before limits are learnt from it) and the words a failure is told in.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "production/ProductionReport.h"
#include "production/ProductionRun.h"
#include "production/ProductionTest.h"

namespace {

constexpr int kTx = 4, kRx = 3;

TChipSnapshot Chip() {
  TChipSnapshot C;
  C.Product = 40;
  C.Project = 15;
  C.Major = 2;
  C.Minor = 2;
  C.Tx = kTx;
  C.Rx = kRx;
  for (int t = 0; t < kTx; ++t)
    for (int r = 0; r < kRx; ++r) {
      C.Active[static_cast<size_t>(t * kLiveColumns + r)] = true;
      C.Compensation[static_cast<size_t>(t * kLiveColumns + r)] = 100;
    }
  return C;
}

// A good unit: counts 500, references 500, compensation 100, noise 4 counts peak to peak.
TUnitFigures GoodFigures(const TChipSnapshot& C) {
  TUnitFigures F;
  F.Frames = 500;
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!C.Active[static_cast<size_t>(c)]) continue;
    F.At(TQuantity::Count, c) = 500;
    F.At(TQuantity::Reference, c) = 500;
    F.At(TQuantity::Compensation, c) = C.Compensation[static_cast<size_t>(c)];
    F.At(TQuantity::PeakToPeak, c) = 4;
    F.At(TQuantity::StdDev, c) = 1;
    F.At(TQuantity::Drift, c) = 2;
    F.At(TQuantity::Delta, c) = 150;
    F.At(TQuantity::SNR, c) = 37;
  }
  return F;
}

TLimits Limits() {
  TLimits L;
  L.Binding = {40, 15, 2, 2, kTx, kRx};
  L[TQuantity::Count].Default = {400, 600};
  L[TQuantity::Reference].Default = {400, 600};
  L[TQuantity::Compensation].Default = {20, 230};
  L[TQuantity::Ratio].Default = {0.9, 1.1};
  L[TQuantity::PeakToPeak].Default = {kNoLowLimit, 10};
  L[TQuantity::StdDev].Default = {kNoLowLimit, 3};
  L[TQuantity::Drift].Default = {kNoLowLimit, 8};
  L[TQuantity::Delta].Default = {100, kNoHighLimit};
  L[TQuantity::SNR].Default = {20, kNoHighLimit};
  return L;
}

struct TCase {
  const char* Name;
  std::function<void(TLimits&, TChipSnapshot&, TUnitFigures&)> Change;
  TOutcome Outcome;
  std::optional<TTestClass> Failed;
  std::string What;  // the first failure's
  int Channel;
};

const int kMiddle = 1 * kLiveColumns + 1;  // t1r1: four neighbours, not an edge channel

const TCase kCases[] = {
    {"good unit", [](TLimits&, TChipSnapshot&, TUnitFigures&) {}, TOutcome::Pass, std::nullopt, "", -1},
    {"other firmware cannot be tested", [](TLimits&, TChipSnapshot& C, TUnitFigures&) { C.Minor = 3; },
     TOutcome::CannotTest, std::nullopt, "", -1},
    {"other matrix cannot be tested", [](TLimits& L, TChipSnapshot&, TUnitFigures&) { L.Binding.Tx = 5; },
     TOutcome::CannotTest, std::nullopt, "", -1},
    {"open channel: count low",
     [](TLimits&, TChipSnapshot&, TUnitFigures& F) {
       F.At(TQuantity::Count, kMiddle) = 15;
       F.At(TQuantity::PeakToPeak, kMiddle) = 40;  // a later class's failure is not reached
     },
     TOutcome::Fail, TTestClass::Electrical, "count", kMiddle},
    {"reference out of range", [](TLimits&, TChipSnapshot&, TUnitFigures& F) { F.At(TQuantity::Reference, 2) = 700; },
     TOutcome::Fail, TTestClass::Electrical, "reference", 2},
    {"compensation stuck at the top",
     [](TLimits& L, TChipSnapshot& C, TUnitFigures& F) {
       L[TQuantity::Compensation].Default = {};
       C.Compensation[10] = 255;
       F.At(TQuantity::Compensation, 10) = 255;
     },
     TOutcome::Fail, TTestClass::Electrical, "compensation", 10},
    {"ATI error flag", [](TLimits&, TChipSnapshot&, TUnitFigures& F) { F.AtiErrorFrames = 3; }, TOutcome::Fail,
     TTestClass::Electrical, "ati_error", -1},
    {"one channel high against its neighbours",
     [](TLimits& L, TChipSnapshot&, TUnitFigures& F) {
       L[TQuantity::Count].Default = {100, 1000};
       F.At(TQuantity::Count, kMiddle) = 650;
     },
     TOutcome::Fail, TTestClass::Uniformity, "ratio", kMiddle},
    {"edge class has wider limits",
     [](TLimits& L, TChipSnapshot&, TUnitFigures& F) {
       L[TQuantity::Count].Default = {100, 1000};
       L[TQuantity::Ratio].Edge = {0.5, 1.5};
       F.At(TQuantity::Count, 0) = 600;  // t0r0: 1.2 of its neighbours
     },
     TOutcome::Pass, std::nullopt, "", -1},
    {"ignored channel is not looked at",
     [](TLimits& L, TChipSnapshot&, TUnitFigures& F) {
       L.Ignored[kMiddle] = true;
       F.At(TQuantity::Count, kMiddle) = 15;
     },
     TOutcome::Pass, std::nullopt, "", -1},
    {"noisy channel",
     [](TLimits&, TChipSnapshot&, TUnitFigures& F) { F.At(TQuantity::PeakToPeak, 3 * kLiveColumns) = 38; },
     TOutcome::Fail, TTestClass::Noise, "peak_to_peak", 3 * kLiveColumns},
    {"standard deviation", [](TLimits&, TChipSnapshot&, TUnitFigures& F) { F.At(TQuantity::StdDev, 1) = 5; },
     TOutcome::Fail, TTestClass::Noise, "std_dev", 1},
    {"reference drifts", [](TLimits&, TChipSnapshot&, TUnitFigures& F) { F.At(TQuantity::Drift, 1) = 30; },
     TOutcome::Fail, TTestClass::Noise, "drift", 1},
    {"touched while idle", [](TLimits&, TChipSnapshot&, TUnitFigures& F) { F.TouchFrames[11] = 7; }, TOutcome::Fail,
     TTestClass::Noise, "touch", 11},
    {"stimulus passes",
     [](TLimits& L, TChipSnapshot&, TUnitFigures& F) {
       L.Stimulus = true;
       F.Stimulated = true;
     },
     TOutcome::Pass, std::nullopt, "", -1},
    {"stimulus: weak delta",
     [](TLimits& L, TChipSnapshot&, TUnitFigures& F) {
       L.Stimulus = true;
       F.Stimulated = true;
       F.At(TQuantity::Delta, 12) = 40;
       F.At(TQuantity::SNR, 12) = 10;
     },
     TOutcome::Fail, TTestClass::Stimulus, "delta", 12},
    {"stimulus asked for but not run", [](TLimits& L, TChipSnapshot&, TUnitFigures&) { L.Stimulus = true; },
     TOutcome::CannotTest, std::nullopt, "", -1},
};

class EvaluateCases : public testing::TestWithParam<TCase> {};

TEST_P(EvaluateCases, VerdictFirstFailureAndClassesRun) {
  const TCase& Case = GetParam();
  TLimits L = Limits();
  TChipSnapshot C = Chip();
  TUnitFigures F = GoodFigures(C);
  Case.Change(L, C, F);
  const TVerdict V = Evaluate(L, C, F);
  EXPECT_EQ(V.Outcome, Case.Outcome) << Case.Name << ": " << V.Reason;
  EXPECT_EQ(V.FailedTest, Case.Failed) << Case.Name;
  if (Case.Outcome == TOutcome::Fail) {
    ASSERT_FALSE(V.Failures.empty());
    EXPECT_EQ(V.Failures.front().What, Case.What);
    EXPECT_EQ(V.Failures.front().Channel, Case.Channel);
    // The classes after the failing one did not run.
    for (int t = static_cast<int>(*Case.Failed) + 1; t < kTestClasses; ++t) EXPECT_FALSE(V.Ran[static_cast<size_t>(t)]);
    for (const TFailure& Failure : V.Failures) EXPECT_EQ(Failure.Test, *Case.Failed);
  }
  if (Case.Outcome == TOutcome::CannotTest && !L.Stimulus)
    EXPECT_FALSE(V.Ran[static_cast<size_t>(TTestClass::Electrical)]);
}

INSTANTIATE_TEST_SUITE_P(Production, EvaluateCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCase>& Info) {
                           std::string Name;
                           for (const char* p = Info.param.Name; *p; ++p)
                             Name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return Name;
                         });

TEST(Evaluate, MeasurementsCarryTheLimitsOfEachChannelAndTheFailingBound) {
  TLimits L = Limits();
  L[TQuantity::Count].ChannelMin[kMiddle] = 510;
  TChipSnapshot C = Chip();
  const TVerdict V = Evaluate(L, C, GoodFigures(C));
  ASSERT_EQ(V.Outcome, TOutcome::Fail);
  ASSERT_EQ(V.Failures.size(), 1u);
  EXPECT_EQ(V.Failures[0].Limit, 510);
  EXPECT_EQ(V.Failures[0].Value, 500);
  int Counts = 0;
  for (const TMeasurement& M : V.Measurements)
    if (M.Quantity == TQuantity::Count) ++Counts;
  EXPECT_EQ(Counts, kTx * kRx);
}

// The hard limits alone: the learnt and hand-written layers do not count, every idle class runs
// and every failure is listed.
TEST(EvaluateHardLimits, OnlyWhatNoLearntLimitCanChange) {
  TLimits L = Limits();  // a good unit's counts of 500 fail none of these either
  L[TQuantity::Count].Default = {510, 600};
  L[TQuantity::Count].Hard = {100, 900};
  L[TQuantity::PeakToPeak].Hard = {kNoLowLimit, 30};
  TChipSnapshot C = Chip();
  TUnitFigures F = GoodFigures(C);
  EXPECT_EQ(Evaluate(L, C, F).Outcome, TOutcome::Fail) << "the learnt layer fails it";
  EXPECT_EQ(EvaluateHardLimits(L, C, F).Outcome, TOutcome::Pass) << "the hard limits do not";

  C.Compensation[2] = 255;
  F.At(TQuantity::Compensation, 2) = 255;       // t0r2
  F.At(TQuantity::Count, kMiddle) = 950;        // beyond hard.max
  F.At(TQuantity::PeakToPeak, 10) = 31;         // t1r0, beyond hard.max
  F.ProxFrames[11] = 4;
  F.AtiErrorFrames = 2;
  F.At(TQuantity::Compensation, 12) = 0;        // t1r2, ignored: not looked at
  L.Ignored[12] = true;
  const TVerdict V = EvaluateHardLimits(L, C, F);
  EXPECT_EQ(V.Outcome, TOutcome::Fail);
  EXPECT_EQ(V.FailedTest, TTestClass::Electrical);
  std::vector<std::string> Texts;
  for (const TFailure& Failure : V.Failures) Texts.push_back(CheckFailureText(Failure));
  EXPECT_EQ(Texts, (std::vector<std::string>{
                       "electrical: count 950, limit 900 at Tx 1 Rx 1",
                       "electrical: compensation 255, limit 254 at Tx 0 Rx 2",
                       "electrical: ati_error 2, limit 0",
                       "noise: peak_to_peak 31, limit 30 at Tx 1 Rx 0",
                       "noise: prox 4, limit 0 at Tx 1 Rx 1",
                   }));
  EXPECT_TRUE(V.Ran[static_cast<size_t>(TTestClass::Noise)]);
}

TEST(FailureText, SaysTheFiguresAsTheCheckRoundsThem) {
  EXPECT_EQ(CheckFailureText({TTestClass::Uniformity, "ratio", 34, 1.23456, 1.1}),
            "uniformity: ratio 1.235, limit 1.1 at Tx 3 Rx 4");
  EXPECT_EQ(CheckFailureText({TTestClass::Stimulus, "no_touch", -1, 0, 1}), "stimulus: no_touch 0, limit 1");
}

TEST(Ratios, CountOverTheMeanOfTheNeighboursInUse) {
  TChipSnapshot C = Chip();
  TUnitFigures F = GoodFigures(C);
  F.At(TQuantity::Count, 0) = 600;  // t0r0
  C.Active[2] = false;              // t0r2 not measured
  ComputeRatios(C, {}, F);
  EXPECT_DOUBLE_EQ(F.At(TQuantity::Ratio, 0), 600.0 / 500);                  // neighbours t0r1, t1r0
  EXPECT_DOUBLE_EQ(F.At(TQuantity::Ratio, 1), 500.0 / ((600 + 500) / 2.0));  // t0r0, t1r1 (t0r2 off)
  EXPECT_TRUE(std::isnan(F.At(TQuantity::Ratio, 2)));
}

// The guard band: a passing value near a limit is marginal, the verdict stays pass, and the JSON
// line lists it with the nearer limit; off by default.
TEST(Evaluate, GuardBandMarksPassingValuesNearALimitAndTheVerdictStaysPass) {
  TLimits L = Limits();
  L[TQuantity::Ratio].Default = {};  // the counts below would stand out from their neighbours
  TChipSnapshot C = Chip();
  TUnitFigures F = GoodFigures(C);
  F.At(TQuantity::Count, kMiddle) = 595;         // 5 of 200 from the top: within 5 %
  F.At(TQuantity::Count, 0) = 589;               // 11 of 200: outside the band
  F.At(TQuantity::PeakToPeak, 1) = 9.8;          // one limit of 10: within 5 % of its size
  EXPECT_EQ(Evaluate(L, C, F).Marginal, 0);      // off unless the file says so
  L.GuardBand = 5;
  const TVerdict V = Evaluate(L, C, F);
  EXPECT_EQ(V.Outcome, TOutcome::Pass);
  EXPECT_EQ(V.Marginal, 2);
  for (const TMeasurement& M : V.Measurements)
    EXPECT_EQ(M.Marginal, (M.Quantity == TQuantity::Count && M.Channel == kMiddle) ||
                              (M.Quantity == TQuantity::PeakToPeak && M.Channel == 1))
        << QuantityName(M.Quantity) << " " << M.Channel;
  TUnitRun Run;
  Run.Chip = C;
  Run.Figures = F;
  const std::string Json = ResultJson(JudgeRun(L, "", "U-1", Run));
  EXPECT_NE(Json.find("\"verdict\":\"pass\""), std::string::npos) << Json;
  EXPECT_NE(Json.find("\"marginal\":[{"), std::string::npos) << Json;
  EXPECT_NE(Json.find("\"limit\":600"), std::string::npos) << Json;
  EXPECT_NE(Json.find("\"what\":\"peak_to_peak\""), std::string::npos) << Json;
}

TEST(Attempts, TheLastAllowedFailingAttemptIsAReject) {
  TLimits L = Limits();
  L.MaxAttempts = 3;
  TUnitRun Run;
  Run.Chip = Chip();
  Run.Figures = GoodFigures(Run.Chip);
  Run.Figures.At(TQuantity::Count, kMiddle) = 15;
  TUnitResult R = JudgeRun(L, "", "U-7", Run);
  EXPECT_EQ(R.MaxAttempts, 3);
  for (int Attempt : {1, 2, 3}) {
    R.Attempt = Attempt;
    EXPECT_EQ(R.Reject(), Attempt == 3);
    const std::string Detail = VerdictDetail(R);
    EXPECT_NE(Detail.find("Unit U-7, attempt " + std::to_string(Attempt) + " of 3"), std::string::npos) << Detail;
    EXPECT_EQ(Detail.find("reject") != std::string::npos, Attempt == 3) << Detail;
  }
  EXPECT_NE(ResultJson(R).find("\"attempt\":3"), std::string::npos);
  EXPECT_NE(ResultJson(R).find("\"reject\":true"), std::string::npos);
  // A pass is never a reject.
  Run.Figures = GoodFigures(Run.Chip);
  R = JudgeRun(L, "", "U-7", Run);
  R.Attempt = 3;
  EXPECT_FALSE(R.Reject());
}

// What the operator reads: words, not keys; channels counted once whatever failed on them.
TEST(OperatorWords, FailuresInPlainWordsAndChannelsCountedOnce) {
  EXPECT_EQ(OutcomeWord(TOutcome::CannotTest), "cannot test");
  EXPECT_EQ(WhatText("peak_to_peak"), "peak-to-peak noise");
  EXPECT_EQ(TestWord(TTestClass::Noise), "Noise");
  EXPECT_EQ(FailureText({TTestClass::Noise, "peak_to_peak", 62, 25.34, 12}),
            "peak-to-peak noise 25.3 on Tx 6 Rx 2 (limit 12.0)");
  EXPECT_EQ(FailureText({TTestClass::Noise, "touch", 11, 7, 0}), "touch while idle in 7 frames on Tx 1 Rx 1");
  // An open channel fails its count and its reference: one failing channel.
  TChipSnapshot C = Chip();
  TUnitFigures F = GoodFigures(C);
  F.At(TQuantity::Count, kMiddle) = 15;
  F.At(TQuantity::Reference, kMiddle) = 15;
  const TVerdict V = Evaluate(Limits(), C, F);
  ASSERT_EQ(V.Failures.size(), 2u);
  EXPECT_EQ(FailingChannelCount(V, TTestClass::Electrical), 1);
}

}  // namespace
