/*
 * Tests for the 3D view's camera and for how the view model drives it. Camera tests call Place,
 * MoveAroundTarget and FacingDirection on a bare TViewCamera and check its Offset, which is the
 * camera position relative to Target. Model tests go through TViewModel's rotate buttons and mouse
 * handlers, then check FViewDir, FFlip, Camera.Offset and the rebuilt grid together. The
 * navigation fixture sets up a 3D view first. Each drag is a MouseDown followed by a MouseMove,
 * because moves are measured against the last recorded mouse position.
 */
#include "liveview/ViewModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using enum TViewDirection;

// ---- Placement ----

struct TPlacementCase {
  // The view direction and display mode passed to Place.
  TViewDirection Direction;
  bool Display3D;
  // Expected camera offset from the target, compared exactly.
  TVec3 Offset;
  // Not normalised; the loop divides it by its length before comparing.
  TVec3 ScreenUp;  // the scene direction that is up on the screen
};

// In 2D the camera sits almost straight above the target, with a 0.0001 horizontal offset on the
// side opposite screen-up: north has Z = +0.0001 and up is (0, 0, -1). In 3D each ScreenUp is
// perpendicular to its offset. For north, (0, 25, 36)·(0, 36, -25) = 900 - 900 = 0.
TEST(ViewCamera, PlacementForEachViewDirectionAndDisplay) {
  const TPlacementCase Cases[] = {
      {vdNorth, false, {0, 28.2, 0.0001}, {0, 0, -1}}, {vdSouth, false, {0, 28.2, -0.0001}, {0, 0, 1}},
      {vdEast, false, {-0.0001, 18.2, 0}, {1, 0, 0}},  {vdWest, false, {0.0001, 18.2, 0}, {-1, 0, 0}},
      {vdNorth, true, {0, 25, 36}, {0, 36, -25}},      {vdSouth, true, {0, 25, -36}, {0, 36, 25}},
      {vdEast, true, {-35, 26, 0}, {26, 35, 0}},       {vdWest, true, {19, 26, 0}, {-26, 19, 0}},
  };
  for (const TPlacementCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(C.Direction) << (C.Display3D ? " 3D" : " 2D"));
    TViewCamera Camera;
    Camera.Place(C.Direction, C.Display3D, false);
    EXPECT_EQ(Camera.Offset, C.Offset);
    EXPECT_EQ(Camera.Target, (TVec3{13, 1, 8}));
    const TVec3 Up = Camera.Up();
    // For example, (0, 36, -25) has length sqrt(1921) ≈ 43.83, so Up() must be about (0, 0.821,
    // -0.570) to within 1e-4.
    const double Norm = std::sqrt(C.ScreenUp.X * C.ScreenUp.X + C.ScreenUp.Y * C.ScreenUp.Y + C.ScreenUp.Z * C.ScreenUp.Z);
    EXPECT_NEAR(Up.X, C.ScreenUp.X / Norm, 1e-4);
    EXPECT_NEAR(Up.Y, C.ScreenUp.Y / Norm, 1e-4);
    EXPECT_NEAR(Up.Z, C.ScreenUp.Z / Norm, 1e-4);

    // With the third argument true, X and Z stay as before and only the height is replaced by
    // kHiddenChannelsHeight.
    Camera.Place(C.Direction, C.Display3D, true);
    EXPECT_EQ(Camera.Offset, (TVec3{C.Offset.X, kHiddenChannelsHeight, C.Offset.Z}));
  }
}

// The visible width at tile-top level is 2 × kViewTanHalfWidth × (camera height above the target +
// 2). West gives 18.2 + 2 = 20.2 and must frame 20 units. North gives 30.2 and must frame 30, each
// to within half a percent.
TEST(ViewCamera, TwoDViewOfTheWholeMatrixFillsTheViewerWidth) {
  // The tiles' tops lie 2 below the target; the grid is 20 units wide unflipped (seen from
  // the west) and 30 flipped (from the north).
  const double Unflipped = 2 * kViewTanHalfWidth * (TViewCamera::Placement(vdWest, false, false).Y + 2);
  const double Flipped = 2 * kViewTanHalfWidth * (TViewCamera::Placement(vdNorth, false, false).Y + 2);
  EXPECT_NEAR(Unflipped / 20, 1, 0.005);
  EXPECT_NEAR(Flipped / 30, 1, 0.005);
}

// ---- Facing side ----

struct TFacingCase {
  // Horizontal offset of the camera from the target; the height does not affect the result.
  double X, Z;
  // Empty when the camera has no horizontal offset, that is, when it is straight above the target.
  std::optional<TViewDirection> Facing;
};

// Positive X is the west side and positive Z the north side. An offset of (1, tan 37°) lies 37°
// off the west axis toward north and counts as north, while 35° still counts as west. The boundary
// therefore falls between them, mirrored on the east-south side.
TEST(ViewCamera, FacingSideByAngleAroundTheTarget) {
  // Returns only the sine; dividing it by the cosine in the table gives the tangent, so Z/X =
  // tan(angle).
  auto At = [](double Degrees) { return std::sin(Degrees * 3.14159265358979 / 180); };
  const TFacingCase Cases[] = {
      {1, 0, vdWest},       {-1, 0, vdEast},       {0, 1, vdNorth},        {0, -1, vdSouth},
      {1, At(37) / std::cos(37 * 3.14159265358979 / 180), vdNorth},
      {1, At(35) / std::cos(35 * 3.14159265358979 / 180), vdWest},
      {-1, -At(35) / std::cos(35 * 3.14159265358979 / 180), vdEast},
      {-1, -At(37) / std::cos(37 * 3.14159265358979 / 180), vdSouth},
      {0, 0, std::nullopt},
  };
  for (const TFacingCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X << "," << C.Z);
    TViewCamera Camera;
    Camera.Offset = {C.X, 10, C.Z};
    EXPECT_EQ(Camera.FacingDirection(), C.Facing);
  }
}

// The first argument of MoveAroundTarget pitches the camera and the second turns it about the
// vertical. The 3D west offset (19, 26, 0) turned by 90 becomes (0, 26, 19): the same height and
// horizontal radius, now on the north side.
TEST(ViewCamera, TurningKeepsTheDistanceAndPitchStopsShortOfThePoles) {
  TViewCamera Camera;
  Camera.Place(vdWest, true, false);
  const double Distance = Camera.DistanceToTarget();
  Camera.MoveAroundTarget(0, 90);  // a quarter turn from west to north
  EXPECT_NEAR(Camera.DistanceToTarget(), Distance, 1e-9);
  EXPECT_NEAR(Camera.Offset.Y, 26, 1e-9);
  EXPECT_NEAR(Camera.Offset.X, 0, 1e-9);
  EXPECT_NEAR(Camera.Offset.Z, 19, 1e-9);

  Camera.MoveAroundTarget(-400, 0);  // far over the top: stays just short of straight above
  EXPECT_GT(Camera.Offset.Y, 0.99 * Distance);
  EXPECT_LT(Camera.Offset.Y, Distance);
  // The pitch stops before the pole, so the camera stays on the north side instead of crossing to
  // the south.
  EXPECT_GT(Camera.Offset.Z, 0);
  Camera.MoveAroundTarget(400, 0);  // and just short of straight below
  EXPECT_LT(Camera.Offset.Y, -0.99 * Distance);
}

// ---- Rotation ----

struct TRotationCase {
  // The rotate button that is clicked.
  TRotateButton Button;
  // Flip state and view direction before the click; After is the expected direction.
  bool FlipBefore;
  TViewDirection Before, After;
};

// Every click toggles FFlip. For example, FlipRight while unflipped takes west to south, and
// FlipLeft while flipped takes north to east. With Display3D the camera is placed at the 3D
// placement for the new direction.
TEST(ViewCamera, RotateButtonsToggleTheFlipAndPickTheNewDirection) {
  using enum TRotateButton;
  const TRotationCase Cases[] = {
      {FlipRight, false, vdWest, vdSouth}, {FlipRight, false, vdEast, vdNorth},
      {FlipRight, true, vdNorth, vdWest},  {FlipRight, true, vdSouth, vdEast},
      {FlipLeft, false, vdWest, vdNorth},  {FlipLeft, false, vdEast, vdSouth},
      {FlipLeft, true, vdNorth, vdEast},   {FlipLeft, true, vdSouth, vdWest},
  };
  for (const TRotationCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(C.Button) << " " << C.FlipBefore << " "
                                    << static_cast<int>(C.Before));
    TViewModel View;
    // Fields are set directly so each case starts from its own state without a sequence of clicks.
    View.FFlip = C.FlipBefore;
    View.FViewDir = C.Before;
    TViewOptions Options;
    Options.Display3D = true;
    View.FlipLeftButtonClick(C.Button, Options);
    EXPECT_EQ(View.FFlip, !C.FlipBefore);
    EXPECT_EQ(View.FViewDir, C.After);
    EXPECT_EQ(View.Camera.Offset, TViewCamera::Placement(C.After, true, false));
    // The grid is rebuilt for the new flip state: tile (0, 0) sits at z = 17 unflipped, -1 flipped.
    EXPECT_FLOAT_EQ(View.GridCubes[0].Z, View.FFlip ? -1 : 17);
  }
}

// A default view starts at west and unflipped, so default options are enough to check that two
// opposite clicks return to it.
TEST(ViewCamera, SwitchXYRoundTripThroughTheRotateButtons) {
  // "Switch XY" ticked turns a west view left to north with the flip; unticking it brings it back.
  TViewModel View;
  const TViewOptions Options;
  View.FlipLeftButtonClick(TRotateButton::FlipLeft, Options);
  EXPECT_EQ(View.FViewDir, vdNorth);
  EXPECT_TRUE(View.FFlip);
  View.FlipLeftButtonClick(TRotateButton::FlipRight, Options);
  EXPECT_EQ(View.FViewDir, vdWest);
  EXPECT_FALSE(View.FFlip);
}

// ---- Mouse navigation ----

class ViewNavigation : public testing::Test {
protected:
  // Moves do nothing in 2D, so the fixture switches to 3D and lets SetupView place the camera
  // before any drag.
  ViewNavigation() {
    Options.Display3D = true;
    View.SetupView(Options);
  }
  // A drag from (X0, Y0) to (X1, Y1) with the given buttons.
  void Drag(unsigned Buttons, int X0, int Y0, int X1, int Y1, bool Active = true) {
    // Records the press position that the following move is measured from.
    View.MouseDown(X0, Y0);
    // Active false stands for an inactive window, in which the move is ignored.
    View.MouseMove(Buttons, X1, Y1, Active, Options);
  }
  TViewOptions Options;
  TViewModel View;
};

// Each move turns the camera 5°. FViewDir and the texts' roll change once, when the turn passes
// 36°, and the roll goes from 90 to 0 in a single step.
TEST_F(ViewNavigation, TurningFromWestToNorthTurnsTheTextsOnceAt36Degrees) {
  ASSERT_EQ(View.FViewDir, vdWest);
  ASSERT_FLOAT_EQ(View.GridText[0].Roll, 90);
  int Turns = 0;
  float Roll = View.GridText[0].Roll;
  // OnChanged runs on each change the view reports; counting only changes of roll between calls
  // gives the number of times the texts were turned.
  View.OnChanged = [&] {
    if (View.GridText[0].Roll != Roll) ++Turns;
    Roll = View.GridText[0].Roll;
  };
  View.MouseDown(100, 100);
  // Five degrees of turn per move leftwards: the camera's bearing falls from 90 (west) to 30,
  // and its angle a past the west-east axis rises from 0 to 60.
  for (int Move = 1; Move <= 12; ++Move) {
    View.MouseMove(kMouseLeft, 100 - 5 * Move, 100, true, Options);
    // Move 7 is 35° and stays west, while move 8 is 40° and gives north, matching the 35°/37°
    // facing cases.
    EXPECT_EQ(View.FViewDir, 5 * Move > 36 ? vdNorth : vdWest) << Move;
  }
  EXPECT_FLOAT_EQ(View.GridText[0].Roll, 0);
  EXPECT_EQ(Turns, 1);
}

// After Resized, the first move of a drag leaves the camera where it was and clears FBlockMove.
// The next move from 160 to 170 turns by -10°, not by 70° from the press at 100. So the blocked
// move still updates the last mouse position.
TEST_F(ViewNavigation, MoveAfterResizeDoesNotTurnTheView) {
  const TVec3 Before = View.Camera.Offset;
  View.Resized();
  Drag(kMouseLeft, 100, 100, 160, 130);
  EXPECT_EQ(View.Camera.Offset, Before);
  EXPECT_FALSE(View.Navigator.FBlockMove);
  View.MouseMove(kMouseLeft, 170, 130, true, Options);  // the next move turns by its own step only
  TViewCamera Expected;
  Expected.Offset = Before;
  Expected.MoveAroundTarget(0, -10);
  EXPECT_NEAR(View.Camera.Offset.X, Expected.Offset.X, 1e-9);
  EXPECT_NEAR(View.Camera.Offset.Z, Expected.Offset.Z, 1e-9);
}

// An inactive window, a move with no buttons and a 2D view each leave the camera offset unchanged.
TEST_F(ViewNavigation, MovesDoNothingIn2DOrInAnInactiveWindowOrWithoutButtons) {
  const TVec3 Before = View.Camera.Offset;
  Drag(kMouseLeft, 100, 100, 150, 150, false);
  EXPECT_EQ(View.Camera.Offset, Before);
  Drag(0, 100, 100, 150, 150);
  EXPECT_EQ(View.Camera.Offset, Before);
  Options.Display3D = false;
  // SetupView places the camera again for 2D, so the reference offset is read after it.
  View.SetupView(Options);
  const TVec3 Flat = View.Camera.Offset;
  Drag(kMouseLeft, 100, 100, 150, 150);
  EXPECT_EQ(View.Camera.Offset, Flat);
}

// Each both-button move scales the distance by 1.05^0.8 outward or inward, whatever its length. Y
// growing moves the camera away; no vertical change counts as moving nearer.
TEST_F(ViewNavigation, BothButtonsZoomByMouseDirection) {
  const double Distance = View.Camera.DistanceToTarget();
  Drag(kMouseLeft | kMouseRight, 100, 100, 100, 110);  // Y grows: further away
  EXPECT_NEAR(View.Camera.DistanceToTarget(), Distance * std::pow(1.05, 0.8), 1e-9);
  Drag(kMouseLeft | kMouseRight, 100, 110, 100, 100);
  // The outward and inward steps are reciprocal, so one of each restores the distance exactly.
  EXPECT_NEAR(View.Camera.DistanceToTarget(), Distance, 1e-9);
  Drag(kMouseLeft | kMouseRight, 100, 100, 120, 100);  // no vertical move: nearer
  EXPECT_NEAR(View.Camera.DistanceToTarget(), Distance * std::pow(1.05, -0.8), 1e-9);
  EXPECT_EQ(View.Navigator.ShiftState, kMouseLeft | kMouseRight);
}

// acos(Y / distance) is the angle from straight above. A 10-pixel move down with one button
// reduces it by exactly 10°.
TEST_F(ViewNavigation, OneButtonPitchesWithVerticalMoves) {
  const double Before = std::acos(View.Camera.Offset.Y / View.Camera.DistanceToTarget());
  Drag(kMouseRight, 100, 100, 100, 110);  // pitch by -10 degrees: higher over the grid
  const double After = std::acos(View.Camera.Offset.Y / View.Camera.DistanceToTarget());
  EXPECT_NEAR((Before - After) * 180 / 3.14159265358979, 10, 1e-9);
  // xx and yy hold the last mouse position, so the next move is measured from (100, 110).
  EXPECT_EQ(View.Navigator.xx, 100);
  EXPECT_EQ(View.Navigator.yy, 110);
}

}  // namespace
