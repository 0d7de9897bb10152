/*
 * Derives the live view's state from the main window's controls, the session and the settings
 * window. TViewControl holds the display flags (text, counts and references, heights, flip,
 * gesture demo), and SyncViewOptions copies them, along with fresh control readings, into
 * ViewOptions before each set-up, redraw and rotation. TViewArea recomputes the panel places from
 * the recorded design on each resize or aspect change. TTouchColours holds the per-touch colours
 * that each sync hands to the view. The free functions read controls tolerantly: a missing control
 * reads as unticked or as the default item.
 */
#include "mainform/ViewControl.h"

#include "common/MainControls.h"

namespace {

// Control names read on every redraw, built once so that a redraw allocates nothing.
const std::string kRTCheck = "RTCheck";
// The origin corner boxes belong to the settings window's controls, not the main window's.
const std::string kLBCheck = "LBCheck";
const std::string kRBCheck = "RBCheck";
const std::string kDis2D3DRadio = MainCtl::Dis2D3DRadio;
const std::string kTextDispRadio = MainCtl::TextDispRadio;
const std::string kHideChCheck = MainCtl::HideChCheck;
const std::string kDiamondCheck = MainCtl::DiamondCheck;
const std::string kActiveAreaCheck = MainCtl::ActiveAreaCheck;
const std::string kFullCanvCheck = MainCtl::FullCanvCheck;
const std::string kTouchStrengthCheck = MainCtl::TouchStrengthCheck;
// Kept in TDrawMode order, because ChosenDrawMode casts the index of the ticked button to
// TDrawMode.
const std::string kDrawModeNames[] = {std::string(kDrawModeButtons[0]), std::string(kDrawModeButtons[1]),
                                      std::string(kDrawModeButtons[2]), std::string(kDrawModeButtons[3])};
// A settings window box; Show3D reads it to pick the start direction.
constexpr const char* kSwopXYCheck = "SwopXYCheck";

// Touch colours as TColor values (blue, green, red from high to low byte).
constexpr std::array<uint32_t, kTouchPoints> kDrawColor{0x00C100, 0xE67402, 0x8000FF, 0xC0C0C0, 0xFF0080};
// Index i belongs to touch point i + 1; both tables are converted once, in the TTouchColours
// constructor.
constexpr std::array<uint32_t, kTouchPoints> kDrawColorContras{0x007500, 0xFEC68D, 0x3D0079, 0x707070, 0xFFBFDF};

}  // namespace

// A control that has not been created yet reads as unticked instead of failing.
bool Ticked(const TControlStates& Controls, const std::string& Name) {
  const TControlState* Control = Controls.Find(Name);
  return Control && Control->Checked;
}

bool Display3DChosen(const TControlStates& Controls) {
  const TControlState* Radio = Controls.Find(kDis2D3DRadio);
  return Radio && Radio->Value == kDisplay3DItem;
}

TTextDisplay ChosenTextDisplay(const TControlStates& Controls) {
  const TControlState* Radio = Controls.Find(kTextDispRadio);
  // A missing radio reads as item 0, and a negative value or one at or past
  // kTextDisplayItems.size() gives None.
  const int Item = Radio ? Radio->Value : 0;
  return Item >= 0 && Item < static_cast<int>(kTextDisplayItems.size()) ? static_cast<TTextDisplay>(Item)
                                                                         : TTextDisplay::None;
}

TDrawMode ChosenDrawMode(const TControlStates& Controls) {
  // The first ticked button wins; if none is ticked, the mode is Disabled.
  for (int Mode = 0; Mode < static_cast<int>(std::size(kDrawModeNames)); ++Mode)
    if (Ticked(Controls, kDrawModeNames[Mode])) return static_cast<TDrawMode>(Mode);
  return TDrawMode::Disabled;
}

// The low byte becomes the first field: for example, 0x112233 gives {0x33, 0x22, 0x11}.
TRGB TColorToRGB(uint32_t Color) {
  return TRGB{static_cast<uint8_t>(Color & 0xFF), static_cast<uint8_t>((Color >> 8) & 0xFF),
              static_cast<uint8_t>((Color >> 16) & 0xFF)};
}

TTouchColours::TTouchColours(IWindowServices& Services) : FServices(Services) {
  for (int i = 0; i < kTouchPoints; ++i) {
    FColours[i] = TColorToRGB(kDrawColor[i]);
    FContrasts[i] = TColorToRGB(kDrawColorContras[i]);
  }
}

void TTouchColours::XYPanelDblClick(int Number) {
  // Numbers outside 1 to kTouchPoints are ignored. If ChooseColour returns false, the old colour
  // stays; contrast colours are never changed.
  if (Number < 1 || Number > kTouchPoints) return;
  TRGB Colour = FColours[Number - 1];
  if (FServices.ChooseColour(Colour)) FColours[Number - 1] = Colour;
}

void TViewArea::Record(int Width, int Height, const TViewAreaLayout& Designed) {
  // The layout then takes the current size, so the first Resize starts from it.
  FDesign = TViewAreaDesign::Record(Width, Height, Designed);
  FLayout = Designed;
  FLayout.Width = Width;
  FLayout.Height = Height;
}

void TViewArea::Resize(int Width, int Height) { FLayout = FormResizeLayout(FDesign, FLayout, Width, Height); }

void TViewArea::PlaceViewer(bool OtherAspect) {
  FLayout.Panel2 = ContainerPanelLayout(FDesign, FLayout.ContainerPanel, OtherAspect);
  // With no LayoutChanged set, only the stored layout changes.
  if (LayoutChanged) LayoutChanged();
}

// GestureDemo is bound to references of the flags, the view direction and the extent, so it reads
// their current values; EventMode is asked of the session at each call.
TViewControl::TViewControl(TSession& Session, TSettingsForm& SettingsForm, TControlStates& Controls,
                           TMatrixExtent& Extent, const TTouchColours& TouchColours)
    : GestureDemo{TGestureDemoLinks{FDoGestureDemo, View.FViewDir, FFlip, Extent.FMaxTxs, Extent.FMaxRxs,
                                    Extent.MaxTxsView, [&Session] { return Session.Access.EventMode(); }}},
      FSession(Session),
      FSettingsForm(SettingsForm),
      FControls(Controls),
      FExtent(Extent),
      FTouchColours(TouchColours) {}

// ---- The redraw --------------------------------------------------------------------------------

void TViewControl::Redraw() {
  // Set at each redraw; HoldDrawing and ShowGestureDemo clear it until the next one.
  FCanDraw = true;
  ++FDisplayRefreshes;
  SyncViewOptions();
  View.Redraw(FSession.LiveData, ViewOptions);
}

void TViewControl::SetupView() {
  SyncViewOptions();
  View.SetupView(ViewOptions);
  KeepDemoCamera();
}

void TViewControl::ClearDrawing() {
  View.ClearDrawing(FSession.LiveData);  // the viewer drops what it kept of the old history
  Redraw();
}

void TViewControl::SyncViewOptions() {
  TViewOptions& O = ViewOptions;
  View.FFlip = FFlip;
  O.FDoText = FDoText;
  O.FDoLTA = FDoLTA;
  O.FDoHeight = FDoHeight;
  // Prox and touch are always shown, whatever the stream carries; Streamed tells the view what is
  // actually there.
  O.FDoProx = true;
  O.FDoTouch = true;
  O.ShowSelectedChannels = FShowSelectedChannels;
  O.TextDisplay = ChosenTextDisplay(FControls);
  const TStreamLayout& Stream = FSettingsForm.Stream;
  O.Streamed = {FSession.IsStreaming(), Stream.CSActive, Stream.LTAActive, Stream.DeltaActive, Stream.ProxActive, Stream.TouchActive};
  for (int Tx = 0; Tx < kLiveRows; ++Tx)
    for (int Rx = 0; Rx < kLiveColumns; ++Rx) {
      // The 2D grids are flattened row by row: Tx 2, Rx 3 lands at 2 * kLiveColumns + 3.
      O.Grid.GridFinalDisabled[kLiveColumns * Tx + Rx] = FSettingsForm.Model.Grid.GridFinalDisabled[Tx][Rx];
      O.Grid.GridSelect[kLiveColumns * Tx + Rx] = FSettingsForm.GridEditor.GridSelect[Tx][Rx];
    }
  O.Display3D = Display3DChosen(FControls);
  O.HideChannels = Ticked(FControls, kHideChCheck);
  O.GestureDemoRunning = FDoGestureDemo;
  O.FMaxTxs = FExtent.FMaxTxs;
  O.FMaxRxs = FExtent.FMaxRxs;
  O.DrawMode = ChosenDrawMode(FControls);
  O.DiamondGrid = Ticked(FControls, kDiamondCheck);
  O.ActiveArea = Ticked(FControls, kActiveAreaCheck);
  O.FullCanvas = Ticked(FControls, kFullCanvCheck);
  O.TouchStrength = Ticked(FControls, kTouchStrengthCheck);
  const TControlStates& Settings = FSettingsForm.Controls;
  // The first ticked box in the order RT, RB, LB wins; with none ticked, the origin is LeftTop.
  O.Origin = Ticked(Settings, kRTCheck)   ? TOriginCorner::RightTop
             : Ticked(Settings, kRBCheck) ? TOriginCorner::RightBottom
             : Ticked(Settings, kLBCheck) ? TOriginCorner::LeftBottom
                                          : TOriginCorner::LeftTop;
  O.MaxMultiTouches = ClampTouchPoints(FSession.MaxMultiTouches());
  O.DrawColor = FTouchColours.Colours();
}

// ---- What the view shows -----------------------------------------------------------------------

void TViewControl::ShowChannelTexts(TTextDisplay Text) {
  // Reset first so that every display except counts and references leaves it false.
  FDoLTA = false;
  FDoText = Text != TTextDisplay::None;
  for (TChannelText& ChannelText : View.GridText) ChannelText.Visible = FDoText;
  if (FDoText) {
    FDoLTA = Text == TTextDisplay::CountsAndReferences;
    View.OrientGridText(FViewDir, FDoLTA);
  }
}

void TViewControl::Show3D(bool Heights) {
  FDoHeight = Heights;
  // Switch XY ticked gives north, otherwise west. SetupView takes the new direction before the
  // panel resize and the redraw.
  FViewDir = FSettingsForm.Controls.IsChecked(kSwopXYCheck) ? TViewDirection::vdNorth : TViewDirection::vdWest;
  SetupView();
  ContainerPanelResize();
  Redraw();
}

void TViewControl::HideChannels(bool Hide) {
  // Unhiding runs SetupView, which places the camera anew and, during the gesture demo, back on
  // the demo's camera.
  if (Hide)
    View.LiftCameraOutOfSight();
  else
    SetupView();
}

// ---- The viewer --------------------------------------------------------------------------------

void TViewControl::ViewerClick(int Width, int Height) {
  // Picks only in 3D, at the last mouse press; a negative result means no bar was hit.
  const int Cube = Display3DChosen(FControls) ? View.CubeAt(View.Navigator.xx, View.Navigator.yy, Width, Height) : -1;
  if (Cube < 0) {
    ClearDrawing();
    return;
  }
  // Splits the flat index back into Tx and Rx, the inverse of the flattening in SyncViewOptions.
  FSettingsForm.GridEditor.ToggleCell(Cube / kLiveColumns, Cube % kLiveColumns);
}

void TViewControl::ViewExtentChanged() {
  View.SetUsedExtent(FExtent.MaxTxsView, FExtent.MaxRxsView);
  KeepDemoCamera();
  Redraw();
}

void TViewControl::ResetExtent() {
  // All four fields go back to the grid sizes. FExtent is shared by reference, so its owner sees
  // the reset; no redraw follows here.
  FExtent = TMatrixExtent{};
  View.SetUsedExtent(FExtent.MaxTxsView, FExtent.MaxRxsView);
}

// What is streamed does not depend on the direction, so the stream goes on (the settings
// transfer turns the view while it writes).
void TViewControl::FlipLeftButtonClick(TRotateButton Button) {
  // Synced first so the view turns from current options. FFlip then takes the view's result, which
  // the next sync writes back, and the texts are reoriented for the current text display.
  SyncViewOptions();
  View.FlipLeftButtonClick(Button, ViewOptions);
  FFlip = View.FFlip;
  KeepDemoCamera();
  ContainerPanelResize();
  ShowChannelTexts(ChosenTextDisplay(FControls));
  Redraw();
  FSettingsForm.SetView();
}

void TViewControl::FollowSwitchXY(bool Switched) {
  // Nothing happens when the direction already matches: north for switched, west for not, the same
  // mapping as Show3D.
  if (Switched && FViewDir != TViewDirection::vdNorth)
    FlipLeftButtonClick(TRotateButton::FlipLeft);
  else if (!Switched && FViewDir != TViewDirection::vdWest)
    FlipLeftButtonClick(TRotateButton::FlipRight);
}

// ---- Layout ------------------------------------------------------------------------------------

void TViewControl::FormResize(int Width, int Height) {
  Area.Resize(Width, Height);
  View.Resized();
  ContainerPanelResize();
  // While streaming, the frames drive the redraws, and none is wanted while the program closes.
  if (!FSession.IsStreaming() && !FClosing) Redraw();
}

void TViewControl::ContainerPanelResize() {
  Area.PlaceViewer(FFlip || FDoGestureDemo);
}

// ---- The gesture demo's scene ------------------------------------------------------------------

void TViewControl::ShowGestureDemo(bool Running) {
  // Repeated calls with the same value do nothing, so Toggled runs only on a real change.
  if (FDoGestureDemo == Running) return;
  FDoGestureDemo = Running;
  FCanDraw = false;
  GestureDemo.Toggled();
  ContainerPanelResize();
  SetupView();
}

// While the gesture demo runs, the view keeps the demo's camera whatever placed the camera anew.
void TViewControl::KeepDemoCamera() {
  if (!FDoGestureDemo) return;
  GestureDemo.PlaceCamera(View.Camera);
  // OnChanged is optional; it lets the view's owner know the camera moved.
  if (View.OnChanged) View.OnChanged();
}
