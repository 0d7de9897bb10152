// The main window's display controls: the three right-hand panels and their speed buttons, the
// seven presets and the custom drawing options, the stream choice that follows the display,
// Pause, the processing speed that paces the display, the view area's layout, the rotation of
// the matrix and the engineering switch.

#include <algorithm>
#include <string>
#include <vector>

#include "mainform/MainUnit.h"

#include "common/MainControls.h"

namespace {

// Control names read on every redraw, built once so that a redraw allocates nothing.
const std::string kRTCheck = "RTCheck";
const std::string kLBCheck = "LBCheck";
const std::string kRBCheck = "RBCheck";
const std::string kDrawModeNames[] = {std::string(kDrawModeButtons[0]), std::string(kDrawModeButtons[1]),
                                      std::string(kDrawModeButtons[2]), std::string(kDrawModeButtons[3])};

constexpr const char* kEnableALPCaption = "Enable ALP Channel";
constexpr const char* kDisableALPCaption = "Disable ALP Channel";
constexpr const char* kALPImplementedCheckBox = "ALPImplementedCheckBox";
constexpr const char* kALPStreamOptions[] = {"StrALPCountCheck", "StrALPLTACheck", "StrALPProxCheck"};
constexpr const char* kSwopXYCheck = "SwopXYCheck";

// The settings window's stream check boxes that follow the display.
constexpr const char* kStrCSCheck = "StrCSCheck";
constexpr const char* kStrRefCheck = "StrRefCheck";
constexpr const char* kStrDeltaCheck = "StrDeltaCheck";
constexpr const char* kStrPCheck = "StrPCheck";
constexpr const char* kStrTCheck = "StrTCheck";
constexpr const char* kStrSnapCheck = "StrSnapCheck";

// Pause button captions and images (the hot and pressed image is the next one).
constexpr const char* kPauseCaption = "Pause";
constexpr const char* kResumeCaption = "Resume";
constexpr int kPauseImage = 3;
constexpr int kResumeImage = 0;

// The settings window's pages the engineering switch moves between.
constexpr int kSetupPage = 0;
constexpr int kEngineeringPage = 9;

constexpr TRGB kGreen{0, 128, 0};
constexpr TRGB kRed{255, 0, 0};

}  // namespace

// ---- Creation ---------------------------------------------------------------------------------

// Part of construction: the controls of the right-hand side as created, the view's seams, and the
// view set up for the start direction.
void TMainForm::InitViewControls() {
  FSettingsControlsSubscription =
      SettingsForm.Controls.Subscribe([this](const std::string& Name) { FollowSettingsControls(Name); });
  SettingsForm.Model.Hooks.ALPRxSelectChanged = [this](uint16_t RxSelect) { ShowALPRxSelect(RxSelect); };
  InitPanelControls();
  InitDrawingControls();
  // The engineering mode starts off: its controls of the settings window are hidden.
  for (const char* Name : {"EngineeringNavButton", "MMAccessTypeRadio", "CustomHexCheck"})
    if (!SettingsForm.Controls.Contains(Name)) SettingsForm.Controls[Name].Visible = false;

  Redraw = [this] { RedrawView(); };
  TChannelGridEditor& Grid = SettingsForm.GridEditor;
  Grid.MainRedraw = [this] {
    if (Redraw) Redraw();
  };
  Grid.LoadingSettings = [this] { return Session.Transfer.Loading(); };
  Grid.ShowALPCompDialog = [this] { FHost.ShowForm(TFormId::ALPCompDlg, false); };
  Grid.ShowSelectedChannelsToggled = [this] { ShowSelectedChannels = !ShowSelectedChannels; };
  Grid.ReadAllComp = [this] { return Session.Transfer.ReadAllComp(); };
  Grid.ReadAllAtiC = [this] { return Session.Transfer.ReadAllAtiC(); };
  Grid.ReadAllTThr = [this] { return Session.Transfer.ReadAllTThr(); };
  Grid.ReadAllALPComp = [this] { return Session.Transfer.ReadAllALPComp(); };
  SettingsForm.ViewExtentChanged = [this] { ViewExtentChanged(); };
  RotateView = [this](bool Left) { FlipLeftButtonClick(Left ? TRotateButton::FlipLeft : TRotateButton::FlipRight); };
  SetupView();
}

// The speed buttons with "Control" down, the presets, and the ALP panel. The preset and drawing
// controls work only while the session streams.
void TMainForm::InitPanelControls() {
  for (const TSidePanelInfo& Side : SidePanels()) {
    TControlState& Button = Controls[std::string(Side.SpeedButton)];
    Button.Caption = Side.Caption;
    Button.Checked = Side.Panel == TSidePanel::Control;
  }
  for (std::string_view Panel : kRightPanels) Controls[std::string(Panel)].Visible = Panel == MainCtl::ClientControlPanel;
  for (const TPresetSettings& Preset : Presets()) {
    TControlState& Button = Controls[std::string(Preset.Button)];
    Button.Enabled = false;
    Button.Caption = Preset.Caption;
    Button.Hint = Preset.Hint;
    Button.ShowHint = !Preset.Hint.empty();
    Button.Value = PresetButtonImage(Preset.Preset, false);
  }
  const std::pair<std::string, const char*> Captions[] = {
      {MainCtl::Ind2DCheck, "Indicators"},
      {MainCtl::TouchStrengthCheck, "Use 'Touch Strength' to determine line draw thickness"},
      {MainCtl::ResetViewButton, "Reset View"},
      {MainCtl::CustomSetupButton, "Custom Setup"},
      {MainCtl::EnALPButton, kEnableALPCaption}};
  for (const auto& [Name, Caption] : Captions) {
    Controls[Name].Caption = Caption;
    Controls[Name].Enabled = false;
  }
  Controls[MainCtl::PresetPanel].Caption = kStartPresetCaption;
  for (int Rx = 0; Rx < kALPChannels; ++Rx)
    Controls["ALPCount" + std::to_string(Rx) + "Label"].Caption = "Rx" + std::to_string(Rx);
  ShowALPStatus();
}

// The custom options at start: 2D, no texts, drawing disabled, no grid options.
void TMainForm::InitDrawingControls() {
  Controls[MainCtl::TextDispRadio].Value = static_cast<int>(TTextDisplay::None);
  Controls[MainCtl::Dis2D3DRadio].Value = kDisplay2DItem;
  const char* DrawCaptions[] = {"Drawing Disabled", "Line Draw", "Indicators", "Relative"};
  for (size_t Mode = 0; Mode < std::size(kDrawModeNames); ++Mode) {
    Controls[kDrawModeNames[Mode]].Caption = DrawCaptions[Mode];
    Controls[kDrawModeNames[Mode]].Checked = static_cast<TDrawMode>(Mode) == TDrawMode::Disabled;
  }
  const std::pair<std::string, const char*> Captions[] = {
      {MainCtl::DiamondCheck, "Show Diamond Grid"}, {MainCtl::ActiveAreaCheck, "Show Active Drawing Area"},
      {MainCtl::HideChCheck, "Hide Channels"},      {MainCtl::FullCanvCheck, "Use Full Canvas"},
      {MainCtl::Button9, "Reset View"},            {MainCtl::Button6, "<-- Back to Presets"},
      {MainCtl::FlipLeftButton, "<--"},            {MainCtl::FlipRightButton, "-->"}};
  for (const auto& [Name, Caption] : Captions) Controls[Name].Caption = Caption;
  Controls[MainCtl::EraseButton].Hint = "Clear Drawing Canvas";
  Controls[MainCtl::EraseButton].ShowHint = true;
}

// The start-up step, once the window placement is restored.
void TMainForm::SetupDisplayAtStartup() {
  FormResize(Layout.Width, Layout.Height);  // and with it the container's resize
  Pre2DBasicButtonClick();
  SettingsForm.SetView();
  if (Redraw) Redraw();
}

// ---- The right-hand panels --------------------------------------------------------------------

// The pressed button's panel is shown in the common place; ALP data are streamed only while the
// ALP panel is shown.
void TMainForm::ControlSpeedButtonClick(TSidePanel Pressed) {
  const TSidePanelInfo& Shown = SidePanels()[static_cast<size_t>(Pressed)];
  for (const TSidePanelInfo& Side : SidePanels()) Controls.SetChecked(std::string(Side.SpeedButton), Side.Panel == Pressed);
  for (std::string_view Panel : kRightPanels) Controls.SetVisible(std::string(Panel), Panel == Shown.Shown);
  if (Pressed == TSidePanel::ALP) {
    ShowALPStatus();
    if (SettingsForm.Controls.IsChecked(kALPImplementedCheckBox)) SwitchALPStreamOptions(true);
  } else if (ALPStreamOptionsOn()) {
    SwitchALPStreamOptions(false);
  }
}

void TMainForm::CustomSetupButtonClick() {
  Controls.SetVisible(MainCtl::ClientControlPanel, false);
  Controls.SetVisible(MainCtl::ControlPanel, true);
}

void TMainForm::Button6Click() {
  Controls.SetVisible(MainCtl::ControlPanel, false);
  Controls.SetVisible(MainCtl::ClientControlPanel, true);
}

void TMainForm::ResetViewButtonClick() {
  ClearViewDrawing();
  Dis2D3DRadioClick();
  TextDispRadioClick();
}

void TMainForm::ShowALPStatus() {
  const bool Active = SettingsForm.Controls.IsChecked(kALPImplementedCheckBox);
  Controls.Update(MainCtl::ALPStatusLabel, [Active](TControlState& c) {
    c.Caption = Active ? "ALP Channel Active" : "ALP Channel Inactive";
    c.FontColor = Active ? kGreen : kRed;
  });
  Controls.SetCaption(MainCtl::EnALPButton, Active ? kDisableALPCaption : kEnableALPCaption);
}

bool TMainForm::ALPStreamOptionsOn() const {
  for (const char* Name : kALPStreamOptions)
    if (SettingsForm.Controls.IsChecked(Name)) return true;
  return false;
}

// Ticks or unticks the three ALP stream options and sends the new definition at once.
void TMainForm::SwitchALPStreamOptions(bool On) {
  for (const char* Name : kALPStreamOptions) SettingsForm.Controls.SetChecked(Name, On);
  if (!Session.Transfer.DoLoadSettings) Session.Access.StopStreaming();
  SettingsForm.SetupStreaming();
  if (!Session.Transfer.DoLoadSettings) Session.Access.RestartStreaming();
  TakeStreamBaseline();
}

// The button switches the settings window's "ALP Channel" (and, switching it on, the ALP stream
// options) and applies the change; its caption follows the box.
void TMainForm::EnALPButtonClick() {
  const bool Enable = !SettingsForm.Controls.IsChecked(kALPImplementedCheckBox);
  SettingsForm.Controls.SetChecked(kALPImplementedCheckBox, Enable);
  if (Enable)
    for (const char* Name : kALPStreamOptions) SettingsForm.Controls.SetChecked(Name, true);
  SettingsForm.ApplyButtonClick();
}

// What the main window shows of the settings window's controls, whoever changed them.
void TMainForm::FollowSettingsControls(const std::string& Name) {
  if (Name == kALPImplementedCheckBox) ShowALPStatus();
}

// The per-Rx ALP count boxes: enabled for the Rx in the ALP Rx select.
void TMainForm::ShowALPRxSelect(uint16_t RxSelect) {
  for (int Rx = 0; Rx < kALPChannels; ++Rx) {
    const bool Selected = (RxSelect >> Rx) & 1;
    Controls.SetEnabled(ALPCSEdits[static_cast<size_t>(Rx)], Selected);
    Controls.SetEnabled(ALPCSLabels[static_cast<size_t>(Rx)], Selected);
  }
}

// The chosen colour shows in the drawing and the panel from the next refresh on.
void TMainForm::XYPanelDblClick(int Number) {
  if (Number < 1 || Number > kTouchPoints) return;
  TRGB Colour = DrawColor[Number - 1];
  if (FHost.ChooseColour(Colour)) DrawColor[Number - 1] = Colour;
}

// ---- Presets ----------------------------------------------------------------------------------

void TMainForm::Pre2DDefButtonClick() { SelectPreset(TPreset::Min2D); }
void TMainForm::Pre2DBasicButtonClick() { SelectPreset(TPreset::Basic2D); }
void TMainForm::Pre2DAdvButtonClick() { SelectPreset(TPreset::Advanced2D); }
void TMainForm::Pre2DXYButtonClick() { SelectPreset(TPreset::XYDrawing2D); }
void TMainForm::Pre3DDefButtonClick() { SelectPreset(TPreset::Min3D); }
void TMainForm::Pre3DBasicButtonClick() { SelectPreset(TPreset::Basic3D); }
void TMainForm::Pre3DAdvButtonClick() { SelectPreset(TPreset::Advanced3D); }

// Each control is changed only when it differs from the preset, and a change runs the control's
// own handler; the caption is set in any case.
void TMainForm::SelectPreset(TPreset Preset) {
  const TPresetSettings& Settings = PresetSettings(Preset);
  FIn2DDrawOnly = Settings.In2DDrawOnly;
  SelectDisplay(Settings.Display3D);
  SelectTextDisplay(Settings.Text);
  SelectDrawMode(PresetDrawMode(Settings.Drawing, Checked(MainCtl::Ind2DCheck)));
  SetCheck(MainCtl::DiamondCheck, Settings.DiamondGrid, &TMainForm::DiamondCheckClick);
  SetCheck(MainCtl::ActiveAreaCheck, Settings.ActiveArea, &TMainForm::ActiveAreaCheckClick);
  SetCheck(MainCtl::HideChCheck, Settings.HideChannels, &TMainForm::HideChCheckClick);
  SetCheck(MainCtl::FullCanvCheck, Settings.FullCanvas, &TMainForm::DiamondCheckClick);
  Controls.SetCaption(MainCtl::PresetPanel, std::string(Settings.PresetCaption));
}

void TMainForm::SelectDisplay(bool Want3D) {
  if (Display3D() == Want3D) return;
  Controls.SetValue(MainCtl::Dis2D3DRadio, Want3D ? kDisplay3DItem : kDisplay2DItem);
  Dis2D3DRadioClick();
}

void TMainForm::SelectTextDisplay(TTextDisplay Text) {
  if (TextDisplay() == Text) return;
  Controls.SetValue(MainCtl::TextDispRadio, static_cast<int>(Text));
  TextDispRadioClick();
}

void TMainForm::SelectDrawMode(TDrawMode Mode) {
  if (DrawMode() == Mode) return;
  for (int Each = 0; Each < static_cast<int>(std::size(kDrawModeNames)); ++Each)
    Controls.SetChecked(kDrawModeNames[Each], Each == static_cast<int>(Mode));
  if (Mode == TDrawMode::Disabled)
    DrawDisRadioClick();
  else
    LineDrawCheckClick();
}

void TMainForm::SetCheck(const std::string& Name, bool Wanted, void (TMainForm::*Click)()) {
  if (Checked(Name) == Wanted) return;
  Controls.SetChecked(Name, Wanted);
  (this->*Click)();
}

// ---- Custom options ---------------------------------------------------------------------------

void TMainForm::TextDispRadioClick() {
  ShowChannelTexts();
  UpdateStreamingFromDisplay();
  TakeStreamBaseline();
  if (Redraw) Redraw();
  FinishCustomChange();
}

// The channel texts of the text display, read upright from the view direction.
void TMainForm::ShowChannelTexts() {
  FDoLTA = false;
  const TTextDisplay Text = TextDisplay();
  FDoText = Text != TTextDisplay::None;
  for (TChannelText& ChannelText : View.GridText) ChannelText.Visible = FDoText;
  if (FDoText) {
    FDoLTA = Text == TTextDisplay::CountsAndReferences;
    View.OrientGridText(FViewDir, FDoLTA);
  }
}

void TMainForm::Dis2D3DRadioClick() {
  FDoHeight = Display3D();
  if (FDoHeight) SelectDrawMode(TDrawMode::Disabled);
  FViewDir = SettingsForm.Controls.IsChecked(kSwopXYCheck) ? TViewDirection::vdNorth : TViewDirection::vdWest;
  SetupView();
  ContainerPanelResize();
  if (Redraw) Redraw();
  UpdateStreamingFromDisplay();
  TakeStreamBaseline();
  FinishCustomChange();
}

// Ticked, the camera rises until the tiles are out of sight and the channel states are no
// longer streamed.
void TMainForm::HideChCheckClick() {
  if (Checked(MainCtl::HideChCheck)) {
    View.LiftCameraOutOfSight();
    FIn2DDrawOnly = true;
  } else {
    SetupView();
    FIn2DDrawOnly = false;
  }
  UpdateStreamingFromDisplay();
  TakeStreamBaseline();
  FinishCustomChange();
}

void TMainForm::ActiveAreaCheckClick() {
  if (Redraw) Redraw();
  FinishCustomChange();
}

// The overlay takes the grid and canvas options on its next render.
void TMainForm::DiamondCheckClick() { FinishCustomChange(); }

void TMainForm::DrawDisRadioClick() {
  if (Redraw) Redraw();
  FinishCustomChange();
}

void TMainForm::LineDrawCheckClick() {
  ClearViewDrawing();
  if (Redraw) Redraw();
  FinishCustomChange();
}

// The drawing follows the box unless it is disabled; the 2D preset buttons show the images of
// the mode.
void TMainForm::Ind2DCheckClick() {
  const bool Indicators = Checked(MainCtl::Ind2DCheck);
  if (DrawMode() != TDrawMode::Disabled) SelectDrawMode(Indicators ? TDrawMode::Indicators : TDrawMode::LineDraw);
  for (TPreset Preset : {TPreset::Basic2D, TPreset::Advanced2D, TPreset::XYDrawing2D})
    Controls.SetValue(std::string(PresetSettings(Preset).Button), PresetButtonImage(Preset, Indicators));
  FinishCustomChange();
}

// The view takes the changed options, and the preset caption names a custom setup.
void TMainForm::FinishCustomChange() {
  SyncViewOptions();
  if (View.OnChanged) View.OnChanged();
  Controls.SetCaption(MainCtl::PresetPanel, std::string(CustomPresetCaption(Display3D())));
}

// ---- The stream follows the display -----------------------------------------------------------

// A display change that leaves the definition as it is (a rotation, a change between two text
// displays of the same blocks) does not interrupt the stream.
void TMainForm::UpdateStreamingFromDisplay() {
  SetStreamOptionsForDisplay();
  const TStreamLayout& Stream = SettingsForm.Stream;
  const std::vector<uint8_t> Before(Stream.Definition().begin(), Stream.Definition().end());
  SettingsForm.SetupStreaming();
  if (Session.Transfer.DoLoadSettings || std::ranges::equal(Before, Stream.Definition())) return;
  Session.Access.StopStreaming();
  Session.Access.RestartStreaming();
}

// The settings window's channel stream options: what the display needs.
void TMainForm::SetStreamOptionsForDisplay() {
  const TDisplayStreamChoice Choice = DisplayStreamChoice(TextDisplay(), Display3D(), FIn2DDrawOnly);
  const std::pair<const char*, bool> Options[] = {
      {kStrCSCheck, Choice.Counts}, {kStrRefCheck, Choice.References}, {kStrDeltaCheck, Choice.Deltas},
      {kStrPCheck, Choice.Prox},    {kStrTCheck, Choice.Touch},        {kStrSnapCheck, Choice.Snap},
  };
  for (const auto& [Name, On] : Options) SettingsForm.Controls.SetChecked(Name, On);
}

// The stream choice just sent is the settings window's baseline: no pending change.
void TMainForm::TakeStreamBaseline() {
  SettingsForm.AcceptStreamingSetup();
  SettingsForm.CheckChanges();
}

// ---- Pause ------------------------------------------------------------------------------------

// A failed restart keeps the window paused; a failed stop leaves it running.
void TMainForm::PauseButtonClick() {
  const bool Resume = Session.IsPaused();
  if (!(Resume ? Session.Resume() : Session.Pause())) return;
  Controls.Update(MainCtl::PauseButton, [Resume](TControlState& c) {
    c.Caption = Resume ? kPauseCaption : kResumeCaption;
    c.Value = Resume ? kPauseImage : kResumeImage;
  });
}

// ---- Processing speed -------------------------------------------------------------------------

int TMainForm::ProcessingIntervalMs() const { return ProcessingOption(ProcessingSpeed).IntervalMs; }

void TMainForm::SelectProcessingSpeed(TProcessingSpeed Speed) {
  ProcessingSpeed = Speed;
  const TProcessingOption& Chosen = ProcessingOption(Speed);
  FRealTime = Speed == TProcessingSpeed::Realtime;
  if (FRealTime) {
    UpdateTimer.setInterval(kRealtimeTimerInterval);
    Controls.SetCaption("Label8", "Realtime");
    Controls.SetCaption(MainCtl::Label5, "");
  } else {
    SysTicksStart = Session.TickCount();
    Controls.SetCaption("Label8", "Timer");
    Controls.Update(MainCtl::Label5, [](TControlState& c) {
      c.Caption.clear();
      c.Visible = true;
    });
    Controls.SetValue("SpinEdit1", Chosen.IntervalMs);
    UpdateTimer.setInterval(Chosen.IntervalMs);
  }
  for (const TProcessingOption& Option : ProcessingOptions())
    Controls.SetChecked(std::string(Option.MenuItem), Option.Speed == Speed);
  FCanDraw = false;
}

// ---- The view ---------------------------------------------------------------------------------

void TMainForm::SetupView() {
  SyncViewOptions();
  View.SetupView(ViewOptions);
  KeepDemoCamera();
}

// While the gesture demo runs, the view keeps the demo's camera whatever placed the camera anew.
void TMainForm::KeepDemoCamera() {
  if (!FDoGestureDemo) return;
  GestureDemo.PlaceCamera(View.Camera);
  if (View.OnChanged) View.OnChanged();
}

void TMainForm::RedrawView() {
  FCanDraw = true;
  ++FDisplayRefreshes;
  SyncViewOptions();
  View.Redraw(Session.LiveData, ViewOptions);
}

void TMainForm::ClearViewDrawing() {
  View.ClearDrawing(Session.LiveData);
  if (Redraw) Redraw();
}

void TMainForm::GLSceneViewer1Click() { ClearViewDrawing(); }

void TMainForm::ViewerClick(int Width, int Height) {
  const int Cube = Display3D() ? View.CubeAt(View.Navigator.xx, View.Navigator.yy, Width, Height) : -1;
  if (Cube < 0) {
    GLSceneViewer1Click();
    return;
  }
  SettingsForm.GridEditor.ToggleCell(Cube / kLiveColumns, Cube % kLiveColumns);
}

void TMainForm::ViewExtentChanged() {
  View.SetUsedExtent(MaxTxsView, MaxRxsView);
  KeepDemoCamera();
  if (Redraw) Redraw();
}

// Turns the matrix by 90 degrees; the viewer takes the other aspect and the texts their new
// places. What is streamed does not depend on the direction, so the stream goes on (the settings
// transfer turns the view while it writes).
void TMainForm::FlipLeftButtonClick(TRotateButton Button) {
  SyncViewOptions();
  View.FlipLeftButtonClick(Button, ViewOptions);
  FFlip = View.FFlip;
  KeepDemoCamera();
  ContainerPanelResize();
  ShowChannelTexts();
  if (Redraw) Redraw();
  SettingsForm.SetView();
}

// Everything the view reads, from the controls, the session and the settings window.
void TMainForm::SyncViewOptions() {
  TViewOptions& O = ViewOptions;
  View.FFlip = FFlip;
  O.FDoText = FDoText;
  O.FDoLTA = FDoLTA;
  O.FDoHeight = FDoHeight;
  O.FDoProx = FDoProx;
  O.FDoTouch = FDoTouch;
  O.ShowSelectedChannels = ShowSelectedChannels;
  O.TextDisplay = TextDisplay();
  const TStreamLayout& Stream = SettingsForm.Stream;
  O.Streamed = {Session.IsStreaming(), Stream.CSActive, Stream.LTAActive, Stream.DeltaActive, Stream.ProxActive, Stream.TouchActive};
  for (int Tx = 0; Tx < kLiveRows; ++Tx)
    for (int Rx = 0; Rx < kLiveColumns; ++Rx) {
      O.Grid.GridFinalDisabled[kLiveColumns * Tx + Rx] = SettingsForm.Model.Grid.GridFinalDisabled[Tx][Rx];
      O.Grid.GridSelect[kLiveColumns * Tx + Rx] = SettingsForm.GridEditor.GridSelect[Tx][Rx];
    }
  O.Display3D = Display3D();
  O.HideChannels = Checked(MainCtl::HideChCheck);
  O.GestureDemoRunning = FDoGestureDemo;
  O.FMaxTxs = FMaxTxs;
  O.FMaxRxs = FMaxRxs;
  O.DrawMode = DrawMode();
  O.DiamondGrid = Checked(MainCtl::DiamondCheck);
  O.ActiveArea = Checked(MainCtl::ActiveAreaCheck);
  O.FullCanvas = Checked(MainCtl::FullCanvCheck);
  O.TouchStrength = Checked(MainCtl::TouchStrengthCheck);
  const auto SettingChecked = [this](const std::string& Name) {
    const TControlState* Check = SettingsForm.Controls.Find(Name);
    return Check && Check->Checked;
  };
  O.Origin = SettingChecked(kRTCheck)   ? TOriginCorner::RightTop
             : SettingChecked(kRBCheck) ? TOriginCorner::RightBottom
             : SettingChecked(kLBCheck) ? TOriginCorner::LeftBottom
                                        : TOriginCorner::LeftTop;
  O.MaxMultiTouches = ClampTouchPoints(Session.MaxMultiTouches());
  O.DrawColor = DrawColor;
}

bool TMainForm::Checked(const std::string& Name) const {
  const TControlState* Control = Controls.Find(Name);
  return Control && Control->Checked;
}

bool TMainForm::Display3D() const {
  const TControlState* Radio = Controls.Find(MainCtl::Dis2D3DRadio);
  return Radio && Radio->Value == kDisplay3DItem;
}

TTextDisplay TMainForm::TextDisplay() const {
  const TControlState* Radio = Controls.Find(MainCtl::TextDispRadio);
  const int Item = Radio ? Radio->Value : 0;
  return Item >= 0 && Item < static_cast<int>(kTextDisplayItems.size()) ? static_cast<TTextDisplay>(Item)
                                                                         : TTextDisplay::None;
}

TDrawMode TMainForm::DrawMode() const {
  for (int Mode = 0; Mode < static_cast<int>(std::size(kDrawModeNames)); ++Mode)
    if (Checked(kDrawModeNames[Mode])) return static_cast<TDrawMode>(Mode);
  return TDrawMode::Disabled;
}

// ---- Layout -----------------------------------------------------------------------------------

void TMainForm::RecordViewArea(int Width, int Height, const TViewAreaLayout& Designed) {
  LayoutDesign = TViewAreaDesign::Record(Width, Height, Designed);
  Layout = Designed;
  Layout.Width = Width;
  Layout.Height = Height;
}

void TMainForm::FormResize(int Width, int Height) {
  Layout = FormResizeLayout(LayoutDesign, Layout, Width, Height);
  View.Resized();
  ContainerPanelResize();
  if (!Session.IsStreaming() && !FClosing && Redraw) Redraw();
}

void TMainForm::ContainerPanelResize() {
  Layout.Panel2 = ContainerPanelLayout(LayoutDesign, Layout.ContainerPanel, FFlip || FDoGestureDemo);
  if (LayoutChanged) LayoutChanged();
}

// ---- Engineering mode -------------------------------------------------------------------------

void TMainForm::EngineeringKeyDown() {
  if (CtSetupForm && CtSetupForm->Visible()) {
    CtSetupForm->ToggleUpdateCustomButton();
    return;
  }
  TControlStates& Settings = SettingsForm.Controls;
  const bool TurnOff = SettingsForm.EngineeringMode();
  Settings.SetVisible("EngineeringNavButton", !TurnOff);
  if (TurnOff) {
    if (SettingsForm.FActivePage == kEngineeringPage) SettingsForm.ShowPage(kSetupPage);
    Settings.Update("MMAccessTypeRadio", [](TControlState& c) {
      c.Value = 0;
      c.Visible = false;
    });
    Session.MessageBox.VrlAddItem("Engineering Disabled", TVrlItemType::aInfo);
    if (CtSetupForm) CtSetupForm->SetEngineering(false);
    Settings.Update("CustomHexCheck", [](TControlState& c) {
      c.Checked = false;
      c.Visible = false;
    });
  } else {
    SetupButtonClick();
    SettingsForm.ShowPage(kEngineeringPage);
    Settings.SetVisible("MMAccessTypeRadio", true);
    Session.MessageBox.VrlAddItem("Engineering Enabled", TVrlItemType::aInfo);
    if (CtSetupForm) CtSetupForm->SetEngineering(true);
    Settings.SetVisible("CustomHexCheck", true);
  }
}
