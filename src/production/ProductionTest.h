#pragma once
// One unit's end-of-line test: what the chip tells about itself before the frames (identity,
// matrix, channels in use, ATI compensation, read from the settings image the session's start
// brings), the figures of N idle frames (TUnitMeter, a listener of the session's frame stream
// built on the noise analysis), and the verdict against a limits file (Evaluate).
//
// The classes run in order and the first one that fails ends the test:
//   identity    product, project, firmware and matrix size as the limits are bound to; a unit
//               that differs cannot be tested against them (no verdict, not a failure);
//   electrical  count and reference per channel in range (mean over the frames), ATI
//               compensation in range and not stuck at 0 or 255, no ATI error flag;
//   uniformity  each channel's count over the mean of its row and column neighbours (ratio);
//               the edge channels have their own limits (the edge class);
//   noise       peak-to-peak and standard deviation of the counts, reference drift (largest
//               minus smallest reference), and no channel in touch or prox during the frames;
//   stimulus    (when the limits ask for it) per channel in touch during the frames under touch:
//               its mean delta and SNR (mean delta over its idle peak-to-peak noise) against a
//               minimum; no channel in touch at all fails.
// Nothing is written to the chip.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/NoiseAnalysis.h"
#include "chip/FrameStream.h"
#include "chip/LiveData.h"
#include "chip/MemoryMap.h"
#include "common/Virelo.h"
#include "production/ProductionLimits.h"

inline constexpr int kCompensationLow = 0;       // an ATI compensation byte at either end of its
inline constexpr int kCompensationHigh = 255;    // range is stuck there: the ATI did not settle
inline constexpr uint8_t kInfo0AtiError = 0x08;  // info byte 0

// The chip: its identity (from the identification block) and matrix, and what the settings
// image shows of its channels.
struct TChipSnapshot : TLimitsBinding {
  std::array<bool, kLiveChannels> Active{};  // measured channels
  std::array<int, kLiveChannels> Compensation{};
};

// Matrix, channels in use and compensation from the settings image (bytes from adr_SystemControl0
// on); false when the map lacks the registers.
bool ReadChipSnapshot(const TVrlByteArray& Image, const TRegisterAddresses& Addresses, TChipSnapshot& Chip);

// The figures of one unit: per quantity one value per channel, NaN where nothing was measured.
struct TUnitFigures {
  std::array<std::array<double, kLiveChannels>, kQuantities> Values{};
  std::array<double, kLiveChannels> Spread{};  // the count's standard deviation over the frames
  std::array<int, kLiveChannels> TouchFrames{}, ProxFrames{};
  int AtiErrorFrames = 0;
  int Frames = 0;
  bool Stimulated = false;  // delta and SNR were measured under touch

  TUnitFigures();
  double& At(TQuantity Q, int Channel) { return Values[static_cast<size_t>(Q)][static_cast<size_t>(Channel)]; }
  double At(TQuantity Q, int Channel) const { return Values[static_cast<size_t>(Q)][static_cast<size_t>(Channel)]; }
};

// Takes the idle frames of a unit: allocates nothing per frame.
class TUnitMeter {
 public:
  TUnitMeter() = default;
  TUnitMeter(const TUnitMeter&) = delete;
  TUnitMeter& operator=(const TUnitMeter&) = delete;

  // Starts a window of Frames frames; the frames come through TakeFrame or from Stream.
  void Begin(int Frames);
  void Listen(TFrameStream& Stream);
  void Stop() { FSubscription.Reset(); }
  void TakeFrame(const TLiveData& Live);
  bool Done() const { return FDone; }
  int FramesTaken() const { return FFrames; }
  // The figures of the window, with the compensation and the ratios of Chip; valid once Done.
  TUnitFigures Figures(const TChipSnapshot& Chip) const;

 private:
  struct TAccumulator {
    int64_t RefSum = 0;
    uint16_t RefMin = UINT16_MAX;
    uint16_t RefMax = 0;
    int Touch = 0;
    int Prox = 0;
  };
  TNoiseAnalysis FNoise;
  TFrameSubscription FSubscription;
  std::array<TAccumulator, kLiveChannels> FAcc{};
  int FAtiErrorFrames = 0;
  int FFrames = 0;
  int FWindow = 0;
  bool FDone = false;
};

// Each channel's count over the mean count of its row and column neighbours in use (NaN for a
// channel without such neighbours or with no count).
void ComputeRatios(const TChipSnapshot& Chip, const std::array<bool, kLiveChannels>& Ignored, TUnitFigures& Figures);

enum class TOutcome { Pass, Fail, CannotTest };
const char* OutcomeName(TOutcome Outcome);  // "pass", "fail", "cannot_test"

struct TFailure {
  TTestClass Test = TTestClass::Identity;
  std::string What;  // the quantity's name, or "ati_error", "touch", "prox", "no_touch"
  int Channel = -1;  // -1: the unit as a whole
  double Value = 0;
  double Limit = 0;  // the bound it crossed
};

// One measured value with its limits.
struct TMeasurement {
  TQuantity Quantity = TQuantity::Count;
  int Channel = 0;
  double Value = 0;
  TRange Limit;
  bool Pass = true;
  bool Marginal = false;  // passes, but within the limits file's guard band of a limit
};

// Whether a passing Value lies within GuardBand percent of a limit: of the limits' width with
// both limits, of the limit's size (at least 1) with one. False with GuardBand 0.
bool InGuardBand(double Value, const TRange& Limit, double GuardBand);

struct TVerdict {
  TOutcome Outcome = TOutcome::CannotTest;
  std::optional<TTestClass> FailedTest;
  std::string Reason;  // why it cannot be tested
  std::vector<TFailure> Failures;
  std::vector<TMeasurement> Measurements;  // of every class that ran
  std::array<bool, kTestClasses> Ran{};    // the classes that ran
  std::array<int, kTestClasses> FailuresPerTest{};
  int Marginal = 0;  // measurements that pass within the guard band
};

// The identity check alone: empty when Chip fits the binding, else what differs.
std::string IdentityMismatch(const TLimitsBinding& Binding, const TChipSnapshot& Chip);

// The verdict on a unit (Figures of its idle frames, and under touch when Stimulated).
TVerdict Evaluate(const TLimits& Limits, const TChipSnapshot& Chip, const TUnitFigures& Figures);

// The verdict on a unit's idle frames by what no learnt limits can change: each quantity against
// its hard limits, the compensation at either end of its range, the ATI error flag, channels in
// touch or prox. Every idle class runs (all the failures are listed); FailedTest is the first that
// failed. A unit that fails them is no golden unit: limits are never learnt from it. The binding
// is not looked at.
TVerdict EvaluateHardLimits(const TLimits& Limits, const TChipSnapshot& Chip, const TUnitFigures& Figures);

// One failure in the words of the check's JSON line: "electrical: compensation 255, limit 254 at
// Tx 0 Rx 9" (test: what value, limit, and the channel when it is one).
std::string CheckFailureText(const TFailure& Failure);
