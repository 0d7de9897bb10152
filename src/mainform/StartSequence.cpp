// The Start button: opening a session (CT set-up, DUT power, firmware check, the settings from
// the chip or a settings file, the running state) and ending it, and the main window's two
// control sets.

#include <chrono>
#include <string>
#include <thread>

#include "common/Virelo.h"
#include "mainform/MainUnit.h"

namespace {

constexpr const char* kStartCaption = "Start";
constexpr const char* kStopCaption = "Stop";
constexpr const char* kStartingItem = "Starting Device | Please wait...";
constexpr const char* kReadingItem = "Reading from device | Please wait...";
constexpr const char* kLoadingFileItem = "Loading settings file | Please wait...";
constexpr const char* kUnableToStart = "Unable to start device streaming!";
constexpr const char* kErrorReadingFromDevice = "Error reading from device!";
constexpr const char* kErrorReadingSettings = "Error reading from device";
constexpr const char* kUpdateRequired = "A Firmware update is required!\nUnable to continue.";
constexpr const char* kNewerGuiWarning =
    "The GUI is designed for a newer version of the KTP8xx-R200 trackpad firmware. Some of the functionality "
    "could be affected by this.";
constexpr const char* kMissingRegisters = "Memory map lacks registers needed for a session: ";
constexpr const char* kImageLayoutUnfit = "Memory map does not fit the settings image!";

constexpr auto kPowerOffSettle = std::chrono::milliseconds(100);
constexpr double kSupply1V8 = 1.8;
constexpr int kStartupMaxMultiTouches = 2;

// Image indexes of the image buttons (held in the control's Value; the hot and pressed image is
// the next one).
constexpr int kStartImage = 0;
constexpr int kStopImage = 6;
constexpr int kPauseImage = 3;

constexpr TRGB kSilver{192, 192, 192};
constexpr TRGB kButtonFace{240, 240, 240};

// Main-window controls that work only while the session streams, besides Start and Pause.
constexpr const char* kRunningControls[] = {
    "GestureDemoButton", "ExportAllNonVolatile1", "RedoATIBtn", "ReseedBtn", "AckResetButton",
    "Pre2DDefButton", "Pre2DBasicButton", "Pre2DAdvButton", "Pre2DXYButton", "Pre3DDefButton",
    "Pre3DBasicButton", "Pre3DAdvButton", "Ind2DCheck", "TouchStrengthCheck", "ResetViewButton",
    "CustomSetupButton", "EnALPButton"};

}  // namespace

void TMainForm::StartButtonClick() {
  if (Controls["StartButton"].Caption == kStartCaption) {
    if (!FAutoUpdate) StartSession();
  } else {
    StopSession();
  }
}

void TMainForm::StopSession() {
  EnterStoppedState();
  VireloHidTool1.StopStreaming();
  VireloHidTool1.PowerOffDUT();
  if (FEventMode) LeaveEventMode();
}

void TMainForm::StartSession() {
  StartResult = TStartResult::Failed;
  if (!FWasDisp) {
    MessageBox.VrlAddItem(kStartingItem, TVrlItemType::aInfo);
    FAutoUpdateCancel = false;
  }
  FIsPaused = FIsStreaming = FLongRead = DoSaveSettings = DoLoadSettings = false;
  FStartup = true;
  EndGestureDemoForStart();
  ResetViewForStart();
  if (!ResolveSessionRegisters()) return;
  SettingsForm.SetupStreaming();

  KTP640Device1.StopStreaming();
  KTP640Device1.PowerOff();
  ClearDrawing();
  std::this_thread::sleep_for(kPowerOffSettle);

  if (!SetUpCTAndPowerDUT()) return;
  if (!IdentifyDevice()) return;
  if (FLongRead) {  // an update that keeps the chip's settings reads them first
    StartResult = TStartResult::FirmwareUpdate;
    return;
  }
  if (!HandleDeclinedUpdate()) return;
  FWasDisp = false;
  if (FAutoUpdate) {
    HandOverToFirmwareUpdate();
    return;
  }
  MessageBox.VrlAddItem(VersionDlg["NameLabel"].Caption + " - " + DeviceVersionText(), TVrlItemType::aInfo);
  if (!HandleRes()) {
    AbortStart(kUnableToStart);
    return;
  }
  UpdateI2CSetup();
  if (!BringSettings()) return;
  ComRes = VireloHidTool1.WaitForRdy(false);
  if (!HandleRes()) {
    ShutDownSession();
    return;
  }
  EnterRunningState();
  StartResult = TStartResult::Running;
}

// The view back to its start-up defaults; the zoom size indicator is the 2D view's own.
void TMainForm::ResetViewForStart() {
  MemoryMap.SetMapIndex(0);
  MaxMultiTouches = kStartupMaxMultiTouches;
  UpdateXYPanels();
  FMaxTxs = kGridTxs;
  FMaxRxs = kGridRxs;
  MaxTxsView = kGridTxs;
}

// A register the session needs that the map does not name would send transfers to 0xFFFF:
// refuse the start and name the registers.
bool TMainForm::ResolveSessionRegisters() {
  const TResolveResult Resolved = ResolveRegisterAddresses(MemoryMap, Addresses);
  if (!Resolved.Ok()) {
    std::string Names;
    for (const std::string& Name : Resolved.Missing) Names += (Names.empty() ? "" : ", ") + Name;
    RefuseStart(kMissingRegisters + (Resolved.NoMapColumn ? std::string("all (no map column)") : Names));
    return false;
  }
  const auto Lookup = [this](std::string_view Name) -> std::optional<int> {
    const uint16_t Address = RegisterAddress(Addresses, Name);
    if (Address == kAddressNotFound) return std::nullopt;
    return Address;
  };
  if (!ImageLayout.Resolve(Lookup, Addresses.adr_SystemControl0)) {
    RefuseStart(kImageLayoutUnfit);
    return false;
  }
  return true;
}

void TMainForm::RefuseStart(const std::string& Error) {
  if (!FWasDisp) MessageBox.DeleteLast();
  MessageBox.VrlAddItem(Error, TVrlItemType::aError);
  FStartup = false;
}

bool TMainForm::SetUpCTAndPowerDUT() {
  ComRes = KTP640Device1.SetupCT();
  if (SettingsForm.SupplyIs1V8()) ComRes = VireloHidTool1.SetDUTVoltage(kSupply1V8);
  if (!HandleRes()) {
    AbortStart(kUnableToStart);
    return false;
  }
  ComRes = KTP640Device1.PowerOn();
  FPowerOn = true;
  ComRes = VireloHidTool1.WaitForRdy(false);
  if (!HandleRes()) {
    ShutDownSession();
    return false;
  }
  return true;
}

// The firmware check; a device it cannot identify or does not support ends the start with the
// numbers it read.
bool TMainForm::IdentifyDevice() {
  FEventMode = false;
  const bool Identified = CheckVersion(false);
  // The check shut the session down and said why, unless it did so to hand the CT to the programmer.
  if (!FPowerOn && !FAutoUpdate) return false;
  if (Identified) return true;
  ShutDownSession();
  if (FAutoUpdateCancel) {
    FAutoUpdateCancel = false;
    FPrompt.MessageDlg(kUpdateRequired, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  } else if (FUnsupportedDevice) {
    FUnsupportedDevice = false;
    StartResult = TStartResult::Unsupported;
  } else {
    FPrompt.MessageDlg(kErrorReadingFromDevice, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  }
  PowerOffAfterCheck();
  MessageBox.VrlAddItem("Device Version : " + DeviceVersionText(), TVrlItemType::aError);
  return false;
}

// An offered firmware update that the user declined: R100 firmware cannot go on, outdated
// firmware goes on after a warning.
bool TMainForm::HandleDeclinedUpdate() {
  if (!FAutoUpdateCancel) return true;
  if (FWasDisp) {
    FWasDisp = false;
    return false;
  }
  FAutoUpdateCancel = false;
  if (FWrongVersion) {
    FPrompt.MessageDlg(kUpdateRequired, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    PowerOffAfterCheck();
    return false;
  }
  FPrompt.MessageDlg(kNewerGuiWarning, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  FWrongVersion = false;
  return true;
}

void TMainForm::PowerOffAfterCheck() {
  KTP640Device1.PowerOff();
  FPowerOn = false;
  MessageBox.DeleteLast();
}

// The flash programmer has the device now; the update wait re-enables Start when it is back.
void TMainForm::HandOverToFirmwareUpdate() {
  StartResult = TStartResult::FirmwareUpdate;
  if (CloseForm) {
    CloseForm(TFormId::SettingsForm);
    CloseForm(TFormId::CtSetupForm);
    CloseForm(TFormId::ALPCompDlg);
  }
  Controls.SetEnabled("StartButton", false);
  Controls.SetEnabled("SetupButton", false);
}

std::string TMainForm::DeviceVersionText() const {
  return std::to_string(ProductNumber) + "." + std::to_string(ProjectNumber) + "." + std::to_string(MajorVersion) +
         "." + std::to_string(MinorVersion);
}

// The settings come from a settings file (start-up load option with a file chosen) or from the
// chip; the chip's arrive later through the stream and finish the start-up there.
bool TMainForm::BringSettings() {
  if (SettingsForm.LoadSettings && !SettingsFile.empty()) return LoadSettingsFileAtStart();
  if (SettingsForm.LoadSettings) return true;
  MessageBox.VrlAddItem(kReadingItem, TVrlItemType::aInfo);
  if (!ReadAllVol(true)) {
    ShutDownSession();
    MessageBox.DeleteLast();
    FPrompt.MessageDlg(kErrorReadingSettings, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
    return false;
  }
  MessageBox.DeleteLast();
  return true;
}

// Writing the file's non-volatile block restarts the stream already; it is started here only
// when it does not run yet, since a CT that streams refuses a second start.
bool TMainForm::LoadSettingsFileAtStart() {
  MessageBox.VrlAddItem(kLoadingFileItem, TVrlItemType::aInfo);
  bool Loaded = SettingsFileLoader && SettingsFileLoader();
  if (Loaded && !VireloHidTool1.IsStreaming()) Loaded = StartStream();
  if (!Loaded) {
    AbortStart(kUnableToStart);
    return false;
  }
  return true;
}

// The current stream definition to the CT and the stream started, as a restart does.
bool TMainForm::StartStream() {
  const TStreamLayout& Stream = SettingsForm.Stream;
  ComRes = VireloHidTool1.SetLongStreamingLength(static_cast<uint16_t>(Stream.FStreamLength),
                                                 static_cast<uint16_t>(Stream.NoOfAdrChanges * kStreamEntryLength));
  if (HandleRes()) ComRes = VireloHidTool1.StartLongStreaming(Stream.FStreamBytes);
  return HandleRes();
}

void TMainForm::AbortStart(const char* Warning) {
  ShutDownSession();
  FPrompt.MessageDlg(Warning, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
}

// A running gesture demo ends, and its display with it.
void TMainForm::EndGestureDemoForStart() {
  if (FDoGestureDemo) {
    FDoGestureDemo = false;
    if (ResetGestureDemoView) ResetGestureDemoView();
  }
  Controls.SetVisible("GesturePanel", false);
  Controls.SetCaption("GestureLabelTop", "");
  Controls.SetCaption("GestureLabelBot", "");
  Controls.SetCaption("GestureDemoButton", "Launch Gesture Demo");
  UpdateTimer.stop();
}

// ---- Control sets -----------------------------------------------------------------------------

void TMainForm::EnterRunningState() {
  SetStartButton(kStopCaption, kStopImage);
  Controls.Update("PauseButton", [](TControlState& c) {
    c.Enabled = true;
    c.Caption = "Pause";
    c.Value = kPauseImage;
  });
  SetRunningControls(true);
  FIsStreaming = true;
}

void TMainForm::EnterStoppedState() {
  SetStartButton(kStartCaption, kStartImage);
  Controls.Update("PauseButton", [](TControlState& c) {
    c.Enabled = false;
    c.Caption = "Pause";
    c.Value = kPauseImage;
  });
  SetRunningControls(false);
  FPowerOn = FIsStreaming = FIsPaused = FCTSetup = false;
  UpdateTimer.stop();
  LongReadTimer.stop();
  FLongRead = FExportNonVol = FExportNonVolHex = DoSaveSettings = FCombineHex = false;
}

void TMainForm::SetStartButton(const char* Caption, int Image) {
  Controls.Update("StartButton", [&](TControlState& c) {
    c.Caption = Caption;
    c.Value = Image;
  });
}

void TMainForm::SetRunningControls(bool Running) {
  for (const char* Name : kRunningControls) Controls.SetEnabled(Name, Running);
  SettingsForm.EnableStreamingControls(Running, !SettingsFile.empty());
}

// Touch-point panels beyond the points the controller reports are shown silver.
void TMainForm::UpdateXYPanels() {
  for (int k = 0; k < kTouchPoints; ++k)
    Controls.Update(XYPanels[k], [&](TControlState& c) { c.Color = k + 1 > MaxMultiTouches ? kSilver : kButtonFace; });
}

void TMainForm::ClearDrawing() {
  View.ClearDrawing(LiveData);  // the viewer drops what it kept of the old history
  if (Redraw) Redraw();
}
