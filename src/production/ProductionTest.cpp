/*
 * Judges one unit at the end of the line. ReadChipSnapshot reads the matrix size, the
 * active-channel mask and the ATI compensation out of a settings image into a TChipSnapshot.
 * TUnitMeter is started with Begin and then fed idle frames, either directly or from a frame
 * stream, until its window is full. Figures then turns its per-channel sums, together with the
 * noise analysis, into TUnitFigures, with NaN wherever nothing was measured. Evaluate and
 * EvaluateHardLimits copy those figures and recompute the ratios with the limits' ignored
 * channels. A TJudge bound to the verdict then checks the idle classes in order and records
 * measurements and failures, and CheckFailureText formats a failure.
 */
#include "production/ProductionTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chip/SettingsGroups.h"

namespace {

// The active mask holds one 16-bit word per matrix row, two bytes each, and a channel's bit is its
// column.
constexpr int kActiveMaskBytes = 2 * kLiveRows;

// Both addresses must be known and Address must not lie before Base. The Length bytes from Address
// must also end inside the image: with Base 0x100, Address 0x140 and Length 2, the offset 0x40
// plus 2 must be at most kImageLength.
bool InImage(uint16_t Address, uint16_t Base, int Length) {
  return Address != kAddressNotFound && Base != kAddressNotFound && Address >= Base &&
         Address - Base + Length <= TSettingsImageLayout::kImageLength;
}

// The matrix channels a test looks at: measured, inside the matrix, not ignored.
bool Tested(const TChipSnapshot& Chip, const std::array<bool, kLiveChannels>& Ignored, int Channel) {
  // Channels are numbered row by row, kLiveColumns to a row. Row counts against the chip's Tx and
  // column against its Rx, so channels beyond the unit's own matrix are never tested.
  const int Row = Channel / kLiveColumns, Column = Channel % kLiveColumns;
  return Row < Chip.Tx && Column < Chip.Rx && Chip.Active[static_cast<size_t>(Channel)] &&
         !Ignored[static_cast<size_t>(Channel)];
}

// Used where figures describe the unit as measured, before a limits file's ignore list applies.
constexpr std::array<bool, kLiveChannels> kNoneIgnored{};

// Holds references to the limits, the chip and the verdict it writes into, so all three must
// outlive it; every check and failure lands in that one verdict.
class TJudge {
 public:
  TJudge(const TLimits& Limits, const TChipSnapshot& Chip, TVerdict& Verdict)
      : FLimits(Limits), FChip(Chip), FVerdict(Verdict) {}

  // Every tested channel's value of Q against its limits.
  void Check(TQuantity Q, const TUnitFigures& Figures) {
    const TQuantityLimits& L = FLimits[Q];
    for (int c = 0; c < kLiveChannels; ++c) {
      if (!Tested(FChip, FLimits.Ignored, c)) continue;
      const double Value = Figures.At(Q, c);
      // A NaN value was not measured: it gives neither a measurement row nor a failure.
      if (std::isnan(Value)) continue;
      // Edge channels of the chip's actual Tx by Rx matrix get their own limits.
      const TRange Limit = L.At(c, IsEdgeChannel(c, FChip.Tx, FChip.Rx));
      const bool Pass = Limit.Contains(Value);
      const bool Marginal = Pass && InGuardBand(Value, Limit, FLimits.GuardBand);
      FVerdict.Measurements.push_back({Q, c, Value, Limit, Pass, Marginal});
      FVerdict.Marginal += Marginal;
      // The reported limit is the bound crossed: with limits [100, 200], a value of 90 reports 100
      // and a value of 250 reports 200.
      if (!Pass) Fail(QuantityName(Q), c, Value, Value < Limit.Min ? Limit.Min : Limit.Max, QuantityTest(Q));
    }
  }

  // FailuresPerTest is what Evaluate reads to decide whether a class ended the test.
  void Fail(const std::string& What, int Channel, double Value, double Limit, TTestClass Test) {
    FVerdict.Failures.push_back({Test, What, Channel, Value, Limit});
    ++FVerdict.FailuresPerTest[static_cast<size_t>(Test)];
  }

 private:
  const TLimits& FLimits;
  const TChipSnapshot& FChip;
  TVerdict& FVerdict;
};

}  // namespace

// All offsets are relative to adr_SystemControl0, the first byte of the image. On false, Chip is
// left untouched.
bool ReadChipSnapshot(const TVrlByteArray& Image, const TRegisterAddresses& A, TChipSnapshot& Chip) {
  const uint16_t Base = A.adr_SystemControl0;
  if (!InImage(A.adr_TotalRxs, Base, 2) || !InImage(A.adr_ActiveChannelStart, Base, kActiveMaskBytes) ||
      !InImage(A.adr_ATICompensationStart, Base, kLiveChannels))
    return false;
  // The Rx count is the byte at adr_TotalRxs and the Tx count the byte after it. Both are clamped
  // to the live matrix so that later loops never index past it.
  Chip.Rx = std::clamp<int>(Image[static_cast<size_t>(A.adr_TotalRxs - Base)], 0, kLiveColumns);
  Chip.Tx = std::clamp<int>(Image[static_cast<size_t>(A.adr_TotalRxs - Base + 1)], 0, kLiveRows);
  const size_t Mask = static_cast<size_t>(A.adr_ActiveChannelStart - Base);
  const size_t Comp = static_cast<size_t>(A.adr_ATICompensationStart - Base);
  for (int c = 0; c < kLiveChannels; ++c) {
    const int Row = c / kLiveColumns, Column = c % kLiveColumns;
    // The first byte of a row is the high byte: bytes 0x00, 0x05 give bits 0 and 2, so columns 0
    // and 2 are active.
    const unsigned Bits = static_cast<unsigned>(Image[Mask + static_cast<size_t>(2 * Row)] << 8 |
                                                Image[Mask + static_cast<size_t>(2 * Row + 1)]);
    Chip.Active[static_cast<size_t>(c)] = (Bits >> Column & 1) != 0;
    // One compensation byte per channel, in channel order.
    Chip.Compensation[static_cast<size_t>(c)] = Image[Comp + static_cast<size_t>(c)];
  }
  return true;
}

// Every value starts as NaN so that Check and ComputeRatios skip whatever is never filled in.
TUnitFigures::TUnitFigures() {
  for (auto& Values : this->Values) Values.fill(std::nan(""));
  Spread.fill(std::nan(""));
}

// The window is at least one frame, so a window always ends. The noise analysis is given the same
// window, and all sums restart.
void TUnitMeter::Begin(int Frames) {
  FWindow = std::max(Frames, 1);
  FNoise.SetWindow(FWindow);
  FAcc.fill(TAccumulator{});
  FAtiErrorFrames = 0;
  FFrames = 0;
  FDone = false;
}

void TUnitMeter::Listen(TFrameStream& Stream) {
  // The subscription is kept in FSubscription. TakeFrame resets it once the window is full, and
  // Stop resets it early.
  FSubscription = Stream.Subscribe([this](const TDecodedFrame& Frame) { TakeFrame(Frame.Live); });
}

void TUnitMeter::TakeFrame(const TLiveData& Live) {
  // Frames arriving after the window is full are ignored.
  if (FDone) return;
  FNoise.TakeFrame(Live);
  for (size_t c = 0; c < FAcc.size(); ++c) {
    TAccumulator& A = FAcc[c];
    // The channel's current LTA serves as its reference. Its sum, minimum and maximum over the
    // frames give the mean and the drift.
    const uint16_t Ref = Live.FCurrentLTAs[c];
    A.RefSum += Ref;
    A.RefMin = std::min(A.RefMin, Ref);
    A.RefMax = std::max(A.RefMax, Ref);
    A.Touch += Live.FTouchBools[c];
    A.Prox += Live.FProxBools[c];
  }
  if (Live.InfoByte0 & kInfo0AtiError) ++FAtiErrorFrames;
  // With Begin(0) the window is 1, so the first frame completes it.
  FDone = ++FFrames >= FWindow;
  if (FDone) FSubscription.Reset();
}

TUnitFigures TUnitMeter::Figures(const TChipSnapshot& Chip) const {
  TUnitFigures F;
  F.Frames = FFrames;
  F.AtiErrorFrames = FAtiErrorFrames;
  const TNoiseFigures& Noise = FNoise.Figures();
  for (int c = 0; c < kLiveChannels; ++c) {
    const auto i = static_cast<size_t>(c);
    const TAccumulator& A = FAcc[i];
    F.TouchFrames[i] = A.Touch;
    F.ProxFrames[i] = A.Prox;
    // Touch and prox counts are kept for every channel, but the quantities only for tested
    // channels; the limits' ignore list is not applied here.
    if (!Tested(Chip, kNoneIgnored, c)) continue;
    F.At(TQuantity::Compensation, c) = Chip.Compensation[i];
    if (FFrames > 0) {
      // References 100, 102 and 104 over three frames give a mean of 102 and a drift of 4.
      F.At(TQuantity::Reference, c) = static_cast<double>(A.RefSum) / FFrames;
      F.At(TQuantity::Drift, c) = A.RefMax - A.RefMin;
    }
    const TChannelNoise& N = Noise[i];
    // Noise figures stay NaN for a channel the noise analysis counted no frames for.
    if (N.NoiseFrames > 0) {
      F.At(TQuantity::Count, c) = N.MeanCount;
      F.At(TQuantity::PeakToPeak, c) = N.PeakToPeak;
      F.At(TQuantity::StdDev, c) = N.StdDev;
      F.Spread[i] = N.StdDev;
    }
  }
  // These ratios ignore no channel; Evaluate recomputes them with the limits' ignored channels.
  ComputeRatios(Chip, kNoneIgnored, F);
  return F;
}

void ComputeRatios(const TChipSnapshot& Chip, const std::array<bool, kLiveChannels>& Ignored, TUnitFigures& F) {
  for (int c = 0; c < kLiveChannels; ++c) {
    double& Ratio = F.At(TQuantity::Ratio, c);
    // Reset first, so that a ratio left from an earlier computation never survives a channel that
    // is now skipped.
    Ratio = std::nan("");
    const double Count = F.At(TQuantity::Count, c);
    if (!Tested(Chip, Ignored, c) || std::isnan(Count)) continue;
    const int Row = c / kLiveColumns, Column = c % kLiveColumns;
    double Sum = 0;
    int Neighbours = 0;
    // Only the four direct neighbours inside the Tx by Rx matrix count, and only if they are
    // tested and have a count. A corner channel therefore has at most two.
    for (const auto [dr, dc] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
      const int R = Row + dr, C = Column + dc;
      if (R < 0 || C < 0 || R >= Chip.Tx || C >= Chip.Rx) continue;
      const int n = R * kLiveColumns + C;
      const double Other = F.At(TQuantity::Count, n);
      if (!Tested(Chip, Ignored, n) || std::isnan(Other)) continue;
      Sum += Other;
      ++Neighbours;
    }
    // A count of 110 with neighbours 100, 100, 120 and 80 gives a mean of 100 and a ratio of 1.1.
    // Without neighbours, or with a sum that is not positive, the ratio stays NaN and no division
    // by zero occurs.
    if (Neighbours > 0 && Sum > 0) Ratio = Count / (Sum / Neighbours);
  }
}

bool InGuardBand(double Value, const TRange& L, double GuardBand) {
  if (GuardBand <= 0) return false;
  const bool Low = std::isfinite(L.Min), High = std::isfinite(L.Max);
  const double Share = GuardBand / 100;
  if (Low && High) {
    const double Band = (L.Max - L.Min) * Share;
    // With limits [100, 200] and a guard band of 5, the band is 5, so 103 and 198 are marginal
    // while 150 is not.
    return Value - L.Min < Band || L.Max - Value < Band;
  }
  // With one limit, the band scales with that limit's size but never below 1: with Min 0 and a
  // guard band of 5, values under 0.05 are marginal.
  if (Low) return Value - L.Min < std::max(std::abs(L.Min), 1.0) * Share;
  if (High) return L.Max - Value < std::max(std::abs(L.Max), 1.0) * Share;
  return false;
}

const char* OutcomeName(TOutcome Outcome) {
  switch (Outcome) {
    case TOutcome::Pass:
      return "pass";
    case TOutcome::Fail:
      return "fail";
    case TOutcome::CannotTest:
      return "cannot_test";
  }
  // Reached only for a value outside the enum.
  return "";
}

std::string IdentityMismatch(const TLimitsBinding& B, const TChipSnapshot& Chip) {
  std::string Text;
  // The values are compared as text, and each difference is joined to the others with ", ", for
  // example "firmware 1.2 (limits: 1.3)".
  const auto Differs = [&Text](const char* What, const std::string& Want, const std::string& Have) {
    if (Want != Have) Text += std::string(Text.empty() ? "" : ", ") + What + " " + Have + " (limits: " + Want + ")";
  };
  Differs("product", std::to_string(B.Product), std::to_string(Chip.Product));
  Differs("project", std::to_string(B.Project), std::to_string(Chip.Project));
  Differs("firmware", std::to_string(B.Major) + "." + std::to_string(B.Minor),
          std::to_string(Chip.Major) + "." + std::to_string(Chip.Minor));
  Differs("matrix", std::to_string(B.Tx) + "x" + std::to_string(B.Rx),
          std::to_string(Chip.Tx) + "x" + std::to_string(Chip.Rx));
  return Text;
}

namespace {

// The checks of one idle-frame class (electrical, uniformity or noise) on the tested channels.
void CheckClass(TTestClass Test, TJudge& Judge, const TLimits& Limits, const TChipSnapshot& Chip,
                const TUnitFigures& Figures) {
  switch (Test) {
    case TTestClass::Electrical:
      Judge.Check(TQuantity::Count, Figures);
      Judge.Check(TQuantity::Reference, Figures);
      Judge.Check(TQuantity::Compensation, Figures);
      // These checks come on top of the limit check: a byte at 0 reports limit 1, and a byte at
      // 255 reports limit 254, the nearest value that is not stuck.
      for (int c = 0; c < kLiveChannels; ++c) {
        const double Comp = Figures.At(TQuantity::Compensation, c);
        if (!Tested(Chip, Limits.Ignored, c) || std::isnan(Comp)) continue;
        if (Comp <= kCompensationLow) Judge.Fail("compensation", c, Comp, kCompensationLow + 1, Test);
        if (Comp >= kCompensationHigh) Judge.Fail("compensation", c, Comp, kCompensationHigh - 1, Test);
      }
      // A unit-wide failure: channel -1, and the value is the number of frames that carried the
      // flag.
      if (Figures.AtiErrorFrames > 0) Judge.Fail("ati_error", -1, Figures.AtiErrorFrames, 0, Test);
      break;
    case TTestClass::Uniformity:
      Judge.Check(TQuantity::Ratio, Figures);
      break;
    case TTestClass::Noise:
      Judge.Check(TQuantity::PeakToPeak, Figures);
      Judge.Check(TQuantity::StdDev, Figures);
      Judge.Check(TQuantity::Drift, Figures);
      for (int c = 0; c < kLiveChannels; ++c) {
        if (!Tested(Chip, Limits.Ignored, c)) continue;
        const auto i = static_cast<size_t>(c);
        // A single frame in touch or prox fails the channel; the value is the number of such
        // frames.
        if (Figures.TouchFrames[i] > 0) Judge.Fail("touch", c, Figures.TouchFrames[i], 0, Test);
        if (Figures.ProxFrames[i] > 0) Judge.Fail("prox", c, Figures.ProxFrames[i], 0, Test);
      }
      break;
    // Identity and stimulus are judged by Evaluate itself.
    case TTestClass::Identity:
    case TTestClass::Stimulus:
      break;
  }
}

// The order is the order of judgement: Evaluate stops at the first of these that fails.
constexpr TTestClass kIdleClasses[] = {TTestClass::Electrical, TTestClass::Uniformity, TTestClass::Noise};

// Rounds to three decimals and drops trailing zeros: 1.2500 gives "1.25" and 100.0 gives "100". A
// value such as -0.0001 rounds to "-0", which is returned as "0". NaN and infinities are passed
// through std::to_string.
std::string Figure(double Value) {
  if (!std::isfinite(Value)) return std::to_string(Value);
  char Text[32];
  const double Rounded = std::round(Value * 1000) / 1000;
  std::snprintf(Text, sizeof Text, "%.3f", Rounded);
  std::string S = Text;
  S.erase(S.find_last_not_of('0') + 1);
  if (S.back() == '.') S.pop_back();
  return S == "-0" ? "0" : S;
}

}  // namespace

// A unit that does not fit the limits' binding is not measured at all: Outcome is CannotTest and
// the reason is set, with no measurements.
TVerdict Evaluate(const TLimits& Limits, const TChipSnapshot& Chip, const TUnitFigures& Given) {
  TVerdict V;
  V.Ran[static_cast<size_t>(TTestClass::Identity)] = true;
  V.Reason = IdentityMismatch(Limits.Binding, Chip);
  if (!V.Reason.empty()) {
    V.Outcome = TOutcome::CannotTest;
    V.Reason = "the unit does not fit the limits: " + V.Reason;
    return V;
  }
  // Works on a copy, so the caller's figures keep their unfiltered ratios.
  TUnitFigures Figures = Given;
  ComputeRatios(Chip, Limits.Ignored, Figures);
  TJudge Judge(Limits, Chip, V);
  const auto Ends = [&V](TTestClass Test) {
    if (V.FailuresPerTest[static_cast<size_t>(Test)] == 0) return false;
    V.Outcome = TOutcome::Fail;
    V.FailedTest = Test;
    return true;
  };

  for (const TTestClass Test : kIdleClasses) {
    V.Ran[static_cast<size_t>(Test)] = true;
    CheckClass(Test, Judge, Limits, Chip, Figures);
    if (Ends(Test)) return V;
  }

  // If the limits ask for stimulus but none was run, the outcome is CannotTest. The idle classes'
  // measurements already gathered stay in the verdict.
  if (Limits.Stimulus) {
    V.Ran[static_cast<size_t>(TTestClass::Stimulus)] = true;
    if (!Figures.Stimulated) {
      V.Outcome = TOutcome::CannotTest;
      V.Reason = "the stimulus test was not run";
      return V;
    }
    Judge.Check(TQuantity::Delta, Figures);
    Judge.Check(TQuantity::SNR, Figures);
    const auto& Deltas = Figures.Values[static_cast<size_t>(TQuantity::Delta)];
    // No channel has a delta at all, so no channel was in touch: this is a unit-wide failure with
    // value 0 and limit 1.
    if (std::none_of(Deltas.begin(), Deltas.end(), [](double D) { return !std::isnan(D); }))
      Judge.Fail("no_touch", -1, 0, 1, TTestClass::Stimulus);
    if (Ends(TTestClass::Stimulus)) return V;
  }
  V.Outcome = TOutcome::Pass;
  return V;
}

TVerdict EvaluateHardLimits(const TLimits& Limits, const TChipSnapshot& Chip, const TUnitFigures& Given) {
  // The hard ranges serve as both default and hard limits; every other field of Hard keeps its
  // default.
  TLimits Hard;
  Hard.Ignored = Limits.Ignored;
  for (int q = 0; q < kQuantities; ++q) {
    const TRange& Range = Limits.Quantities[static_cast<size_t>(q)].Hard;
    Hard.Quantities[static_cast<size_t>(q)].Default = Range;
    Hard.Quantities[static_cast<size_t>(q)].Hard = Range;
  }
  TVerdict V;
  TUnitFigures Figures = Given;
  ComputeRatios(Chip, Hard.Ignored, Figures);
  TJudge Judge(Hard, Chip, V);
  for (const TTestClass Test : kIdleClasses) {
    V.Ran[static_cast<size_t>(Test)] = true;
    CheckClass(Test, Judge, Hard, Chip, Figures);
    // All idle classes run so that every failure is listed, and FailedTest keeps the first class
    // that failed.
    if (V.FailuresPerTest[static_cast<size_t>(Test)] > 0 && !V.FailedTest) V.FailedTest = Test;
  }
  V.Outcome = V.Failures.empty() ? TOutcome::Pass : TOutcome::Fail;
  return V;
}

std::string CheckFailureText(const TFailure& F) {
  std::string Text = std::string(TestClassName(F.Test)) + ": " + F.What + " " + Figure(F.Value) + ", limit " +
                     Figure(F.Limit);
  // A unit-wide failure, with channel -1, gets no Tx and Rx.
  if (F.Channel >= 0)
    Text += " at Tx " + std::to_string(F.Channel / kLiveColumns) + " Rx " + std::to_string(F.Channel % kLiveColumns);
  return Text;
}
