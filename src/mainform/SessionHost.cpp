/*
 * The main window's side of the session: it turns session states into the Start/Stop and
 * Pause/Resume buttons' captions and images, enables the controls that need a running stream, and
 * passes view, pacing, gesture-demo and window requests to the parts it was given. What a Start
 * click does depends on FStopOffered, which only SetStartButton sets, so it follows the last state
 * shown. A Pause click updates its button only when the session accepted the pause or resume.
 */
#include "mainform/SessionHost.h"

#include <string>

#include "common/MainControls.h"

namespace {

constexpr const char* kStartCaption = "Start";
constexpr const char* kStopCaption = "Stop";
constexpr const char* kPauseCaption = "Pause";
constexpr const char* kResumeCaption = "Resume";

// Image indexes of the image buttons (held in the control's Value; the hot and pressed image is
// the next one).
constexpr int kStartImage = 0;
constexpr int kStopImage = 6;
constexpr int kPauseImage = 3;
constexpr int kResumeImage = 0;

// Silver marks XY panels beyond the session's touch count; the button face colour marks panels in
// use.
constexpr TRGB kSilver{192, 192, 192};
constexpr TRGB kButtonFace{240, 240, 240};

// Main-window controls that work only while the session streams, besides Start and Pause.
constexpr const char* kRunningControls[] = {
    MainCtl::GestureDemoButton, MainCtl::ExportAllNonVolatile1, MainCtl::RedoATIBtn, MainCtl::ReseedBtn, MainCtl::AckResetButton,
    MainCtl::Pre2DDefButton, MainCtl::Pre2DBasicButton, MainCtl::Pre2DAdvButton, MainCtl::Pre2DXYButton, MainCtl::Pre3DDefButton,
    MainCtl::Pre3DBasicButton, MainCtl::Pre3DAdvButton, MainCtl::Ind2DCheck, MainCtl::TouchStrengthCheck, MainCtl::ResetViewButton,
    MainCtl::CustomSetupButton, MainCtl::EnALPButton};

}  // namespace

// SettingsFiles is captured by reference and used only when LoadSettingsFile runs.
TMainSessionHost::TMainSessionHost(TSession& Session, TSettingsForm& SettingsForm, TControlStates& Controls,
                                   TControlStates& VersionDlg, IMainWindowHost& Host, const TControlArrays& Arrays,
                                   const std::string& SettingsFile, TSettingsFiles& SettingsFiles,
                                   TViewControl& ViewControl, TGestureDemoControl& GestureDemo, TDisplayPacing& Pacing)
    : SettingsFileLoader([&SettingsFiles] { return SettingsFiles.LoadSettingsNonVol(true); }),
      FSession(Session),
      FSettingsForm(SettingsForm),
      FControls(Controls),
      FVersionDlg(VersionDlg),
      FHost(Host),
      FArrays(Arrays),
      FSettingsFile(SettingsFile),
      FViewControl(ViewControl),
      FGestureDemo(GestureDemo),
      FPacing(Pacing) {
  // Until EnterRunningState runs, Start shows its start caption and Pause stays disabled.
  FControls[MainCtl::StartButton].Caption = kStartCaption;
  FControls[MainCtl::PauseButton].Caption = kPauseCaption;
  FControls[MainCtl::PauseButton].Enabled = false;
}

void TMainSessionHost::StartButtonClick() {
  // While the button offers Start, a click during a session update does nothing.
  if (!FStopOffered) {
    if (!FSession.Updating()) FSession.Start();
  } else {
    // A running gesture demo ends first, while the chip can still take the user's gestures back.
    FGestureDemo.StopGestureDemo();
    FSession.Stop();
  }
}

void TMainSessionHost::PauseButtonClick() {
  // The paused flag is read before the call because Pause and Resume change it. For example, a
  // paused session that resumes gets the Pause caption and kPauseImage back.
  const bool Resume = FSession.IsPaused();
  if (!(Resume ? FSession.Resume() : FSession.Pause())) return;
  FControls.Update(MainCtl::PauseButton, [Resume](TControlState& c) {
    c.Caption = Resume ? kPauseCaption : kResumeCaption;
    c.Value = Resume ? kPauseImage : kResumeImage;
  });
}

// Only Start, Pause and the gesture demo button are reset here; the other running controls keep
// their state.
void TMainSessionHost::StreamingDeviceGone() {
  SetStartButton(false);
  FControls.Update(MainCtl::PauseButton, [](TControlState& c) {
    c.Caption = kPauseCaption;
    c.Enabled = false;
  });
  FControls.SetEnabled(MainCtl::GestureDemoButton, false);
}

// ---- Control sets ------------------------------------------------------------------------------

void TMainSessionHost::SessionStateChanged(TSessionState /*State*/) {}

void TMainSessionHost::EnterRunningState() {
  SetStartButton(true);
  // Pause is reset to its Pause caption and image even when the session was paused, so a later
  // pause starts from a consistent button.
  FControls.Update(MainCtl::PauseButton, [](TControlState& c) {
    c.Enabled = true;
    c.Caption = kPauseCaption;
    c.Value = kPauseImage;
  });
  SetRunningControls(true);
}

void TMainSessionHost::EnterStoppedState() {
  SetStartButton(false);
  // Stopping while paused must not leave the Resume caption showing on the disabled button.
  FControls.Update(MainCtl::PauseButton, [](TControlState& c) {
    c.Enabled = false;
    c.Caption = kPauseCaption;
    c.Value = kPauseImage;
  });
  SetRunningControls(false);
}

void TMainSessionHost::SetStartButton(bool StopOffered) {
  FStopOffered = StopOffered;
  FControls.Update(MainCtl::StartButton, [StopOffered](TControlState& c) {
    c.Caption = StopOffered ? kStopCaption : kStartCaption;
    c.Value = StopOffered ? kStopImage : kStartImage;
  });
}

void TMainSessionHost::SetRunningControls(bool Running) {
  // The settings window is told too, along with whether a settings file is chosen for the next
  // start.
  for (const char* Name : kRunningControls) FControls.SetEnabled(Name, Running);
  FSettingsForm.EnableStreamingControls(Running, !FSettingsFile.empty());
}

void TMainSessionHost::EnableStart(bool Enabled) {
  // The Setup button is enabled and disabled together with Start.
  FControls.SetEnabled(MainCtl::StartButton, Enabled);
  FControls.SetEnabled(MainCtl::SetupButton, Enabled);
}

// ---- The stream and the view -------------------------------------------------------------------

void TMainSessionHost::StreamPaused() { FPacing.StopSceneRefresh(); }

void TMainSessionHost::StreamRestarted() { FPacing.StreamRestarted(); }

void TMainSessionHost::TouchPointsChanged(int /*MaxMultiTouches*/) { UpdateXYPanels(); }

void TMainSessionHost::UpdateXYPanels() {
  const int Touches = FSession.MaxMultiTouches();
  // A panel is used when its 1-based index is within the touch count. With Touches = 2, panels 0
  // and 1 get the button face colour and every later panel turns silver.
  for (int k = 0; k < kTouchPoints; ++k)
    FControls.Update(FArrays.XYPanels[k], [&](TControlState& c) { c.Color = k + 1 > Touches ? kSilver : kButtonFace; });
}

// The zoom size indicator is the 2D view's own.
void TMainSessionHost::ResetViewForStart() { FViewControl.ResetExtent(); }

void TMainSessionHost::ClearDrawing() { FViewControl.ClearDrawing(); }

void TMainSessionHost::FollowSwitchXY(bool Switched) { FViewControl.FollowSwitchXY(Switched); }

// ---- Windows and options -----------------------------------------------------------------------

void TMainSessionHost::CloseSessionWindows() {
  FHost.CloseForm(TFormId::SettingsForm);
  FHost.CloseForm(TFormId::CtSetupForm);
  FHost.CloseForm(TFormId::ALPCompDlg);
}

// A running gesture demo ends, and its display with it.
void TMainSessionHost::EndGestureDemo() { FGestureDemo.StopGestureDemo(); }

void TMainSessionHost::ShowVersion(const TDeviceIdentity& Device, bool Show) {
  // The captions are filled even when Show is false, so the dialog shows the current identity
  // whenever it is opened later.
  FVersionDlg.SetCaption(MainCtl::NameLabel, Device.Name);
  FVersionDlg.SetCaption(MainCtl::ProdNumEdit, std::to_string(Device.ProductNumber));
  FVersionDlg.SetCaption(MainCtl::ProjNumEdit, std::to_string(Device.ProjectNumber));
  FVersionDlg.SetCaption(MainCtl::MajorVerEdit, std::to_string(Device.MajorVersion));
  FVersionDlg.SetCaption(MainCtl::MinorVerEdit, std::to_string(Device.MinorVersion));
  if (Show) FHost.ShowForm(TFormId::VersionDlg, true);
}

// The manual-start choice is read from the ManualSetupCheck tick at the moment of asking.
bool TMainSessionHost::ManualStart() const { return Ticked(FControls, MainCtl::ManualSetupCheck); }

bool TMainSessionHost::SettingsFileChosen() const { return !FSettingsFile.empty(); }

// The result is the settings files' non-volatile load result, passed through unchanged.
bool TMainSessionHost::LoadSettingsFile() { return SettingsFileLoader(); }
