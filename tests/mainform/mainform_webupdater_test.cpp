// The main window's side of the web updater: its window, the "Updates Available" item, the message
// list, closing, the update options, and the settings the updater is made with.

#include <unistd.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "session/ScriptedHost.h"
#include "common/TestApplication.h"
#include "../link/FakeHid.h"
#include "session/TestDoubles.h"
#include "mainform/MainUnit.h"

namespace {

using sessiontest::TScopedEnv;
using sessiontest::TScriptedPrompt;

// Window host whose geometry calls do nothing and whose answers are fixed: a 1000x700 window at
// the origin, 96 pixels per inch, and every point on some monitor. It keeps each ShowForm call in
// Shown as a (form, modal) pair and counts CloseMainWindow calls in CloseRequests. FormShowing is
// true only for the form held in Showing, which a test must set by hand, because ShowForm does not
// change it.
class TWindowSide : public TScriptedHostBase {
public:
  TWindowPlacement Placement() const override { return {0, 0, 1000, 700, false}; }
  void MoveTo(int, int) override {}
  void Resize(int, int) override {}
  void Maximize() override {}
  bool MonitorContains(int, int) const override { return true; }
  int PixelsPerInch() const override { return 96; }
  void SetCaption(const std::string&) override {}
  void ShowForm(TFormId Form, bool Modal) override { Shown.emplace_back(Form, Modal); }
  void CloseMainWindow() override { ++CloseRequests; }
  bool FormShowing(TFormId Form) const override { return Form == Showing; }
  std::vector<std::pair<TFormId, bool>> Shown;
  int CloseRequests = 0;
  TFormId Showing = TFormId::MainForm;
};

class MainFormWebUpdaterTest : public testing::Test {
protected:
  // The core application is made once per suite, before any TMainForm is built.
  static void SetUpTestSuite() {
    EnsureCoreApplication();
  }
  void SetUp() override {
    // Each test gets its own folder, named by process id and test name, so concurrent runs cannot
    // share files. remove_all runs before create_directories so files left by an earlier crashed
    // run are wiped first.
    DataHome = std::filesystem::temp_directory_path() /
               ("ktp-webupdater-" + std::to_string(::getpid()) + "-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(DataHome);
    std::filesystem::create_directories(DataHome);
    // All three variables point into the test folder and are set before the form is built.
    // Anything the form reads from them while it is constructed therefore comes from this folder.
    Env.emplace_back(std::make_unique<TScopedEnv>("XDG_DATA_HOME", DataHome.string()));
    Env.emplace_back(std::make_unique<TScopedEnv>("KTP_REGISTRY_USER", (DataHome / "user.ini").string()));
    Env.emplace_back(std::make_unique<TScopedEnv>("KTP_REGISTRY_SYSTEM", (DataHome / "system.ini").string()));
    Form = std::make_unique<TMainForm>(Hid, Prompt, Window);
  }
  // The order matters. The form goes first, while the variables still point at the test folder.
  // The variables are restored next, and the folder is removed last.
  void TearDown() override {
    Form.reset();
    Env.clear();
    std::filesystem::remove_all(DataHome);
  }
  // Writes the application state file where the updater settings are read from,
  // <DataHome>/Virelo/KTP8XX-R200/VireloKTP8XX-R200.ini. Binary mode keeps each "\n" exactly as
  // written.
  void WriteIni(const std::string& Content) {
    const auto Folder = DataHome / "Virelo" / "KTP8XX-R200";
    std::filesystem::create_directories(Folder);
    std::ofstream(Folder / "VireloKTP8XX-R200.ini", std::ios::binary) << Content;
  }

  std::filesystem::path DataHome;
  std::vector<std::unique_ptr<TScopedEnv>> Env;
  TFakeHidController Hid;
  TWindowSide Window;
  TScriptedPrompt Prompt;
  std::unique_ptr<TMainForm> Form;
};

TEST_F(MainFormWebUpdaterTest, ShowsTheUpdaterWindowAndTellsWhetherItIsShowing) {
  IWebUpdaterHost& Host = Form->WebUpdates;
  EXPECT_FALSE(Host.DialogShowing());
  Host.ShowDialog();
  EXPECT_EQ(Window.Shown, (std::vector<std::pair<TFormId, bool>>{{TFormId::WebUpdaterDialog, false}}));
  // Because FormShowing only reflects Showing, the test sets it itself to stand for the window now
  // being on screen.
  Window.Showing = TFormId::WebUpdaterDialog;
  EXPECT_TRUE(Host.DialogShowing());
}

TEST_F(MainFormWebUpdaterTest, UpdatesAvailableItemFollowsTheUpdater) {
  IWebUpdaterHost& Host = Form->WebUpdates;
  EXPECT_FALSE(Form->Controls["UpdatesAvailable1"].Visible);
  Host.SetUpdatesAvailableVisible(true);
  EXPECT_TRUE(Form->Controls["UpdatesAvailable1"].Visible);
  Host.SetUpdatesAvailableVisible(false);
  EXPECT_FALSE(Form->Controls["UpdatesAvailable1"].Visible);
}

TEST_F(MainFormWebUpdaterTest, MessagesGoToTheMessageListWithTheirType) {
  IWebUpdaterHost& Host = Form->WebUpdates;
  // Count is taken first because the list may already hold messages once the form is built.
  const int Before = Form->Session.MessageBox.Count();
  Host.AddMessage("Running update...", false);
  Host.AddMessage("Cannot write updates.ini", true);
  ASSERT_EQ(Form->Session.MessageBox.Count(), Before + 2);
  // The list puts its prefix before every item.
  EXPECT_EQ(Form->Session.MessageBox.Items(Before).Text, " Running update...");
  // The flag passed to AddMessage picks the type: false gives aInfo and true gives aError.
  EXPECT_EQ(Form->Session.MessageBox.Items(Before).Type, TVrlItemType::aInfo);
  EXPECT_EQ(Form->Session.MessageBox.Items(Before + 1).Type, TVrlItemType::aError);
}

TEST_F(MainFormWebUpdaterTest, OptionsAreTheMainWindowsAndClosingClosesIt) {
  IWebUpdaterHost& Host = Form->WebUpdates;
  Host.SetOptions({true, false});
  // Options set through the host interface read back the same through the form's own WebUpdates.
  EXPECT_EQ(Form->WebUpdates.Options(), (TUpdateOptions{true, false}));
  EXPECT_EQ(Host.Options(), (TUpdateOptions{true, false}));
  Host.CloseMainWindow();
  EXPECT_EQ(Window.CloseRequests, 1);
}

// One table row: the text of the state file (empty means no file is written) and the server
// address expected.
struct TServerCase {
  std::string Ini;
  std::string Server;
};

class MainFormUpdateServer : public MainFormWebUpdaterTest, public testing::WithParamInterface<TServerCase> {};

TEST_P(MainFormUpdateServer, ComesFromTheApplicationStateFile) {
  if (!GetParam().Ini.empty()) WriteIni(GetParam().Ini);
  const TUpdaterClass::TConfig Config = Form->Environment.WebUpdaterConfig();
  EXPECT_EQ(Config.ServerAddress, GetParam().Server);
  // The local data path is the Virelo folder under XDG_DATA_HOME, ending in a slash.
  EXPECT_EQ(Config.Environment.LocalDataPath, (DataHome / "Virelo").string() + "/");
  EXPECT_TRUE(Config.Environment.InstalledVersion);
}

// Three cases: with no file the server is kVendorSite, a Server key gives its own address, and a
// Server key with an empty value falls back to kVendorSite.
INSTANTIATE_TEST_SUITE_P(Table, MainFormUpdateServer,
                         testing::Values(TServerCase{"", kVendorSite},
                                         TServerCase{"[WebUpdate]\nServer=http://127.0.0.1:8080\n", "http://127.0.0.1:8080"},
                                         TServerCase{"[WebUpdate]\nServer=\n", kVendorSite}));

}  // namespace
