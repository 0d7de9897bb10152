#include "mainform/GestureDemoControl.h"

#include "common/MainControls.h"

namespace {

constexpr const char* kLaunchCaption = "Launch Gesture Demo";
constexpr const char* kCloseCaption = "Close Gesture Demo";
constexpr const char* kLoadDemoSettingsQuestion =
    "Do you want to load optimal gesture settings while the demo is running?\n\n"
    "*Note - Selecting 'No' will use the current setup as is.";

}  // namespace

TGestureDemoControl::TGestureDemoControl(TSession& Session, TSettingsForm& SettingsForm, TControlStates& Controls,
                                         IPrompt& Prompt, TViewControl& ViewControl, TDisplayOptions& DisplayOptions,
                                         TDisplayPacing& Pacing)
    : FSession(Session),
      FSettingsForm(SettingsForm),
      FControls(Controls),
      FPrompt(Prompt),
      FViewControl(ViewControl),
      FDisplayOptions(DisplayOptions),
      FPacing(Pacing) {
  FControls[MainCtl::GestureDemoButton].Caption = kLaunchCaption;
  FControls[MainCtl::GestureDemoButton].Enabled = false;
}

void TGestureDemoControl::GestureDemoButtonClick() {
  if (Running()) {
    StopGestureDemo();
    return;
  }
  const bool Load = FPrompt.MessageDlg(kLoadDemoSettingsQuestion, TMsgDlgType::mtConfirmation,
                                       TMsgDlgButtons::mbYesNo) == TModalResult::mrYes;
  StartGestureDemo(Load);
}

void TGestureDemoControl::StartGestureDemo(bool LoadDemoSettings) {
  if (Running()) return;
  if (LoadDemoSettings) {
    FSettingsForm.Model.SetGestureValuesDemo([this] { return FSession.Transfer.WriteAllGestures(); });
    FGestureDemoSettings = true;
  }
  FViewControl.ShowGestureDemo(true);
  FDisplayOptions.SelectPreset(TPreset::Min2D);
  ShowDemoControls(true);
  FDisplayOptions.EnableDemoLockedControls(false);
  FDisplayOptions.ControlSpeedButtonClick(TSidePanel::Control);
  FPacing.StartSceneRefresh();
  // The next frame checks that the gestures are streamed.
  FSession.RequireGesturesInStream(true);
}

void TGestureDemoControl::StopGestureDemo() {
  if (!Running()) return;
  RestoreUserGestures();
  FViewControl.ShowGestureDemo(false);
  ShowDemoControls(false);
  // Without a stream the stopped state keeps them disabled.
  if (FSession.IsStreaming()) FDisplayOptions.EnableDemoLockedControls(true);
  FPacing.StopSceneRefresh();
  FSession.RequireGesturesInStream(false);
  FDisplayOptions.SelectPreset(TPreset::Basic2D);
}

void TGestureDemoControl::ShowDemoControls(bool Running) {
  FControls.SetCaption(MainCtl::GestureLabelTop, "");
  FControls.SetCaption(MainCtl::GestureLabelBot, "");
  FControls.SetVisible(MainCtl::GesturePanel, Running);
  FControls.SetCaption(MainCtl::GestureDemoButton, Running ? kCloseCaption : kLaunchCaption);
}

// The user's gesture set comes back when the demo set was loaded: written to the chip while the
// session streams, else (the CT gone, or a new start under way) into the settings window only,
// as the set the chip will be given.
void TGestureDemoControl::RestoreUserGestures() {
  if (!FGestureDemoSettings) return;
  FGestureDemoSettings = false;
  if (FSession.IsStreaming())
    FSettingsForm.Model.ResetGestureValues([this] { return FSession.Transfer.WriteAllGestures(); });
  else
    FSettingsForm.Model.ResetGestureValues([] { return true; });
}
