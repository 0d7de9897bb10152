#pragma once
// The simulated controller's sensing and reporting, one controller cycle at a time.
//
// Each measured channel (inside the Rx and Tx counts and active) has a base count set by ATI
// near the trackpad ATI target, a slow common drift and +-2 counts of noise; a finger adds a
// bell-shaped signal of up to half the base count (more when pressing hard) around its
// position. The reference follows the count slowly while the channel is not in prox; the delta
// is count - reference. A channel's touch thresholds are the global ones plus its own signed
// touch-threshold adjustment (1 to 255). With the reference scaling (the shipped firmware):
// prox: delta >= prox threshold; touch: delta >= reference x touch set threshold / 256, and a
// touching channel stays in touch while delta >= reference x touch clear threshold / 256. With
// the counts scaling (another firmware build): prox: delta >= 2 x prox threshold; touch set and
// clear: delta >= 4 x the threshold. Snap: the channel is snap-enabled and delta >= the snap
// threshold. Channels that are not measured read 0 and are in no state.
//
// A finger is reported as a touch point while at least one channel within 1.5 channels of it
// is in touch: strength = sum of the positive deltas and area = number of touching channels
// within that distance; X and Y = its position over the output resolution (0..resolution - 1).
// At most MaxMultiTouches points are reported; more fingers set "too many fingers". Relative
// movement is the motion of a single touch point, of the two fingers' centre during a scroll,
// or the change of their distance during a zoom (in X).
//
// Power modes: Active while touches move; Idle-Touch after the Active timeout without movement
// of a resting touch, until it moves or lifts; without touches Idle after the Active timeout,
// LP1 after the Idle timeout, LP2 after the LP1 timeout (units of 20 s, 255 = never); a touch
// brings Active back.
// With manual control the mode bits of system control byte 0 set the mode. Chip time advances
// by the Active report period per cycle, the period at which the CT reads the chip.

#include <array>
#include <cstdint>

#include "sim/SimFaults.h"
#include "sim/SimGestureScript.h"
#include "sim/SimRandom.h"
#include "sim/SimSweep.h"

inline constexpr int kSimTxs = 15;
inline constexpr int kSimRxs = 10;
inline constexpr int kSimChannels = kSimTxs * kSimRxs;
inline constexpr int kSimTouchPoints = 5;
inline constexpr uint16_t kSimNoTouch = 0xFFFF;
static_assert(kSimChannels == kSimFaultChannels);

// How the chip turns its threshold bytes into deltas (see above).
enum class TSimThresholdScale : uint8_t { Reference, Counts };

// What the simulated user does on the pad: the gesture script, or a sweep over every channel.
enum class TSimTouchMode : uint8_t { Script, Sweep };

enum class TSimPowerMode : uint8_t { Active, IdleTouch, Idle, LP1, LP2 };
inline constexpr int kSimPowerModes = 5;

// Info-byte flags the chip shows on request (RequestFlag) besides those it sets itself.
enum class TSimStatusFlag : uint8_t {
  ATIError,          // info byte 0 bit 3
  ReATI,             // info byte 0 bit 4; also set while an ATI runs
  ALPATIError,       // info byte 0 bit 5
  ALPReATI,          // info byte 0 bit 6
  PalmReject,        // info byte 1 bit 1
  ReportRateMissed,  // info byte 1 bit 3, with a longer previous cycle time
  SwitchInput,       // info byte 1 bit 5
};
inline constexpr int kSimStatusFlags = 7;

// The settings the chip works with, read from its registers every cycle.
struct TSimChipSettings {
  int RxCount = kSimRxs;
  int TxCount = kSimTxs;
  std::array<uint16_t, kSimTxs> ActiveRows{};  // bit c: channel (row, c) is active
  std::array<uint16_t, kSimTxs> SnapRows{};    // bit c: snap is enabled on channel (row, c)
  int ProxThreshold = 0;
  int AlpProxThreshold = 0;
  int TouchSetThreshold = 0;
  int TouchClearThreshold = 0;
  int SnapThreshold = 0;
  TSimThresholdScale ThresholdScale = TSimThresholdScale::Reference;
  std::array<int8_t, kSimTxs * kSimRxs> TouchAdjust{};  // signed, by 10 x row + column
  int TrackpadAtiTarget = 0;
  int AlpAtiTarget = 0;
  std::array<int, kSimPowerModes> ReportPeriodMs{1, 1, 1, 1, 1};  // at least 1
  int ActiveTimeoutS = 0;
  int IdleTimeoutS = 0;
  int LP1Timeout = 0;
  bool ManualControl = false;
  int ManualMode = 0;
  int MaxMultiTouches = 0;  // 0..5
  int XResolution = 0;
  int YResolution = 0;
  bool FlipX = false, FlipY = false, SwitchXY = false;
  uint8_t SingleFingerGestures = 0;
  uint8_t MultiFingerGestures = 0;
  uint8_t HoldScrollDirections = 0;
  int TapTimeMs = 0;
  int HoldTimeMs = 0;
  int HoldScrollTimeMs = 0;
  bool AlpEnabled = false;
  uint16_t AlpRxSelect = 0;

  bool Measured(int Row, int Column) const {
    return Row < TxCount && Column < RxCount && (ActiveRows[static_cast<size_t>(Row)] >> Column & 1) != 0;
  }
  bool SnapEnabled(int Row, int Column) const { return (SnapRows[static_cast<size_t>(Row)] >> Column & 1) != 0; }
};

struct TSimTouchPoint {
  uint16_t X = kSimNoTouch;
  uint16_t Y = kSimNoTouch;
  uint16_t Strength = 0;
  uint8_t Area = 0;
};

// What one cycle reports, in the meaning of the streamed blocks; arrays of 150 by 10 x row + column.
struct TSimLiveData {
  uint8_t MaxTouchLocation = 0xFF;
  uint8_t PrevCycleTime = 0;
  uint8_t GestureEvents0 = 0;
  uint8_t GestureEvents1 = 0;
  uint8_t InfoByte0 = 0;
  uint8_t InfoByte1 = 0;
  uint8_t NoOfTouches = 0;
  int16_t RelX = 0;
  int16_t RelY = 0;
  std::array<TSimTouchPoint, kSimTouchPoints> Points{};
  std::array<uint16_t, kSimTxs> ProxRows{}, TouchRows{}, SnapRows{};
  std::array<uint16_t, kSimChannels> Counts{}, References{};
  std::array<int16_t, kSimChannels> Deltas{};
  uint8_t AlpProx = 0;
  uint16_t AlpCount = 0;
  std::array<uint16_t, kSimRxs> AlpCounts{};
  uint16_t AlpLta = 0;
};

class TSimTrackpadModel {
public:
  static constexpr int kAtiCycles = 8;  // an ATI run shows the re-ATI flag for this many cycles

  // Power-on: fresh channels, reset flag set, the script from its start. Computes the live data
  // of the power-on state without advancing the chip's time.
  void Reset(uint64_t Seed, bool Vandor, const TSimChipSettings& Settings);
  void Cycle(const TSimChipSettings& Settings);
  const TSimLiveData& Live() const { return FLive; }

  // Commands of system control byte 0.
  void AcknowledgeReset() { FResetFlag = false; }
  void Reseed();
  void RedoAti();

  void RequestFlag(TSimStatusFlag Flag, int Cycles);
  void SetTouching(bool Touching) {
    FTouching = Touching;
    FScript.SetTouching(Touching);
  }
  // The sweep replaces the gesture script (and starts at its beginning), or the script comes back.
  void SetTouchMode(TSimTouchMode Mode);
  // The sweep starts again before the first column of the first row.
  void RestartSweep() { FSweep.Reset(); }
  // A chosen noise: each measured channel's count spreads evenly over exactly PeakToPeak[i] + 1
  // values (-PeakToPeak / 2 to the rest), so that its peak-to-peak noise is PeakToPeak[i], and
  // the slow common drift stops. Kept over resets until cleared.
  void SetNoise(const std::array<int, kSimChannels>& PeakToPeak);
  void ClearNoise() { FChosenNoise = false; }
  // The module's faults and noise (SimFaults.h); they take effect with the next ATI run (a reset).
  void SetFaults(const TSimFaults& Faults) { FFaults = Faults; }

  uint64_t Cycles() const { return FCycles; }

private:
  struct TFingerPlace {
    bool Down = false;
    double Column = 0, Row = 0;  // position in channel pitches
    double Pressure = 0;
  };
  struct TFingerReport {
    bool Reported = false;
    int X = 0, Y = 0;            // output pixels
    int Strength = 0, Area = 0;
  };

  struct TTouchSummary {
    int Fingers = 0;     // fingers reported as touching
    int Shown = 0;       // touch points in the XY block
    bool TooMany = false;
    bool Moved = false;  // a touch point moved since the previous cycle
  };

  void Evaluate(const TSimChipSettings& S);
  void RunAti(const TSimChipSettings& S);
  void PlaceFingers(const TSimChipSettings& S);
  void Measure(const TSimChipSettings& S);
  double FingerSignal(int Channel, int Row, int Column) const;
  const TSimFinger& FingerAt(size_t Finger) const;
  void PlaceSweep(const TSimChipSettings& S);
  TTouchSummary ReportTouches(const TSimChipSettings& S);
  void ReportMovement(const TSimChipSettings& S, int Shown);
  void UpdateMode(const TSimChipSettings& S, int Touches, bool Moved);
  void ComposeStatus(const TSimChipSettings& S, bool TooMany, bool Moved);
  void MeasureAlp(const TSimChipSettings& S);
  bool FlagOn(TSimStatusFlag Flag) const { return FFlagCycles[static_cast<size_t>(Flag)] > 0; }

  TSimRandom FRandom;
  bool FChosenNoise = false;
  std::array<int, kSimChannels> FNoisePP{};
  TSimFaults FFaults;
  TSimGestureScript FScript;
  TSimTouchMode FTouchMode = TSimTouchMode::Script;
  bool FTouching = true;
  TSimSweep FSweep;
  std::array<TSimFinger, TSimGestureScript::kFingers> FSweepFingers{};
  bool FVandor = false;
  int64_t FTimeMs = 0;
  uint64_t FCycles = 0;

  std::array<double, kSimChannels> FOffset{};   // per-channel spread of the base count
  std::array<double, kSimChannels> FBase{};
  std::array<int32_t, kSimChannels> FRef16{};   // reference x 16
  std::array<bool, kSimChannels> FTouch{}, FSnap{};
  bool FSnapToggled = false;
  int FAlpTarget = 0;
  int32_t FAlpLta16 = 0;

  std::array<TFingerPlace, TSimGestureScript::kFingers> FPlaces{};
  std::array<TFingerReport, TSimGestureScript::kFingers> FReports{}, FPrevReports{};

  TSimPowerMode FMode = TSimPowerMode::Active;
  int64_t FModeSinceMs = 0;
  int64_t FLastTouchMs = 0;
  int64_t FStillSinceMs = 0;

  bool FResetFlag = true;
  int FAtiCycles = 0;       // cycles still to show the re-ATI flag of an ATI run
  bool FAtiPending = false;  // the run's channels settle once those cycles are over
  std::array<int, kSimStatusFlags> FFlagCycles{};

  TSimLiveData FLive;
};
