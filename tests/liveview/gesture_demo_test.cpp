// The gesture demo's scene: what each gesture does to the ball and its carriers, the tap bounce,
// the walls, the inertia dying away, the demo camera and the gesture text, all advanced by
// time steps given here.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "liveview/GestureDemo.h"

namespace {

// The demo reads the run flag, view direction, flip and matrix sizes through references, and event
// mode through the lambda. Tests can therefore change these fields after Demo is built.
class GestureDemoTest : public testing::Test {
protected:
  bool Running = true;
  TViewDirection ViewDir = TViewDirection::vdWest;
  bool Flip = false;
  int MaxTxs = 15, MaxRxs = 10, UsedTxs = 15;
  bool EventMode = false;
  TGestureDemo Demo{TGestureDemoLinks{Running, ViewDir, Flip, MaxTxs, MaxRxs, UsedTxs, [this] { return EventMode; }}};
  TLiveData Live;

  // Running is true, so each test starts with the demo switched on.
  void SetUp() override { Demo.Toggled(); }

  // Moves the relative movement into Live before showing, because gestures read their size from
  // RelXPos and RelYPos.
  void Show(TGesture Gesture, int RelX = 0, int RelY = 0) {
    Live.RelXPos = static_cast<int16_t>(RelX);
    Live.RelYPos = static_cast<int16_t>(RelY);
    Demo.GestureShown(Gesture, Live);
  }
  // Tap-timer steps, one at a time.
  void Steps(int Count) {
    for (int I = 0; I < Count; ++I) Demo.Advance(kTapStepSeconds);
  }
  // The tap bounce moves the turn carrier up and down, so its Y is the bounce height.
  double Height() const { return Demo.Turner.Position.Y; }
};

constexpr double kStart = 3.0;  // the carrier's height at rest
constexpr double kEps = 1e-9;

// ---- Entry and exit ----

TEST_F(GestureDemoTest, StartingShowsTheSphereWithTheFirstMaterialAndSetsTheDamping) {
  EXPECT_TRUE(Demo.SphereShown());
  EXPECT_FALSE(Demo.BoxShown());
  EXPECT_EQ(Demo.Material, 0);
  EXPECT_EQ(Demo.pickedObject, TDemoObject::Sphere);
  EXPECT_EQ(Demo.Turner.Inertia.RotationDamping, (TDamping{1, 1, 0}));
  EXPECT_EQ(Demo.Turner.Inertia.TranslationDamping, (TDamping{10, 10, 0}));
  EXPECT_EQ(Demo.Pitcher.Inertia.RotationDamping, (TDamping{1, 1, 0}));
  EXPECT_EQ(Demo.Pitcher.Inertia.TranslationDamping, (TDamping{10, 10, 0}));
  EXPECT_EQ(Demo.Turner.Position, kDemoCarrierStart);
  EXPECT_DOUBLE_EQ(Demo.ObjectRadius(), 2.0);

  Running = false;
  Demo.Toggled();
  EXPECT_FALSE(Demo.SphereShown());
  EXPECT_FALSE(Demo.BoxShown());
  EXPECT_EQ(Demo.TextOpacity(), 0);
}

// The box scales instead of the sphere. Zoom 20 makes BoxScale 2.0, while SphereScale keeps its
// start value.
TEST_F(GestureDemoTest, BoxStandsInWhenTheSphereIsUnavailable) {
  Demo.SphereAvailable = false;
  Demo.Toggled();
  EXPECT_FALSE(Demo.SphereShown());
  EXPECT_TRUE(Demo.BoxShown());
  EXPECT_EQ(Demo.pickedObject, TDemoObject::Box);
  Show(TGesture::ZoomIn, 20);
  EXPECT_DOUBLE_EQ(Demo.BoxScale.X, 2.0);
  EXPECT_DOUBLE_EQ(Demo.SphereScale.X, kSphereScale);
  EXPECT_DOUBLE_EQ(Demo.ObjectRadius(), 2.0);
}

// PlaceCamera always moves the carrier to {13, 3, 8}. Without flip it turns the carrier to 90 and
// keeps the pitch; with flip the turn and pitch go to 0, and the camera offset changes with it.
TEST_F(GestureDemoTest, DemoCameraAndCarrierFollowTheFlip) {
  struct TCase {
    bool Flip;
    TVec3 Offset;
    double Turn;
  };
  for (const TCase& c : {TCase{false, {45, 30, 0}, 90}, TCase{true, {0, 30, 45}, 0}}) {
    Flip = c.Flip;
    TViewCamera Camera;
    Camera.Offset = {1, 2, 3};
    Demo.Turner.Position = {1, 3, 2};
    Demo.Pitcher.PitchAngle = 30;
    Demo.PlaceCamera(Camera);
    EXPECT_EQ(Camera.Offset, c.Offset) << c.Flip;
    EXPECT_EQ(Camera.Target, TViewCamera::kDefaultTarget);
    EXPECT_EQ(Demo.Turner.Position, (TVec3{13, 3, 8})) << c.Flip;
    EXPECT_EQ(Demo.Turner.TurnAngle, c.Turn) << c.Flip;
    EXPECT_EQ(Demo.Pitcher.PitchAngle, c.Flip ? 0 : 30) << c.Flip;
  }
}

// ---- Taps ----

TEST_F(GestureDemoTest, TapBouncesDownAndBackUpInFourteenSteps) {
  // Each tap step moves 0.2: seven steps down reach 1.4 below the start at Path[6], and seven
  // steps up return at Path[13], after which the timer stops.
  Show(TGesture::SingleTap);
  std::vector<double> Path;
  for (int I = 0; I < kTapSteps; ++I) {
    Steps(1);
    Path.push_back(Height());
  }
  EXPECT_NEAR(Path[6], kStart - 1.4, kEps);
  EXPECT_NEAR(Path[13], kStart, kEps);
  EXPECT_FALSE(Demo.TapTimerRunning());
  Steps(5);
  EXPECT_NEAR(Height(), kStart, kEps);
}

TEST_F(GestureDemoTest, OneLongTimeStepRunsEveryTapStepItHolds) {
  Show(TGesture::SingleTap);
  // Advance runs every whole step in its time: five steps give 5 × 0.2 = 1.0 down.
  Demo.Advance(5 * kTapStepSeconds);
  EXPECT_NEAR(Height(), kStart - 1.0, kEps);
  Demo.Advance(1.0);
  EXPECT_NEAR(Height(), kStart, kEps);
  EXPECT_FALSE(Demo.TapTimerRunning());
}

TEST_F(GestureDemoTest, SecondTapOnTheWayUpBouncesFromTheMirroredStep) {
  Show(TGesture::SingleTap);
  // Index 10 is the third step up, so the height is 1.4 − 3 × 0.2 = 0.8 below the start.
  Steps(10);  // down 7, up 3
  EXPECT_NEAR(Height(), kStart - 0.8, kEps);
  Show(TGesture::SingleTap);
  // The new tap mirrors index 10 to 14 − 10 = 4, the step at the same height on the way down.
  // Three steps then reach the bottom at 7.
  EXPECT_EQ(Demo.FTapIndex, 4);
  Steps(3);  // down again to the bottom
  EXPECT_NEAR(Height(), kStart - 1.4, kEps);
  Steps(7);
  EXPECT_NEAR(Height(), kStart, kEps);
  EXPECT_FALSE(Demo.TapTimerRunning());
}

TEST_F(GestureDemoTest, SecondTapOnTheWayDownChangesNothing) {
  Show(TGesture::SingleTap);
  Steps(5);
  Show(TGesture::SingleTap);
  // During the descent a tap leaves the index alone, so the bounce ends after the usual 14 steps.
  EXPECT_EQ(Demo.FTapIndex, 5);
  Steps(9);
  EXPECT_NEAR(Height(), kStart, kEps);
}

TEST_F(GestureDemoTest, PressAndHoldStaysDownUntilItsBitGoes) {
  // The hold ends only when BeforeGestures sees bit 2 of GestureEvents0 clear. It then resumes
  // from the bottom index 7.
  Live.GestureEvents0 = 2;
  Show(TGesture::PressAndHold);
  EXPECT_TRUE(Demo.FTapHold);
  Steps(20);
  EXPECT_NEAR(Height(), kStart - 1.4, kEps);
  EXPECT_FALSE(Demo.TapTimerRunning());
  Demo.BeforeGestures(Live, false);  // still held
  EXPECT_TRUE(Demo.FTapHold);

  Live.GestureEvents0 = 0;
  Demo.BeforeGestures(Live, false);
  EXPECT_FALSE(Demo.FTapHold);
  EXPECT_EQ(Demo.FTapIndex, 7);
  Steps(7);
  EXPECT_NEAR(Height(), kStart, kEps);
}

TEST_F(GestureDemoTest, GestureTimerReleasesTheHoldOnlyInEventMode) {
  Live.GestureEvents0 = 2;
  Show(TGesture::PressAndHold);
  Steps(7);
  // Outside event mode the expiry keeps the hold. With EventMode true it releases the hold, and
  // the ball climbs back in seven steps.
  Demo.GestureTimerExpired();
  EXPECT_TRUE(Demo.FTapHold);
  EventMode = true;
  Demo.GestureTimerExpired();
  EXPECT_FALSE(Demo.FTapHold);
  Steps(7);
  EXPECT_NEAR(Height(), kStart, kEps);
}

// ---- Swipes, inertia ----

TEST_F(GestureDemoTest, SwipesGiveTheCarriersSpeedThatDiesAway) {
  struct TCase {
    TGesture Gesture;
    int RelX, RelY;
    TDemoObject Picked;
    double TurnSpeed, PitchSpeed;
  };
  // A swipe of 10 gives a turn speed of 16, so speed is 1.6 × movement. Y swipes invert the sign,
  // so RelY 5 gives a pitch speed of −8.
  const TCase Cases[] = {
      {TGesture::SwipeXPlus, 10, 0, TDemoObject::TurnCarrier, 16, 0},
      {TGesture::SwipeXMinus, -10, 0, TDemoObject::TurnCarrier, -16, 0},
      {TGesture::SwipeYPlus, 0, 5, TDemoObject::PitchCarrier, 0, -8},
      {TGesture::SwipeYMinus, 0, -5, TDemoObject::PitchCarrier, 0, 8},
  };
  for (const TCase& c : Cases) {
    Demo.Toggled();
    const double Turn = Demo.Turner.TurnAngle, Pitch = Demo.Pitcher.PitchAngle;
    Show(c.Gesture, c.RelX, c.RelY);
    EXPECT_EQ(Demo.pickedObject, c.Picked);
    EXPECT_DOUBLE_EQ(Demo.Turner.Inertia.TurnSpeed, c.TurnSpeed);
    EXPECT_DOUBLE_EQ(Demo.Pitcher.Inertia.PitchSpeed, c.PitchSpeed);
    Demo.Advance(0.5);
    const double Turned = Demo.Turner.TurnAngle - Turn, Pitched = Demo.Pitcher.PitchAngle - Pitch;
    EXPECT_EQ(Turned > 0, c.TurnSpeed > 0);
    EXPECT_EQ(Pitched > 0, c.PitchSpeed > 0);
    EXPECT_LT(std::abs(Demo.Turner.Inertia.TurnSpeed) + std::abs(Demo.Pitcher.Inertia.PitchSpeed),
              std::abs(c.TurnSpeed) + std::abs(c.PitchSpeed));
    Demo.Advance(10);
    EXPECT_EQ(Demo.Turner.Inertia.TurnSpeed, 0);
    EXPECT_EQ(Demo.Pitcher.Inertia.PitchSpeed, 0);
    // With damping 1 + 1 x speed the turn ends below the first speed's worth of a second.
    EXPECT_LE(std::abs(Demo.Turner.TurnAngle - Turn), std::abs(c.TurnSpeed));
    EXPECT_LE(std::abs(Demo.Pitcher.PitchAngle - Pitch), std::abs(c.PitchSpeed));
  }
}

TEST(Damping, TakesItsLossAndNeverPassesZero) {
  struct TCase {
    TDamping Damping;
    double Speed, Seconds, Expected;
  };
  // The loss is (a + b × |speed| + c × speed²) × seconds and never crosses zero. For {1, 1, 0} at
  // 10 for 0.01 s the loss is 11 × 0.01 = 0.11. For {10, 10, 0} at 1 for 0.1 s the loss is 2, so
  // the speed stops at 0.
  const TCase Cases[] = {
      {{1, 1, 0}, 10, 0.01, 10 - 0.11},  {{1, 1, 0}, -10, 0.01, -10 + 0.11}, {{10, 10, 0}, 1, 0.1, 0},
      {{0, 0, 2}, 3, 0.01, 3 - 0.18},    {{1, 1, 0}, 0, 1, 0},               {{0, 1, 0}, -0.5, 0.5, -0.25},
  };
  for (const TCase& c : Cases) EXPECT_NEAR(c.Damping.Apply(c.Speed, c.Seconds), c.Expected, kEps) << c.Speed;
}

// ---- Scrolls and walls ----

TEST_F(GestureDemoTest, ScrollsPushTheCarrierAlongTheViewsAxes) {
  struct TCase {
    TGesture Gesture;
    TViewDirection Direction;
    int RelX, RelY;
    std::array<double, 4> Force;
  };
  // Force holds X, Y, Z and a fourth value of 200, and the translation speed is 0.4 × force. Under
  // north a horizontal scroll pushes +X; under west the same scroll pushes −Z and a vertical
  // scroll pushes along X. Y never changes.
  const TCase Cases[] = {
      {TGesture::HorizontalScroll, TViewDirection::vdNorth, 6, 0, {6, 0, 0, 200}},
      {TGesture::HorizontalScroll, TViewDirection::vdWest, 6, 0, {0, 0, -6, 200}},
      {TGesture::VerticalScroll, TViewDirection::vdNorth, 0, -4, {0, 0, -4, 200}},
      {TGesture::VerticalScroll, TViewDirection::vdWest, 0, -4, {-4, 0, 0, 200}},
  };
  for (const TCase& c : Cases) {
    Demo.Toggled();
    ViewDir = c.Direction;
    Show(c.Gesture, c.RelX, c.RelY);
    EXPECT_EQ(Demo.Test, c.Force);
    EXPECT_EQ(Demo.TestCount, 1);
    EXPECT_EQ(Demo.pickedObject, TDemoObject::TurnCarrier);
    EXPECT_EQ(Demo.appliedInertia, TDemoObject::TurnCarrier);
    EXPECT_NEAR(Demo.Turner.Inertia.TranslationSpeed.X, c.Force[0] * 0.4, kEps);
    EXPECT_NEAR(Demo.Turner.Inertia.TranslationSpeed.Z, c.Force[2] * 0.4, kEps);
    const TVec3 Before = Demo.Turner.Position;
    Demo.Advance(2);
    EXPECT_EQ(Demo.Turner.Inertia.TranslationSpeed, (TVec3{}));
    EXPECT_EQ(Demo.Turner.Position.X - Before.X > 0, c.Force[0] > 0);
    EXPECT_EQ(Demo.Turner.Position.Z - Before.Z > 0, c.Force[2] > 0);
    EXPECT_EQ(Demo.Turner.Position.Y, Before.Y);
  }
}

TEST_F(GestureDemoTest, BallBouncesOffAWallAndIgnoresVerticalScrollsForAWhile) {
  ViewDir = TViewDirection::vdWest;  // vertical scrolls push along x, towards the walls
  // 1000 gives speed far past the wall at X 28 minus the radius. Within 0.3 s the ball hits it, is
  // held inside it, and its X speed reverses.
  Show(TGesture::VerticalScroll, 0, 1000);
  EXPECT_GT(Demo.Turner.Inertia.TranslationSpeed.X, 0);
  Demo.Advance(0.3);
  EXPECT_TRUE(Demo.FWallHit);
  EXPECT_LE(Demo.Turner.Position.X, 28 - Demo.ObjectRadius() + kEps);
  EXPECT_LE(Demo.Turner.Inertia.TranslationSpeed.X, 0) << "going back off the wall";
  Demo.Advance(3);
  EXPECT_GE(Demo.Turner.Position.X, -2 + Demo.ObjectRadius());

  const int Pushes = Demo.TestCount;
  // After a wall hit, vertical scrolls are ignored. The kWallHitScrolls-th one clears FWallHit
  // without pushing, and only the next one pushes again.
  for (int I = 0; I < kWallHitScrolls - 1; ++I) Show(TGesture::VerticalScroll, 0, 10);
  EXPECT_TRUE(Demo.FWallHit);
  EXPECT_EQ(Demo.TestCount, Pushes);
  Show(TGesture::VerticalScroll, 0, 10);
  EXPECT_FALSE(Demo.FWallHit);
  EXPECT_EQ(Demo.TestCount, Pushes);
  Show(TGesture::VerticalScroll, 0, 10);
  EXPECT_EQ(Demo.TestCount, Pushes + 1);
}

TEST_F(GestureDemoTest, NearWallStandsAfterTheLastRowInUse) {
  // With ten rows in use the near wall moves in to centre 18.5, and the ball stops at 18 minus its
  // radius.
  UsedTxs = 10;
  EXPECT_EQ(Demo.Walls()[1].Centre, (TVec3{18.5, 4, 8}));
  EXPECT_EQ(Demo.Walls()[0].Centre, (TVec3{-2.5, 4, 8}));
  ViewDir = TViewDirection::vdWest;
  Show(TGesture::VerticalScroll, 0, 1000);
  Demo.Advance(3);
  EXPECT_TRUE(Demo.FWallHit);
  EXPECT_LE(Demo.Turner.Position.X, 18 - Demo.ObjectRadius() + kEps);
}

TEST_F(GestureDemoTest, LeftWallStopsTheBallToo) {
  ViewDir = TViewDirection::vdNorth;
  Show(TGesture::HorizontalScroll, -1000, 0);
  Demo.Advance(3);
  EXPECT_TRUE(Demo.FWallHit);
  EXPECT_GE(Demo.Turner.Position.X, -2 + Demo.ObjectRadius() - kEps);
}

TEST_F(GestureDemoTest, CarrierIsKeptOnTheVisibleFloor) {
  struct TCase {
    bool Flip;
    TVec3 From, To;
  };
  // Without flip X is capped at 35 and Z is kept between two lines that depend on X. With flip Z
  // is capped at 30 and X is kept between lines that depend on Z.
  const TCase Cases[] = {
      {false, {50, 3, 8}, {35, 3, 8}},
      {false, {13, 3, 40}, {13, 3, -0.4126984 * 13 + 36.4444444}},
      {false, {13, 3, -40}, {13, 3, 0.4126984 * 13 - 20.4444444}},
      {true, {13, 3, 50}, {13, 3, 30}},
      {true, {-30, 3, 8}, {0.4354839 * 8 - 14.0645161, 3, 8}},
      {true, {40, 3, 8}, {-0.4032258 * 8 + 39.0967742, 3, 8}},
  };
  for (const TCase& c : Cases) {
    Flip = c.Flip;
    Demo.Turner.Position = c.From;
    Demo.KeepOnVisibleFloor();
    EXPECT_NEAR(Demo.Turner.Position.X, c.To.X, 1e-6) << c.Flip << " " << c.From.X << "," << c.From.Z;
    EXPECT_NEAR(Demo.Turner.Position.Z, c.To.Z, 1e-6) << c.Flip << " " << c.From.X << "," << c.From.Z;
  }
  // A smaller matrix keeps the ball on less floor.
  Flip = false;
  // A smaller matrix lowers the X cap to 30 and shifts the Z line by 5.
  MaxTxs = 10;
  MaxRxs = 5;
  Demo.Turner.Position = {50, 3, 50};
  Demo.KeepOnVisibleFloor();
  EXPECT_NEAR(Demo.Turner.Position.X, 30, 1e-6);
  EXPECT_NEAR(Demo.Turner.Position.Z, -0.4126984 * 30 + 36.4444444 + 5, 1e-6);
}

// ---- Zoom and materials ----

TEST_F(GestureDemoTest, ZoomStaysBetweenOneAndEight) {
  // Forty zooms of 10 stop at a scale of 7.5. Forty zooms out stop at 1.0, where the radius is
  // 0.5.
  for (int I = 0; I < 40; ++I) Show(TGesture::ZoomIn, 10);
  EXPECT_DOUBLE_EQ(Demo.SphereScale.X, 7.5);
  EXPECT_DOUBLE_EQ(Demo.SphereScale.Z, 7.5);
  for (int I = 0; I < 40; ++I) Show(TGesture::ZoomOut, -10);
  EXPECT_DOUBLE_EQ(Demo.SphereScale.X, 1.0);
  EXPECT_DOUBLE_EQ(Demo.SphereScale.Y, 1.0);
  EXPECT_DOUBLE_EQ(Demo.ObjectRadius(), 0.5);
}

TEST_F(GestureDemoTest, TwoFingerTapsCycleTheMaterials) {
  std::vector<int> Seen;
  for (int I = 0; I < 4; ++I) {
    // Two-finger taps cycle the three materials: 1, 2, 0, 1.
    Show(TGesture::TwoFingerTap);
    Seen.push_back(Demo.Material);
  }
  EXPECT_EQ(Seen, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(Demo.SingleTapIndex, 1);
}

// ---- Texts ----

TEST_F(GestureDemoTest, GestureTextShowsThenFadesAndGoesWithTheTimer) {
  EXPECT_EQ(Demo.Text(), "");
  // The text is fully shown until 0.7 s. At 0.85 s its opacity is 0.5, so it fades over 0.3 s, and
  // a new gesture resets it to 1 at once.
  Show(TGesture::ZoomOut, -3);
  EXPECT_EQ(Demo.Text(), "Zoom Out");
  EXPECT_EQ(Demo.TextOpacity(), 1);
  Demo.Advance(0.7);
  EXPECT_EQ(Demo.TextOpacity(), 1);
  Demo.Advance(0.15);
  EXPECT_NEAR(Demo.TextOpacity(), 0.5, 1e-6);
  Show(TGesture::SwipeXPlus, 3);  // a new gesture shows at once
  EXPECT_EQ(Demo.Text(), "Swipe X+");
  EXPECT_EQ(Demo.TextOpacity(), 1);
  Demo.Advance(1.2);
  EXPECT_EQ(Demo.TextOpacity(), 0);
  // Only the timer's expiry clears the faded text.
  Demo.GestureTimerExpired();
  EXPECT_EQ(Demo.Text(), "");
}

TEST_F(GestureDemoTest, NothingMovesWhileTheDemoIsNotRunning) {
  // While stopped, no gesture changes the position, speed, scale, tap index or text.
  Running = false;
  Demo.Toggled();
  Show(TGesture::SingleTap);
  Show(TGesture::SwipeXPlus, 20);
  Show(TGesture::ZoomIn, 20);
  Show(TGesture::TwoFingerTap);
  Demo.Advance(1);
  EXPECT_EQ(Demo.Turner.Position, kDemoCarrierStart);
  EXPECT_EQ(Demo.Turner.Inertia.TurnSpeed, 0);
  EXPECT_DOUBLE_EQ(Demo.SphereScale.X, kSphereScale);
  EXPECT_EQ(Demo.SingleTapIndex, 0);
  EXPECT_EQ(Demo.Text(), "");
}

// ---- Vandor firmware ----

TEST_F(GestureDemoTest, VandorDampingFollowsTheFingers) {
  // For Vandor, going from no fingers to one sets rotation damping {0, 1, 0}. Going from fingers
  // to none sets {8, 8, 0}, and translation damping is left alone.
  Live.PrevNoOfTouches = 0;
  Live.NoOfTouches = 1;
  Demo.BeforeGestures(Live, true);
  EXPECT_EQ(Demo.Turner.Inertia.RotationDamping, (TDamping{0, 1, 0}));
  EXPECT_EQ(Demo.Pitcher.Inertia.RotationDamping, (TDamping{0, 1, 0}));
  EXPECT_EQ(Demo.Turner.Inertia.TranslationDamping, (TDamping{10, 10, 0}));
  Live.PrevNoOfTouches = 2;
  Live.NoOfTouches = 0;
  Demo.BeforeGestures(Live, true);
  EXPECT_EQ(Demo.Turner.Inertia.RotationDamping, (TDamping{8, 8, 0}));
  EXPECT_EQ(Demo.Pitcher.Inertia.RotationDamping, (TDamping{8, 8, 0}));
  // The standard firmware leaves the damping alone.
  Demo.Toggled();
  Live.PrevNoOfTouches = 0;
  Live.NoOfTouches = 1;
  Demo.BeforeGestures(Live, false);
  EXPECT_EQ(Demo.Turner.Inertia.RotationDamping, (TDamping{1, 1, 0}));
}

TEST_F(GestureDemoTest, VandorHoldScrollsTurnAndPitchFromUpright) {
  // A hold scroll in X first sets the pitch upright, to 0. RelX 10 gives a turn speed of −10 / 5 ×
  // 0.4 = −0.8.
  Demo.Pitcher.PitchAngle = 25;
  Show(TGesture::HoldScrollXPlus, 10);
  EXPECT_EQ(Demo.Pitcher.PitchAngle, 0);
  EXPECT_DOUBLE_EQ(Demo.Turner.Inertia.TurnSpeed, -10.0 / 5 * 0.4);

  // A hold scroll in Y first sets the turn to 90, or 0 with flip. RelY −10 gives a pitch speed of
  // 10 / 5 × 1.0 = 2.
  Demo.Turner.TurnAngle = 37;
  Show(TGesture::HoldScrollYMinus, 0, -10);
  EXPECT_EQ(Demo.Turner.TurnAngle, 90);
  EXPECT_DOUBLE_EQ(Demo.Pitcher.Inertia.PitchSpeed, 10.0 / 5 * 1.0);
  Flip = true;
  Show(TGesture::HoldScrollYPlus, 0, 10);
  EXPECT_EQ(Demo.Turner.TurnAngle, 0);
  EXPECT_EQ(Demo.Text(), "Hold Scroll Y+");
}

}  // namespace
