#pragma once
// The viewing camera of the channel-matrix view and the mouse navigation around it.
//
// The scene has y up; the channel tiles lie in the plane y = -1 with x along the Tx rows and z
// along the Rx columns (see TViewModel). The camera always aims at its target, the middle of
// the grid, and is placed relative to it: straight above for the 2D display, above and to one
// side for the 3D display. The projection is a perspective one with a fixed horizontal field of
// view, chosen so that the 2D view of the whole matrix fills the viewer.

#include <optional>

#include "liveview/ViewOptions.h"

struct TVec3 {
  double X = 0, Y = 0, Z = 0;
  friend bool operator==(const TVec3&, const TVec3&) = default;
};

// tan of half the horizontal field of view: a grid of width W fills the viewer at distance
// W / (2 x this) (20 units at 20.2, 30 units at 30.2, as the 2D placements give).
inline constexpr double kViewTanHalfWidth = 0.496;
inline constexpr double kNearPlane = 0.1;
inline constexpr double kDepthOfView = 1000;  // nothing further than this from the near plane is drawn

// The camera height that puts the tiles out of sight ("Hide Channels").
inline constexpr double kHiddenChannelsHeight = 2000;

class TViewCamera {
public:
  static constexpr TVec3 kDefaultTarget{13, 1, 8};  // the middle of the channel grid

  // The camera place for a view direction and display (relative to the target); "Hide
  // Channels" replaces the height by kHiddenChannelsHeight.
  static TVec3 Placement(TViewDirection Direction, bool Display3D, bool HideChannels);
  void Place(TViewDirection Direction, bool Display3D, bool HideChannels) {
    Offset = Placement(Direction, Display3D, HideChannels);
  }

  // Turns the camera around its target: Pitch degrees up or down over it (never over the top
  // or below the bottom), Turn degrees around the vertical axis through the target.
  void MoveAroundTarget(double Pitch, double Turn);
  // Multiplies the distance to the target by Factor.
  void AdjustDistanceToTarget(double Factor);
  double DistanceToTarget() const;

  TVec3 Position() const { return {Target.X + Offset.X, Target.Y + Offset.Y, Target.Z + Offset.Z}; }
  // The direction that is up on the screen; well defined also when looking straight down.
  TVec3 Up() const;

  // The side the camera looks from, by the angle a = arcsin(z / sqrt(x^2 + z^2)) of its place
  // around the target: north beyond +36 degrees, south beyond -36, in between east when x < 0
  // and west otherwise. None on the boundaries and straight above the target.
  std::optional<TViewDirection> FacingDirection() const;

  TVec3 Target = kDefaultTarget;
  TVec3 Offset = Placement(TViewDirection::vdWest, false, false);  // position relative to the target
};

// Mouse buttons and modifier keys as the navigation reads them.
enum TMouseState : unsigned {
  kMouseLeft = 1,
  kMouseRight = 2,
  kMouseMiddle = 4,
  kShiftKey = 8,
  kCtrlKey = 16,
  kAltKey = 32,
};

// Turning and zooming the camera with the mouse in the 3D display.
class TViewNavigator {
public:
  void MouseDown(int X, int Y);
  // The window was resized: the next mouse move does not turn the view.
  void Resized() { FBlockMove = true; }

  // One mouse move. Only in the 3D display of the active window: both left and right held
  // zoom (moving down, Y growing, takes the camera away by 1.05^0.8, else nearer by
  // 1.05^-0.8); one of them held turns the camera by (yy - Y) degrees of pitch and (xx - X)
  // degrees of turn. Returns the camera's new facing side when a turn changed it.
  std::optional<TViewDirection> MouseMove(unsigned State, int X, int Y, bool Active, bool Display3D,
                                          TViewCamera& Camera, TViewDirection Current);

  bool FBlockMove = false;
  int xx = 0, yy = 0;     // the last mouse position
  unsigned ShiftState = 0;  // the last buttons and modifier keys
};

// The view direction after a rotate button, from the flip state after its toggle.
TViewDirection RotatedViewDirection(TRotateButton Button, bool FlipAfter, TViewDirection Current);
