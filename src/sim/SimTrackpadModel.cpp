/*
 * Advances the simulated controller one cycle at a time and derives every live-data block from its
 * own channel state. Reset seeds the random source and the script, draws each channel's spread,
 * runs ATI and evaluates once without moving chip time; Cycle adds the Active report period,
 * finishes a pending ATI, steps the script or sweep and evaluates. Evaluate runs a fixed pipeline:
 * finger places, channel measurement, touch points, relative movement, power mode, info bytes,
 * then the ALP channel, each stage reading what earlier ones left in FLive, FTouch and FReports.
 * The finger reports are kept last as the previous cycle's.
 */
#include "sim/SimTrackpadModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// With an ATI target of 500 the base counts fall between 480 and 520.
constexpr double kBaseSpread = 0.04;        // base counts within +-4 % of the ATI target
constexpr int kNoise = 2;                   // counts, either way
constexpr double kDriftCounts = 4;          // slow common drift (temperature, supply)
constexpr double kDriftPeriodMs = 40000;
// The step is (count x 16 - reference x 16) / 128 in integer division, so a count less than 8
// above or below the reference leaves it still; count 1000 against reference 990 moves the stored
// 15840 by 1.
constexpr int kReferenceFilter = 128;       // the reference moves 1/128 of the way per cycle
constexpr double kFingerPeak = 0.5;         // signal under a finger, share of the base count
// One pitch from a finger the signal is exp(-1 / 0.845), about 0.31 of the peak: with base 1000
// and pressure 1, 500 on the finger's channel and about 153 next to it.
constexpr double kTwoSigmaSquared = 0.845;  // finger signal width, channel pitches squared
// Compared with the squared distance; at 9 the bell has fallen to about 2.4e-5 of its peak.
constexpr double kFingerReach = 9;          // no signal beyond 3 channel pitches
constexpr double kPointReach = 2.25;        // a touch point owns the channels within 1.5 pitches
constexpr double kAlpFingerShare = 0.25;    // ALP signal of a finger over its Rx
// Base counts of faulty channels, as shares of the ATI target.
constexpr double kOpenShare = 0.03;         // a broken line: next to nothing coupled
constexpr double kShortedShare = 1.35;      // two lines shorted: both see the other's coupling too
constexpr double kAtiErrorShare = 0.6;      // compensation at its end, the target out of reach

// Info byte 0's low bits hold the power mode (values 0 to 4), so its flags start at bit 3.
constexpr uint8_t kInfo0ATIError = 0x08, kInfo0ReATI = 0x10, kInfo0ALPATIError = 0x20, kInfo0ALPReATI = 0x40,
                  kInfo0Reset = 0x80;
constexpr uint8_t kInfo1Movement = 0x01, kInfo1Palm = 0x02, kInfo1TooMany = 0x04, kInfo1RRMissed = 0x08,
                  kInfo1Snap = 0x10, kInfo1SwitchInput = 0x20;

// Clamps before the cast so an out-of-range value sticks at the limit instead of wrapping: -40000
// gives -32768 as int16_t.
template <typename T>
T Saturate(long Value) {
  return static_cast<T>(std::clamp<long>(Value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Maps 0..1 to 0..Resolution - 1 with rounding, e.g. 0.5 at resolution 1000 gives lround(499.5) =
// 500; out-of-range fractions are clamped and a resolution of 0 or 1 gives 0.
int Pixel(double Fraction, int Resolution) {
  if (Resolution <= 1) return 0;
  return std::clamp(static_cast<int>(std::lround(Fraction * (Resolution - 1))), 0, Resolution - 1);
}

}  // namespace

// Faults, chosen noise and the touch mode are left as they are, so they carry over the reset; the
// script gets a seed of its own derived from Seed, separate from FRandom.
void TSimTrackpadModel::Reset(uint64_t Seed, bool Vandor, const TSimChipSettings& Settings) {
  FRandom.Seed(Seed);
  FScript.Reset(Seed * 0x9E3779B97F4A7C15ull + 1, Vandor);
  FSweep.Reset();
  FVandor = Vandor;
  FTimeMs = 0;
  FCycles = 0;
  // The spread must be drawn before RunAti, which builds each base count from it.
  for (double& offset : FOffset) offset = FRandom.RealBetween(-kBaseSpread, kBaseSpread);
  RunAti(Settings);
  FPrevReports = {};
  FReports = {};
  FMode = TSimPowerMode::Active;
  FModeSinceMs = FLastTouchMs = FStillSinceMs = 0;
  FResetFlag = true;
  FAtiCycles = 0;
  FAtiPending = false;
  FFlagCycles = {};
  FLive = TSimLiveData{};
  Evaluate(Settings);
}

// The step is the Active period whatever mode the chip is in.
void TSimTrackpadModel::Cycle(const TSimChipSettings& Settings) {
  const int step = Settings.ReportPeriodMs[0];
  FTimeMs += step;
  ++FCycles;
  // An ATI run ends after its cycles with the re-ATI flag; the channels settle at the new targets.
  if (FAtiPending && FAtiCycles == 0) {
    FAtiPending = false;
    RunAti(Settings);
  }
  FScript.Step({step, Settings.TapTimeMs, Settings.HoldTimeMs, Settings.HoldScrollTimeMs});
  if (FTouchMode == TSimTouchMode::Sweep) FSweep.Step(step, Settings.TxCount, Settings.RxCount);
  Evaluate(Settings);
  FAtiCycles = std::max(0, FAtiCycles - 1);
  for (int& cycles : FFlagCycles) cycles = std::max(0, cycles - 1);
}

// Only schedules the run; the base counts and references stay until Cycle finds the countdown at
// zero.
void TSimTrackpadModel::RedoAti() {
  FAtiCycles = kAtiCycles;
  FAtiPending = true;
}

// Takes the counts published by the last Evaluate, not a fresh measurement, so the next deltas are
// about the noise and drift since then.
void TSimTrackpadModel::Reseed() {
  for (int i = 0; i < kSimChannels; ++i) FRef16[static_cast<size_t>(i)] = FLive.Counts[static_cast<size_t>(i)] * 16;
  FAlpLta16 = FLive.AlpCount * 16;
}

// Keeps the longer of the running and the requested duration: 5 cycles left and a request of 2
// stay 5.
void TSimTrackpadModel::RequestFlag(TSimStatusFlag Flag, int Cycles) {
  int& cycles = FFlagCycles[static_cast<size_t>(Flag)];
  cycles = std::max(cycles, Cycles);
}

// The base counts settle at the targets; the references start there.
void TSimTrackpadModel::RunAti(const TSimChipSettings& S) {
  // Open and AtiError replace the base count and drop the spread, Shorted scales it: target 1000
  // with offset +0.02 gives 1020 normal, 1377 shorted, 30 open, 600 ATI error.
  for (size_t i = 0; i < kSimChannels; ++i) {
    FBase[i] = S.TrackpadAtiTarget * (1 + FOffset[i]);
    switch (FFaults.Channels[i]) {
      case TSimChannelFault::Open: FBase[i] = S.TrackpadAtiTarget * kOpenShare; break;
      case TSimChannelFault::Shorted: FBase[i] *= kShortedShare; break;
      case TSimChannelFault::AtiError: FBase[i] = S.TrackpadAtiTarget * kAtiErrorShare; break;
      default: break;
    }
    // References start at the base count, so deltas start near zero; the touch and snap states
    // clear with them.
    FRef16[i] = static_cast<int32_t>(std::lround(FBase[i] * 16));
    FTouch[i] = FSnap[i] = false;
  }
  // The ALP channel has no spread and no faults; its long-term average starts at the target.
  FAlpTarget = S.AlpAtiTarget;
  FAlpLta16 = FAlpTarget * 16;
}

// The order matters: Measure needs the finger places, ReportTouches the deltas and touch states,
// movement and mode the reports against the previous ones, which are only overwritten at the end.
void TSimTrackpadModel::Evaluate(const TSimChipSettings& S) {
  PlaceFingers(S);
  Measure(S);
  const TTouchSummary touches = ReportTouches(S);
  ReportMovement(S, touches.Shown);
  UpdateMode(S, touches.Fingers, touches.Moved);
  ComposeStatus(S, touches.TooMany, touches.Moved);
  MeasureAlp(S);
  FPrevReports = FReports;
}

// Setting the current mode again does nothing, so it does not restart a running sweep.
void TSimTrackpadModel::SetTouchMode(TSimTouchMode Mode) {
  if (Mode == FTouchMode) return;
  FTouchMode = Mode;
  FSweep.Reset();
}

// In sweep mode only the first sweep finger can be down; the others stay zero-initialised.
const TSimFinger& TSimTrackpadModel::FingerAt(size_t Finger) const {
  return FTouchMode == TSimTouchMode::Sweep ? FSweepFingers[Finger] : FScript.Fingers()[Finger];
}

// The sweeping finger's place on the sensor given as the output position that maps to it.
void TSimTrackpadModel::PlaceSweep(const TSimChipSettings& S) {
  // A channel's centre is (index + 0.5) / count, passed forward through the XY switch and flips
  // that PlaceFingers undoes: column 3 of 10 gives 0.35, which maps back to Column 3.0.
  FSweepFingers = {};
  TSimFinger& finger = FSweepFingers[0];
  finger.Down = FTouching && FSweep.Down();
  if (!finger.Down) return;
  const double across = (FSweep.Column() + 0.5) / S.RxCount;
  const double down = (FSweep.Row() + 0.5) / S.TxCount;
  const double x = S.SwitchXY ? down : across;
  const double y = S.SwitchXY ? across : down;
  finger.X = S.FlipX ? 1 - x : x;
  finger.Y = S.FlipY ? 1 - y : y;
  finger.Pressure = 1;
}

// Finger positions in channel pitches: the output position undone through flips and the XY switch.
void TSimTrackpadModel::PlaceFingers(const TSimChipSettings& S) {
  // The sweep finger is placed first so FingerAt reads this cycle's position; a finger with
  // pressure 0 counts as lifted.
  if (FTouchMode == TSimTouchMode::Sweep) PlaceSweep(S);
  for (size_t f = 0; f < FPlaces.size(); ++f) {
    const TSimFinger& finger = FingerAt(f);
    TFingerPlace& place = FPlaces[f];
    place.Down = finger.Down && finger.Pressure > 0;
    if (!place.Down) continue;
    const double x = S.FlipX ? 1 - finger.X : finger.X;
    const double y = S.FlipY ? 1 - finger.Y : finger.Y;
    const double across = S.SwitchXY ? y : x;  // along the Rx columns
    const double down = S.SwitchXY ? x : y;    // along the Tx rows
    // Position 0 lands at -0.5, the outer edge of column 0, and channel centres at whole numbers.
    place.Column = across * S.RxCount - 0.5;
    place.Row = down * S.TxCount - 0.5;
    place.Pressure = finger.Pressure;
  }
}

// The signal scales with the channel's own base count, so shorted channels see more and ATI-error
// channels less; an open channel gets none from any finger.
double TSimTrackpadModel::FingerSignal(int Channel, int Row, int Column) const {
  double signal = 0;
  for (const TFingerPlace& place : FPlaces) {
    if (!place.Down || FFaults.At(Channel) == TSimChannelFault::Open) continue;
    const double dc = place.Column - Column, dr = place.Row - Row;
    const double d2 = dc * dc + dr * dr;
    if (d2 < kFingerReach)
      signal += FBase[static_cast<size_t>(Channel)] * kFingerPeak * place.Pressure * std::exp(-d2 / kTwoSigmaSquared);
  }
  return FFaults.At(Channel) == TSimChannelFault::Weak ? signal * kSimWeakSignalShare : signal;
}

void TSimTrackpadModel::SetNoise(const std::array<int, kSimChannels>& PeakToPeak) {
  // Values are clamped to 0..10000; chosen noise overrides every fault noise in Measure and stops
  // the drift.
  for (size_t i = 0; i < PeakToPeak.size(); ++i) FNoisePP[i] = std::clamp(PeakToPeak[i], 0, 10000);
  FChosenNoise = true;
}

void TSimTrackpadModel::Measure(const TSimChipSettings& S) {
  // A sine with a 40 s period and 4 counts amplitude, the same on every channel.
  const double drift = kDriftCounts * std::sin(2 * std::numbers::pi * static_cast<double>(FTimeMs) / kDriftPeriodMs);
  FSnapToggled = false;
  int strongest = -1;
  int strongestDelta = 0;
  for (int r = 0; r < kSimTxs; ++r) {
    uint16_t prox = 0, touch = 0, snap = 0;
    for (int c = 0; c < kSimRxs; ++c) {
      const auto i = static_cast<size_t>(10 * r + c);
      // Unmeasured channels read zero, drop their touch and snap states, keep their reference
      // unchanged and set no row bits.
      if (!S.Measured(r, c)) {
        FLive.Counts[i] = FLive.References[i] = 0;
        FLive.Deltas[i] = 0;
        FTouch[i] = FSnap[i] = false;
        continue;
      }
      // Precedence: chosen noise, then the channel's fault noise, then a Noisy fault, then the
      // module's noise, else +-2; a peak-to-peak of 5 gives low -2 and high 3.
      int low = -kNoise, high = kNoise;
      if (FChosenNoise) {
        low = -(FNoisePP[i] / 2);
        high = FNoisePP[i] + low;
      } else if (FFaults.ChannelNoise[i] > 0) {
        low = -(FFaults.ChannelNoise[i] / 2);
        high = FFaults.ChannelNoise[i] + low;
      } else if (FFaults.Channels[i] == TSimChannelFault::Noisy) {
        low = -kSimNoisyChannelCounts;
        high = kSimNoisyChannelCounts;
      } else if (FFaults.NoisePeakToPeak > 0) {
        low = -(FFaults.NoisePeakToPeak / 2);
        high = FFaults.NoisePeakToPeak + low;
      }
      const bool drifts = !FChosenNoise;
      const long count = std::clamp<long>(std::lround(FBase[i] + (drifts ? drift : 0) +
                                                      FingerSignal(static_cast<int>(i), r, c)) +
                                              FRandom.IntBetween(low, high),
                                          0, 65535);
      // Adding 8 rounds the stored x16 value to the nearest count: 16328 gives 1021, 16327 gives
      // 1020.
      const long reference = std::clamp<long>((FRef16[i] + 8) / 16, 0, 65535);
      const int delta = Saturate<int16_t>(count - reference);
      const bool counts = S.ThresholdScale == TSimThresholdScale::Counts;
      const bool inProx = delta >= (counts ? 2 * S.ProxThreshold : S.ProxThreshold);
      // Hysteresis: the set threshold until the channel is in touch, the clear threshold while it
      // is; the per-channel adjustment is added and the sum clamped to 1..255.
      const int touchByte =
          std::clamp((FTouch[i] ? S.TouchClearThreshold : S.TouchSetThreshold) + S.TouchAdjust[i], 1, 255);
      // Reference 1000 with threshold byte 64 gives a limit of 250 in reference scaling and 256 in
      // counts scaling.
      const int touchLimit = counts ? 4 * touchByte : static_cast<int>(reference * touchByte / 256);
      const bool inTouch = delta >= touchLimit;
      // The snap threshold is a raw delta under both scalings.
      const bool inSnap = S.SnapEnabled(r, c) && delta >= S.SnapThreshold;
      FSnapToggled = FSnapToggled || inSnap != FSnap[i];
      FTouch[i] = inTouch;
      FSnap[i] = inSnap;
      // The reference follows only outside prox, so a resting finger is not absorbed; the
      // reference published is the one from before this step.
      if (!inProx) FRef16[i] += static_cast<int32_t>((count * 16 - FRef16[i]) / kReferenceFilter);

      FLive.Counts[i] = static_cast<uint16_t>(count);
      FLive.References[i] = static_cast<uint16_t>(reference);
      FLive.Deltas[i] = static_cast<int16_t>(delta);
      prox |= static_cast<uint16_t>(inProx) << c;
      touch |= static_cast<uint16_t>(inTouch) << c;
      snap |= static_cast<uint16_t>(inSnap) << c;
      // Ties keep the earlier channel in row-major order.
      if (inTouch && (strongest < 0 || delta > strongestDelta)) {
        strongest = static_cast<int>(i);
        strongestDelta = delta;
      }
    }
    FLive.ProxRows[static_cast<size_t>(r)] = prox;
    FLive.TouchRows[static_cast<size_t>(r)] = touch;
    FLive.SnapRows[static_cast<size_t>(r)] = snap;
  }
  // High nibble the column, low nibble the row.
  FLive.MaxTouchLocation = strongest < 0 ? 0xFF : static_cast<uint8_t>((strongest % 10) << 4 | strongest / 10);
}

TSimTrackpadModel::TTouchSummary TSimTrackpadModel::ReportTouches(const TSimChipSettings& S) {
  int fingers = 0;
  for (size_t f = 0; f < FPlaces.size(); ++f) {
    TFingerReport report;
    const TFingerPlace& place = FPlaces[f];
    if (place.Down) {
      // The box from floor(-1.5) to ceil(+1.5) around the finger is then narrowed to the 1.5-pitch
      // circle.
      for (int r = std::max(0, static_cast<int>(std::floor(place.Row - 1.5)));
           r <= std::min(kSimTxs - 1, static_cast<int>(std::ceil(place.Row + 1.5))); ++r)
        for (int c = std::max(0, static_cast<int>(std::floor(place.Column - 1.5)));
             c <= std::min(kSimRxs - 1, static_cast<int>(std::ceil(place.Column + 1.5))); ++c) {
          const double dc = place.Column - c, dr = place.Row - r;
          if (dc * dc + dr * dr > kPointReach || !S.Measured(r, c)) continue;
          const auto i = static_cast<size_t>(10 * r + c);
          report.Strength += std::max<int>(0, FLive.Deltas[i]);
          report.Area += FTouch[i] ? 1 : 0;
        }
      // X and Y come from the finger's output position, not from the deltas; a finger is reported
      // once at least one nearby channel is in touch.
      const TSimFinger& finger = FingerAt(f);
      report.Reported = report.Area > 0;
      report.X = Pixel(finger.X, S.XResolution);
      report.Y = Pixel(finger.Y, S.YResolution);
    }
    FReports[f] = report;
    fingers += report.Reported ? 1 : 0;
  }

  // Points fill in finger order, skipping unreported fingers; three touching fingers with
  // MaxMultiTouches 2 show two points and set too-many. Remaining slots get the default point with
  // 0xFFFF coordinates.
  const int maxPoints = std::clamp(S.MaxMultiTouches, 0, kSimTouchPoints);
  const int shown = std::min(fingers, maxPoints);
  int k = 0;
  for (const TFingerReport& report : FReports) {
    if (!report.Reported || k >= shown) continue;
    FLive.Points[static_cast<size_t>(k++)] = {static_cast<uint16_t>(report.X), static_cast<uint16_t>(report.Y),
                                              Saturate<uint16_t>(report.Strength), Saturate<uint8_t>(report.Area)};
  }
  for (; k < kSimTouchPoints; ++k) FLive.Points[static_cast<size_t>(k)] = TSimTouchPoint{};
  FLive.NoOfTouches = static_cast<uint8_t>(shown);

  // Only fingers reported in both cycles count, and only a change of output pixel; a new touch or
  // a lift is not movement.
  bool moved = false;
  for (size_t f = 0; f < FReports.size(); ++f)
    moved = moved || (FReports[f].Reported && FPrevReports[f].Reported &&
                      (FReports[f].X != FPrevReports[f].X || FReports[f].Y != FPrevReports[f].Y));
  return {fingers, shown, fingers > maxPoints, moved};
}

// Relative movement and the gesture bytes.
void TSimTrackpadModel::ReportMovement(const TSimChipSettings& S, int Shown) {
  const TFingerReport &a = FReports[0], &b = FReports[1], &pa = FPrevReports[0], &pb = FPrevReports[1];
  const bool bothNow = a.Reported && b.Reported, bothBefore = pa.Reported && pb.Reported;
  TSimGesture gesture = FTouchMode == TSimTouchMode::Sweep ? TSimGesture::None : FScript.Gesture();
  const bool twoFingers = IsTwoFingerGesture(gesture);
  // Gestures disabled in the settings, and two-finger gestures while fewer than two points may be
  // shown, become None, which also clears the gesture bytes.
  if (gesture != TSimGesture::None &&
      (!GestureEnabled(gesture, FVandor, S.SingleFingerGestures, S.MultiFingerGestures, S.HoldScrollDirections) ||
       (twoFingers && S.MaxMultiTouches < 2)))
    gesture = TSimGesture::None;

  long relX = 0, relY = 0;
  // Single-point motion needs that finger reported in the previous cycle too: X from 100 to 112
  // gives RelX 12.
  if (Shown == 1) {
    const TFingerReport& now = a.Reported ? a : b;
    const TFingerReport& before = a.Reported ? pa : pb;
    if (before.Reported && !bothNow) {
      relX = now.X - before.X;
      relY = now.Y - before.Y;
    }
  }
  const bool scroll = gesture == TSimGesture::ScrollVertical || gesture == TSimGesture::ScrollHorizontal;
  const bool zoom = gesture == TSimGesture::ZoomIn || gesture == TSimGesture::ZoomOut;
  // Scroll and zoom override the single-point values: both fingers moving from 100 and 200 to 110
  // and 210 scroll by 10; their distance growing from 100 to 130 zooms by RelX 30.
  if (scroll && bothNow && bothBefore) {
    relX = std::lround((a.X + b.X - pa.X - pb.X) / 2.0);
    relY = std::lround((a.Y + b.Y - pa.Y - pb.Y) / 2.0);
  } else if (zoom && bothNow && bothBefore) {
    relX = std::lround(std::hypot(a.X - b.X, a.Y - b.Y) - std::hypot(pa.X - pb.X, pa.Y - pb.Y));
    relY = 0;
  }
  FLive.RelX = Saturate<int16_t>(relX);
  FLive.RelY = Saturate<int16_t>(relY);
  const TSimGestureBytes bytes = GestureEventBytes(gesture, FVandor);
  FLive.GestureEvents0 = bytes.Events0;
  FLive.GestureEvents1 = bytes.Events1;
}

void TSimTrackpadModel::UpdateMode(const TSimChipSettings& S, int Touches, bool Moved) {
  using M = TSimPowerMode;
  if (S.ManualControl) {
    // An out-of-range manual mode keeps the current one; the timers are not updated under manual
    // control.
    if (S.ManualMode < kSimPowerModes) FMode = static_cast<M>(S.ManualMode);
    return;
  }
  const int64_t now = FTimeMs;
  const M before = FMode;
  if (Touches > 0) {
    // Entering from Idle, LP1 or LP2 restarts the still time; with an Active timeout of 0 every
    // touch goes straight to Idle-Touch.
    if (Moved || FMode >= M::Idle) FStillSinceMs = now;
    FLastTouchMs = now;
    FMode = now - FStillSinceMs >= S.ActiveTimeoutS * 1000LL ? M::IdleTouch : M::Active;
  } else if (FMode == M::IdleTouch) {
    FMode = M::Active;  // the resting touch has gone
  } else if (FMode == M::Active && now - FLastTouchMs >= S.ActiveTimeoutS * 1000LL) {
    FMode = M::Idle;
  } else if (FMode == M::Idle && now - FModeSinceMs >= S.IdleTimeoutS * 1000LL) {
    FMode = M::LP1;
  } else if (FMode == M::LP1 && S.LP1Timeout != 255 && now - FModeSinceMs >= S.LP1Timeout * 20000LL) {
    FMode = M::LP2;
  }
  if (FMode != before) FModeSinceMs = now;
}

void TSimTrackpadModel::ComposeStatus(const TSimChipSettings& S, bool TooMany, bool Moved) {
  using F = TSimStatusFlag;
  uint8_t info0 = static_cast<uint8_t>(FMode);
  // The ATI error bit also stays on while any channel carries the AtiError fault.
  if (FlagOn(F::ATIError) || FFaults.AnyAtiError()) info0 |= kInfo0ATIError;
  if (FlagOn(F::ReATI) || FAtiCycles > 0) info0 |= kInfo0ReATI;
  if (FlagOn(F::ALPATIError)) info0 |= kInfo0ALPATIError;
  if (FlagOn(F::ALPReATI)) info0 |= kInfo0ALPReATI;
  if (FResetFlag) info0 |= kInfo0Reset;
  uint8_t info1 = 0;
  if (Moved) info1 |= kInfo1Movement;
  if (FlagOn(F::PalmReject)) info1 |= kInfo1Palm;
  if (TooMany) info1 |= kInfo1TooMany;
  if (FlagOn(F::ReportRateMissed)) info1 |= kInfo1RRMissed;
  if (FSnapToggled) info1 |= kInfo1Snap;
  if (FlagOn(F::SwitchInput)) info1 |= kInfo1SwitchInput;
  FLive.InfoByte0 = info0;
  FLive.InfoByte1 = info1;
  // A missed report rate shows as a cycle half as long again as the mode's period.
  const int period = S.ReportPeriodMs[static_cast<size_t>(FMode)];
  FLive.PrevCycleTime = Saturate<uint8_t>(FlagOn(F::ReportRateMissed) ? period + period / 2 + 1 : period);
}

// The ALP channel: the selected Rx lines summed; each sees the fingers over its column.
void TSimTrackpadModel::MeasureAlp(const TSimChipSettings& S) {
  // Only the low 10 bits select Rx lines; with ALP disabled or no line selected all ALP outputs
  // read zero and the long-term average is left as it is.
  const uint16_t select = S.AlpEnabled ? static_cast<uint16_t>(S.AlpRxSelect & 0x3FF) : 0;
  const int lines = std::popcount(select);
  FLive.AlpCounts = {};
  if (lines == 0) {
    FLive.AlpCount = FLive.AlpLta = 0;
    FLive.AlpProx = 0;
    return;
  }
  // The target is split over the lines: 1000 over 4 lines gives 250 each, and a finger at pressure
  // 1 right over a selected column adds 62.5 to it; only the column distance matters.
  const double perLine = static_cast<double>(FAlpTarget) / lines;
  long combined = 0;
  for (int n = 0; n < kSimRxs; ++n) {
    if ((select >> n & 1) == 0) continue;
    double signal = 0;
    for (const TFingerPlace& place : FPlaces)
      if (place.Down)
        signal += perLine * kAlpFingerShare * place.Pressure * std::exp(-(place.Column - n) * (place.Column - n) / 2);
    const long count = std::clamp<long>(std::lround(perLine + signal) + FRandom.IntBetween(-kNoise, kNoise), 0, 65535);
    FLive.AlpCounts[static_cast<size_t>(n)] = static_cast<uint16_t>(count);
    combined += count;
  }
  combined = std::min<long>(combined, 65535);
  const long lta = std::clamp<long>((FAlpLta16 + 8) / 16, 0, 65535);
  // Prox compares the sum against the average from before this cycle's update, which is skipped
  // while in prox.
  const bool inProx = combined - lta >= S.AlpProxThreshold;
  if (!inProx) FAlpLta16 += static_cast<int32_t>((combined * 16 - FAlpLta16) / kReferenceFilter);
  FLive.AlpCount = static_cast<uint16_t>(combined);
  FLive.AlpLta = static_cast<uint16_t>(lta);
  FLive.AlpProx = inProx ? 1 : 0;
}
