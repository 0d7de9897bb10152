// The start sequence: CT set-up, DUT power, firmware check, the settings from the chip or a
// settings file, the running state; and the end of a session with Stop.

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <string>
#include <utility>

#include "common/Virelo.h"
#include "session/Session.h"

namespace {

constexpr const char* kStartingItem = "Starting Device | Please wait...";
constexpr const char* kReadingItem = "Reading from device | Please wait...";
constexpr const char* kLoadingFileItem = "Loading settings file | Please wait...";
constexpr const char* kNoSettingsFileItem = "No settings file chosen: the settings are read from the device";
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

}  // namespace

void TSession::Stop() {
  EnterStoppedState();
  VireloHidTool1.StopStreaming();
  VireloHidTool1.PowerOffDUT();
  if (Access.EventMode()) Access.LeaveEventMode();
}

void TSession::Start() {
  // The pause after power-off lets the event loop run; a start is never begun inside another.
  if (FStartRunning) return;
  FStartRunning = true;
  struct TEnd {
    bool& Running;
    ~TEnd() { Running = false; }
  } End{FStartRunning};
  TFirmwareService& F = Firmware;
  StartResult = TStartResult::Failed;
  FStartingItem = -1;
  if (!F.FWasDisp) {
    FStartingItem = MessageBox.VrlAddItem(kStartingItem, TVrlItemType::aInfo);
    F.FAutoUpdateCancel = false;
  }
  FStreamErrorCodesSeen.reset();
  SetState(TSessionState::Starting);
  Transfer.SessionEnded();
  Transfer.DoLoadSettings = false;
  Transfer.BeginStartup();
  FHost.EndGestureDemo();
  MemoryMap.SetMapIndex(0);
  SetMaxMultiTouches(kStartupMaxMultiTouches);
  FHost.ResetViewForStart();
  if (!ResolveSessionRegisters()) return;
  FSettings.SetupStreaming();

  KTP640Device1.StopStreaming();
  KTP640Device1.PowerOff();
  FHost.ClearDrawing();
  if (!PauseAfterPowerOff()) return;

  if (!SetUpCTAndPowerDUT()) return;
  if (!IdentifyDevice()) return;
  if (Transfer.Reading()) {  // an update that keeps the chip's settings reads them first
    StartResult = TStartResult::FirmwareUpdate;
    return;
  }
  if (!HandleDeclinedUpdate()) return;
  F.FWasDisp = false;
  if (Updating()) {
    HandOverToFirmwareUpdate();
    return;
  }
  MessageBox.VrlAddItem(F.Device.Name + " - " + F.DeviceVersionText(), TVrlItemType::aInfo);
  if (!Access.HandleRes()) {
    AbortStart(kUnableToStart);
    return;
  }
  Access.UpdateI2CSetup();
  if (!BringSettings()) return;
  Access.ComRes = VireloHidTool1.WaitForRdy(false);
  if (!Access.HandleRes()) {
    FailStart();
    return;
  }
  EnterRunningState();
  StartResult = TStartResult::Running;
}

// A register the session needs that the map does not name would send transfers to 0xFFFF:
// refuse the start and name the registers.
bool TSession::ResolveSessionRegisters() {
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
  if (!Transfer.ImageLayout.Resolve(Lookup, Addresses.adr_SystemControl0)) {
    RefuseStart(kImageLayoutUnfit);
    return false;
  }
  return true;
}

// The DUT settles for 100 ms after power-off. The event loop goes on meanwhile, user input
// waiting; what it runs may end the session (Stop, the window closing), and then the start goes
// no further.
bool TSession::PauseAfterPowerOff() {
  QEventLoop Pause;
  QTimer::singleShot(kPowerOffSettle, &Pause, &QEventLoop::quit);
  Pause.exec(QEventLoop::ExcludeUserInputEvents);
  if (FState == TSessionState::Starting) return true;
  DropStartingItem();
  Transfer.EndStartup();
  return false;
}

// The start's progress item goes when the start fails; a successful start leaves it in the list.
void TSession::DropStartingItem() {
  const int Item = std::exchange(FStartingItem, -1);
  if (Item >= 0 && Item < MessageBox.Count() && MessageBox.Items(Item).Text.ends_with(kStartingItem))
    MessageBox.VrlDelete(Item);
}

void TSession::FailStart() {
  ShutDownSession();
  DropStartingItem();
}

void TSession::RefuseStart(const std::string& Error) {
  DropStartingItem();
  MessageBox.VrlAddItem(Error, TVrlItemType::aError);
  Transfer.EndStartup();
  SetState(TSessionState::Idle);
}

bool TSession::SetUpCTAndPowerDUT() {
  Access.ComRes = KTP640Device1.SetupCT();
  if (FSettings.SupplyIs1V8()) Access.ComRes = VireloHidTool1.SetDUTVoltage(kSupply1V8);
  if (!Access.HandleRes()) {
    AbortStart(kUnableToStart);
    return false;
  }
  PowerOnDUT();
  Access.ComRes = VireloHidTool1.WaitForRdy(false);
  if (!Access.HandleRes()) {
    FailStart();
    return false;
  }
  return true;
}

// The firmware check; a device it cannot identify or does not support ends the start with the
// numbers it read.
bool TSession::IdentifyDevice() {
  TFirmwareService& F = Firmware;
  Access.ForgetEventMode();
  const bool Identified = F.CheckVersion(false);
  // The check ended the session itself: the controller could not be reached even in event mode
  // (the failing step's code is in the list), or the programmer it launched for an update did
  // not start (which it reported). Unless it handed the CT to the programmer.
  if (!FPowerOn && !Updating()) {
    DropStartingItem();
    if (FState == TSessionState::Starting) SetState(TSessionState::Idle);
    if (!std::exchange(F.FAutoUpdateCancel, false))
      FPrompt.MessageDlg(kErrorReadingFromDevice, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
    return false;
  }
  if (Identified) return true;
  ShutDownSession();
  if (F.FAutoUpdateCancel) {
    F.FAutoUpdateCancel = false;
    FPrompt.MessageDlg(kUpdateRequired, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  } else if (F.FUnsupportedDevice) {
    F.FUnsupportedDevice = false;
    StartResult = TStartResult::Unsupported;
  } else {
    FPrompt.MessageDlg(kErrorReadingFromDevice, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  }
  PowerOffAfterCheck();
  MessageBox.VrlAddItem("Device Version : " + F.DeviceVersionText(), TVrlItemType::aError);
  return false;
}

// An offered firmware update that the user declined: R100 firmware cannot go on, outdated
// firmware goes on after a warning.
bool TSession::HandleDeclinedUpdate() {
  TFirmwareService& F = Firmware;
  if (!F.FAutoUpdateCancel) return true;
  if (F.FWasDisp) {
    F.FWasDisp = false;
    return false;
  }
  F.FAutoUpdateCancel = false;
  if (F.FWrongVersion) {
    FPrompt.MessageDlg(kUpdateRequired, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    PowerOffAfterCheck();
    return false;
  }
  FPrompt.MessageDlg(kNewerGuiWarning, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  F.FWrongVersion = false;
  return true;
}

void TSession::PowerOffAfterCheck() {
  KTP640Device1.PowerOff();
  FPowerOn = false;
  DropStartingItem();
  if (FState == TSessionState::Starting) SetState(TSessionState::Idle);
}

void TSession::EndStartForKeptSettingsUpdate(bool Launched) {
  Transfer.EndStartup();
  if (Launched) {
    DropStartingItem();
    HandOverToFirmwareUpdate();
    return;
  }
  FailStart();
}

// The flash programmer has the device now; the update wait re-enables Start when it is back.
void TSession::HandOverToFirmwareUpdate() {
  StartResult = TStartResult::FirmwareUpdate;
  FHost.CloseSessionWindows();
  FHost.EnableStart(false);
}

// The settings come from a settings file (start-up load option with a file chosen) or from the
// chip; the chip's arrive later through the stream and finish the start-up there. The load option
// without a file would leave the session without settings and without a stream: the chip's
// settings are read then.
bool TSession::BringSettings() {
  if (FSettings.LoadSettingsAtStart()) {
    if (FHost.SettingsFileChosen()) return LoadSettingsFileAtStart();
    MessageBox.VrlAddItem(kNoSettingsFileItem, TVrlItemType::aInfo);
  }
  MessageBox.VrlAddItem(kReadingItem, TVrlItemType::aInfo);
  if (!Transfer.ReadAllVol(true)) {
    ShutDownSession();
    MessageBox.DeleteLast();
    DropStartingItem();
    FPrompt.MessageDlg(kErrorReadingSettings, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
    return false;
  }
  MessageBox.DeleteLast();
  return true;
}

// Writing the file's non-volatile block restarts the stream already; it is started here only
// when it does not run yet, since a CT that streams refuses a second start.
bool TSession::LoadSettingsFileAtStart() {
  MessageBox.VrlAddItem(kLoadingFileItem, TVrlItemType::aInfo);
  bool Loaded = FHost.LoadSettingsFile();
  if (Loaded && !VireloHidTool1.IsStreaming()) Loaded = Access.StartStream();
  if (!Loaded) {
    AbortStart(kUnableToStart);
    return false;
  }
  return true;
}

bool TSession::PowerOnDUT() {
  Access.ComRes = KTP640Device1.PowerOn();
  FPowerOn = true;
  return Access.ComRes == 0;
}

void TSession::PowerOffDUT() {
  Access.ComRes = VireloHidTool1.PowerOffDUT();
  FPowerOn = false;
}

void TSession::AbortStart(const char* Warning) {
  FailStart();
  FPrompt.MessageDlg(Warning, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
}

void TSession::EnterRunningState() {
  FHost.EnterRunningState();
  SetState(TSessionState::Running);
}

void TSession::EnterStoppedState() {
  FHost.EnterStoppedState();
  FPowerOn = false;
  if (FState != TSessionState::Updating) SetState(TSessionState::Idle);
  FHost.StreamPaused();
  Transfer.SessionEnded();
}
