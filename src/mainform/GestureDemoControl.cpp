// The main window's gesture demo: its button, the demo gesture set on the chip while it runs, the
// controls it locks, and the scene refresh of its update timer.

#include <algorithm>
#include <string>

#include "mainform/MainUnit.h"

#include "common/MainControls.h"

namespace {

constexpr const char* kLaunchCaption = "Launch Gesture Demo";
constexpr const char* kCloseCaption = "Close Gesture Demo";
constexpr const char* kLoadDemoSettingsQuestion =
    "Do you want to load optimal gesture settings while the demo is running?\n\n"
    "*Note - Selecting 'No' will use the current setup as is.";

// The longest time one refresh advances the scene by: after a stall the ball does not jump.
constexpr uint32_t kMaxSceneStepMs = 250;

}  // namespace

void TMainForm::InitGestureDemo() {
  FrameProcessing.GestureDemo = &GestureDemo;
  QObject::connect(&UpdateTimer, &QTimer::timeout, [this] { UpdateTimerTimer(); });
}

void TMainForm::GestureDemoButtonClick() {
  if (FDoGestureDemo) {
    StopGestureDemo();
    return;
  }
  const bool Load = FPrompt.MessageDlg(kLoadDemoSettingsQuestion, TMsgDlgType::mtConfirmation,
                                       TMsgDlgButtons::mbYesNo) == TModalResult::mrYes;
  StartGestureDemo(Load);
}

void TMainForm::StartGestureDemo(bool LoadDemoSettings) {
  if (FDoGestureDemo) return;
  if (LoadDemoSettings) {
    SettingsForm.Model.SetGestureValuesDemo([this] { return Session.Transfer.WriteAllGestures(); });
    FGestureDemoSettings = true;
  }
  FDoGestureDemo = true;
  FCanDraw = false;
  GestureDemo.Toggled();
  SelectPreset(TPreset::Min2D);
  Controls.SetCaption(MainCtl::GestureLabelTop, "");
  Controls.SetCaption(MainCtl::GestureLabelBot, "");
  Controls.SetVisible(MainCtl::GesturePanel, true);
  Controls.SetCaption(MainCtl::GestureDemoButton, kCloseCaption);
  EnableDemoLockedControls(false);
  ControlSpeedButtonClick(TSidePanel::Control);
  SysTicksStart = Session.TickCount();
  UpdateTimer.start();
  ContainerPanelResize();
  SetupView();
  // The next frame checks that the gestures are streamed.
  Session.RequireGesturesInStream(true);
}

void TMainForm::StopGestureDemo() {
  if (!FDoGestureDemo) return;
  RestoreUserGestures();
  FDoGestureDemo = false;
  FCanDraw = false;
  GestureDemo.Toggled();
  Controls.SetCaption(MainCtl::GestureLabelTop, "");
  Controls.SetCaption(MainCtl::GestureLabelBot, "");
  Controls.SetVisible(MainCtl::GesturePanel, false);
  Controls.SetCaption(MainCtl::GestureDemoButton, kLaunchCaption);
  // Without a stream the stopped state keeps them disabled.
  if (Session.IsStreaming()) EnableDemoLockedControls(true);
  UpdateTimer.stop();
  ContainerPanelResize();
  SetupView();
  Session.RequireGesturesInStream(false);
  Pre2DBasicButtonClick();
}

// The user's gesture set comes back when the demo set was loaded: written to the chip while the
// session streams, else (the CT gone, or a new start under way) into the settings window only,
// as the set the chip will be given.
void TMainForm::RestoreUserGestures() {
  if (!FGestureDemoSettings) return;
  FGestureDemoSettings = false;
  if (Session.IsStreaming())
    SettingsForm.Model.ResetGestureValues([this] { return Session.Transfer.WriteAllGestures(); });
  else
    SettingsForm.Model.ResetGestureValues([] { return true; });
}

// The presets and view controls stay as the demo set them while it runs.
void TMainForm::EnableDemoLockedControls(bool Enabled) {
  for (const TPresetSettings& Preset : Presets()) Controls.SetEnabled(std::string(Preset.Button), Enabled);
  for (const char* Name : {MainCtl::Ind2DCheck, MainCtl::TouchStrengthCheck, MainCtl::ResetViewButton,
                           MainCtl::CustomSetupButton})
    Controls.SetEnabled(Name, Enabled);
}

void TMainForm::UpdateTimerTimer() {
  if (!FDoGestureDemo) return;
  const uint32_t Now = Session.TickCount();
  const uint32_t Elapsed = Now - SysTicksStart;
  Controls.SetCaption(MainCtl::Label5, std::to_string(Elapsed) + "ms");
  GestureDemo.BottomText = Controls[MainCtl::GestureLabelBot].Caption;
  GestureDemo.Advance(std::min(Elapsed, kMaxSceneStepMs) / 1000.0);
  if (Redraw) Redraw();
  SysTicksStart = Session.TickCount();
}
