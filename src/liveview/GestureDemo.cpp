/*
 * Animates a small 3-D scene from touch gestures. A turning carrier (Turner) holds the ball and
 * moves and turns it, and a pitching carrier (Pitcher) tilts it; each has an inertia whose speeds
 * decay under TDamping. BeforeGestures, GestureShown and GestureTimerExpired, called from frame
 * processing, apply torques, forces, zoom or material changes, or start the tap animation. Nothing
 * moves until Advance is called with the elapsed seconds. Advance integrates in substeps with wall
 * bounces, runs the tap steps on a fixed clock, ages the gesture text and keeps the ball on the
 * visible floor.
 */
#include "liveview/GestureDemo.h"

#include <algorithm>
#include <cmath>

namespace {

// Long frames are split so that damping and the wall check never act on a step longer than 1 ms.
constexpr double kMaxMoveStep = 0.001;  // seconds: the carriers move in steps no longer than this
// Lets a tap step fire when rounding leaves the elapsed time a hair below kTapStepSeconds.
constexpr double kTimeSlack = 1e-9;

// Damping of the carriers while the demo starts or stops, and (Vandor firmware) while fingers
// are on the pad or have all lifted.
constexpr TDamping kTranslationDamping{10, 10, 0};
constexpr TDamping kRotationDamping{1, 1, 0};
constexpr TDamping kRotationDampingTouching{0, 1, 0};
constexpr TDamping kRotationDampingLifted{8, 8, 0};

// Vandor hold-scroll torques and their times.
constexpr double kHoldScrollDivisor = 5;
// A hold-scroll pitch torque lasts this long, unlike turning, which uses kGestureTorqueSeconds.
constexpr double kHoldScrollPitchSeconds = 1.0;

// Bit of GestureEvents0 that stays set while a press-and-hold lasts, the value 2 of the gesture
// tables.
constexpr uint8_t kPressAndHoldBit = 1 << 1;

// The carrier's floor limits of the demo camera, as lines z = Slope x + Offset (not flipped) or
// x = Slope z + Offset (flipped).
constexpr double kNotFlippedFar = 36, kNotFlippedNear = 20;
constexpr double kNotFlippedTopSlope = -0.4126984, kNotFlippedTopOffset = 36.4444444;
constexpr double kNotFlippedBottomSlope = 0.4126984, kNotFlippedBottomOffset = -20.4444444;
constexpr double kFlippedFar = 35, kFlippedNear = 20;
constexpr double kFlippedLowSlope = 0.4354839, kFlippedLowOffset = -14.0645161;
constexpr double kFlippedHighSlope = -0.4032258, kFlippedHighOffset = 39.0967742;

// An angle in degrees brought into (-180, 180].
double WrapDegrees(double Angle) {
  // Examples: 370 becomes 10, -190 becomes 170 and 540 becomes 180.
  Angle = std::fmod(Angle, 360.0);
  if (Angle > 180) Angle -= 360;
  if (Angle <= -180) Angle += 360;
  return Angle;
}

double Length(const TVec3& V) { return std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z); }

}  // namespace

double TDamping::Apply(double Speed, double Seconds) const {
  if (Speed == 0) return 0;
  const double Magnitude = std::abs(Speed);
  // The loss grows with the speed's magnitude and is taken off towards zero; e.g. Constant 1,
  // Linear 0.5, Quadratic 0 and Speed -4 over 0.1 s lose 0.3 and give -3.7.
  const double Loss = (Constant + Linear * Magnitude + Quadratic * Magnitude * Magnitude) * Seconds;
  // A loss that would overshoot stops the motion instead of reversing it.
  if (Loss >= Magnitude) return 0;
  return Speed > 0 ? Speed - Loss : Speed + Loss;
}

TGestureDemo::TGestureDemo(const TGestureDemoLinks& Links) : FLinks(Links) { Turner.Position = kDemoCarrierStart; }

std::array<TDemoWall, 2> TGestureDemo::Walls() const {
  // The row count is clamped to 1..kLiveRows, so the right wall sits at X 0.5 with one row; 10
  // rows put it at 18.5.
  const int Rows = std::clamp(FLinks.UsedTxs, 1, kLiveRows);
  TDemoWall Left, Right;
  Left.Centre = {-2.5, 4, 8};                  // WallCubeL
  Right.Centre = {2.0 * Rows - 1.5, 4, 8};     // WallCubeR: (28.5, 4, 8) with all rows in use
  return {Left, Right};
}

// ---- Entry and exit ----

void TGestureDemo::Toggled() {
  SingleTapIndex = 0;
  Material = 0;
  // While running, exactly one of sphere and box is visible, the sphere when available; while
  // stopped, neither is.
  FSphereVisible = SphereAvailable && Running();
  FBoxVisible = !SphereAvailable && Running();
  pickedObject = SphereAvailable ? TDemoObject::Sphere : TDemoObject::Box;
  TestCount = 0;
  // Start and stop damping for both carriers; the Vandor damping replaces it only at the next
  // finger landing or lift.
  SetDamping(kTranslationDamping, kRotationDamping, kRotationDamping);
  Pitcher.Inertia.TranslationDamping = kTranslationDamping;
  // Each run starts from rest, the ball where it starts.
  for (TDemoCarrier* Carrier : {&Turner, &Pitcher}) {
    Carrier->Inertia.TranslationSpeed = {};
    Carrier->Inertia.TurnSpeed = Carrier->Inertia.PitchSpeed = 0;
  }
  Turner.Position = kDemoCarrierStart;
  FTapTimer = FTapHold = false;
  FTapIndex = 0;
  FTapElapsed = 0;
  FWallHit = false;
  FWallHitCount = 0;
  // The gesture text and its fade start again blank.
  FText = {};
  FTextAge = 0;
  BottomText.clear();
}

void TGestureDemo::PlaceCamera(TViewCamera& Camera) {
  // Does nothing while stopped, leaving the camera as the caller set it.
  if (!Running()) return;
  Camera.Target = TViewCamera::kDefaultTarget;
  Camera.Offset = FLinks.Flip ? kDemoCameraFlipped : kDemoCameraNotFlipped;
  // Only X and Z follow the target; the height stays where the tap animation left it.
  Turner.Position.X = Camera.Target.X;
  Turner.Position.Z = Camera.Target.Z;
  if (FLinks.Flip) {
    Turner.TurnAngle = 0;
    Pitcher.PitchAngle = 0;
  } else {
    Turner.TurnAngle = 90;
  }
}

void TGestureDemo::SetDamping(const TDamping& TurnerTranslation, const TDamping& TurnerRotation,
                              const TDamping& PitcherRotation) {
  Turner.Inertia.TranslationDamping = TurnerTranslation;
  Turner.Inertia.RotationDamping = TurnerRotation;
  Pitcher.Inertia.RotationDamping = PitcherRotation;
}

// ---- Gestures ----

void TGestureDemo::BeforeGestures(const TLiveData& Live, bool Vandor) {
  if (!Running()) return;
  // Releasing the hold jumps the tap index to the half, the first rising step, and restarts the
  // step clock so that the ball climbs back.
  if (FTapHold && (Live.GestureEvents0 & kPressAndHoldBit) == 0) {
    FTapIndex = kTapSteps / 2;
    FTapHold = false;
    StartTapTimer();
  }
  if (!Vandor) return;
  // Only changes count: the first finger landing switches to touching damping and the last lift to
  // lifted damping; a steady finger count changes nothing.
  if (Live.NoOfTouches > 0 && Live.PrevNoOfTouches == 0)
    SetDamping(kTranslationDamping, kRotationDampingTouching, kRotationDampingTouching);
  else if (Live.NoOfTouches == 0 && Live.PrevNoOfTouches > 0)
    SetDamping(kTranslationDamping, kRotationDampingLifted, kRotationDampingLifted);
}

void TGestureDemo::GestureShown(TGesture Gesture, const TLiveData& Live) {
  if (!Running()) return;
  FText = GestureText(Gesture);
  FTextAge = 0;
  const double RelX = Live.RelXPos, RelY = Live.RelYPos;
  const TViewDirection Direction = FLinks.ViewDir;
  switch (Gesture) {
    case TGesture::SingleTap:
      // A tap during the descent is ignored. A tap during the rise mirrors the index, so the ball
      // goes down again from its current height; e.g. were kTapSteps 10, index 7 (5 down, 2 up)
      // would become 3, giving two more steps down and then five up back to the start.
      if (!FTapTimer) {
        FTapIndex = 0;
        StartTapTimer();
      } else if (FTapIndex >= kTapSteps / 2 + 1) {
        FTapIndex = kTapSteps - FTapIndex;
        StartTapTimer();
      }
      break;
    case TGesture::PressAndHold:
      // The ball descends, and TapTimerTimer stops the clock at the bottom while FTapHold is set;
      // BeforeGestures or GestureTimerExpired release it.
      if (!FTapHold) {
        FTapIndex = 0;
        FTapHold = true;
        StartTapTimer();
      }
      break;
    case TGesture::SwipeXMinus:
    case TGesture::SwipeXPlus:
      pickedObject = TDemoObject::TurnCarrier;
      // Turning torque is 4 x RelX; the sign of RelX sets the direction, whichever swipe case
      // matched.
      Turner.Inertia.ApplyTorque(kGestureTorqueSeconds, 4 * RelX, 0);
      break;
    case TGesture::SwipeYPlus:
    case TGesture::SwipeYMinus:
      pickedObject = TDemoObject::PitchCarrier;
      Pitcher.Inertia.ApplyTorque(kGestureTorqueSeconds, 0, -4 * RelY);
      break;
    case TGesture::HorizontalScroll:
      pickedObject = TDemoObject::TurnCarrier;
      // Scrolls move the ball only in the north and west views; in other views they select the
      // carrier but push nothing.
      if (Direction == TViewDirection::vdNorth)
        Push(RelX, 0);
      else if (Direction == TViewDirection::vdWest)
        Push(0, -RelX);
      break;
    case TGesture::VerticalScroll:
      // After a wall hit, vertical scrolls are counted and dropped. The one reaching
      // kWallHitScrolls clears the hit, and Bounce resets the count while the ball still touches a
      // wall.
      if (FWallHit) {
        if (++FWallHitCount >= kWallHitScrolls) {
          FWallHit = false;
          FWallHitCount = 0;
        }
        break;
      }
      pickedObject = TDemoObject::TurnCarrier;
      if (Direction == TViewDirection::vdNorth)
        Push(0, RelY);
      else if (Direction == TViewDirection::vdWest)
        Push(RelY, 0);
      break;
    case TGesture::ZoomIn:
    case TGesture::ZoomOut:
      // Example: RelX 40 zooms by 2; a zoom out comes with negative RelX, so Amount shrinks the
      // scale.
      Zoom(RelX / 20, Gesture == TGesture::ZoomIn);
      break;
    case TGesture::TwoFingerTap:
      // The index cycles through 0..kDemoMaterials-1 even while the box is shown; the material
      // follows it only while the sphere is shown.
      if (++SingleTapIndex >= kDemoMaterials) SingleTapIndex = 0;
      if (SphereShown()) Material = SingleTapIndex;
      break;
    case TGesture::HoldScrollXMinus:
    case TGesture::HoldScrollXPlus:
      // Hold scroll X first levels the pitch; hold scroll Y likewise sets the turn to its upright
      // angle for the current flip.
      if (Pitcher.PitchAngle != 0) Pitcher.PitchAngle = 0;
      Turner.Inertia.ApplyTorque(kGestureTorqueSeconds, -RelX / kHoldScrollDivisor, 0);
      break;
    case TGesture::HoldScrollYPlus:
    case TGesture::HoldScrollYMinus: {
      const double Upright = FLinks.Flip ? 0 : 90;
      if (Turner.TurnAngle != Upright) Turner.TurnAngle = Upright;
      Pitcher.Inertia.ApplyTorque(kHoldScrollPitchSeconds, 0, -RelY / kHoldScrollDivisor);
      break;
    }
  }
}

void TGestureDemo::GestureTimerExpired() {
  FText = {};
  FTextAge = 0;
  // The text always clears. A held press is released here only in event mode, and EventMode is
  // checked for a target before it is called.
  if (!Running() || !FTapHold || !FLinks.EventMode || !FLinks.EventMode()) return;
  FTapIndex = kTapSteps / 2;
  FTapHold = false;
  StartTapTimer();
}

// The turning carrier is pushed over 0.4 s; the force is kept for what shows it.
void TGestureDemo::Push(double X, double Z) {
  Test = {X, 0, Z, 200};
  ++TestCount;
  Turner.Inertia.ApplyForce(kGestureTorqueSeconds, {X, 0, Z});
  appliedInertia = TDemoObject::TurnCarrier;
}

// The sphere when it is shown, else the box; its scale stays within 1 to 8.
void TGestureDemo::Zoom(double Amount, bool In) {
  TVec3& Scale = SphereShown() ? SphereScale : BoxScale;
  const double NewX = Scale.X + Amount;
  // Only X is tested, and all three axes move by the same amount, so a scale that starts uniform
  // stays uniform.
  if (In ? NewX >= kMaxZoomScale : NewX < kMinZoomScale) return;
  Scale.X += Amount;
  Scale.Y += Amount;
  Scale.Z += Amount;
}

// ---- Time ----

void TGestureDemo::StartTapTimer() {
  // The step clock starts at zero, so the first step runs after a full kTapStepSeconds.
  FTapTimer = true;
  FTapElapsed = 0;
}

void TGestureDemo::TapTimerTimer() {
  // The first half of the steps lowers the ball. At the half, a held press stops the clock with
  // the ball down; otherwise each later step raises it by the same height.
  if (FTapIndex <= kTapSteps / 2 - 1) {
    Turner.Position.Y -= kTapStepHeight;
  } else if (FTapHold) {
    FTapTimer = false;
    return;
  } else {
    Turner.Position.Y += kTapStepHeight;
  }
  // After kTapSteps steps the ball is back at its start height.
  if (++FTapIndex >= kTapSteps) FTapTimer = false;
}

void TGestureDemo::Advance(double Seconds) {
  if (!Running() || Seconds <= 0) return;
  MoveCarriers(Seconds);
  if (FTapTimer) {
    FTapElapsed += Seconds;
    // A long frame can run several steps; the loop ends as soon as a step stops the clock.
    while (FTapTimer && FTapElapsed >= kTapStepSeconds - kTimeSlack) {
      FTapElapsed -= kTapStepSeconds;
      TapTimerTimer();
    }
  }
  if (!FText.empty()) FTextAge += Seconds;
  KeepOnVisibleFloor();
}

void TGestureDemo::MoveCarriers(double Seconds) {
  // Example: 16.5 ms gives 17 substeps of about 0.97 ms; a tiny time still takes one.
  const int Steps = std::max(1, static_cast<int>(std::ceil(Seconds / kMaxMoveStep)));
  const double Step = Seconds / Steps;
  for (int I = 0; I < Steps; ++I) {
    for (TDemoCarrier* Carrier : {&Turner, &Pitcher}) {
      TInertia& In = Carrier->Inertia;
      Carrier->Position.X += In.TranslationSpeed.X * Step;
      Carrier->Position.Y += In.TranslationSpeed.Y * Step;
      Carrier->Position.Z += In.TranslationSpeed.Z * Step;
      Carrier->TurnAngle = WrapDegrees(Carrier->TurnAngle + In.TurnSpeed * Step);
      Carrier->PitchAngle = WrapDegrees(Carrier->PitchAngle + In.PitchSpeed * Step);
      const double Speed = Length(In.TranslationSpeed);
      if (Speed > 0) {
        // Damping acts on the speed's magnitude and rescales the vector, so the direction is kept.
        const double Factor = In.TranslationDamping.Apply(Speed, Step) / Speed;
        In.TranslationSpeed = {In.TranslationSpeed.X * Factor, In.TranslationSpeed.Y * Factor, In.TranslationSpeed.Z * Factor};
      }
      In.TurnSpeed = In.RotationDamping.Apply(In.TurnSpeed, Step);
      In.PitchSpeed = In.RotationDamping.Apply(In.PitchSpeed, Step);
    }
    // Walls are checked after every substep, not once per frame.
    Bounce();
  }
}

// The ball goes back off a wall it reaches, with part of its speed; pushing on towards the wall
// is ignored for a while then.
void TGestureDemo::Bounce() {
  const double Radius = ObjectRadius();
  TVec3& P = Turner.Position;
  TVec3& V = Turner.Inertia.TranslationSpeed;
  for (const TDemoWall& Wall : Walls()) {
    // A wall counts only where the ball overlaps it in Z, widened by the ball's radius.
    if (std::abs(P.Z - Wall.Centre.Z) > Wall.Size.Z / 2 + Radius) continue;
    const bool Left = Wall.Centre.X < 0;
    const double Face = Left ? Wall.Centre.X + Wall.Size.X / 2 : Wall.Centre.X - Wall.Size.X / 2;
    const bool Reached = Left ? P.X - Radius < Face : P.X + Radius > Face;
    if (!Reached) continue;
    // The ball is put back against the face; its X speed is reversed and scaled by kWallBounce
    // only when it moves into the wall.
    P.X = Left ? Face + Radius : Face - Radius;
    if (Left ? V.X < 0 : V.X > 0) V.X = -V.X * kWallBounce;
    FWallHit = true;
    FWallHitCount = 0;
  }
}

void TGestureDemo::KeepOnVisibleFloor() {
  TVec3& P = Turner.Position;
  const double Txs = FLinks.MaxTxs, Rxs = FLinks.MaxRxs;
  if (!FLinks.Flip) {
    // Not flipped, X stays in a band around MaxTxs and Z between two slanted lines shifted by the
    // unused columns; flipped, X and Z swap roles and the shift is by the unused rows.
    P.X = std::clamp(P.X, Txs - kNotFlippedFar, Txs + kNotFlippedNear);
    P.Z = std::min(P.Z, kNotFlippedTopSlope * P.X + kNotFlippedTopOffset + (kLiveColumns - Rxs));
    P.Z = std::max(P.Z, kNotFlippedBottomSlope * P.X + kNotFlippedBottomOffset + (kLiveColumns - Rxs));
  } else {
    P.Z = std::clamp(P.Z, Rxs - kFlippedFar, Rxs + kFlippedNear);
    P.X = std::max(P.X, kFlippedLowSlope * P.Z + kFlippedLowOffset - (kLiveRows - Txs));
    P.X = std::min(P.X, kFlippedHighSlope * P.Z + kFlippedHighOffset - (kLiveRows - Txs));
  }
}

// ---- What the scene shows ----

double TGestureDemo::ObjectRadius() const {
  // Radius of the shown object; when neither is shown, the sphere's if a sphere is available.
  return SphereShown() || (!BoxShown() && SphereAvailable) ? kSphereRadius * SphereScale.X : kBoxHalfSize * BoxScale.X;
}

double TGestureDemo::TextOpacity() const {
  if (FText.empty() || !Running()) return 0;
  const double Left = kTextShownSeconds - FTextAge;
  // Full opacity until the last kTextFadeSeconds of kTextShownSeconds, then a linear fall to zero;
  // e.g. with half the fade time left, 0.5.
  if (Left >= kTextFadeSeconds) return 1;
  return std::max(0.0, Left / kTextFadeSeconds);
}
