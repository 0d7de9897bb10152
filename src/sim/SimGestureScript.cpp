/*
 * Drives the simulated user: Reset seeds the generator and draws a round, and Step, called once
 * per controller cycle, starts the next episode when the current one has finished, advances it by
 * StepMs and poses the two fingers for that cycle. Episodes alternate between a rest and the next
 * slot of the shuffled round, a gesture or a tracking path, so each slot is preceded by a rest.
 * FGesture is cleared at the start of each Step and set only in the cycles a gesture reports,
 * including the lift cycle of taps. The same seed and timings replay the same fingers and
 * gestures.
 */
#include "sim/SimGestureScript.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using G = TSimGesture;

// The order before shuffling; the Vandor list adds the four hold-scrolls. With kTracksPerRound
// tracks a round holds 14 or 18 slots, within kMaxSlots.
constexpr G kStandardKinds[] = {G::Tap,          G::PressAndHold,   G::SwipeXNeg,        G::SwipeXPos,
                                G::SwipeYPos,    G::SwipeYNeg,      G::TwoFingerTap,     G::ScrollVertical,
                                G::ScrollHorizontal, G::ZoomIn,     G::ZoomOut};
constexpr G kVandorKinds[] = {G::Tap,          G::PressAndHold,   G::SwipeXNeg,        G::SwipeXPos,
                              G::SwipeYPos,    G::SwipeYNeg,      G::TwoFingerTap,     G::ScrollVertical,
                              G::ScrollHorizontal, G::ZoomIn,     G::ZoomOut,          G::HoldScrollXNeg,
                              G::HoldScrollXPos, G::HoldScrollYPos, G::HoldScrollYNeg};

// Episode lengths, ms.
constexpr int kLandMs = 30;            // pressure rises to 1 over this time
constexpr int kSwipeMs = 150;
constexpr int kTwoFingerMotionMs = 700;
constexpr int kHoldExtraMs = 1200;     // press and hold lasts this long past the hold time
constexpr int kHoldScrollMoveMs = 600;
// Tracks, rests and long rests each draw their length between these bounds.
constexpr int kTrackMinMs = 1500, kTrackMaxMs = 3500;
constexpr int kRestMinMs = 300, kRestMaxMs = 1200;
constexpr int kLongRestMinMs = 4000, kLongRestMaxMs = 7000;

// Geometry, fractions of the output range.
constexpr double kSwipeSpan = 0.5;
constexpr double kScrollSpan = 0.4;
constexpr double kScrollGap = 0.2;     // between the two scrolling fingers
constexpr double kTwoFingerGap = 0.24;
constexpr double kZoomNear = 0.15, kZoomFar = 0.6;
constexpr double kHardPress = 0.35;    // extra pressure at the middle of a press and hold
constexpr double kReportFrom = 0.1;    // scroll and zoom report once this share of the motion is done
constexpr double kSwipeReportAt = 0.4;

bool IsSwipe(G Gesture) { return Gesture >= G::SwipeXNeg && Gesture <= G::SwipeYNeg; }
bool IsHoldScroll(G Gesture) { return Gesture >= G::HoldScrollXNeg && Gesture <= G::HoldScrollYNeg; }
bool IsScroll(G Gesture) { return Gesture == G::ScrollVertical || Gesture == G::ScrollHorizontal; }
bool IsZoom(G Gesture) { return Gesture == G::ZoomIn || Gesture == G::ZoomOut; }

// Direction of travel of the swipes and hold-scrolls, in the order X-, X+, Y+, Y-.
void Direction(int Index, double& DirX, double& DirY) {
  // Index is the gesture's distance from SwipeXNeg or HoldScrollXNeg, so both enum runs must keep
  // the X-, X+, Y+, Y- order.
  constexpr double dx[] = {-1, 1, 0, 0};
  constexpr double dy[] = {0, 0, 1, -1};
  DirX = dx[Index];
  DirY = dy[Index];
}

// Pressure rises linearly while landing: 15 ms in gives 0.5, 30 ms and later gives 1.
double Landing(int ElapsedMs) { return std::min(1.0, static_cast<double>(ElapsedMs) / kLandMs); }

}  // namespace

// Under Vandor a hold-scroll's single-finger byte is the press-and-hold bit 0x02 plus its
// direction's swipe bit, e.g. X- is 0x02 | 0x04 = 0x06; the standard layout gives hold-scrolls no
// bits, and both scrolls share 0x02 there.
TSimGestureBytes GestureEventBytes(TSimGesture Gesture, bool Vandor) {
  switch (Gesture) {
    case G::None: return {};
    case G::Tap: return {0x01, 0};
    case G::PressAndHold: return {0x02, 0};
    case G::SwipeXNeg: return {0x04, 0};
    case G::SwipeXPos: return {0x08, 0};
    case G::SwipeYPos: return {0x10, 0};
    case G::SwipeYNeg: return {0x20, 0};
    case G::TwoFingerTap: return {0, 0x01};
    case G::ScrollVertical: return {0, static_cast<uint8_t>(Vandor ? 0x04 : 0x02)};
    case G::ScrollHorizontal: return {0, static_cast<uint8_t>(Vandor ? 0x08 : 0x02)};
    case G::ZoomIn:
    case G::ZoomOut: return {0, static_cast<uint8_t>(Vandor ? 0x02 : 0x04)};
    case G::HoldScrollXNeg: return {static_cast<uint8_t>(Vandor ? 0x06 : 0), 0};
    case G::HoldScrollXPos: return {static_cast<uint8_t>(Vandor ? 0x0A : 0), 0};
    case G::HoldScrollYPos: return {static_cast<uint8_t>(Vandor ? 0x12 : 0), 0};
    case G::HoldScrollYNeg: return {static_cast<uint8_t>(Vandor ? 0x22 : 0), 0};
  }
  return {};
}

bool GestureEnabled(TSimGesture Gesture, bool Vandor, uint8_t SingleFinger, uint8_t MultiFinger,
                    uint8_t HoldScrollDirections) {
  const TSimGestureBytes bytes = GestureEventBytes(Gesture, Vandor);
  // A gesture with no bits in this layout, None or a hold-scroll without Vandor, is never enabled.
  if (bytes.Events0 == 0 && bytes.Events1 == 0) return false;
  if (IsHoldScroll(Gesture)) {
    // Masking with 0x3C drops the 0x02 bit and keeps the direction bits 2-5, so only
    // HoldScrollDirections decides; e.g. 0x06 & 0x3C = 0x04 needs bit 2 set there.
    const uint8_t direction = bytes.Events0 & 0x3C;
    return (HoldScrollDirections & direction) == direction;
  }
  // Every bit the gesture shows must be enabled in its own byte; a byte it leaves zero asks
  // nothing, so a tap needs only bit 0 of SingleFinger.
  return (SingleFinger & bytes.Events0) == bytes.Events0 && (MultiFinger & bytes.Events1) == bytes.Events1;
}

std::span<const TSimGesture> GestureKinds(bool Vandor) {
  if (Vandor) return kVandorKinds;
  return kStandardKinds;
}

bool IsTwoFingerGesture(TSimGesture Gesture) {
  return Gesture == G::TwoFingerTap || IsScroll(Gesture) || IsZoom(Gesture);
}

// ---- Script ---------------------------------------------------------------------------------

void TSimGestureScript::Reset(uint64_t Seed, bool Vandor) {
  // The episode is reset to its default, which is marked finished, so the first Step starts a
  // rest; StartRound draws from the fresh seed, so the round order is also fixed by the seed.
  FRandom.Seed(Seed);
  FVandor = Vandor;
  FTouching = true;
  FEpisode = TEpisode{};
  FRestNext = true;
  Lift();
  FGesture = G::None;
  StartRound();
}

void TSimGestureScript::SetTouching(bool Touching) {
  if (Touching == FTouching) return;
  FTouching = Touching;
  // The cleared episode counts as finished, so the first Step after touching resumes starts with a
  // rest; while touching is off Step returns before using the episode.
  FEpisode = TEpisode{};  // a new episode starts when touching resumes
  FRestNext = true;
  Lift();
}

// A round: every gesture kind and a few tracking episodes, shuffled; one of the rests in it is long.
void TSimGestureScript::StartRound() {
  FRoundSize = 0;
  for (const G gesture : GestureKinds(FVandor)) FRound[FRoundSize++] = {TKind::Gesture, gesture};
  for (int i = 0; i < kTracksPerRound; ++i) FRound[FRoundSize++] = {TKind::Track, G::None};
  // Shuffles from the back: each slot i swaps with a slot drawn by IntBetween(0, i).
  for (size_t i = FRoundSize - 1; i > 0; --i)
    std::swap(FRound[i], FRound[static_cast<size_t>(FRandom.IntBetween(0, static_cast<int>(i)))]);
  FRoundPos = 0;
  // The long rest is the rest taken while FRoundPos equals this index, i.e. the one just before
  // that slot.
  FLongRestAt = static_cast<size_t>(FRandom.IntBetween(0, static_cast<int>(FRoundSize) - 1));
}

void TSimGestureScript::Step(const TSimScriptTiming& Timing) {
  FGesture = G::None;
  if (!FTouching) return;
  if (FEpisode.Finished) StartEpisode(Timing);
  // At least 1 ms per cycle, so an episode ends even when StepMs is 0 or negative.
  FEpisode.ElapsedMs += std::max(1, Timing.StepMs);
  // Example: with 10 ms steps a 50 ms episode poses at 10 to 50 ms and lifts in the sixth cycle,
  // when ElapsedMs reaches 60.
  if (FEpisode.ElapsedMs > FEpisode.DurationMs) {
    // The cycle after the last one with the fingers down: they have lifted.
    Lift();
    FGesture = EndGesture();
    FEpisode.Finished = true;
    return;
  }
  Pose(Timing);
}

void TSimGestureScript::StartEpisode(const TSimScriptTiming& Timing) {
  FEpisode = TEpisode{};
  // TEpisode{} defaults to finished, so the new episode must clear it or the next Step would
  // replace it at once.
  FEpisode.Finished = false;
  // A new round is drawn only after every slot of the last one has been used.
  if (FRoundPos == FRoundSize) StartRound();
  if (FRestNext) {
    const bool longRest = FRoundPos == FLongRestAt;
    FEpisode.Kind = longRest ? TKind::LongRest : TKind::Rest;
    FEpisode.DurationMs = longRest ? FRandom.IntBetween(kLongRestMinMs, kLongRestMaxMs)
                                   : FRandom.IntBetween(kRestMinMs, kRestMaxMs);
    FRestNext = false;
    return;
  }
  FRestNext = true;
  const TSlot slot = FRound[FRoundPos++];
  if (slot.Kind == TKind::Track) {
    FEpisode.Kind = TKind::Track;
    FEpisode.DurationMs = FRandom.IntBetween(kTrackMinMs, kTrackMaxMs);
    // The centre lies in 0.3..0.7 and each amplitude is at most 0.2, so the path stays inside
    // 0.1..0.9 before Press clamps it; frequencies are per second of ElapsedMs.
    FEpisode.X = FRandom.RealBetween(0.3, 0.7);
    FEpisode.Y = FRandom.RealBetween(0.3, 0.7);
    FEpisode.AmpX = FRandom.RealBetween(0.08, 0.2);
    FEpisode.AmpY = FRandom.RealBetween(0.08, 0.2);
    FEpisode.FreqX = FRandom.RealBetween(0.25, 0.6);
    FEpisode.FreqY = FRandom.RealBetween(0.25, 0.6);
    FEpisode.PhaseX = FRandom.RealBetween(0, 2 * std::numbers::pi);
    FEpisode.PhaseY = FRandom.RealBetween(0, 2 * std::numbers::pi);
    return;
  }
  BeginGesture(slot.Gesture, Timing);
}

void TSimGestureScript::BeginGesture(TSimGesture Gesture, const TSimScriptTiming& Timing) {
  TEpisode& e = FEpisode;
  e.Kind = TKind::Gesture;
  e.Gesture = Gesture;
  const int step = std::max(1, Timing.StepMs);
  // Taps last half the tap time but at least one step: 100 / 2 = 50 ms with the default timing.
  const int tapMs = std::max(step, Timing.TapTimeMs / 2);
  if (Gesture == G::Tap || Gesture == G::PressAndHold) {
    // Press and hold lasts the hold time plus 1200 ms, 1500 ms by default, reporting from the hold
    // time until the lift.
    e.DurationMs = Gesture == G::Tap ? tapMs : Timing.HoldTimeMs + kHoldExtraMs;
    e.X = FRandom.RealBetween(0.2, 0.8);
    e.Y = FRandom.RealBetween(0.2, 0.8);
  } else if (IsSwipe(Gesture) || IsHoldScroll(Gesture)) {
    const int index = IsSwipe(Gesture) ? static_cast<int>(Gesture) - static_cast<int>(G::SwipeXNeg)
                                       : static_cast<int>(Gesture) - static_cast<int>(G::HoldScrollXNeg);
    Direction(index, e.DirX, e.DirY);
    // Swipes last 150 ms or four steps if longer; hold-scrolls stay still for the hold-scroll time
    // and then move for kHoldScrollMoveMs.
    e.DurationMs = IsSwipe(Gesture) ? std::max(kSwipeMs, 4 * step) : Timing.HoldScrollTimeMs + kHoldScrollMoveMs;
    // Start on the side the finger moves away from, anywhere across the other axis.
    const double across = FRandom.RealBetween(0.25, 0.75);
    const double from = 0.5 - kSwipeSpan / 2;
    // With from = 0.25 a swipe toward X+ starts at X 0.25 and ends at 0.75 after kSwipeSpan;
    // toward X- it starts at 0.75.
    e.X = e.DirX > 0 ? from : e.DirX < 0 ? 1 - from : across;
    e.Y = e.DirY > 0 ? from : e.DirY < 0 ? 1 - from : across;
  } else if (Gesture == G::TwoFingerTap) {
    e.DurationMs = tapMs;
    e.X = FRandom.RealBetween(0.3, 0.7);
    e.Y = FRandom.RealBetween(0.25, 0.75);
  } else if (IsScroll(Gesture)) {
    e.DurationMs = kTwoFingerMotionMs;
    const double sign = FRandom.OneIn(2) ? 1.0 : -1.0;
    const bool vertical = Gesture == G::ScrollVertical;
    e.DirX = vertical ? 0 : sign;
    e.DirY = vertical ? sign : 0;
    // Starts half a span behind the centre along the motion: sign +1 starts at 0.3 and ends at
    // 0.7.
    const double along = 0.5 - sign * kScrollSpan / 2;
    const double across = FRandom.RealBetween(0.35, 0.65);
    e.X = vertical ? across : along;
    e.Y = vertical ? along : across;
  } else {  // zoom
    e.DurationMs = kTwoFingerMotionMs;
    e.X = FRandom.RealBetween(0.4, 0.6);
    e.Y = FRandom.RealBetween(0.25, 0.75);
  }
}

void TSimGestureScript::Pose(const TSimScriptTiming& Timing) {
  const TEpisode& e = FEpisode;
  switch (e.Kind) {
    case TKind::Rest:
    case TKind::LongRest: Lift(); return;
    case TKind::Track: {
      const double t = e.ElapsedMs / 1000.0;
      Press(0, e.X + e.AmpX * std::sin(2 * std::numbers::pi * e.FreqX * t + e.PhaseX),
            e.Y + e.AmpY * std::sin(2 * std::numbers::pi * e.FreqY * t + e.PhaseY), Landing(e.ElapsedMs));
      return;
    }
    case TKind::Gesture: PoseGesture(Timing); return;
  }
}

void TSimGestureScript::PoseGesture(const TSimScriptTiming& Timing) {
  TEpisode& e = FEpisode;
  const G gesture = e.Gesture;
  // Phase reaches at most 1 in the last posed cycle, since Step lifts once ElapsedMs passes
  // DurationMs.
  const double phase = static_cast<double>(e.ElapsedMs) / e.DurationMs;
  const double land = Landing(e.ElapsedMs);
  if (gesture == G::Tap) {
    Press(0, e.X, e.Y, land);
  } else if (gesture == G::PressAndHold) {
    // Pressure swells by up to kHardPress mid-hold: at phase 0.5, sin(pi / 2) = 1 gives 1.35 once
    // landed.
    Press(0, e.X, e.Y, land * (1 + kHardPress * std::sin(std::numbers::pi * phase)));
    if (e.ElapsedMs >= Timing.HoldTimeMs) FGesture = gesture;
  } else if (IsSwipe(gesture)) {
    Press(0, e.X + e.DirX * kSwipeSpan * phase, e.Y + e.DirY * kSwipeSpan * phase, land);
    // Reported once, in the first cycle at 40% of the swipe: with 150 ms and 10 ms steps, the
    // cycle at 60 ms.
    if (phase >= kSwipeReportAt && !e.Reported) {
      e.Reported = true;
      FGesture = gesture;
    }
  } else if (IsHoldScroll(gesture)) {
    const int moving = e.ElapsedMs - Timing.HoldScrollTimeMs;
    // The finger stays still until the hold-scroll time, then travels kScrollSpan over
    // kHoldScrollMoveMs, so from 0.25 it ends at 0.65; it reports in every moving cycle.
    const double travel = moving > 0 ? kScrollSpan * moving / kHoldScrollMoveMs : 0;
    Press(0, e.X + e.DirX * travel, e.Y + e.DirY * travel, land);
    if (moving > 0) FGesture = gesture;
  } else if (gesture == G::TwoFingerTap) {
    Press(0, e.X - kTwoFingerGap / 2, e.Y, land);
    Press(1, e.X + kTwoFingerGap / 2, e.Y, land);
  } else if (IsScroll(gesture)) {
    const double cx = e.X + e.DirX * kScrollSpan * phase, cy = e.Y + e.DirY * kScrollSpan * phase;
    // The fingers sit side by side across the motion: a vertical scroll separates them by
    // kScrollGap in X, a horizontal one in Y.
    const double gx = e.DirX == 0 ? kScrollGap / 2 : 0, gy = e.DirY == 0 ? kScrollGap / 2 : 0;
    Press(0, cx - gx, cy - gy, land);
    Press(1, cx + gx, cy + gy, land);
    if (phase >= kReportFrom) FGesture = gesture;
  } else if (IsZoom(gesture)) {
    // ZoomIn spreads the fingers from 0.15 to 0.6 apart about X, ZoomOut closes them from 0.6 to
    // 0.15.
    const double gap = gesture == G::ZoomIn ? kZoomNear + (kZoomFar - kZoomNear) * phase
                                            : kZoomFar - (kZoomFar - kZoomNear) * phase;
    Press(0, e.X - gap / 2, e.Y, land);
    Press(1, e.X + gap / 2, e.Y, land);
    if (phase >= kReportFrom) FGesture = gesture;
  }
}

// Taps are reported in the cycle in which the fingers have lifted.
TSimGesture TSimGestureScript::EndGesture() const {
  // Rests and tracks end with nothing to report, and the other gestures have reported while the
  // fingers were down.
  if (FEpisode.Kind != TKind::Gesture) return G::None;
  return FEpisode.Gesture == G::Tap || FEpisode.Gesture == G::TwoFingerTap ? FEpisode.Gesture : G::None;
}

void TSimGestureScript::Lift() {
  // Both fingers go up at 0, 0 with no pressure.
  for (TSimFinger& finger : FFingers) finger = TSimFinger{};
}

void TSimGestureScript::Press(int Finger, double X, double Y, double Pressure) {
  // Positions are clamped to 0..1 but pressure is kept as given, so a hard press can exceed 1.
  FFingers[static_cast<size_t>(Finger)] = {true, std::clamp(X, 0.0, 1.0), std::clamp(Y, 0.0, 1.0), Pressure};
}
