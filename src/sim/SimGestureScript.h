#pragma once
// What the simulated chip's "user" does on the pad: a seeded script of episodes - a finger
// tracking along a smooth path, taps, press and hold, swipes, two-finger taps, scrolls, zooms
// and (on the Vandor firmware) hold-scrolls, with rests in between, some of them long enough
// for the chip to fall into its idle and low-power modes.
//
// Every gesture kind of the firmware comes once per round of episodes, in a shuffled order,
// with one long rest per round; with the default gesture timings a round takes at most
// kMaxRoundMs of chip time. Finger positions
// are fractions 0..1 of the output X and Y range, so "Swipe X+" always moves to higher X.

#include <array>
#include <cstdint>
#include <span>

#include "sim/SimRandom.h"

enum class TSimGesture : uint8_t {
  None,
  Tap,
  PressAndHold,
  SwipeXNeg,
  SwipeXPos,
  SwipeYPos,
  SwipeYNeg,
  TwoFingerTap,
  ScrollVertical,
  ScrollHorizontal,
  ZoomIn,
  ZoomOut,
  HoldScrollXNeg,  // Vandor only
  HoldScrollXPos,
  HoldScrollYPos,
  HoldScrollYNeg,
};

// The two gesture event bytes of the XY block.
struct TSimGestureBytes {
  uint8_t Events0 = 0;  // single finger
  uint8_t Events1 = 0;  // multi finger
};

// The bytes a gesture shows: the standard layout, or the Vandor variant's (hold-scroll in the
// single-finger byte; zoom 2, vertical scroll 4, horizontal scroll 8 in the multi-finger byte).
TSimGestureBytes GestureEventBytes(TSimGesture Gesture, bool Vandor);
// Whether the gesture settings enable the gesture: its event bits must be set in the enable
// byte of the same layout; hold-scroll directions are enabled by HoldScrollDirections.
bool GestureEnabled(TSimGesture Gesture, bool Vandor, uint8_t SingleFinger, uint8_t MultiFinger,
                    uint8_t HoldScrollDirections);
// Every gesture kind of the firmware.
std::span<const TSimGesture> GestureKinds(bool Vandor);
bool IsTwoFingerGesture(TSimGesture Gesture);

struct TSimFinger {
  bool Down = false;
  double X = 0, Y = 0;    // 0..1 of the output range
  double Pressure = 0;    // 0 while landing .. 1; up to 1.35 when pressing hard
};

struct TSimScriptTiming {
  int StepMs = 10;           // chip time per cycle
  int TapTimeMs = 100;
  int HoldTimeMs = 300;
  int HoldScrollTimeMs = 300;
};

class TSimGestureScript {
public:
  static constexpr int kFingers = 2;
  static constexpr int kMaxRoundMs = 120000;

  void Reset(uint64_t Seed, bool Vandor);
  // With touching off the fingers stay away from the pad until it is switched on again.
  void SetTouching(bool Touching);

  // One controller cycle.
  void Step(const TSimScriptTiming& Timing);

  const std::array<TSimFinger, kFingers>& Fingers() const { return FFingers; }
  // The gesture the chip reports in this cycle, None in most cycles.
  TSimGesture Gesture() const { return FGesture; }

private:
  enum class TKind : uint8_t { Rest, LongRest, Track, Gesture };
  struct TEpisode {
    TKind Kind = TKind::Rest;
    TSimGesture Gesture = TSimGesture::None;
    int ElapsedMs = 0;
    int DurationMs = 0;
    bool Finished = true;
    bool Reported = false;
    double X = 0.5, Y = 0.5;       // start or centre
    double DirX = 0, DirY = 0;     // direction of travel
    double AmpX = 0, AmpY = 0;     // tracking path
    double FreqX = 0, FreqY = 0, PhaseX = 0, PhaseY = 0;
  };
  struct TSlot {
    TKind Kind;
    TSimGesture Gesture;
  };
  static constexpr int kTracksPerRound = 3;
  static constexpr size_t kMaxSlots = 16 + kTracksPerRound;

  void StartRound();
  void StartEpisode(const TSimScriptTiming& Timing);
  void BeginGesture(TSimGesture Gesture, const TSimScriptTiming& Timing);
  void Pose(const TSimScriptTiming& Timing);
  void PoseGesture(const TSimScriptTiming& Timing);
  TSimGesture EndGesture() const;
  void Lift();
  void Press(int Finger, double X, double Y, double Pressure);

  TSimRandom FRandom;
  bool FVandor = false;
  bool FTouching = true;
  TEpisode FEpisode;
  std::array<TSlot, kMaxSlots> FRound{};
  size_t FRoundSize = 0;
  size_t FRoundPos = 0;
  size_t FLongRestAt = 0;
  bool FRestNext = true;
  std::array<TSimFinger, kFingers> FFingers{};
  TSimGesture FGesture = TSimGesture::None;
};
