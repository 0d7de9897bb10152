// The main window's side of the session: the Start button, the control sets of a running and a
// stopped session, and what the session asks of the windows.

#include <string>

#include "mainform/MainUnit.h"

#include "common/MainControls.h"

namespace {

constexpr const char* kStartCaption = "Start";
constexpr const char* kStopCaption = "Stop";

// Image indexes of the image buttons (held in the control's Value; the hot and pressed image is
// the next one).
constexpr int kStartImage = 0;
constexpr int kStopImage = 6;
constexpr int kPauseImage = 3;

constexpr TRGB kSilver{192, 192, 192};
constexpr TRGB kButtonFace{240, 240, 240};

// Main-window controls that work only while the session streams, besides Start and Pause.
constexpr const char* kRunningControls[] = {
    MainCtl::GestureDemoButton, MainCtl::ExportAllNonVolatile1, MainCtl::RedoATIBtn, MainCtl::ReseedBtn, MainCtl::AckResetButton,
    MainCtl::Pre2DDefButton, MainCtl::Pre2DBasicButton, MainCtl::Pre2DAdvButton, MainCtl::Pre2DXYButton, MainCtl::Pre3DDefButton,
    MainCtl::Pre3DBasicButton, MainCtl::Pre3DAdvButton, MainCtl::Ind2DCheck, MainCtl::TouchStrengthCheck, MainCtl::ResetViewButton,
    MainCtl::CustomSetupButton, MainCtl::EnALPButton};

}  // namespace

void TMainForm::StartButtonClick() {
  if (Controls[MainCtl::StartButton].Caption == kStartCaption) {
    if (!Session.Updating()) Session.Start();
  } else {
    // A running gesture demo ends first, while the chip can still take the user's gestures back.
    StopGestureDemo();
    Session.Stop();
  }
}

// ---- Control sets -----------------------------------------------------------------------------

void TMainForm::SessionStateChanged(TSessionState /*State*/) {}

void TMainForm::EnterRunningState() {
  SetStartButton(kStopCaption, kStopImage);
  Controls.Update(MainCtl::PauseButton, [](TControlState& c) {
    c.Enabled = true;
    c.Caption = "Pause";
    c.Value = kPauseImage;
  });
  SetRunningControls(true);
}

void TMainForm::EnterStoppedState() {
  SetStartButton(kStartCaption, kStartImage);
  Controls.Update(MainCtl::PauseButton, [](TControlState& c) {
    c.Enabled = false;
    c.Caption = "Pause";
    c.Value = kPauseImage;
  });
  SetRunningControls(false);
}

void TMainForm::SetStartButton(const char* Caption, int Image) {
  Controls.Update(MainCtl::StartButton, [&](TControlState& c) {
    c.Caption = Caption;
    c.Value = Image;
  });
}

void TMainForm::SetRunningControls(bool Running) {
  for (const char* Name : kRunningControls) Controls.SetEnabled(Name, Running);
  SettingsForm.EnableStreamingControls(Running, !SettingsFile.empty());
}

void TMainForm::EnableStart(bool Enabled) {
  Controls.SetEnabled(MainCtl::StartButton, Enabled);
  Controls.SetEnabled(MainCtl::SetupButton, Enabled);
}

// ---- The stream and the view ------------------------------------------------------------------

void TMainForm::StreamPaused() { UpdateTimer.stop(); }

void TMainForm::StreamRestarted() {
  if (FDoGestureDemo) UpdateTimer.start();
}

void TMainForm::TouchPointsChanged(int /*MaxMultiTouches*/) { UpdateXYPanels(); }

// Touch-point panels beyond the points the controller reports are shown silver.
void TMainForm::UpdateXYPanels() {
  const int Touches = Session.MaxMultiTouches();
  for (int k = 0; k < kTouchPoints; ++k)
    Controls.Update(XYPanels[k], [&](TControlState& c) { c.Color = k + 1 > Touches ? kSilver : kButtonFace; });
}

// The view back to its start-up extent; the zoom size indicator is the 2D view's own.
void TMainForm::ResetViewForStart() {
  FMaxTxs = kGridTxs;
  FMaxRxs = kGridRxs;
  MaxTxsView = kGridTxs;
  MaxRxsView = kGridRxs;
  View.SetUsedExtent(MaxTxsView, MaxRxsView);
}

void TMainForm::ClearDrawing() {
  View.ClearDrawing(Session.LiveData);  // the viewer drops what it kept of the old history
  if (Redraw) Redraw();
}

void TMainForm::FollowSwitchXY(bool Switched) {
  if (!RotateView) return;
  if (Switched && FViewDir != TViewDirection::vdNorth)
    RotateView(true);
  else if (!Switched && FViewDir != TViewDirection::vdWest)
    RotateView(false);
}

// ---- Windows and options ----------------------------------------------------------------------

void TMainForm::CloseSessionWindows() {
  FHost.CloseForm(TFormId::SettingsForm);
  FHost.CloseForm(TFormId::CtSetupForm);
  FHost.CloseForm(TFormId::ALPCompDlg);
}

// A running gesture demo ends, and its display with it.
void TMainForm::EndGestureDemo() {
  StopGestureDemo();
  Controls.SetVisible(MainCtl::GesturePanel, false);
  Controls.SetCaption(MainCtl::GestureLabelTop, "");
  Controls.SetCaption(MainCtl::GestureLabelBot, "");
  Controls.SetCaption(MainCtl::GestureDemoButton, "Launch Gesture Demo");
  UpdateTimer.stop();
}

void TMainForm::ShowVersion(const TDeviceIdentity& Device, bool Show) {
  VersionDlg.SetCaption(MainCtl::NameLabel, Device.Name);
  VersionDlg.SetCaption(MainCtl::ProdNumEdit, std::to_string(Device.ProductNumber));
  VersionDlg.SetCaption(MainCtl::ProjNumEdit, std::to_string(Device.ProjectNumber));
  VersionDlg.SetCaption(MainCtl::MajorVerEdit, std::to_string(Device.MajorVersion));
  VersionDlg.SetCaption(MainCtl::MinorVerEdit, std::to_string(Device.MinorVersion));
  if (Show) FHost.ShowForm(TFormId::VersionDlg, true);
}

bool TMainForm::ManualStart() const {
  const TControlState* Manual = Controls.Find(MainCtl::ManualSetupCheck);
  return Manual && Manual->Checked;
}

bool TMainForm::SettingsFileChosen() const { return !SettingsFile.empty(); }

bool TMainForm::LoadSettingsFile() { return SettingsFileLoader && SettingsFileLoader(); }
