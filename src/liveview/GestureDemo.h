#pragma once
// The gesture demo's scene without its window: a textured ball (or a box) above the trackpad
// plane that the controller's gestures bounce, turn, push and resize, two walls it bounces off,
// the demo camera, and the recognised gesture as a text that fades.
//
// The ball hangs in two carriers. The outer one (GLDummyCube5) moves over the floor and turns
// about the vertical axis; the inner one (GLDummyCube6) pitches. Each carrier has an inertia: a
// gesture gives it speed, and its damping takes the speed away again. Scale and material
// belong to the ball itself.
//
// Frame processing hands the gestures over (IGestureDemoReactions); the main window's update
// timer advances the scene by the time that passed (Advance), so the scene runs without a clock
// of its own. The tap bounce moves in steps of kTapStepSeconds, as many as the time allows.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "chip/LiveData.h"
#include "liveview/Camera.h"
#include "liveview/FrameProcessing.h"
#include "liveview/ViewOptions.h"

// A speed loses Constant + Linear x |speed| + Quadratic x speed^2 per second, never passing 0.
struct TDamping {
  double Constant = 0, Linear = 0, Quadratic = 0;
  double Apply(double Speed, double Seconds) const;
  friend bool operator==(const TDamping&, const TDamping&) = default;
};

// The speeds of a carrier (unit mass); forces and torques act over a time.
struct TInertia {
  TVec3 TranslationSpeed;  // units per second
  double TurnSpeed = 0;    // degrees per second about the vertical axis
  double PitchSpeed = 0;   // degrees per second
  TDamping TranslationDamping, RotationDamping;

  void ApplyTorque(double Seconds, double Turn, double Pitch) {
    TurnSpeed += Turn * Seconds;
    PitchSpeed += Pitch * Seconds;
  }
  void ApplyForce(double Seconds, const TVec3& Force) {
    TranslationSpeed.X += Force.X * Seconds;
    TranslationSpeed.Y += Force.Y * Seconds;
    TranslationSpeed.Z += Force.Z * Seconds;
  }
};

// A carrier: where it is, how it is turned and pitched (degrees), and its inertia.
struct TDemoCarrier {
  TVec3 Position;
  double TurnAngle = 0;
  double PitchAngle = 0;
  TInertia Inertia;
};

// What gestures act on (pickedObject).
enum class TDemoObject { None, TurnCarrier, PitchCarrier, Sphere, Box };

// A 1 x 10 x 20 wall box beside the floor (WallCubeL, WallCubeR): the first at the edge of Tx
// row 0, the second at the far edge of the last Tx row in use (of row 14 with all 15 in use).
struct TDemoWall {
  TVec3 Centre;
  TVec3 Size{1, 10, 20};
};

inline constexpr int kDemoMaterials = 3;  // "Lib0", "Lib1", "Lib2"
inline constexpr double kTapStepSeconds = 0.007;
inline constexpr double kTapStepHeight = 0.2;
inline constexpr int kTapSteps = 14;          // 7 down, 7 up
inline constexpr double kGestureTorqueSeconds = 0.4;
inline constexpr double kSphereRadius = 0.5;  // before scaling
inline constexpr double kSphereScale = 4;
inline constexpr double kBoxHalfSize = 1;
inline constexpr double kMaxZoomScale = 8;
inline constexpr double kMinZoomScale = 1;
inline constexpr int kWallHitScrolls = 30;   // vertical scrolls ignored after the ball hit a wall
inline constexpr double kWallBounce = 0.6;   // share of its speed the ball keeps off a wall
inline constexpr double kTextShownSeconds = 1.0;  // as long as the gesture timer keeps the text
inline constexpr double kTextFadeSeconds = 0.3;   // the last part of it, fading out

// The demo camera relative to the view's target, and the carrier's start place.
inline constexpr TVec3 kDemoCameraNotFlipped{45, 30, 0};
inline constexpr TVec3 kDemoCameraFlipped{0, 30, 45};
inline constexpr TVec3 kDemoCarrierStart{13, 3, 8};

// What the demo reads of the main window.
struct TGestureDemoLinks {
  const bool& Running;           // FDoGestureDemo
  const TViewDirection& ViewDir;
  const bool& Flip;
  const int& MaxTxs;              // FMaxTxs, FMaxRxs: the floor the ball is kept on
  const int& MaxRxs;
  const int& UsedTxs;             // Tx rows in use (MaxTxsView): the near wall stands after the last
  std::function<bool()> EventMode;  // the controller reports in event mode
};

class TGestureDemo : public IGestureDemoReactions {
public:
  explicit TGestureDemo(const TGestureDemoLinks& Links);

  // ---- Entry and exit (the main window's button) ----
  // Both start and stop: the ball with material "Lib0" shown (when running) and picked, or the
  // box when the sphere cannot be set up; the damping of the carriers; the tap and text reset.
  void Toggled();
  // The demo camera and the carrier's place and angles for the flip state (the view's set-up).
  void PlaceCamera(TViewCamera& Camera);

  // ---- IGestureDemoReactions ----
  void BeforeGestures(const TLiveData& Live, bool Vandor) override;
  void GestureShown(TGesture Gesture, const TLiveData& Live) override;
  void GestureTimerExpired() override;

  // ---- Time ----
  // The scene's behaviours over Seconds: the carriers' inertia and the walls, the tap bounce,
  // the text's fading; then the carrier is kept on the visible floor.
  void Advance(double Seconds);
  // Keeps the turning carrier inside the part of the floor the demo camera sees.
  void KeepOnVisibleFloor();

  // ---- What the scene shows ----
  bool Running() const { return FLinks.Running; }
  bool SphereShown() const { return Running() && FSphereVisible; }
  bool BoxShown() const { return Running() && FBoxVisible; }
  // The ball's size: the sphere's radius, or half the box's edge.
  double ObjectRadius() const;
  std::array<TDemoWall, 2> Walls() const;
  std::string_view Text() const { return FText; }  // the last gesture; empty when none
  double TextOpacity() const;                      // 1 while shown, fading to 0 at the end
  std::string BottomText;  // the value under the gesture (the Vandor firmware's), from the main window

  TDemoCarrier Turner;  // GLDummyCube5: moved, turned
  TDemoCarrier Pitcher; // GLDummyCube6: pitched, inside Turner
  TVec3 SphereScale{kSphereScale, kSphereScale, kSphereScale};
  TVec3 BoxScale{1, 1, 1};
  int Material = 0;  // the sphere's material "Lib" + Material

  // ---- The main window's fields of the demo ----
  TDemoObject pickedObject = TDemoObject::None;
  TDemoObject appliedInertia = TDemoObject::None;  // the object the last push acted on
  int SingleTapIndex = 0;
  int FTapIndex = 0;
  bool FTapHold = false;
  bool TapTimerRunning() const { return FTapTimer; }
  bool FWallHit = false;
  int FWallHitCount = 0;
  std::array<double, 4> Test{};  // the last push force (x, y, z, and its fourth component)
  int TestCount = 0;
  // False makes the sphere unavailable, as when its material cannot be set up: the box stands in.
  bool SphereAvailable = true;

  // One step of the tap timer (TapTimerTimer).
  void TapTimerTimer();

private:
  void Push(double X, double Z);
  void SetDamping(const TDamping& TurnerTranslation, const TDamping& TurnerRotation, const TDamping& PitcherRotation);
  void Zoom(double Amount, bool In);
  void StartTapTimer();
  void MoveCarriers(double Seconds);
  void Bounce();

  TGestureDemoLinks FLinks;
  bool FSphereVisible = false;
  bool FBoxVisible = false;
  bool FTapTimer = false;
  double FTapElapsed = 0;  // time towards the next tap step
  std::string_view FText;
  double FTextAge = 0;
};
