// The main window's logic: creation, the start-up step with the application-state file, closing,
// the menu commands and the reaction to CTs being plugged and unplugged.

#include <unistd.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "session/ScriptedHost.h"
#include "common/TestApplication.h"
#include "../link/FakeHid.h"
#include "session/TestDoubles.h"
#include "BuildVersion.h"
#include "common/IniFile.h"
#include "link/CtTypes.h"
#include "mainform/MainUnit.h"

namespace {

using sessiontest::TScopedEnv;
using sessiontest::TScriptedPrompt;

// The window side: one monitor of 1920 x 1080, records what the logic asks of it.
class TFakeHost : public TScriptedHostBase {
public:
  // This is the same start placement as kCurrent in the application-state tests. MoveTo, Resize
  // and Maximize change it, so Placement() later reports the restored values, for example to the
  // save at close.
  TWindowPlacement Current{100, 80, 1000, 700, false};
  // At 96 the form uses message rows of 13 and a scene scale of 1.0;
  // MessageRowsFollowTheScreenDensity changes it before each Create.
  int Ppi = 96;
  std::string Caption;
  // The window requests are recorded in order, so tests can check that MoveTo comes before Resize
  // or Maximize.
  std::vector<std::string> Calls;
  std::vector<std::pair<TFormId, bool>> Shown;
  int CloseRequests = 0;

  TWindowPlacement Placement() const override { return Current; }
  void MoveTo(int Left, int Top) override {
    Calls.push_back("MoveTo " + std::to_string(Left) + "," + std::to_string(Top));
    Current.Left = Left;
    Current.Top = Top;
  }
  void Resize(int Width, int Height) override {
    Calls.push_back("Resize " + std::to_string(Width) + "x" + std::to_string(Height));
    Current.Width = Width;
    Current.Height = Height;
  }
  void Maximize() override {
    Calls.push_back("Maximize");
    Current.Maximized = true;
  }
  // There is a single monitor from 0 to 1919 by 0 to 1079. A saved Left of 2500 is off it, and a
  // maximised corner of (-8, -8) passes only because it is probed 10 pixels in, at (2, 2).
  bool MonitorContains(int X, int Y) const override { return X >= 0 && X < 1920 && Y >= 0 && Y < 1080; }
  int PixelsPerInch() const override { return Ppi; }
  void SetCaption(const std::string& Text) override { Caption = Text; }
  void ShowForm(TFormId Form, bool Modal) override { Shown.emplace_back(Form, Modal); }
  // Exit is counted, not carried out, so the form stays usable after the Exit menu item.
  void CloseMainWindow() override { ++CloseRequests; }
};

// Outdated and UpdatePref choose the type and text of the question asked when a CT is newly
// selected; the counters record how often the main form refreshes or clears the setup window's
// list.
class TFakeCtSetup : public ICtSetupForm {
public:
  int UpdateLists = 0;
  int ClearLists = 0;
  bool IsOutdated = false;
  bool IsUpdatePref = false;
  void UpdateList() override { ++UpdateLists; }
  void ClearList() override { ++ClearLists; }
  bool Outdated() const override { return IsOutdated; }
  bool UpdatePref() const override { return IsUpdatePref; }
};

// The log is owned by the test. Every updater a factory makes writes into it, so counts add up
// across updaters.
struct TUpdaterLog {
  int Checks = 0;
  int UserChecks = 0;
  int Terminations = 0;
  bool Busy = false;
};

class TFakeUpdater : public IWebUpdater {
public:
  explicit TFakeUpdater(TUpdaterLog& Log) : FLog(Log) {}
  void StartUpdateCheck() override { ++FLog.Checks; }
  void CheckForUpdates() override { ++FLog.UserChecks; }
  // Busy is read on every call, so a test can flip it between two FormCloseQuery calls.
  bool DownloadBusy() const override { return FLog.Busy; }
  void TerminateWorker() override { ++FLog.Terminations; }

private:
  TUpdaterLog& FLog;
};

// A CT that answers every command with success.
void AnswerEverything(TFakeHidDevice& Dev) {
  // The reply is built from byte 1 of the written report, so any command gets an answer.
  Dev.Responder = [](TFakeHidDevice& d, const std::vector<uint8_t>& Report) { d.Queue({0x00, Report[1], 0x00}); };
}

// Command numbers of the reports written to a device; with Only given, just those commands.
std::vector<int> Commands(const TFakeHidDevice* Dev, const std::vector<int>& Only = {}) {
  std::vector<int> Result;
  // A null device gives an empty list instead of a crash.
  if (!Dev) return Result;
  for (const auto& r : Dev->Written)
    if (Only.empty() || std::find(Only.begin(), Only.end(), r[2]) != Only.end()) Result.push_back(r[2]);
  return Result;
}

class MainFormTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // QTimer needs an application object; other suites of this program may have made one.
    EnsureCoreApplication();
  }

  void SetUp() override {
    // The per-test data folder is named from the process id and the test name, as in the
    // application-state tests.
    DataHome = std::filesystem::temp_directory_path() /
               ("ktp-mainform-" + std::to_string(::getpid()) + "-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(DataHome);
    std::filesystem::create_directories(DataHome);
    // XDG_DATA_HOME points at DataHome, so the program's local data folder and its
    // application-state file land inside the test folder. TScopedEnv puts the old value back when
    // it is destroyed.
    Env.emplace_back(std::make_unique<TScopedEnv>("XDG_DATA_HOME", DataHome.string()));
    // The companion programs' registry: empty unless a test writes it.
    Env.emplace_back(std::make_unique<TScopedEnv>("KTP_REGISTRY_USER", (DataHome / "registry-user.ini").string()));
    Env.emplace_back(std::make_unique<TScopedEnv>("KTP_REGISTRY_SYSTEM", (DataHome / "registry-system.ini").string()));
    // Each device the form checks out answers every command, so commands sent at start or close do
    // not wait on a silent CT.
    Hid.OnCheckOut = [](TFakeHidDevice& d) { AnswerEverything(d); };
  }

  void TearDown() override {
    // The form goes first, then the environment variables, then the folder, so the form never
    // outlives the settings that point into that folder.
    Form.reset();
    Env.clear();
    std::filesystem::remove_all(DataHome);
  }

  // A new form replaces and destroys any earlier one, then runs FormCreate. By default the program
  // folder is the test binary's own folder, where MemoryMapBesideTheProgram expects the memory
  // map.
  TMainForm& Create(const std::string& Executable = CurrentExecutablePath()) {
    Form = std::make_unique<TMainForm>(Hid, Prompt, Host, Executable);
    Form->FormCreate();
    return *Form;
  }

  // This must match AppStateFilePath applied to the local data path that
  // DataPathsLieUnderTheLocalDataFolder checks.
  std::string IniPath() const { return (DataHome / "Virelo" / "KTP8XX-R200" / "VireloKTP8XX-R200.ini").string(); }

  void WriteIni(const std::string& Content) {
    std::filesystem::create_directories(DataHome / "Virelo" / "KTP8XX-R200");
    // Binary mode writes the all-NUL contents of the damaged-file tests byte for byte.
    std::ofstream(IniPath(), std::ios::binary) << Content;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> Texts;
    for (int i = 0; i < Form->Session.MessageBox.Count(); ++i) Texts.push_back(Form->Session.MessageBox.Items(i).Text);
    return Texts;
  }

  // A missing name fails the test but returns a shared default, so the caller's checks still run
  // without a null dereference.
  const TControlState& Control(const std::string& Name) const {
    const TControlState* c = Form->Controls.Find(Name);
    EXPECT_NE(c, nullptr) << Name;
    static const TControlState None;
    return c ? *c : None;
  }

  std::filesystem::path DataHome;
  std::vector<std::unique_ptr<TScopedEnv>> Env;
  TFakeHidController Hid;
  TFakeHost Host;
  TScriptedPrompt Prompt;
  std::unique_ptr<TMainForm> Form;
};

// --- Creation ---

TEST_F(MainFormTest, CreationSetsTheSessionFlags) {
  TMainForm& f = Create();
  const std::pair<const char*, bool> Flags[] = {
      {"gesture demo running", f.GestureDemoControl.Running()},
      {"demo gestures loaded", f.GestureDemoControl.DemoSettingsLoaded()},
      {"2D drawing only", f.DisplayOptions.In2DDrawOnly()},
      {"CT firmware update under way", f.CtPlugHandling.Updating()},
      {"flash programmer installed", f.Session.FlashProgrammer.FlashInstalled()},
      {"CT updater installed", f.Environment.UpdaterInstalled()},
      {"real time", f.Pacing.RealTime()},  // "Medium (Recommended)" is selected at creation
      {"channel texts", f.ViewControl.TextsShown()},
      {"heights", f.ViewControl.HeightsShown()},
      {"counts and references", f.ViewControl.CountsAndReferencesShown()},
      {"drawn since the last speed change", f.ViewControl.CanDraw()},
      {"flipped", f.ViewControl.Flipped()},
  };
  // Each flag must be false after creation; the name is printed with any failure.
  for (const auto& [Name, Set] : Flags) EXPECT_FALSE(Set) << Name;
  // The application-state file stays pending until the start-up step reads it.
  EXPECT_TRUE(f.AppStateFile.Pending());
  EXPECT_TRUE(f.ViewControl.ViewOptions.ShowSelectedChannels);
  EXPECT_FALSE(f.SettingsForm.FSuspended) << "the suspend state lives with the settings window's buttons";
  EXPECT_EQ(f.Extent.FMaxTxs, 15);
  EXPECT_EQ(f.Extent.FMaxRxs, 10);
  EXPECT_EQ(f.Extent.MaxTxsView, 15);
  EXPECT_EQ(f.Extent.MaxRxsView, 10);
  // The gesture demo's own state: no hold, no wall hit.
  EXPECT_FALSE(f.ViewControl.GestureDemo.FTapHold);
  EXPECT_FALSE(f.ViewControl.GestureDemo.FWallHit);
  EXPECT_EQ(f.ViewControl.GestureDemo.FWallHitCount, 0);
  // The session starts idle, unpowered, with nothing to read or load and no chip identified.
  const TSession& S = f.Session;
  EXPECT_EQ(S.State(), TSessionState::Idle);
  EXPECT_FALSE(S.PowerOn());
  EXPECT_EQ(S.MaxMultiTouches(), 2);
  EXPECT_FALSE(S.Transfer.Reading());
  EXPECT_FALSE(S.Transfer.StartupPending());
  EXPECT_FALSE(S.Transfer.GuiUpdate());
  EXPECT_FALSE(S.Transfer.Loading());
  EXPECT_FALSE(S.Transfer.DoLoadSettings);
  EXPECT_FALSE(S.Transfer.AckReset);
  EXPECT_FALSE(S.Access.EventMode());
  EXPECT_FALSE(S.Settling.FStreamingRestart);
  for (bool Flag : {S.Firmware.KTP810, S.Firmware.KTP820, S.Firmware.KTP830, S.Firmware.Proj_Vandor,
                    S.Firmware.Proj_Quell, S.Firmware.FAutoUpdateCancel, S.Firmware.FWasDisp, S.Firmware.FWrongVersion,
                    S.Firmware.FUnsupportedDevice})
    EXPECT_FALSE(Flag);
  // The view defaults held by the live data.
  EXPECT_EQ(f.Session.LiveData.XResolution, 768);
  EXPECT_EQ(f.Session.LiveData.YResolution, 1024);
  EXPECT_EQ(f.Session.LiveData.TSMax, 1500);
  EXPECT_EQ(f.Session.LiveData.FDrawBufIndex, 0);
  EXPECT_EQ(f.Session.LiveData.RelXCur, 0);
  EXPECT_EQ(f.Session.LiveData.RelYCur, 0);
  EXPECT_FALSE(f.Session.LiveData.FZoom);
  EXPECT_FALSE(f.Session.LiveData.FScroll);
  EXPECT_FALSE(f.Session.LiveData.FWasValidXY);
  EXPECT_EQ(f.ViewControl.FViewDir, TViewDirection::vdWest);
  EXPECT_TRUE(f.Session.VireloDevList1.Activated());
}

TEST_F(MainFormTest, CaptionCarriesTheProgramVersion) {
  TMainForm& f = Create();
  const std::string Version = std::to_string(KTP_VERSION_MAJOR) + "." + std::to_string(KTP_VERSION_MINOR) + "." +
                              std::to_string(KTP_VERSION_RELEASE) + "." + std::to_string(KTP_VERSION_BUILD);
  EXPECT_EQ(f.Environment.AppVersion(), "V" + Version);
  EXPECT_EQ(Host.Caption, "Virelo KTP8XX-R200 V" + Version);
  EXPECT_EQ(f.Caption(), Host.Caption);
  EXPECT_EQ(f.Environment.AppPath(), std::filesystem::path(CurrentExecutablePath()).parent_path().string() + "/");
}

TEST_F(MainFormTest, ExecutableWithoutVersionGivesVAlone) {
  // This folder has no memory map, so creation shows one error prompt that takes this answer. With
  // no version to read, only "V" remains.
  Prompt.Answers = {TModalResult::mrOk};  // no memory map there either
  TMainForm& f = Create("/opt/elsewhere/ktp8xx-r200");
  EXPECT_EQ(f.Environment.AppVersion(), "V");
  EXPECT_EQ(Host.Caption, "Virelo KTP8XX-R200 V");
  EXPECT_EQ(f.Environment.AppPath(), "/opt/elsewhere/");
}

TEST_F(MainFormTest, MemoryMapBesideTheProgramGivesTheIdentificationAddresses) {
  TMainForm& f = Create();
  EXPECT_TRUE(f.MemoryMapLoaded());
  EXPECT_NE(f.Session.Addresses.adr_ProductNumber, kAddressNotFound);
  EXPECT_NE(f.Session.Addresses.adr_Bootloader, kAddressNotFound);
  // The others are resolved when a session starts.
  EXPECT_EQ(f.Session.Addresses.adr_SystemControl0, kAddressNotFound);
  EXPECT_TRUE(Prompt.Asked.empty());
}

TEST_F(MainFormTest, MissingMemoryMapShowsTheErrorAndStillBuildsTheWindow) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  Prompt.Answers = {TModalResult::mrOk};
  // The program folder under DataHome does not exist, so the memory map cannot be found there.
  TMainForm& f = Create((DataHome / "program" / "ktp8xx-r200").string());
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtError);
  EXPECT_EQ(Prompt.Asked[0].Buttons, TMsgDlgButtons::mbOK);
  // Only the file name in the error text is checked, not its wording.
  EXPECT_NE(Prompt.Asked[0].Text.find("memorymapFinal.csv"), std::string::npos);
  EXPECT_FALSE(f.MemoryMapLoaded());
  EXPECT_EQ(f.Session.Addresses.adr_ProductNumber, kAddressNotFound);
  EXPECT_EQ(Host.Caption, "Virelo KTP8XX-R200 V");
  // The CT is still detected and shown after the error.
  EXPECT_EQ(Control("CtLabel").Caption, "CT A");
}

TEST_F(MainFormTest, DataPathsLieUnderTheLocalDataFolder) {
  TMainForm& f = Create();
  EXPECT_EQ(f.Environment.LocalDataPath(), DataHome.string() + "/Virelo/");
  EXPECT_EQ(f.Environment.IniFilePath(), IniPath());
  EXPECT_TRUE(f.SettingsFile.empty());
}

TEST_F(MainFormTest, TouchColoursAreConvertedFromBlueGreenRed) {
  TMainForm& f = Create();
  const std::array<TRGB, 5> Draw{TRGB{0x00, 0xC1, 0x00}, TRGB{0x02, 0x74, 0xE6}, TRGB{0xFF, 0x00, 0x80},
                                 TRGB{0xC0, 0xC0, 0xC0}, TRGB{0x80, 0x00, 0xFF}};
  const std::array<TRGB, 5> Contras{TRGB{0x00, 0x75, 0x00}, TRGB{0x8D, 0xC6, 0xFE}, TRGB{0x79, 0x00, 0x3D},
                                    TRGB{0x70, 0x70, 0x70}, TRGB{0xDF, 0xBF, 0xFF}};
  EXPECT_EQ(f.TouchColours.Colours(), Draw);
  EXPECT_EQ(f.TouchColours.Contrasts(), Contras);
}

TEST_F(MainFormTest, ControlArraysNameTheirControls) {
  TMainForm& f = Create();
  EXPECT_EQ(f.Arrays.XEdit[0], "x1Edit");
  EXPECT_EQ(f.Arrays.YEdit[4], "y5Edit");
  EXPECT_EQ(f.Arrays.TSEdit[2], "ts3Edit");
  EXPECT_EQ(f.Arrays.AreaEdit[4], "Area5Edit");
  EXPECT_EQ(f.Arrays.XYPanels[0], "XY1Panel");
  EXPECT_EQ(f.Arrays.ALPCSEdits[0], "ALPCount0Edit");
  EXPECT_EQ(f.Arrays.ALPCSLabels[9], "ALPCount9Label");
  for (const auto* Array : {&f.Arrays.XEdit, &f.Arrays.YEdit, &f.Arrays.TSEdit, &f.Arrays.AreaEdit, &f.Arrays.XYPanels})
    for (const std::string& Name : *Array) EXPECT_TRUE(f.Controls.Contains(Name)) << Name;
  for (const auto* Array : {&f.Arrays.ALPCSEdits, &f.Arrays.ALPCSLabels})
    for (const std::string& Name : *Array) EXPECT_TRUE(f.Controls.Contains(Name)) << Name;
}

TEST_F(MainFormTest, MessageRowsFollowTheScreenDensity) {
  struct TCase {
    int Ppi;
    int Height;
    double Scale;
  };
  // 72 and 96 give 13 and 1.0; 97 and 144 give 18 and 1.3. Each iteration makes a new form with
  // the new density.
  for (const TCase& c : {TCase{72, 13, 1.0}, TCase{96, 13, 1.0}, TCase{97, 18, 1.3}, TCase{144, 18, 1.3}}) {
    Host.Ppi = c.Ppi;
    TMainForm& f = Create();
    EXPECT_EQ(f.MessageItemHeight, c.Height) << c.Ppi;
    EXPECT_DOUBLE_EQ(f.CameraSceneScale, c.Scale) << c.Ppi;
  }
}

TEST_F(MainFormTest, StreamingPanelAndMenuStartAsDesigned) {
  TMainForm& f = Create();
  EXPECT_EQ(Control("StartButton").Caption, "Start");
  EXPECT_EQ(Control("SetupButton").Caption, "Settings");
  EXPECT_EQ(Control("PauseButton").Caption, "Pause");
  EXPECT_FALSE(Control("PauseButton").Enabled);
  EXPECT_EQ(Control("ManualSetupCheck").Caption, "Manual Start");
  EXPECT_FALSE(Control("UpdatesAvailable1").Visible);
  for (const char* Item : {"Slow1", "Slowtomedium1", "Mediumtofast1", "Realtime1"}) EXPECT_FALSE(Control(Item).Checked) << Item;
  EXPECT_TRUE(Control("Medium1").Checked);
  // Medium is checked at creation and gives 30 ms; Slow gives 55 and Realtime 0, as the next test
  // shows.
  EXPECT_EQ(f.Pacing.ProcessingIntervalMs(), 30);
  EXPECT_FALSE(f.AboutControls["CheckUpdateButton"].Visible);
}

TEST_F(MainFormTest, ProcessingOptionsKeepExactlyOneCheckMark) {
  TMainForm& f = Create();
  ASSERT_TRUE(ClickMenuItem(f, "Slow1"));
  EXPECT_EQ(f.Pacing.ProcessingIntervalMs(), 55);
  ASSERT_TRUE(ClickMenuItem(f, "Realtime1"));
  EXPECT_EQ(f.Pacing.ProcessingIntervalMs(), 0);
  int Checked = 0;
  // Each bool adds 0 or 1, so the sum counts the checked items.
  for (const char* Item : {"Slow1", "Slowtomedium1", "Medium1", "Mediumtofast1", "Realtime1"}) Checked += Control(Item).Checked;
  EXPECT_EQ(Checked, 1);
  EXPECT_TRUE(Control("Realtime1").Checked);
}

TEST_F(MainFormTest, TheChannelsPageOpensTheOneALPCompensationWindow) {
  TMainForm& f = Create();
  // IsSet is checked first so an unset callback is never called.
  ASSERT_TRUE(f.SettingsForm.GridEditor.ShowALPCompDialog.IsSet());
  f.SettingsForm.GridEditor.ShowALPCompDialog();
  EXPECT_EQ(Host.Shown, (std::vector<std::pair<TFormId, bool>>{{TFormId::ALPCompDlg, false}}));
}

TEST_F(MainFormTest, FlashProgrammerNotRegistered) {
  TMainForm& f = Create();
  EXPECT_FALSE(f.Session.FlashProgrammer.FlashInstalled());
  EXPECT_TRUE(f.Session.FlashProgrammer.FlashPath().empty());
  ASSERT_TRUE(ClickMenuItem(f, "OpenVireloFlashProgrammer1"));
  ASSERT_EQ(f.Session.MessageBox.Count(), 1);
  EXPECT_EQ(f.Session.MessageBox.Items(0).Text, " Error launching Virelo Flash Programmer");
  EXPECT_EQ(f.Session.MessageBox.Items(0).Type, TVrlItemType::aError);
}

TEST_F(MainFormTest, RegisteredFlashProgrammerIsFoundAndOpened) {
  const std::filesystem::path Folder = DataHome / "Flash Programmer Folder";
  std::filesystem::create_directories(Folder);
  const std::filesystem::path Program = Folder / "Flash Programmer";
  std::ofstream(Program) << "#!/bin/sh\nexit 0\n";
  // The script must be executable for opening it to succeed.
  std::filesystem::permissions(Program, std::filesystem::perms::owner_all);
  // The per-user registry file names the install folder; FlashPath is that folder, not the program
  // inside it.
  std::ofstream(DataHome / "registry-user.ini")
      << "[Software\\Virelo_Flash_Programmer]\nInstall_Dir=" << Folder.string() << "\nVersion=V1.0.0.0\n";
  TMainForm& f = Create();
  EXPECT_TRUE(f.Session.FlashProgrammer.FlashInstalled());
  EXPECT_EQ(f.Session.FlashProgrammer.FlashPath(), Folder.string());
  ASSERT_TRUE(ClickMenuItem(f, "OpenVireloFlashProgrammer1"));
  ASSERT_EQ(f.Session.MessageBox.Count(), 1);
  EXPECT_EQ(f.Session.MessageBox.Items(0).Text, " Virelo Flash Programmer opened");
  EXPECT_EQ(f.Session.MessageBox.Items(0).Type, TVrlItemType::aInfo);
}

// --- Activation and the start-up step ---

TEST_F(MainFormTest, ActivationArmsTheStartupStepAndFillsTheAboutBox) {
  TMainForm& f = Create();
  // Activation arms a single-shot 100 ms timer. The tests call Timer2Timer directly instead of
  // waiting for it.
  f.FormActivate();
  EXPECT_TRUE(f.Timer2.isActive());
  EXPECT_EQ(f.Timer2.interval(), 100);
  EXPECT_TRUE(f.Timer2.isSingleShot());
  // rfind from position 0 returning 0 means the caption starts with this text.
  EXPECT_EQ(f.AboutControls["InfoLabel"].Caption.rfind("KTP8XX-R200 GUI \nVersion " + f.Environment.AppVersion() + "\n", 0), 0u);
  EXPECT_NE(f.AboutControls["InfoLabel"].Caption.find("Virelo"), std::string::npos);
  EXPECT_EQ(f.AboutControls["SiteLabel"].Caption, kVendorSite);
}

TEST_F(MainFormTest, FirstRunCreatesTheFoldersAndWritesOnlyTheWidth) {
  TMainForm& f = Create();
  f.FormActivate();
  // With no file, the step makes the folders and writes only Width, 1000 from the host, and moves
  // nothing.
  f.Timer2Timer();
  EXPECT_FALSE(f.Timer2.isActive());
  EXPECT_FALSE(f.AppStateFile.Pending());
  ASSERT_TRUE(std::filesystem::is_regular_file(IniPath()));
  TIniFile Ini(IniPath());
  EXPECT_EQ(Ini.ReadSections(), std::vector<std::string>{"MainForm"});
  EXPECT_EQ(Ini.ReadSection("MainForm"), std::vector<std::string>{"Width"});
  EXPECT_EQ(Ini.ReadInteger("MainForm", "Width", 0), 1000);
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_TRUE(f.AboutControls["CheckUpdateButton"].Visible);
  for (const std::string& m : Messages()) EXPECT_EQ(m.find("Error"), std::string::npos) << m;
  // Applied: activation no longer arms the step.
  f.FormActivate();
  EXPECT_FALSE(f.Timer2.isActive());
}

TEST_F(MainFormTest, RestoresANormalWindow) {
  WriteIni("[MainForm]\nWidth=900\nHeight=600\nLeft=50\nTop=60\nState=Nor\nUpdates=-1\nUpdates1=0\n");
  TMainForm& f = Create();
  f.Timer2Timer();
  // Normal state: a move then a resize. Updates=-1 reads as true.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"MoveTo 50,60", "Resize 900x600"}));
  EXPECT_EQ(f.WebUpdates.Options(), (TUpdateOptions{true, false}));
  EXPECT_FALSE(f.AppStateFile.Pending());
}

TEST_F(MainFormTest, RestoresAMaximisedWindowFromTheUsualCorner) {
  WriteIni("[MainForm]\nWidth=1936\nHeight=1056\nLeft=-8\nTop=-8\nState=Max\n");
  TMainForm& f = Create();
  f.Timer2Timer();
  // Maximised state: a move to the saved corner, then Maximize with no Resize. With no update keys
  // the defaults {false, true} apply.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"MoveTo -8,-8", "Maximize"}));
  EXPECT_EQ(f.WebUpdates.Options(), (TUpdateOptions{false, true}));
}

TEST_F(MainFormTest, PositionOnNoMonitorIsIgnored) {
  // Left 2500 is off the 1920-wide monitor, so nothing moves. Unlike a damaged file, this still
  // counts as applied.
  WriteIni("[MainForm]\nWidth=900\nHeight=600\nLeft=2500\nTop=60\nState=Nor\n");
  TMainForm& f = Create();
  f.Timer2Timer();
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_FALSE(f.AppStateFile.Pending());
}

TEST_F(MainFormTest, DamagedFileIsReportedAndRetriedOnTheNextActivation) {
  // 64 NUL bytes cannot be read. The error is added to the message list and the file stays
  // pending, so the next activation re-arms the step.
  WriteIni(std::string(64, '\0'));
  TMainForm& f = Create();
  f.FormActivate();
  f.Timer2Timer();
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(f.Session.MessageBox.Items(f.Session.MessageBox.Count() - 1).Text, " Error loading saved settings!");
  EXPECT_EQ(f.Session.MessageBox.Items(f.Session.MessageBox.Count() - 1).Type, TVrlItemType::aError);
  EXPECT_TRUE(f.AppStateFile.Pending());
  EXPECT_TRUE(Host.Calls.empty());

  // The file is readable before the second activation, so the retry succeeds.
  WriteIni("[MainForm]\nLeft=10\nTop=20\nWidth=640\nHeight=480\n");
  f.FormActivate();
  EXPECT_TRUE(f.Timer2.isActive());
  f.Timer2Timer();
  EXPECT_FALSE(f.AppStateFile.Pending());
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"MoveTo 10,20", "Resize 640x480"}));
}

TEST_F(MainFormTest, UnusableDataFolderIsReported) {
  // The local data folder is a file: no folder can be made in it.
  std::filesystem::remove_all(DataHome);
  std::ofstream(DataHome.string()) << "not a folder";
  TMainForm& f = Create();
  f.Timer2Timer();
  EXPECT_EQ(Messages().back(), " Error loading saved settings!");
  EXPECT_TRUE(f.AppStateFile.Pending());
  // Closing with the file still pending must not throw.
  f.FormClose();  // saving fails silently
}

TEST_F(MainFormTest, StartupStepStartsTheUpdateCheckOnce) {
  TUpdaterLog Log;
  WriteIni(std::string(8, '\0'));
  TMainForm& f = Create();
  int Made = 0;
  // The factory is set after Create and before the first step, which reads a damaged file. The
  // second step reads a good one. The updater is still made once and the automatic check starts
  // once. Both menu items then reach that one updater.
  f.WebUpdates.WebUpdaterFactory = [&] {
    ++Made;
    return std::make_unique<TFakeUpdater>(Log);
  };
  f.Timer2Timer();
  WriteIni("[MainForm]\n");
  f.FormActivate();
  f.Timer2Timer();
  EXPECT_EQ(Made, 1);
  EXPECT_EQ(Log.Checks, 1);
  ASSERT_TRUE(ClickMenuItem(f, "Checkforupdates1"));
  ASSERT_TRUE(ClickMenuItem(f, "UpdatesAvailable1"));
  EXPECT_EQ(Log.UserChecks, 2);
}

// --- Closing ---

TEST_F(MainFormTest, CloseWritesAllSevenKeys) {
  TMainForm& f = Create();
  // The start-up step runs first, as it would at a real start.
  f.Timer2Timer();
  // The placement changes after the restore, so the save reflects the host at close time.
  Host.Current = TWindowPlacement{-8, -8, 1936, 1056, true};
  f.WebUpdates.SetOptions(TUpdateOptions{true, false});
  ASSERT_TRUE(f.FormCloseQuery());
  f.FormClose();
  EXPECT_TRUE(f.ViewControl.IsClosing());
  TIniFile Ini(IniPath());
  EXPECT_EQ(Ini.ReadSection("MainForm"),
            (std::vector<std::string>{"Width", "Height", "Left", "Top", "State", "Updates", "Updates1"}));
  EXPECT_EQ(Ini.ReadString("MainForm", "Width", ""), "1936");
  EXPECT_EQ(Ini.ReadString("MainForm", "Height", ""), "1056");
  EXPECT_EQ(Ini.ReadString("MainForm", "Left", ""), "-8");
  EXPECT_EQ(Ini.ReadString("MainForm", "Top", ""), "-8");
  EXPECT_EQ(Ini.ReadString("MainForm", "State", ""), "Max");
  EXPECT_EQ(Ini.ReadString("MainForm", "Updates", ""), "-1");
  EXPECT_EQ(Ini.ReadString("MainForm", "Updates1", ""), "0");
}

TEST_F(MainFormTest, CloseKeepsTheOtherWindowsKeys) {
  // Only Width is saved. The restore resizes to 900 with the current height, the host reports 900
  // at close, and that is written back. The SettingsForm section is kept untouched.
  WriteIni("[SettingsForm]\nRecent0=/tmp/a.ini\n[MainForm]\nWidth=900\n");
  TMainForm& f = Create();
  f.Timer2Timer();
  f.FormClose();
  TIniFile Ini(IniPath());
  EXPECT_EQ(Ini.ReadString("SettingsForm", "Recent0", ""), "/tmp/a.ini");
  EXPECT_EQ(Ini.ReadString("MainForm", "State", ""), "Nor");
  EXPECT_EQ(Ini.ReadString("MainForm", "Width", ""), "900");
}

TEST_F(MainFormTest, ClosingIsRefusedWhileAnUpdateDownloads) {
  TUpdaterLog Log;
  TMainForm& f = Create();
  f.WebUpdates.WebUpdaterFactory = [&] { return std::make_unique<TFakeUpdater>(Log); };
  f.Timer2Timer();
  Log.Busy = true;
  Prompt.Answers = {TModalResult::mrOk};
  // While a download is busy, close is refused. A warning is shown, the updater dialog opens
  // non-modal, and the worker is left running. Once idle, the close goes ahead and the worker is
  // terminated once.
  EXPECT_FALSE(f.FormCloseQuery());
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text,
            "An update is busy downloading, please cancel the download before exiting the program or wait for it to finish.");
  EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Prompt.Asked[0].Buttons, TMsgDlgButtons::mbOK);
  EXPECT_EQ(Host.Shown, (std::vector<std::pair<TFormId, bool>>{{TFormId::WebUpdaterDialog, false}}));
  EXPECT_EQ(Log.Terminations, 0);

  Log.Busy = false;
  EXPECT_TRUE(f.FormCloseQuery());
  EXPECT_EQ(Log.Terminations, 1);
}

TEST_F(MainFormTest, CloseStopsAndPowersOffEveryStreamingCT) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  Hid.Plug(FakeCT("/dev/b", "SN2", "CT B"));
  TMainForm& f = Create();
  // CT B streams.
  f.Session.VireloDevList1.SetStreamingDevice(0, Hid.Device("/dev/b"));
  f.Session.VireloDevList1.StreamingDevices().NumberOfDevices = 1;
  f.FormClose();
  EXPECT_TRUE(Commands(Hid.Device("/dev/a")).empty());
  // The filter drops any other commands B received, keeping stop and power-off in their order.
  const std::vector<int> StopAndPowerOff{ctcmd::StopStreaming, ctcmd::PowerOff};
  EXPECT_EQ(Commands(Hid.Device("/dev/b"), StopAndPowerOff), StopAndPowerOff);
}

TEST_F(MainFormTest, CloseSwitchesEventModeOff) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  TMainForm& f = Create();
  const TFakeHidDevice* Dev = Hid.Device("/dev/a");
  // At close, the last two writes switch event mode off and then set comms to I2C fast; bytes 4
  // and 5 of the second write carry those values.
  ASSERT_TRUE(f.Session.Access.SwitchToEventMode());
  const size_t Before = Dev->Written.size();
  f.FormClose();
  const std::vector<int> Sent = Commands(Dev);
  ASSERT_EQ(std::vector<int>(Sent.end() - 2, Sent.end()), (std::vector<int>{ctcmd::EventMode, ctcmd::SetupComms}));
  ASSERT_EQ(Dev->Written.size(), Before + 2);
  EXPECT_EQ(Dev->Written[Before + 1][4], static_cast<uint8_t>(TCommsType::ctI2C));
  EXPECT_EQ(Dev->Written[Before + 1][5], static_cast<uint8_t>(TCommsSpeed::csFast));
}

// --- Menu ---

TEST_F(MainFormTest, MenuCommandsReachTheirWindows) {
  TMainForm& f = Create();
  // This is a reference, so it sees URLs opened after this line.
  const std::vector<std::string>& Opened = Host.Services.Urls;
  ASSERT_TRUE(ClickMenuItem(f, "About1"));
  // Two clicks show the settings window twice, non-modal, each time.
  f.Settings1Click();
  f.Settings1Click();
  ASSERT_TRUE(ClickMenuItem(f, "DataLogging1"));
  f.Engineering.SetSlaveAddress();
  // Exit is recorded as a close request, not as a shown window; the guide item and OpenVendorSite
  // open the two URLs in that order.
  ASSERT_TRUE(ClickMenuItem(f, "Exit1"));
  ASSERT_TRUE(ClickMenuItem(f, "VRD512Menu"));
  f.OpenVendorSite();
  EXPECT_EQ(Host.Shown, (std::vector<std::pair<TFormId, bool>>{{TFormId::AboutDialog, true},
                                                               {TFormId::SettingsForm, false},
                                                               {TFormId::SettingsForm, false},
                                                               {TFormId::LogForm, false},
                                                               {TFormId::AddressDialog, true}}));
  EXPECT_EQ(Host.CloseRequests, 1);
  EXPECT_EQ(Opened, (std::vector<std::string>{
                        "https://www.virelo.example/images/stories/pdf/VRD512%20-%20KTP8xx-R200%20Setup%20and%20User%20Guide.pdf",
                        "https://www.virelo.example"}));
}

TEST_F(MainFormTest, MenuTableHasEveryItemWithAHandlerOrSubmenu) {
  std::vector<std::string> Leaves;
  // Only items with a click handler are collected, in table order; submenu headers have none.
  for (const TMenuItemInfo& Item : MainMenu1())
    if (Item.Click) Leaves.push_back(Item.Caption);
  EXPECT_EQ(Leaves, (std::vector<std::string>{"Open Virelo Flash Programmer", "Exit",
                                              "Slow (If the display is very non-responsive)", "Slow to medium",
                                              "Medium (Recommended)", "Medium to fast", "Realtime (Default)",
                                              "Set slave address", "Data Logging", "Settings", "About",
                                              "Check for updates", "VRD512 - Setup And User Guide", "Updates Available"}));
}

TEST_F(MainFormTest, WindowsAreCreatedInTheirOrder) {
  std::vector<std::string> Captions;
  // The first entry has an empty caption and is the main form.
  for (const TFormInfo& Info : Forms()) Captions.push_back(Info.Caption);
  EXPECT_EQ(Captions, (std::vector<std::string>{"", "Configuration Tool Setup", "Send Commands", "Settings",
                                                "Virelo Version", "ALP Compensation", "Set Device Address",
                                                "Virelo Web Updates", "About", "Data Logging"}));
  EXPECT_STREQ(Forms()[0].ClassName, "TMainForm");
  EXPECT_STREQ(FormInfo(TFormId::LogForm).Instance, "LogForm");
}

// --- Plugging and unplugging ---

TEST_F(MainFormTest, NoCTAtStart) {
  TMainForm& f = Create();
  EXPECT_EQ(Control("CtLabel").Caption, "No device(s) connected");
  // With no CT the label is red, Start and CT setup are disabled, and nothing is logged.
  EXPECT_EQ(Control("CtLabel").FontColor, (TRGB{255, 0, 0}));
  EXPECT_FALSE(Control("StartButton").Enabled);
  EXPECT_FALSE(Control("CtSetupButton").Enabled);
  EXPECT_EQ(f.Session.MessageBox.Count(), 0);
}

TEST_F(MainFormTest, CTPresentAtStartIsSelected) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  TMainForm& f = Create();
  EXPECT_EQ(Control("CtLabel").Caption, "CT A");
  EXPECT_TRUE(Control("StartButton").Enabled);
  EXPECT_TRUE(Control("CtSetupButton").Enabled);
  EXPECT_TRUE(f.Session.VireloHidTool1.DeviceSelected());
  EXPECT_EQ(Messages(), std::vector<std::string>{" Configuration Tool connected: CT A"});
}

TEST_F(MainFormTest, PluggingSelectsTheCTAndEnablesStart) {
  TMainForm& f = Create();
  std::vector<std::string> Changed;
  // Listening must stay alive for the callback to receive the names of changed controls.
  const TSubscription Listening = f.Controls.Subscribe([&](const std::string& Name) { Changed.push_back(Name); });
  // The checks right after Plug show the form handles the change before Plug returns.
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  EXPECT_EQ(Control("CtLabel").Caption, "CT A");
  EXPECT_EQ(Control("CtLabel").FontColor, (TRGB{0, 0, 0}));
  EXPECT_TRUE(Control("CtLabel").Bold);
  EXPECT_TRUE(Control("StartButton").Enabled);
  EXPECT_TRUE(Control("CtSetupButton").Enabled);
  EXPECT_EQ(f.Session.VireloHidTool1.CurrentDevice(), Hid.Device("/dev/a"));
  EXPECT_EQ(Messages(), std::vector<std::string>{" Configuration Tool connected: CT A"});
  // The window hears of every control it has to repaint.
  for (const char* Name : {"CtLabel", "StartButton", "CtSetupButton"})
    EXPECT_NE(std::find(Changed.begin(), Changed.end(), Name), Changed.end()) << Name;
}

TEST_F(MainFormTest, UnpluggingTheOnlyCTWhileStreamingEndsTheSession) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  TMainForm& f = Create();
  // A running, powered, event-mode session is built by hand so the unplug has a full session to
  // end.
  ASSERT_TRUE(f.Session.PowerOnDUT());
  ASSERT_TRUE(f.Session.Access.SwitchToEventMode());
  f.Session.SetState(TSessionState::Running);
  f.Controls.SetCaption("StartButton", "Stop");
  f.Controls.SetEnabled("PauseButton", true);
  f.Controls.SetEnabled("GestureDemoButton", true);
  const int Before = f.Session.MessageBox.Count();

  Hid.Unplug("/dev/a");

  // There are exactly two new messages: the disconnect, then the streaming error. Power, event
  // mode, the buttons and the grey panel colour are all reset.
  EXPECT_EQ(Messages().size(), static_cast<size_t>(Before + 2));
  EXPECT_EQ(f.Session.MessageBox.Items(Before).Text, " Configuration Tool disconnected: CT A");
  EXPECT_EQ(f.Session.MessageBox.Items(Before + 1).Text, " Streaming device disconnected!");
  EXPECT_EQ(f.Session.MessageBox.Items(Before + 1).Type, TVrlItemType::aError);
  EXPECT_FALSE(f.Session.IsStreaming() || f.Session.IsPaused() || f.Session.PowerOn() || f.Session.Access.EventMode());
  EXPECT_EQ(Control("StartButton").Caption, "Start");
  EXPECT_FALSE(Control("StartButton").Enabled);
  EXPECT_EQ(Control("PauseButton").Caption, "Pause");
  EXPECT_FALSE(Control("PauseButton").Enabled);
  EXPECT_FALSE(Control("GestureDemoButton").Enabled);
  EXPECT_EQ(Control("CtLabel").Caption, "No device(s) connected");
  EXPECT_EQ(Control("CtLabel").FontColor, (TRGB{255, 0, 0}));
  EXPECT_FALSE(Control("CtSetupButton").Enabled);
  EXPECT_EQ(Control("CtPanel").Color, (TRGB{240, 240, 240}));
}

TEST_F(MainFormTest, PausedSessionEndsToo) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  TMainForm& f = Create();
  // A paused session also ends on unplug and reports the streaming error.
  f.Session.SetState(TSessionState::Paused);
  Hid.Unplug("/dev/a");
  EXPECT_FALSE(f.Session.IsPaused());
  EXPECT_EQ(Messages().back(), " Streaming device disconnected!");
}

TEST_F(MainFormTest, AnUnplugGivesOneMessage) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  Hid.Plug(FakeCT("/dev/b", "SN2", "CT B"));
  TMainForm& f = Create();
  const int Before = f.Session.MessageBox.Count();
  Hid.Unplug("/dev/b");
  ASSERT_EQ(f.Session.MessageBox.Count(), Before + 1);
  EXPECT_EQ(Messages().back(), " Configuration Tool disconnected: CT B");
  EXPECT_EQ(Control("CtLabel").Caption, "CT A");
  // A pass with nothing changed, or a device that is not a CT, adds nothing.
  Hid.DeviceChange();
  Hid.Plug(THidDeviceInfo{"/dev/kbd", 0x1234, 0x5678, "Keyboard", ""});
  EXPECT_EQ(f.Session.MessageBox.Count(), Before + 1);
}

// A CT that the HID layer holds but cannot use (its reports do not suit the link) is not listed;
// the message list says why once, while it stays plugged, and again after a replug.
TEST_F(MainFormTest, ACTThatCannotBeUsedIsReportedOnceWhilePlugged) {
  const std::string Why = "it has 16-byte input and 16-byte output reports; 35 to 4096 bytes are needed";
  // The fake HID layer refuses /dev/b with this reason, so only CT A is listed.
  Hid.Refuse["/dev/b"] = Why;
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  Hid.Plug(FakeCT("/dev/b", "SN2", "CT B"));
  TMainForm& f = Create();
  const auto Reported = [&] {  // error items that say so
    int Count = 0;
    for (int i = 0; i < f.Session.MessageBox.Count(); ++i) {
      const TVrlListItem& Item = f.Session.MessageBox.Items(i);
      // Each bool adds 0 or 1.
      Count += Item.Text == " CT B is not used: " + Why && Item.Type == TVrlItemType::aError;
    }
    return Count;
  };
  EXPECT_EQ(f.Session.VireloDevList1.HidDevices().Count, 1);
  EXPECT_EQ(Reported(), 1);
  // The next plug runs another pass; the refused CT stays plugged and is not reported again.
  // Unplugging and replugging reports it anew.
  Hid.Plug(FakeCT("/dev/c", "SN3", "CT C"));
  EXPECT_EQ(Reported(), 1) << "not again on the next pass";
  Hid.Unplug("/dev/b");
  Hid.Plug(FakeCT("/dev/b", "SN2", "CT B"));
  EXPECT_EQ(Reported(), 2) << "said again after a replug";
}

// A CT of IDs the program does not know is taken when the application-state file names them; an
// entry that is no ID is reported.
TEST_F(MainFormTest, ExtraCtIdsOfTheApplicationStateFileAreTakenWithoutRebuilding) {
  WriteIni("[ConfigurationTools]\nExtraIDs=1234:0e01, 1235:0f?? nonsense\n");
  Hid.Plug(THidDeviceInfo{"/dev/x", 0x1234, 0x0E01, "New CT", "SN9"});
  Hid.Plug(THidDeviceInfo{"/dev/y", 0x1235, 0x0F42, "New CT family", "SN8"});
  Hid.Plug(THidDeviceInfo{"/dev/z", 0x1234, 0x0E02, "Not a CT", "SN7"});
  TMainForm& f = Create();
  const TCTData& CTs = f.Session.VireloDevList1.HidDevices();
  ASSERT_EQ(CTs.Count, 2);
  EXPECT_EQ(CTs.Name[0], "New CT");
  EXPECT_EQ(CTs.Name[1], "New CT family");
  const std::vector<std::string> Texts = Messages();
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), " CT ID 'nonsense' of the application-state file is not vvvv:pppp"),
            Texts.end());
}

TEST_F(MainFormTest, UnpluggingTheSelectedCTSelectsTheNextOne) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  Hid.Plug(FakeCT("/dev/b", "SN2", "CT B"));
  TMainForm& f = Create();
  // CT A is selected and streaming. Unplugging it ends the stream and selects CT B, with Start and
  // CT setup enabled.
  f.Session.SetState(TSessionState::Running);
  Hid.Unplug("/dev/a");
  EXPECT_FALSE(f.Session.IsStreaming());
  EXPECT_EQ(Messages().back(), " Streaming device disconnected!");
  EXPECT_EQ(Control("CtLabel").Caption, "CT B");
  EXPECT_EQ(f.Session.VireloHidTool1.CurrentDevice(), Hid.Device("/dev/b"));
  EXPECT_TRUE(Control("StartButton").Enabled);
  EXPECT_TRUE(Control("CtSetupButton").Enabled);
}

TEST_F(MainFormTest, ACTPluggedBesideTheSelectedOneKeepsTheSelection) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  TFakeCtSetup Setup;
  // No question is asked because the selection does not change; the setup list is refreshed once.
  Setup.IsOutdated = true;  // the question follows a new selection only
  TMainForm& f = Create();
  f.CtPlugHandling.AttachCtSetupForm(&Setup);
  f.Session.SetState(TSessionState::Running);
  Hid.Plug(FakeCT("/dev/b", "SN2", "CT B"));
  EXPECT_TRUE(f.Session.IsStreaming());
  EXPECT_EQ(Control("CtLabel").Caption, "CT A");
  EXPECT_EQ(f.Session.VireloHidTool1.CurrentDevice(), Hid.Device("/dev/a"));
  EXPECT_EQ(Setup.UpdateLists, 1);
  EXPECT_TRUE(Prompt.Asked.empty());
  EXPECT_EQ(Messages().back(), " Configuration Tool connected: CT B");
}

TEST_F(MainFormTest, ReplugAfterAllWereGoneSelectsAfresh) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  TMainForm& f = Create();
  Hid.Unplug("/dev/a");
  // The CT returns under a new path once every CT has gone, and it is selected anew.
  Hid.Plug(FakeCT("/dev/a2", "SN1", "CT A"));
  EXPECT_EQ(Control("CtLabel").Caption, "CT A");
  EXPECT_TRUE(Control("StartButton").Enabled);
  EXPECT_TRUE(Control("CtSetupButton").Enabled);
  EXPECT_EQ(f.Session.VireloHidTool1.CurrentDevice(), Hid.Device("/dev/a2"));
}

TEST_F(MainFormTest, SetupWindowListFollowsTheCTs) {
  TFakeCtSetup Setup;
  TMainForm& f = Create();
  // The setup window is attached after Create. Plugging refreshes its list, and unplugging the
  // last CT clears it. No question is asked because the CT is neither outdated nor preferring an
  // update.
  f.CtPlugHandling.AttachCtSetupForm(&Setup);
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  EXPECT_EQ(Setup.UpdateLists, 1);
  Hid.Unplug("/dev/a");
  EXPECT_EQ(Setup.ClearLists, 1);
  EXPECT_TRUE(Prompt.Asked.empty());
}

TEST_F(MainFormTest, OutdatedFirmwareOpensTheSetupWindowOnOk) {
  struct TCase {
    bool Outdated, UpdatePref;
    TModalResult Answer;
    TMsgDlgType Type;
    bool Shown;
  };
  // Outdated asks with a warning; UpdatePref alone asks for information. OK shows the setup window
  // and refreshes its list a second time; Cancel leaves one refresh.
  for (const TCase& c : {TCase{true, false, TModalResult::mrOk, TMsgDlgType::mtWarning, true},
                         TCase{true, true, TModalResult::mrCancel, TMsgDlgType::mtWarning, false},
                         TCase{false, true, TModalResult::mrOk, TMsgDlgType::mtInformation, true},
                         TCase{false, true, TModalResult::mrCancel, TMsgDlgType::mtInformation, false}}) {
    TFakeCtSetup Setup;
    Setup.IsOutdated = c.Outdated;
    Setup.IsUpdatePref = c.UpdatePref;
    Prompt.Asked.clear();
    Prompt.Answers = {c.Answer};
    Host.Shown.clear();
    TMainForm& f = Create();
    f.CtPlugHandling.AttachCtSetupForm(&Setup);
    Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
    ASSERT_EQ(Prompt.Asked.size(), 1u);
    EXPECT_EQ(Prompt.Asked[0].Type, c.Type);
    EXPECT_EQ(Prompt.Asked[0].Buttons, TMsgDlgButtons::mbOKCancel);
    EXPECT_NE(Prompt.Asked[0].Text.find(c.Outdated ? "is outdated and requires and update." : "has got some minor updates."),
              std::string::npos);
    EXPECT_EQ(Host.Shown.size(), c.Shown ? 1u : 0u);
    EXPECT_EQ(Setup.UpdateLists, c.Shown ? 2 : 1);
    // The form is destroyed before the unplug, so the next case's Create sees a fresh plug.
    Form.reset();
    Hid.Unplug("/dev/a");
  }
}

TEST_F(MainFormTest, ReturningUpdatedCTFinishesTheUpdate) {
  Hid.Plug(FakeCT("/dev/b", "SN2", "CT B"));
  TMainForm& f = Create();
  // SN2 is marked as the CT under update.
  f.CtPlugHandling.SetUpdating(true, "SN2");
  f.Controls["CtPanel"].Color = TRGB{255, 206, 206};
  // The CT leaves for its update: the status area keeps its colour.
  Hid.Unplug("/dev/b");
  EXPECT_TRUE(f.CtPlugHandling.Updating());
  EXPECT_EQ(Control("CtPanel").Color, (TRGB{255, 206, 206}));
  // It comes back after another CT.
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"), false);
  // The returning CT has serial SN2, so the update ends, the completion is logged, and CT B is
  // selected over CT A.
  Hid.Plug(FakeCT("/dev/b2", "SN2", "CT B"));
  EXPECT_FALSE(f.CtPlugHandling.Updating());
  const std::vector<std::string> Texts = Messages();
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), " Firmware update completed"), Texts.end());
  EXPECT_EQ(f.Session.VireloHidTool1.CurrentDevice(), Hid.Device("/dev/b2"));
  EXPECT_EQ(Control("CtLabel").Caption, "CT B");
}

TEST_F(MainFormTest, UpdatedCTSelectedInPlaceOfAGoneOneFinishesTheUpdate) {
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  Hid.Plug(FakeCT("/dev/b", "SN2", "CT B"));
  TMainForm& f = Create();
  // SN3 is under update. CT B, selected after CT A goes, is not SN3, so the update continues until
  // CT C becomes the selection.
  f.CtPlugHandling.SetUpdating(true, "SN3");
  Hid.Unplug("/dev/a");  // CT B is selected now, but it is not the one being updated
  EXPECT_TRUE(f.CtPlugHandling.Updating());
  Hid.Plug(FakeCT("/dev/c", "SN3", "CT C"), false);
  Hid.Unplug("/dev/b");  // CT C is selected: the update is over
  EXPECT_FALSE(f.CtPlugHandling.Updating());
}

TEST_F(MainFormTest, CtSetupButtonOpensTheSetupWindowOnlyWhenEnabled) {
  TFakeCtSetup Setup;
  TMainForm& f = Create();
  f.CtPlugHandling.AttachCtSetupForm(&Setup);
  // Without a CT the button does nothing. After a plug it shows the setup window, and the list
  // count rises from the plug's 1 to 2.
  f.CtPlugHandling.CtSetupButtonClick();
  EXPECT_TRUE(Host.Shown.empty());
  Hid.Plug(FakeCT("/dev/a", "SN1", "CT A"));
  f.CtPlugHandling.CtSetupButtonClick();
  EXPECT_EQ(Host.Shown, (std::vector<std::pair<TFormId, bool>>{{TFormId::CtSetupForm, false}}));
  EXPECT_EQ(Setup.UpdateLists, 2);
}

TEST_F(MainFormTest, MessageListKeepsAtMostTwentyOneItems) {
  TMainForm& f = Create();
  // 30 plug and unplug pairs log 60 messages; only 21 are kept, with the newest last.
  for (int i = 0; i < 30; ++i) {
    Hid.Plug(FakeCT("/dev/x", "SN", "CT X"));
    Hid.Unplug("/dev/x");
  }
  EXPECT_EQ(f.Session.MessageBox.Count(), 21);
  EXPECT_EQ(Messages().back(), " Configuration Tool disconnected: CT X");
}

}  // namespace
