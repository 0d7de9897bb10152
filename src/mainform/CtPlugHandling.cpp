#include "mainform/CtPlugHandling.h"

#include <algorithm>
#include <iterator>

#include "common/MainControls.h"

namespace {

constexpr TRGB kWindowText{0, 0, 0};
constexpr TRGB kRed{255, 0, 0};
constexpr TRGB kCtPanelNeutral{240, 240, 240};

constexpr const char* kOutdatedPrompt =
    "The connected Configuration Tool's firmware is outdated and requires and update.\n\n"
    "Click 'Ok' to open the Configuration Tool Setup window.";
constexpr const char* kUpdateRecommendedPrompt =
    "The connected Configuration Tool's firmware has got some minor updates.  It is recommended that you "
    "update to the latest version.\n\nClick 'Ok' to open the Configuration Tool Setup window.";

// One entry per listed CT, so that arrivals and departures can be told apart between passes.
std::vector<std::string> CtKeys(const TCTData& CTs) {
  std::vector<std::string> Keys;
  for (int i = 0; i < CTs.Count; ++i) Keys.push_back(CTs.Name[i] + '\n' + CTs.SerialNumber[i]);
  std::sort(Keys.begin(), Keys.end());
  return Keys;
}

std::string CtNameOfKey(const std::string& Key) { return Key.substr(0, Key.find('\n')); }

std::vector<std::string> Difference(const std::vector<std::string>& A, const std::vector<std::string>& B) {
  std::vector<std::string> Result;
  std::set_difference(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Result));
  return Result;
}

}  // namespace

TCtPlugHandling::TCtPlugHandling(TSession& Session, TControlStates& Controls, IPrompt& Prompt, IMainWindowHost& Host,
                                 const TAppEnvironment& Environment, TMainSessionHost& SessionHost)
    : FSession(Session), FControls(Controls), FPrompt(Prompt), FHost(Host), FEnvironment(Environment),
      FSessionHost(SessionHost) {
  FControls[MainCtl::CtPanel].Color = kCtPanelNeutral;
  FControls[MainCtl::CtLabel].Bold = true;
  FControls[MainCtl::CtSetupButton].Hint = "Setup Configuration Tool";
  FControls[MainCtl::CtSetupButton].ShowHint = true;
  Session.VireloDevList1.OnDeviceChange = [this](bool /*Arrived*/) { DeviceChange(); };
}

TCtPlugHandling::~TCtPlugHandling() { FSession.VireloDevList1.OnDeviceChange = nullptr; }

TCtSetupFormLinks TCtPlugHandling::CtSetupFormLinks() {
  return TCtSetupFormLinks{
      FSession, FControls, FPrompt, FHost, FUpdating, FDeviceSerial, FEnvironment.AppPath(), FEnvironment.UpdaterPath(),
      FEnvironment.UpdaterInstalled(), FEnvironment.MinVer(), [this] { FSessionHost.StartButtonClick(); },
  };
}

void TCtPlugHandling::SetUpdating(bool Updating, const std::string& Serial) {
  FUpdating = Updating;
  FDeviceSerial = Serial;
}

void TCtPlugHandling::CtSetupButtonClick() {
  if (!FControls[MainCtl::CtSetupButton].Enabled) return;
  UpdateCtSetupList();
  FHost.ShowForm(TFormId::CtSetupForm, false);
}

// Every CT registered as streaming stops and powers its DUT off.
void TCtPlugHandling::StopStreamingCTs() {
  TVireloDevList& VireloDevList1 = FSession.VireloDevList1;
  const TCTData& CTs = VireloDevList1.HidDevices();
  for (int i = 0; i < CTs.Count; ++i) {
    FSession.VireloHidTool1.SetCurrentDevice(i);
    for (int Slot = 0; Slot < kMaxStreamingDevices; ++Slot) {
      if (VireloDevList1.GetStreamingDevice(Slot) != CTs.Objects[i]) continue;
      FSession.KTP640Device1.StopStreaming();
      FSession.KTP640Device1.PowerOff();
    }
  }
}

void TCtPlugHandling::DeviceChange() {
  ReportPlugChanges();
  if (FSession.VireloDevList1.HidDevices().Count == 0) {
    if (FSession.IsStreaming()) EndStreamingSession();
    if (!FUpdating) ShowCtPanelNeutral();
    // Forget the selection, so that the next CT that arrives is selected afresh.
    FSession.VireloHidTool1.ReselectDevice();
    ShowNoDevice();
    return;
  }
  // An update is over only when the CT it updated is back; another CT arriving meanwhile is not it.
  const bool UpdatedBack = FUpdating && CtListed(FSession.VireloDevList1.HidDevices(), FDeviceSerial);
  if (!FSession.VireloHidTool1.DeviceSelected()) {
    SelectFirstCT();
    if (UpdatedBack) FinishFirmwareUpdate();
  } else if (FSession.VireloHidTool1.ReselectDevice()) {
    UpdateCtSetupList();
    if (UpdatedBack) FinishFirmwareUpdate();
    return;
  } else {
    if (FSession.IsStreaming()) EndStreamingSession();
    SelectFirstCT();
    if (UpdatedBack) FinishFirmwareUpdate();
  }
  AskForFirmwareUpdate();
}

// One info item per CT that arrived or left since the last pass.
void TCtPlugHandling::ReportPlugChanges() {
  std::vector<std::string> Now = CtKeys(FSession.VireloDevList1.HidDevices());
  for (const std::string& Key : Difference(FKnownCTs, Now))
    FSession.MessageBox.VrlAddItem("Configuration Tool disconnected: " + CtNameOfKey(Key), TVrlItemType::aInfo);
  for (const std::string& Key : Difference(Now, FKnownCTs))
    FSession.MessageBox.VrlAddItem("Configuration Tool connected: " + CtNameOfKey(Key), TVrlItemType::aInfo);
  FKnownCTs = std::move(Now);
  // A CT that is plugged but cannot be used says why, once while it stays plugged.
  std::vector<std::string> Refused = FSession.VireloDevList1.RefusedDevices();
  std::sort(Refused.begin(), Refused.end());
  for (const std::string& Text : Difference(Refused, FRefusedCTs)) FSession.MessageBox.VrlAddItem(Text, TVrlItemType::aError);
  FRefusedCTs = std::move(Refused);
}

// The CT that streamed has gone: the session is over.
void TCtPlugHandling::EndStreamingSession() {
  FSession.StreamingDeviceGone();
  FSessionHost.EndGestureDemo();
  FSessionHost.StreamingDeviceGone();
  FSession.MessageBox.VrlAddItem("Streaming device disconnected!", TVrlItemType::aError);
}

void TCtPlugHandling::ShowCtPanelNeutral() {
  FControls.Update(MainCtl::CtLabel, [](TControlState& c) { c.ShowHint = false; });
  FControls.Update(MainCtl::CtPanel, [](TControlState& c) { c.Color = kCtPanelNeutral; });
}

void TCtPlugHandling::ShowNoDevice() {
  FControls.Update(MainCtl::CtLabel, [](TControlState& c) {
    c.Caption = "No device(s) connected";
    c.FontColor = kRed;
    c.StrikeOut = false;
  });
  if (FCtSetupForm) FCtSetupForm->ClearList();
  FControls.SetEnabled(MainCtl::CtSetupButton, false);
  FControls.SetEnabled(MainCtl::StartButton, false);
}

// The first CT becomes the one commands go to. Start is offered; the setup window's list then
// judges the CT's firmware and may take that back.
void TCtPlugHandling::SelectFirstCT() {
  FSession.VireloHidTool1.SetCurrentDevice(0);
  ShowSelectedCtName();
  FControls.SetEnabled(MainCtl::StartButton, true);
  UpdateCtSetupList();
  FControls.SetEnabled(MainCtl::CtSetupButton, true);
}

void TCtPlugHandling::ShowSelectedCtName() {
  const TCTData& CTs = FSession.VireloDevList1.HidDevices();
  const int Index = FSession.VireloHidTool1.CurrentDeviceIndex();
  const std::string Name = Index >= 0 && Index < CTs.Count ? CTs.Name[Index] : std::string();
  FControls.Update(MainCtl::CtLabel, [&](TControlState& c) {
    c.Caption = Name;
    c.FontColor = kWindowText;
    c.Bold = true;
    c.StrikeOut = false;
  });
}

void TCtPlugHandling::UpdateCtSetupList() {
  if (FCtSetupForm) FCtSetupForm->UpdateList();
}

// The updated CT is back on USB.
void TCtPlugHandling::FinishFirmwareUpdate() {
  FUpdating = false;
  FSession.MessageBox.VrlAddItem("Firmware update completed", TVrlItemType::aInfo);
  // The serial number finds the CT; selecting it by index also remembers its device object.
  if (FSession.VireloHidTool1.SetCurrentSerial(FDeviceSerial)) FSession.VireloHidTool1.SetCurrentDevice(FSession.VireloHidTool1.CurrentDeviceIndex());
  ShowSelectedCtName();
  UpdateCtSetupList();
}

void TCtPlugHandling::AskForFirmwareUpdate() {
  if (!FCtSetupForm) return;
  TModalResult Answer = TModalResult::mrNone;
  if (FCtSetupForm->Outdated())
    Answer = FPrompt.MessageDlg(kOutdatedPrompt, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOKCancel);
  else if (FCtSetupForm->UpdatePref())
    Answer = FPrompt.MessageDlg(kUpdateRecommendedPrompt, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOKCancel);
  if (Answer == TModalResult::mrOk) CtSetupButtonClick();
}
