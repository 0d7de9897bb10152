#include "mainform/MainUnit.h"

#include <QLocale>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/IniFile.h"
#include "common/MainControls.h"
#include "common/Virelo.h"

namespace {

constexpr const char* kCaptionPrefix = "Virelo KTP8XX-R200 ";
constexpr int kStartupDelayMs = 100;
constexpr int kHighDensityPpi = 96;
constexpr int kMessageItemHeightHighDensity = 18;
constexpr int kMessageItemHeightNormal = 13;
constexpr double kCameraSceneScaleHighDensity = 1.3;
constexpr int kMessageListAutoClear = 20;

constexpr TRGB kWindowText{0, 0, 0};
constexpr TRGB kRed{255, 0, 0};
constexpr TRGB kCtPanelNeutral{240, 240, 240};

// Touch colours as TColor values (blue, green, red from high to low byte).
constexpr std::array<uint32_t, kTouchPoints> kDrawColor{0x00C100, 0xE67402, 0x8000FF, 0xC0C0C0, 0xFF0080};
constexpr std::array<uint32_t, kTouchPoints> kDrawColorContras{0x007500, 0xFEC68D, 0x3D0079, 0x707070, 0xFFBFDF};

constexpr const char* kOutdatedPrompt =
    "The connected Configuration Tool's firmware is outdated and requires and update.\n\n"
    "Click 'Ok' to open the Configuration Tool Setup window.";
constexpr const char* kUpdateRecommendedPrompt =
    "The connected Configuration Tool's firmware has got some minor updates.  It is recommended that you "
    "update to the latest version.\n\nClick 'Ok' to open the Configuration Tool Setup window.";
constexpr const char* kDownloadBusyWarning =
    "An update is busy downloading, please cancel the download before exiting the program or wait for it to finish.";

std::string Numbered(const char* Format, int Number) {
  char Name[32];
  std::snprintf(Name, sizeof Name, Format, Number);
  return Name;
}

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

const std::vector<TMenuItemInfo>& MainMenu1() {
  static const std::vector<TMenuItemInfo> Items{
      {"", "File1", "File", nullptr, false},
      {"File1", "OpenVireloFlashProgrammer1", "Open Virelo Flash Programmer", &TMainForm::OpenVireloFlashProgrammer1Click, false},
      {"File1", "Exit1", "Exit", &TMainForm::Exit1Click, false},
      {"", "Options1", "Options", nullptr, false},
      {"Options1", "Processingoptions1", "Processing options", nullptr, false},
      {"Processingoptions1", "Slow1", "Slow (If the display is very non-responsive)", &TMainForm::Slow1Click, true},
      {"Processingoptions1", "Slowtomedium1", "Slow to medium", &TMainForm::Slowtomedium1Click, true},
      {"Processingoptions1", "Medium1", "Medium (Recommended)", &TMainForm::Medium1Click, true},
      {"Processingoptions1", "Mediumtofast1", "Medium to fast", &TMainForm::Mediumtofast1Click, true},
      {"Processingoptions1", "Realtime1", "Realtime (Default)", &TMainForm::Realtime1Click, true},
      {"Options1", "SetdeviceICslaveaddress1", "Set slave address", &TMainForm::SetdeviceICslaveaddress1Click, false},
      {"Options1", "DataLogging1", "Data Logging", &TMainForm::DataLogging1Click, false},
      {"", "Settings1", "Settings", &TMainForm::Settings1Click, false},
      {"", "Help1", "Help", nullptr, false},
      {"Help1", "About1", "About", &TMainForm::About1Click, false},
      {"Help1", "Checkforupdates1", "Check for updates", &TMainForm::Checkforupdates1Click, false},
      {"Help1", "VRD512Menu", "VRD512 - Setup And User Guide", &TMainForm::VRD512MenuClick, false},
      {"", "UpdatesAvailable1", "Updates Available", &TMainForm::UpdatesAvailable1Click, false},
  };
  return Items;
}

TRGB TColorToRGB(uint32_t Color) {
  return TRGB{static_cast<uint8_t>(Color & 0xFF), static_cast<uint8_t>((Color >> 8) & 0xFF),
              static_cast<uint8_t>((Color >> 16) & 0xFF)};
}

std::string CurrentExecutablePath() {
  std::error_code Error;
  const auto Path = std::filesystem::read_symlink("/proc/self/exe", Error);
  return Error ? std::string() : Path.string();
}

TMainForm::TMainForm(THidController& Controller, IPrompt& Prompt, IMainWindowHost& Host, std::string ExecutablePath)
    : FPrompt(Prompt), FHost(Host), Session(Controller, Prompt, *this, SettingsForm) {
  Session.VireloDevList1.OnDeviceChange = [this](bool Arrived) { VireloDevList1DeviceChange(Arrived); };
  SendCommands.OnFormClose = [this] { Session.VireloHidTool1.OnSendCommands = nullptr; };
  SettingsFileLoader = [this] { return SettingsFiles.LoadSettingsNonVol(true); };
  Session.Transfer.OnSaveSettingsRead = [this] { SettingsFiles.SaveSettingsNonVol(); };
  SettingsForm.Apply = SessionApplyActions(Session);
  SettingsForm.Prompt = &Prompt;
  InitSettingsFormActions();

  Timer2.setInterval(kStartupDelayMs);
  Timer2.setSingleShot(true);
  QObject::connect(&Timer2, &QTimer::timeout, [this] { Timer2Timer(); });

  InitIdentity(ExecutablePath);
  InitMenuStates();
  InitMessageList();
  InitControlStates();
  InitFrameListeners();
  InitViewControls();
  InitGestureDemo();
}

TMainForm::~TMainForm() { Session.VireloDevList1.OnDeviceChange = nullptr; }

// AppPath, AppVersion and the data paths are known before anything is built from them.
void TMainForm::InitIdentity(const std::string& ExecutablePath) {
  AppPath = std::filesystem::path(ExecutablePath).parent_path().string() + "/";
  AppVersion = "V" + GetFileVersionString(ExecutablePath);
  LocalDataPath = GetLocalAppDataFolder() + "/Virelo/";
  IniFilePath = AppStateFilePath(LocalDataPath);
}

void TMainForm::InitMenuStates() {
  for (const TMenuItemInfo& Item : MainMenu1()) Controls[Item.Name].Caption = Item.Caption;
  Controls["UpdatesAvailable1"].Visible = false;
}

void TMainForm::InitMessageList() {
  TVrlListBox& Messages = Session.MessageBox;
  Messages.SetAutoScroll(true);
  Messages.SetItemsPrefix(" ");
  Messages.SetAutoClear(kMessageListAutoClear);
}

void TMainForm::InitControlStates() {
  Controls[MainCtl::SetupButton].Caption = "Settings";
  Controls[MainCtl::StartButton].Caption = "Start";
  Controls[MainCtl::PauseButton].Caption = "Pause";
  Controls[MainCtl::PauseButton].Enabled = false;
  Controls[MainCtl::ManualSetupCheck].Caption = "Manual Start";
  Controls[MainCtl::CtPanel].Color = kCtPanelNeutral;
  Controls[MainCtl::CtLabel].Bold = true;
  Controls[MainCtl::CtSetupButton].Hint = "Setup Configuration Tool";
  Controls[MainCtl::CtSetupButton].ShowHint = true;
  Controls[MainCtl::GestureDemoButton].Caption = "Launch Gesture Demo";
  Controls[MainCtl::GestureDemoButton].Enabled = false;
  AboutControls[MainCtl::CheckUpdateButton].Caption = "Check For Updates";
  AboutControls[MainCtl::CheckUpdateButton].Visible = false;
  AboutControls[MainCtl::SiteLabel].Bold = true;
}

void TMainForm::FormCreate() {
  // 1. The device list raises its events from now on; the CTs present are taken at the end.
  Session.VireloDevList1.Activate();
  // 2. "." is the decimal separator of every number, whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  // 3. Row height of the message list and the 3D scene scale follow the screen density.
  ApplyScreenDensity();
  // 4. There is no task-bar progress interface on this platform.
  TaskBarProgress = 0;
  TaskbarSupport = false;
  // 5. The session flags, counters and view defaults hold their initial values from construction.
  // 6. The view area's layout spacings are recorded by the live view when it is built.
  // 7.
  Session.Firmware.BuildFirmwareFileNames(AppPath);
  // 8.
  SetTouchColours();
  // 9.
  FillControlArrays();
  // 10.
  LoadMemoryMap();
  // 11.
  Session.SetMaxMultiTouches(2);
  // 12.
  FUpdaterInstalled = false;
  FUpdaterPath.clear();
  FFlashInstalled = false;
  FFlashPath.clear();
  Session.LiveData.XResolution = 768;
  Session.LiveData.YResolution = 1024;
  // 13. The camera is placed for FViewDir by the 3D view once it exists.
  SelectProcessingSpeed(TProcessingSpeed::Medium);
  // 14. AppPath, AppVersion and LocalDataPath were set at construction.
  // 15.
  const TCtUpdaterLocation Updater = LocateFirmwareUpdater();
  FUpdaterPath = Updater.Path;
  FUpdaterInstalled = Updater.Installed;
  MinVer = Updater.MinVer;
  TFlashProgrammer& FlashProgrammer = Session.FlashProgrammer;
  FlashProgrammer.LocateFlashProgrammer();
  FFlashPath = FlashProgrammer.FlashPath();
  FFlashInstalled = FlashProgrammer.FlashInstalled();
  // 16.
  FCaption = kCaptionPrefix + AppVersion;
  FHost.SetCaption(FCaption);
  // CTs of IDs the program does not know, named in the application-state file.
  std::vector<std::string> BadIds;
  Session.VireloDevList1.SetExtraCtIds(ReadExtraCtIds(TIniFile(IniFilePath), BadIds));
  for (const std::string& Id : BadIds)
    Session.MessageBox.VrlAddItem("CT ID '" + Id + "' of the application-state file is not vvvv:pppp", TVrlItemType::aError);
  // The CTs already plugged: one device-change pass now that the handler is listening.
  Session.VireloDevList1.HidDeviceChange();
}

void TMainForm::ApplyScreenDensity() {
  if (FHost.PixelsPerInch() > kHighDensityPpi) {
    MessageItemHeight = kMessageItemHeightHighDensity;
    CameraSceneScale = kCameraSceneScaleHighDensity;
  } else {
    MessageItemHeight = kMessageItemHeightNormal;
  }
}

void TMainForm::SetTouchColours() {
  for (int i = 0; i < kTouchPoints; ++i) {
    DrawColor[i] = TColorToRGB(kDrawColor[i]);
    DrawColorContras[i] = TColorToRGB(kDrawColorContras[i]);
  }
}

void TMainForm::FillControlArrays() {
  for (int i = 0; i < kTouchPoints; ++i) {
    XEdit[i] = Numbered("x%dEdit", i + 1);
    YEdit[i] = Numbered("y%dEdit", i + 1);
    TSEdit[i] = Numbered("ts%dEdit", i + 1);
    AreaEdit[i] = Numbered("Area%dEdit", i + 1);
    XYPanels[i] = Numbered("XY%dPanel", i + 1);
    for (const std::string* Name : {&XEdit[i], &YEdit[i], &TSEdit[i], &AreaEdit[i], &XYPanels[i]}) Controls[*Name];
  }
  for (int i = 0; i < kALPChannels; ++i) {
    ALPCSEdits[i] = Numbered("ALPCount%dEdit", i);
    ALPCSLabels[i] = Numbered("ALPCount%dLabel", i);
    Controls[ALPCSEdits[i]];
    Controls[ALPCSLabels[i]];
  }
}

// Without the map the rest of the window is still built, but no session may start.
void TMainForm::LoadMemoryMap() {
  TMemoryMap& MemoryMap = Session.MemoryMap;
  MemoryMap.SetMapIndex(0);
  FMemoryMapLoaded = MemoryMap.LoadMemoryMap(MemoryMapFileName(AppPath)) == TMemoryMap::TLoadStatus::Ok;
  if (!FMemoryMapLoaded) {
    FPrompt.MessageDlg(MemoryMap.LoadErrorText(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  ResolveIdentificationAddresses(MemoryMap, Session.Addresses);
}

// ProcessingIntervalMs and SelectProcessingSpeed are defined with the view controls.

void TMainForm::FormActivate() {
  if (FSetupFormIni) Timer2.start();
  AboutControls.SetCaption(MainCtl::InfoLabel, "KTP8XX-R200 GUI \nVersion " + AppVersion + "\n\u00A9 Virelo. All rights reserved.");
  AboutControls.SetCaption(MainCtl::SiteLabel, kVendorSite);
}

void TMainForm::Timer2Timer() {
  Timer2.stop();
  if (FSetupFormIni) ApplyAppStateFile();
  SetupDisplayAtStartup();
  AboutControls.SetVisible(MainCtl::CheckUpdateButton, true);
  CreateWebUpdater();
}

void TMainForm::ApplyAppStateFile() {
  std::string Error;
  if (!RestoreAppState(Error)) {
    Session.MessageBox.VrlAddItem("Error loading saved settings!", TVrlItemType::aError);
    return;
  }
  FSetupFormIni = false;
}

bool TMainForm::RestoreAppState(std::string& Error) {
  IniFilePath = AppStateFilePath(LocalDataPath);
  if (!CreateAppStateFolders(LocalDataPath, Error)) return false;
  std::error_code Code;
  const bool Exists = std::filesystem::exists(IniFilePath, Code);
  TIniFile Ini(IniFilePath);
  if (Ini.LoadFailed()) {
    Error = Ini.ErrorText();
    return false;
  }
  if (!Exists) {
    Ini.WriteInteger(kMainFormSection, "Width", FHost.Placement().Width);
    if (Ini.UpdateFile()) return true;
    Error = Ini.ErrorText();
    return false;
  }
  const TPlacementRestore Restore =
      SavedPlacement(Ini, FHost.Placement(), [this](int X, int Y) { return FHost.MonitorContains(X, Y); });
  switch (Restore.Action) {
    case TPlacementRestore::TAction::MoveAndMaximize:
      FHost.MoveTo(Restore.Placement.Left, Restore.Placement.Top);
      FHost.Maximize();
      break;
    case TPlacementRestore::TAction::MoveAndResize:
      FHost.MoveTo(Restore.Placement.Left, Restore.Placement.Top);
      FHost.Resize(Restore.Placement.Width, Restore.Placement.Height);
      break;
    case TPlacementRestore::TAction::Keep:
      break;
  }
  UpdateOptions = ReadUpdateOptions(Ini);
  LogForm.ReadChoices(Ini);
  SettingsForm.ReadRecentList(Ini);
  return true;
}

// A second start-up step (after a failed restore) keeps the updater made by the first one.
void TMainForm::CreateWebUpdater() {
  if (WebUpdater || !WebUpdaterFactory) return;
  WebUpdater = WebUpdaterFactory();
  if (WebUpdater) WebUpdater->StartUpdateCheck();
}

bool TMainForm::FormCloseQuery() {
  if (WebUpdater && WebUpdater->DownloadBusy()) {
    FPrompt.MessageDlg(kDownloadBusyWarning, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
    FHost.ShowForm(TFormId::WebUpdaterDialog, false);
    return false;
  }
  if (WebUpdater) WebUpdater->TerminateWorker();
  return true;
}

void TMainForm::FormClose() {
  FClosing = true;
  // A start pausing after the power-off goes no further.
  if (Session.State() == TSessionState::Starting) Session.Stop();
  StopStreamingCTs();
  WebUpdater.reset();
  if (Session.Access.EventMode()) {
    Session.VireloHidTool1.EventMode(false);
    Session.VireloHidTool1.SetupComms(TCommsType::ctI2C, TCommsSpeed::csFast);
  }
  SaveAppState();
}

// Every CT registered as streaming stops and powers its DUT off.
void TMainForm::StopStreamingCTs() {
  TVireloDevList& VireloDevList1 = Session.VireloDevList1;
  const TCTData& CTs = VireloDevList1.HidDevices();
  for (int i = 0; i < CTs.Count; ++i) {
    Session.VireloHidTool1.SetCurrentDevice(i);
    for (int Slot = 0; Slot < kMaxStreamingDevices; ++Slot) {
      if (VireloDevList1.GetStreamingDevice(Slot) != CTs.Objects[i]) continue;
      Session.KTP640Device1.StopStreaming();
      Session.KTP640Device1.PowerOff();
    }
  }
}

// Failures are ignored: the program is ending.
void TMainForm::SaveAppState() {
  TIniFile Ini(IniFilePath);
  WriteMainFormState(Ini, FHost.Placement(), UpdateOptions);
  LogForm.WriteChoices(Ini);
  SettingsForm.WriteWindowState(Ini);
  Ini.UpdateFile();
}

void TMainForm::Exit1Click() { FHost.CloseMainWindow(); }
void TMainForm::About1Click() { FHost.ShowForm(TFormId::AboutDialog, true); }
void TMainForm::Settings1Click() { FHost.ShowForm(TFormId::SettingsForm, false); }
void TMainForm::SetupButtonClick() { Settings1Click(); }

void TMainForm::VRD512MenuClick() {
  FHost.OpenUrl(std::string(kVendorSite) + kUserGuidePath);
}

void TMainForm::OpenVendorSite() {
  FHost.OpenUrl(kVendorSite);
}

void TMainForm::CtSetupButtonClick() {
  if (!Controls[MainCtl::CtSetupButton].Enabled) return;
  UpdateCtSetupList();
  FHost.ShowForm(TFormId::CtSetupForm, false);
}

void TMainForm::Slow1Click() { SelectProcessingSpeed(TProcessingSpeed::Slow); }
void TMainForm::Slowtomedium1Click() { SelectProcessingSpeed(TProcessingSpeed::SlowToMedium); }
void TMainForm::Medium1Click() { SelectProcessingSpeed(TProcessingSpeed::Medium); }
void TMainForm::Mediumtofast1Click() { SelectProcessingSpeed(TProcessingSpeed::MediumToFast); }
void TMainForm::Realtime1Click() { SelectProcessingSpeed(TProcessingSpeed::Realtime); }

void TMainForm::DataLogging1Click() { FHost.ShowForm(TFormId::LogForm, false); }

void TMainForm::OpenVireloFlashProgrammer1Click() {
  const TVrlListItem Item = Session.FlashProgrammer.OpenVireloFlashProgrammer();
  Session.MessageBox.VrlAddItem(Item.Text, Item.Type);
}

void TMainForm::Checkforupdates1Click() {
  if (WebUpdater) WebUpdater->CheckForUpdates();
}

void TMainForm::UpdatesAvailable1Click() { Checkforupdates1Click(); }

// --- Device change ---

void TMainForm::VireloDevList1DeviceChange(bool /*Arrived*/) {
  ReportPlugChanges();
  if (Session.VireloDevList1.HidDevices().Count == 0) {
    if (Session.IsStreaming()) EndStreamingSession();
    if (!FUpdating) ShowCtPanelNeutral();
    // Forget the selection, so that the next CT that arrives is selected afresh.
    Session.VireloHidTool1.ReselectDevice();
    ShowNoDevice();
    return;
  }
  // An update is over only when the CT it updated is back; another CT arriving meanwhile is not it.
  const bool UpdatedBack = FUpdating && CtListed(Session.VireloDevList1.HidDevices(), DeviceSerial);
  if (!Session.VireloHidTool1.DeviceSelected()) {
    SelectFirstCT();
    if (UpdatedBack) FinishFirmwareUpdate();
  } else if (Session.VireloHidTool1.ReselectDevice()) {
    UpdateCtSetupList();
    if (UpdatedBack) FinishFirmwareUpdate();
    return;
  } else {
    if (Session.IsStreaming()) EndStreamingSession();
    SelectFirstCT();
    if (UpdatedBack) FinishFirmwareUpdate();
  }
  AskForFirmwareUpdate();
}

// One info item per CT that arrived or left since the last pass.
void TMainForm::ReportPlugChanges() {
  std::vector<std::string> Now = CtKeys(Session.VireloDevList1.HidDevices());
  for (const std::string& Key : Difference(FKnownCTs, Now))
    Session.MessageBox.VrlAddItem("Configuration Tool disconnected: " + CtNameOfKey(Key), TVrlItemType::aInfo);
  for (const std::string& Key : Difference(Now, FKnownCTs))
    Session.MessageBox.VrlAddItem("Configuration Tool connected: " + CtNameOfKey(Key), TVrlItemType::aInfo);
  FKnownCTs = std::move(Now);
  // A CT that is plugged but cannot be used says why, once while it stays plugged.
  std::vector<std::string> Refused = Session.VireloDevList1.RefusedDevices();
  std::sort(Refused.begin(), Refused.end());
  for (const std::string& Text : Difference(Refused, FRefusedCTs)) Session.MessageBox.VrlAddItem(Text, TVrlItemType::aError);
  FRefusedCTs = std::move(Refused);
}

// The CT that streamed has gone: the session is over.
void TMainForm::EndStreamingSession() {
  Session.StreamingDeviceGone();
  EndGestureDemo();
  Controls.SetCaption(MainCtl::StartButton, "Start");
  Controls.Update(MainCtl::PauseButton, [](TControlState& c) {
    c.Caption = "Pause";
    c.Enabled = false;
  });
  Controls.SetEnabled(MainCtl::GestureDemoButton, false);
  Session.MessageBox.VrlAddItem("Streaming device disconnected!", TVrlItemType::aError);
}

void TMainForm::ShowCtPanelNeutral() {
  Controls.Update(MainCtl::CtLabel, [](TControlState& c) { c.ShowHint = false; });
  Controls.Update(MainCtl::CtPanel, [](TControlState& c) { c.Color = kCtPanelNeutral; });
}

void TMainForm::ShowNoDevice() {
  Controls.Update(MainCtl::CtLabel, [](TControlState& c) {
    c.Caption = "No device(s) connected";
    c.FontColor = kRed;
    c.StrikeOut = false;
  });
  if (CtSetupForm) CtSetupForm->ClearList();
  Controls.SetEnabled(MainCtl::CtSetupButton, false);
  Controls.SetEnabled(MainCtl::StartButton, false);
}

// The first CT becomes the one commands go to. Start is offered; the setup window's list then
// judges the CT's firmware and may take that back.
void TMainForm::SelectFirstCT() {
  Session.VireloHidTool1.SetCurrentDevice(0);
  ShowSelectedCtName();
  Controls.SetEnabled(MainCtl::StartButton, true);
  UpdateCtSetupList();
  Controls.SetEnabled(MainCtl::CtSetupButton, true);
}

void TMainForm::ShowSelectedCtName() {
  const TCTData& CTs = Session.VireloDevList1.HidDevices();
  const int Index = Session.VireloHidTool1.CurrentDeviceIndex();
  const std::string Name = Index >= 0 && Index < CTs.Count ? CTs.Name[Index] : std::string();
  Controls.Update(MainCtl::CtLabel, [&](TControlState& c) {
    c.Caption = Name;
    c.FontColor = kWindowText;
    c.Bold = true;
    c.StrikeOut = false;
  });
}

void TMainForm::UpdateCtSetupList() {
  if (CtSetupForm) CtSetupForm->UpdateList();
}

// The updated CT is back on USB.
void TMainForm::FinishFirmwareUpdate() {
  FUpdating = false;
  Session.MessageBox.VrlAddItem("Firmware update completed", TVrlItemType::aInfo);
  // The serial number finds the CT; selecting it by index also remembers its device object.
  if (Session.VireloHidTool1.SetCurrentSerial(DeviceSerial)) Session.VireloHidTool1.SetCurrentDevice(Session.VireloHidTool1.CurrentDeviceIndex());
  ShowSelectedCtName();
  UpdateCtSetupList();
}

void TMainForm::AskForFirmwareUpdate() {
  if (!CtSetupForm) return;
  TModalResult Answer = TModalResult::mrNone;
  if (CtSetupForm->Outdated())
    Answer = FPrompt.MessageDlg(kOutdatedPrompt, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOKCancel);
  else if (CtSetupForm->UpdatePref())
    Answer = FPrompt.MessageDlg(kUpdateRecommendedPrompt, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOKCancel);
  if (Answer == TModalResult::mrOk) CtSetupButtonClick();
}
