/*
 * Holds the camera only as an offset from its target, and derives everything else from that
 * offset. Placement gives fixed starting offsets. MoveAroundTarget converts the offset to
 * spherical angles, changes them and converts back, while AdjustDistanceToTarget scales it. Up and
 * FacingDirection compute the screen's up direction and the compass side from the offset.
 * TViewNavigator keeps the last mouse position between MouseDown and MouseMove, and each move
 * turns or zooms the camera by the difference from it. RotatedViewDirection maps a rotate button
 * and flip state to a new direction.
 */
#include "liveview/Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double Radians(double Degrees) { return Degrees * kPi / 180.0; }
constexpr double Degrees(double Radians) { return Radians * 180.0 / kPi; }

// Keeps the camera this far (in radians) from straight above and straight below the target.
constexpr double kPoleMargin = 0.025;
// The side is chosen beyond this angle from the west-east axis.
constexpr double kFacingAngle = 36.0;
constexpr double kZoomStep = 1.05;
constexpr double kZoomExponent = 0.8;

double Length(const TVec3& V) { return std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z); }

TVec3 Cross(const TVec3& A, const TVec3& B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

TVec3 Scaled(const TVec3& V, double Factor) { return {V.X * Factor, V.Y * Factor, V.Z * Factor}; }

}  // namespace

TVec3 TViewCamera::Placement(TViewDirection Direction, bool Display3D, bool HideChannels) {
  TVec3 Place;
  switch (Direction) {
    // The 2D offsets lean 0.0001 towards their side so the horizontal distance is never zero:
    // north's (0, 28.2, 0.0001) gives an angle of 90 degrees in FacingDirection and so reads as
    // north.
    case TViewDirection::vdNorth: Place = Display3D ? TVec3{0, 25, 36} : TVec3{0, 28.2, 0.0001}; break;
    case TViewDirection::vdSouth: Place = Display3D ? TVec3{0, 25, -36} : TVec3{0, 28.2, -0.0001}; break;
    case TViewDirection::vdEast: Place = Display3D ? TVec3{-35, 26, 0} : TVec3{-0.0001, 18.2, 0}; break;
    case TViewDirection::vdWest: Place = Display3D ? TVec3{19, 26, 0} : TVec3{0.0001, 18.2, 0}; break;
  }
  // Only the height is replaced, so the horizontal offset, and with it the facing side, is kept.
  if (HideChannels) Place.Y = kHiddenChannelsHeight;
  return Place;
}

void TViewCamera::MoveAroundTarget(double Pitch, double Turn) {
  const double Distance = DistanceToTarget();
  // A camera on its target has no angles, so the offset is left unchanged instead of dividing by
  // zero.
  if (Distance == 0) return;
  // Angle from straight above, and the bearing around the vertical axis (0 towards +z).
  const double FromAbove = std::clamp(std::acos(std::clamp(Offset.Y / Distance, -1.0, 1.0)) + Radians(Pitch),
                                      kPoleMargin, kPi - kPoleMargin);
  // A positive Turn lowers the bearing. For the 3D west place (19, 26, 0) the bearing is atan2(19,
  // 0) = 90 degrees, and Turn 10 gives 80.
  const double Bearing = std::atan2(Offset.X, Offset.Z) - Radians(Turn);
  // Converting back with the same Distance keeps the camera's distance to the target; only its
  // angles change.
  Offset = {Distance * std::sin(FromAbove) * std::sin(Bearing), Distance * std::cos(FromAbove),
            Distance * std::sin(FromAbove) * std::cos(Bearing)};
}

void TViewCamera::AdjustDistanceToTarget(double Factor) { Offset = Scaled(Offset, Factor); }

double TViewCamera::DistanceToTarget() const { return Length(Offset); }

TVec3 TViewCamera::Up() const {
  const double Distance = DistanceToTarget();
  if (Distance == 0) return {0, 1, 0};
  const TVec3 Forward = Scaled(Offset, -1.0 / Distance);
  // Right is the forward direction crossed with world up. It has no length when looking straight
  // up or down, and then +x is used so Up still has a direction.
  TVec3 Right = Cross(Forward, {0, 1, 0});
  const double RightLength = Length(Right);
  Right = RightLength < 1e-12 ? TVec3{1, 0, 0} : Scaled(Right, 1.0 / RightLength);
  const TVec3 Up = Cross(Right, Forward);
  return Scaled(Up, 1.0 / Length(Up));
}

std::optional<TViewDirection> TViewCamera::FacingDirection() const {
  const double Around = std::hypot(Offset.X, Offset.Z);
  if (Around == 0) return std::nullopt;
  // Angle follows the z share of the horizontal offset: (19, 26, 0) gives 0 degrees, so west since
  // x > 0; (0, 25, 36) gives 90, so north. Exactly 36 or -36 matches no branch and gives none.
  const double Angle = Degrees(std::asin(std::clamp(Offset.Z / Around, -1.0, 1.0)));
  if (Angle > kFacingAngle && Offset.Z > 0) return TViewDirection::vdNorth;
  const bool Sideways = Angle > -kFacingAngle && Angle < kFacingAngle;
  if (Sideways && Offset.X < 0) return TViewDirection::vdEast;
  if (Angle < -kFacingAngle && Offset.Z < 0) return TViewDirection::vdSouth;
  if (Sideways) return TViewDirection::vdWest;
  return std::nullopt;
}

void TViewNavigator::MouseDown(int X, int Y) {
  xx = X;
  yy = Y;
}

std::optional<TViewDirection> TViewNavigator::MouseMove(unsigned State, int X, int Y, bool Active, bool Display3D,
                                                        TViewCamera& Camera, TViewDirection Current) {
  // When inactive or in 2D the stored position is not updated either, so the first move afterwards
  // is measured from the older position.
  if (!Active || !Display3D) return std::nullopt;
  ShiftState = State;
  std::optional<TViewDirection> Changed;
  const bool Left = State & kMouseLeft, Right = State & kMouseRight;
  if (FBlockMove) {
    // The move after a resize only takes the new position, so that the next one does not jump.
    FBlockMove = false;
  } else if (Left && Right) {
    // The factor does not depend on how far the mouse moved. Moving down (Y above yy) gives
    // 1.05^0.8, about 1.04, further away; a move with no vertical change takes the other branch
    // and moves nearer.
    Camera.AdjustDistanceToTarget(std::pow(kZoomStep, yy - Y < 0 ? kZoomExponent : -kZoomExponent));
  } else if (Left || Right) {
    // Each pixel of movement counts as one degree: vertical movement gives pitch and horizontal
    // movement gives turn.
    Camera.MoveAroundTarget(yy - Y, xx - X);
    const std::optional<TViewDirection> Facing = Camera.FacingDirection();
    // A facing side is reported only when it differs from Current; none, on a boundary, reports
    // nothing.
    if (Facing && *Facing != Current) Changed = Facing;
  }
  xx = X;
  yy = Y;
  return Changed;
}

TViewDirection RotatedViewDirection(TRotateButton Button, bool FlipAfter, TViewDirection Current) {
  using enum TViewDirection;
  if (Button == TRotateButton::FlipRight) {
    // Flipped, FlipRight gives south from west and north from every other direction; unflipped, it
    // gives west from north and east from every other direction. The other button mirrors these
    // choices.
    if (FlipAfter) return Current == vdWest ? vdSouth : vdNorth;
    return Current == vdNorth ? vdWest : vdEast;
  }
  if (FlipAfter) return Current == vdWest ? vdNorth : vdSouth;
  return Current == vdNorth ? vdEast : vdWest;
}
