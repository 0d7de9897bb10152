/*
 * Builds the main window's logic over the session: the menu table and its dispatch, the wiring of
 * frame processing and the settings window, and the window's life cycle. The constructor wires the
 * session and sets initial captions. FormCreate then activates the device list, loads firmware
 * names and the memory map, and picks the processing speed. Each FormActivate arms the one-shot
 * Timer2 while saved application state waits; Timer2Timer restores it and lays out the view with
 * the 2D Basic preset. FormClose stops the CTs' streaming and web updates and saves the
 * application state last.
 */
#include "mainform/MainUnit.h"

#include <QLocale>

#include <clocale>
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

}  // namespace

// The table is built once, on the first call. Each row names its parent menu (empty for a
// top-level menu), the item, its caption, its click and a flag that is true only on the five
// processing-speed items; headers have no click.
const std::vector<TMenuItemInfo>& MainMenu1() {
  // Returns a click that carries its own speed, so each speed item selects the speed it names.
  const auto Speed = [](TProcessingSpeed Chosen) {
    return [Chosen](TMainForm& F) { F.Pacing.SelectProcessingSpeed(Chosen); };
  };
  static const std::vector<TMenuItemInfo> Items{
      {"", "File1", "File", {}, false},
      {"File1", "OpenVireloFlashProgrammer1", "Open Virelo Flash Programmer",
       [](TMainForm& F) {
         // The programmer's launch result becomes one message, with its text and item type.
         const TVrlListItem Item = F.Session.FlashProgrammer.OpenVireloFlashProgrammer();
         F.Session.MessageBox.VrlAddItem(Item.Text, Item.Type);
       },
       false},
      {"File1", "Exit1", "Exit", [](TMainForm& F) { F.Host().CloseMainWindow(); }, false},
      {"", "Options1", "Options", {}, false},
      {"Options1", "Processingoptions1", "Processing options", {}, false},
      {"Processingoptions1", "Slow1", "Slow (If the display is very non-responsive)", Speed(TProcessingSpeed::Slow), true},
      {"Processingoptions1", "Slowtomedium1", "Slow to medium", Speed(TProcessingSpeed::SlowToMedium), true},
      {"Processingoptions1", "Medium1", "Medium (Recommended)", Speed(TProcessingSpeed::Medium), true},
      {"Processingoptions1", "Mediumtofast1", "Medium to fast", Speed(TProcessingSpeed::MediumToFast), true},
      {"Processingoptions1", "Realtime1", "Realtime (Default)", Speed(TProcessingSpeed::Realtime), true},
      {"Options1", "SetdeviceICslaveaddress1", "Set slave address", [](TMainForm& F) { F.Engineering.SetSlaveAddress(); }, false},
      {"Options1", "DataLogging1", "Data Logging", [](TMainForm& F) { F.Host().ShowForm(TFormId::LogForm, false); }, false},
      {"", "Settings1", "Settings", [](TMainForm& F) { F.Settings1Click(); }, false},
      {"", "Help1", "Help", {}, false},
      {"Help1", "About1", "About", [](TMainForm& F) { F.Host().ShowForm(TFormId::AboutDialog, true); }, false},
      {"Help1", "Checkforupdates1", "Check for updates", [](TMainForm& F) { F.WebUpdates.CheckForUpdates(); }, false},
      {"Help1", "VRD512Menu", "VRD512 - Setup And User Guide",
       [](TMainForm& F) { F.Host().OpenUrl(std::string(kVendorSite) + kUserGuidePath); }, false},
      {"", "UpdatesAvailable1", "Updates Available", [](TMainForm& F) { F.WebUpdates.CheckForUpdates(); }, false},
  };
  return Items;
}

// Runs the first item of that name that has a click; a header such as File1, or an unknown name,
// gives false.
bool ClickMenuItem(TMainForm& Form, std::string_view Name) {
  for (const TMenuItemInfo& Item : MainMenu1())
    if (Item.Name == Name && Item.Click) {
      Item.Click(Form);
      return true;
    }
  return false;
}

std::string CurrentExecutablePath() {
  std::error_code Error;
  // Reads the Linux link to the running program; any error gives an empty path rather than an
  // exception.
  const auto Path = std::filesystem::read_symlink("/proc/self/exe", Error);
  return Error ? std::string() : Path.string();
}

TMainForm::TMainForm(THidController& Controller, IPrompt& Prompt, IMainWindowHost& Host, std::string ExecutablePath)
    : FPrompt(Prompt), FHost(Host), Environment(ExecutablePath), Session(Controller, Prompt, SessionHost, SettingsForm) {
  Session.Transfer.OnSaveSettingsRead = [this] { SettingsFiles.SaveSettingsNonVol(); };
  WireSettingsWindow();
  FProcessing = Session.Frames.Subscribe([this](const TDecodedFrame&) { FrameProcessing.ProcessDecodedFrame(); });
  FrameProcessing.SysControlCommand = [this](const TSysControlCommand& Command) {
    return SettingsForm.RunSysCommand(Command.Entry, Command.Bit);
  };
  FrameProcessing.GestureDemo = &ViewControl.GestureDemo;

  // Timer2 fires once, 100 ms after FormActivate starts it.
  Timer2.setInterval(kStartupDelayMs);
  Timer2.setSingleShot(true);
  QObject::connect(&Timer2, &QTimer::timeout, [this] { Timer2Timer(); });

  InitMenuStates();
  InitMessageList();
  InitControlStates();
  ViewControl.SetupView();
}

TMainForm::~TMainForm() = default;

void TMainForm::InitMenuStates() {
  // Every menu row's caption goes into the control states under the item's name, headers included.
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
  Controls[MainCtl::ManualSetupCheck].Caption = "Manual Start";
  AboutControls[MainCtl::CheckUpdateButton].Caption = "Check For Updates";
  AboutControls[MainCtl::CheckUpdateButton].Visible = false;
  AboutControls[MainCtl::SiteLabel].Bold = true;
}

void TMainForm::FormCreate() {
  // The device list raises its events from now on; the CTs present are taken at the end.
  Session.VireloDevList1.Activate();
  // "." is the decimal separator of every number, whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  // Row height of the message list and the 3D scene scale follow the screen density.
  ApplyScreenDensity();
  Session.Firmware.BuildFirmwareFileNames(Environment.AppPath());
  LoadMemoryMap();
  Session.SetMaxMultiTouches(2);
  Session.LiveData.XResolution = 768;
  Session.LiveData.YResolution = 1024;
  Pacing.SelectProcessingSpeed(TProcessingSpeed::Medium);
  Environment.LocateFirmwareUpdater();
  Session.FlashProgrammer.LocateFlashProgrammer();
  FCaption = kCaptionPrefix + Environment.AppVersion();
  FHost.SetCaption(FCaption);
  // CTs of IDs the program does not know, named in the application-state file.
  std::vector<std::string> BadIds;
  Session.VireloDevList1.SetExtraCtIds(ReadExtraCtIds(TIniFile(Environment.IniFilePath()), BadIds));
  for (const std::string& Id : BadIds)
    Session.MessageBox.VrlAddItem("CT ID '" + Id + "' of the application-state file is not vvvv:pppp", TVrlItemType::aError);
  // The CTs already plugged: one device-change pass now that the handler is listening.
  Session.VireloDevList1.HidDeviceChange();
}

void TMainForm::ApplyScreenDensity() {
  // Above 96 PPI, rows are 18 high and the scene scale is 1.3; at 96 or below, rows are 13 high
  // and the scale keeps its value.
  if (FHost.PixelsPerInch() > kHighDensityPpi) {
    MessageItemHeight = kMessageItemHeightHighDensity;
    CameraSceneScale = kCameraSceneScaleHighDensity;
  } else {
    MessageItemHeight = kMessageItemHeightNormal;
  }
}

// Without the map the rest of the window is still built, but no session may start.
void TMainForm::LoadMemoryMap() {
  TMemoryMap& MemoryMap = Session.MemoryMap;
  // Map index 0 is chosen before the load; on a failed load the error text is shown,
  // FMemoryMapLoaded stays false and the identification addresses are not resolved.
  MemoryMap.SetMapIndex(0);
  FMemoryMapLoaded = MemoryMap.LoadMemoryMap(MemoryMapFileName(Environment.AppPath())) == TMemoryMap::TLoadStatus::Ok;
  if (!FMemoryMapLoaded) {
    FPrompt.MessageDlg(MemoryMap.LoadErrorText(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  ResolveIdentificationAddresses(MemoryMap, Session.Addresses);
}

void TMainForm::FormActivate() {
  // Timer2 is armed only while saved state awaits restoring; the About captions are set again on
  // every activation.
  if (AppStateFile.Pending()) Timer2.start();
  AboutControls.SetCaption(MainCtl::InfoLabel, "KTP8XX-R200 GUI \nVersion " + Environment.AppVersion() + "\n\u00A9 Virelo. All rights reserved.");
  AboutControls.SetCaption(MainCtl::SiteLabel, kVendorSite);
}

void TMainForm::Timer2Timer() {
  Timer2.stop();
  if (AppStateFile.Pending()) AppStateFile.Restore();
  // The display as the restored placement has it: the layout, "2D Basic" and a redraw.
  ViewControl.FormResize(ViewControl.Area.Layout().Width, ViewControl.Area.Layout().Height);
  DisplayOptions.SelectPreset(TPreset::Basic2D);
  SettingsForm.SetView();
  ViewControl.Redraw();
  // The update button shows, and the web updater is created, only after the restore pass.
  AboutControls.SetVisible(MainCtl::CheckUpdateButton, true);
  WebUpdates.CreateWebUpdater();
}

// The window closes only when the web updates agree.
bool TMainForm::FormCloseQuery() { return WebUpdates.CloseQuery(); }

void TMainForm::FormClose() {
  ViewControl.Closing();
  // A start pausing after the power-off goes no further.
  if (Session.State() == TSessionState::Starting) Session.Stop();
  CtPlugHandling.StopStreamingCTs();
  WebUpdates.Close();
  // In event mode, the HID tool leaves it and returns to fast I2C communication before the state
  // is saved.
  if (Session.Access.EventMode()) {
    Session.VireloHidTool1.EventMode(false);
    Session.VireloHidTool1.SetupComms(TCommsType::ctI2C, TCommsSpeed::csFast);
  }
  AppStateFile.Save();
}

TLogFormLinks TMainForm::LogFormLinks() {
  // Hands the log window the session's frames, messages and prompt, the host, the settings
  // window's stream and grid, a query of the ALP check box and a way to enable the log's stream
  // options.
  return TLogFormLinks{
      Session.Frames,
      Session.MessageBox,
      Session.Prompt(),
      FHost,
      SettingsForm.Stream,
      SettingsForm.Model.Grid,
      [this] { return SettingsForm.Controls.IsChecked("ALPImplementedCheckBox"); },
      [this](uint16_t Options) { StreamOptions.EnableLogStreamOptions(Options); },
  };
}

void TMainForm::Settings1Click() { FHost.ShowForm(TFormId::SettingsForm, false); }

void TMainForm::OpenVendorSite() { FHost.OpenUrl(kVendorSite); }
