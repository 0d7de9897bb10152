#pragma once
// The live view as the main window drives it: the channel-matrix model and what it shows, its
// rotation, the view area's layout, the redraw, and the gesture demo's scene drawn inside it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "chip/SettingsTables.h"
#include "common/ControlStates.h"
#include "common/WindowServices.h"
#include "liveview/DisplayPresets.h"
#include "liveview/GestureDemo.h"
#include "liveview/ViewModel.h"
#include "session/Session.h"
#include "settings/SettingsUnit.h"

inline constexpr int kTouchPoints = 5;

// The channel matrix's extent: the chip's matrix and the rows and columns the view shows.
struct TMatrixExtent {
  int FMaxTxs = kGridTxs;
  int FMaxRxs = kGridRxs;
  int MaxTxsView = kGridTxs;
  int MaxRxsView = kGridRxs;
};

// The display options as the main window's controls hold them.
bool Ticked(const TControlStates& Controls, const std::string& Name);
bool Display3DChosen(const TControlStates& Controls);
TTextDisplay ChosenTextDisplay(const TControlStates& Controls);
TDrawMode ChosenDrawMode(const TControlStates& Controls);

// A colour given as a TColor value, whose bytes are blue, green, red from high to low.
TRGB TColorToRGB(uint32_t Color);

// The touch colours of points 1 to 5 and their contrast colours.
class TTouchColours {
public:
  explicit TTouchColours(IWindowServices& Services);
  const std::array<TRGB, kTouchPoints>& Colours() const { return FColours; }
  const std::array<TRGB, kTouchPoints>& Contrasts() const { return FContrasts; }
  // A double click on a touch point's panel (1 to 5): the chosen colour shows from the next refresh on.
  void XYPanelDblClick(int Number);

private:
  IWindowServices& FServices;
  std::array<TRGB, kTouchPoints> FColours{};
  std::array<TRGB, kTouchPoints> FContrasts{};
};

// Where the view area's panels are: the designed places recorded once, then each new size; the
// viewer takes the matrix's aspect.
class TViewArea {
public:
  // The window moves its panels to Layout(); unset while no window shows the view.
  std::function<void()> LayoutChanged;

  void Record(int Width, int Height, const TViewAreaLayout& Designed);
  void Resize(int Width, int Height);
  // OtherAspect: the matrix is turned, or the gesture demo shows.
  void PlaceViewer(bool OtherAspect);
  const TViewAreaLayout& Layout() const { return FLayout; }
  const TViewAreaDesign& Design() const { return FDesign; }

private:
  TViewAreaDesign FDesign;  // Spacing1 to Spacing3 and the viewer's original size
  TViewAreaLayout FLayout;
};

class TViewControl {
public:
  TViewControl(TSession& Session, TSettingsForm& SettingsForm, TControlStates& Controls, TMatrixExtent& Extent,
               const TTouchColours& TouchColours);
  TViewControl(const TViewControl&) = delete;
  TViewControl& operator=(const TViewControl&) = delete;

  TViewModel View;           // the channel-matrix view that the viewer draws
  TViewOptions ViewOptions;  // what the view shows; brought up to date before each set-up and redraw
  // The view model's direction: rotation, the display and the mouse turn it.
  TViewDirection& FViewDir = View.FViewDir;
  // The scene the controller's gestures move (its tap, wall and inertia state included).
  TGestureDemo GestureDemo;

  TViewArea Area;  // where the view area's panels are

  // ---- The redraw ----
  // The display refresh: texts, colours and heights of the channels from the live data.
  void Redraw();
  uint64_t DisplayRefreshes() const { return FDisplayRefreshes; }  // redraws since the program started
  bool CanDraw() const { return FCanDraw; }
  void HoldDrawing() { FCanDraw = false; }  // until the next redraw
  void SetupView();
  void ClearDrawing();
  // Everything the view reads, from the controls, the session and the settings window.
  void SyncViewOptions();

  // ---- What the view shows ----
  // The channel texts of the text display, read upright from the view direction.
  void ShowChannelTexts(TTextDisplay Text);
  // 2D or 3D with heights; the direction follows the settings window's "Switch XY".
  void Show3D(bool Heights);
  // The camera rises until the tiles are out of sight, or comes back.
  void HideChannels(bool Hide);
  void ToggleShowSelectedChannels() { FShowSelectedChannels = !FShowSelectedChannels; }
  bool TextsShown() const { return FDoText; }
  bool CountsAndReferencesShown() const { return FDoLTA; }
  bool HeightsShown() const { return FDoHeight; }
  bool Flipped() const { return FFlip; }

  // ---- The viewer ----
  // A click on the viewer (Width x Height pixels) where the last mouse press was: in the 3D
  // display a click on a channel's bar selects or deselects the channel in the settings window's
  // grid; any other click clears the drawing.
  void ViewerClick(int Width, int Height);
  // The settings window's view extent changed: the camera aims at the channels in use.
  void ViewExtentChanged();
  // The view back to its start-up extent.
  void ResetExtent();
  // Turns the matrix by 90 degrees; the viewer takes the other aspect and the texts their new places.
  void FlipLeftButtonClick(TRotateButton Button);
  // The view turns to match the controller's "Switch XY".
  void FollowSwitchXY(bool Switched);

  // ---- Layout: the window reports each new size of the view area ----
  void FormResize(int Width, int Height);
  void ContainerPanelResize();
  // No redraw for a resize from now on: the program is ending.
  void Closing() { FClosing = true; }
  bool IsClosing() const { return FClosing; }

  // ---- The gesture demo's scene ----
  // The scene appears or goes; the view keeps the demo's camera while it shows.
  void ShowGestureDemo(bool Running);
  bool GestureDemoShown() const { return FDoGestureDemo; }

private:
  void KeepDemoCamera();

  TSession& FSession;
  TSettingsForm& FSettingsForm;
  TControlStates& FControls;
  TMatrixExtent& FExtent;
  const TTouchColours& FTouchColours;
  uint64_t FDisplayRefreshes = 0;
  bool FDoGestureDemo = false;
  bool FFlip = false;
  bool FDoText = false;
  bool FDoLTA = false;
  bool FDoHeight = false;
  bool FCanDraw = false;
  bool FClosing = false;
  bool FShowSelectedChannels = true;
};
