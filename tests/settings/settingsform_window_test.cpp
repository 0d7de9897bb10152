// The settings window's own logic around its pages: the page list and header, the recent settings
// files kept in the application-state file, the stored window placement, the close prompt, the
// drawing-convention corners and the memory-map key filter.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/TestApplication.h"
#include "../files/IniReader.h"
#include "common/IniFile.h"
#include "session/TestDoubles.h"
#include "settings/SettingsUnit.h"
#include "settings/MainWindowStandIn.h"

namespace {

using filestest::ReadIni;
using filestest::TIniSection;
using filestest::TIniText;
using sessiontest::TScriptedPrompt;
using TValues = std::vector<std::pair<std::string, std::string>>;

// The window as the logic sees it: one 1920 x 1080 monitor.
class TFakeHost : public ISettingsFormHost {
public:
  // The start placement is 50, 40, 900 x 640, not maximized. The placement cases expect it back
  // whenever the stored position is refused.
  TWindowPlacement Current{50, 40, 900, 640, false};
  int Moves = 0;
  TWindowPlacement Placement() const override { return Current; }
  // MoveTo changes only the position; the size never changes, which is why every expected
  // placement keeps 900 x 640.
  void MoveTo(int Left, int Top) override {
    Current.Left = Left;
    Current.Top = Top;
    ++Moves;
  }
  void Maximize() override { Current.Maximized = true; }
  // This is the only screen check the form gets: points on one 1920 x 1080 monitor from the
  // origin.
  bool MonitorContains(int X, int Y) const override { return X >= 0 && X < 1920 && Y >= 0 && Y < 1080; }
};

class SettingsWindowLogic : public testing::Test {
protected:
  static void SetUpTestSuite() {
    EnsureCoreApplication();
  }

  // The form reaches the prompt, the host, the state file and the settings file only through these
  // links. WriteGroup counts each group write and reports success, so the close tests can count
  // applied writes.
  SettingsWindowLogic() {
    // Links the form's grid editor to the main window object before any test uses the grid.
    MainWindow.LinkTo(Form.GridEditor);
    Form.Prompt = &Prompt;
    Form.Host = &Host;
    Form.Actions.AppStatePath = [this] { return StatePath; };
    Form.Actions.SetSettingsFile = [this](const std::string& Path) { SettingsFile = Path; };
    Form.Apply.WriteGroup = [this](TSettingsGroup) {
      ++Writes;
      return true;
    };
  }

  // A settings file that exists, in the temporary folder.
  std::string ExistingFile(const std::string& Name) {
    const std::string Path = Dir.filePath(QString::fromStdString(Name)).toStdString();
    // The content only needs to exist; the tests check paths, not settings.
    std::ofstream(Path) << "[IC]\nDevice=KTP8XX-R200\n";
    return Path;
  }
  // Only builds the path; no file is created, so the form treats it as missing.
  std::string MissingFile(const std::string& Name) { return Dir.filePath(QString::fromStdString(Name)).toStdString(); }

  void WriteState(const std::string& Text) { std::ofstream(StatePath) << Text; }
  TValues StateValues() {
    // The state file is read back from disk. What a test sees is what the form wrote, with keys in
    // file order.
    const TIniText Ini = ReadIni(StatePath);
    const TIniSection* Section = Ini.Find(kSettingsFormSection);
    return Section ? Section->Values : TValues{};
  }
  const TControlState& Control(const std::string& Name) { return Form.Controls[Name]; }

  QTemporaryDir Dir;
  // Dir is declared before StatePath and so exists when the path is built. The state file itself
  // is written only by the tests or the form.
  std::string StatePath = Dir.filePath("VireloKTP8XX-R200.ini").toStdString();
  std::string SettingsFile;
  int Writes = 0;
  TScriptedPrompt Prompt;
  TFakeHost Host;
  TRegisterAddresses Addresses;
  int MaxMultiTouches = 2;
  bool PowerOn = true;
  int MaxTxsView = 15;
  int MaxRxsView = 10;
  // Form is declared after the links it takes, which are then already built. MainWindow comes
  // after Form, so it is destroyed first.
  TSettingsForm Form{TSettingsFormLinks{Addresses, MaxMultiTouches, [this] { return PowerOn; }, MaxTxsView, MaxRxsView}};
  TMainWindowStandIn MainWindow;
};

// ---- Pages ----

struct TPageCase {
  TSettingsPage Page;
  const char* Header;
  bool ClearSelection;
};

class PageShown : public SettingsWindowLogic, public testing::WithParamInterface<TPageCase> {};

TEST_P(PageShown, HeaderAndClearSelectionFollowThePage) {
  Form.ShowPage(GetParam().Page);
  // FActivePage holds the page as its integer enum value.
  EXPECT_EQ(Form.FActivePage, static_cast<int>(GetParam().Page));
  EXPECT_EQ(Control("SetupPageHeader").Caption, GetParam().Header);
  // Only the Channels page shows the button that clears a grid selection.
  EXPECT_EQ(Control("ClearSelButton").Visible, GetParam().ClearSelection);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageShown,
                         testing::Values(TPageCase{TSettingsPage::Setup, "Setup", false},
                                         TPageCase{TSettingsPage::ATI, "ATI Settings", false},
                                         TPageCase{TSettingsPage::Channels, "Channel Settings", true},
                                         TPageCase{TSettingsPage::HW, "Prox Hardware Settings", false},
                                         TPageCase{TSettingsPage::Thr, "Thresholds & Debounce", false},
                                         TPageCase{TSettingsPage::Timings, "Timings & Report Rates", false}));

TEST_F(SettingsWindowLogic, NavigationListsThePagesInItsOrderWithEngineeringAndLoggingHidden) {
  std::vector<std::string> Captions;
  // An empty entry in the order is a separator, shown here as "-".
  for (const auto& Page : NavigationOrder())
    Captions.push_back(Page ? Control(SettingsPageInfo(*Page).NavButton).Caption : "-");
  // The button captions double the ampersand so that it shows as one "&". The page header uses a
  // single one.
  EXPECT_EQ(Captions, (std::vector<std::string>{"Setup", "Control", "Thresholds && Debounce", "ATI",
                                                "Timings && Report Rates", "Filter Settings", "XY Settings", "Channels",
                                                "Hardware", "Gestures", "-", "Data Logging", "Engineering"}));
  EXPECT_FALSE(Control("EngineeringNavButton").Visible);
  EXPECT_FALSE(Control("DataLogNavButton").Visible);
  EXPECT_FALSE(Form.EngineeringMode());
  EXPECT_EQ(SettingsPageByKey("thresholds"), TSettingsPage::Thr);
  // An unknown key gives an empty result, not a default page.
  EXPECT_FALSE(SettingsPageByKey("nowhere"));
}

// ---- Recent settings files ----

// A list left with gaps (by an older version, or by hand) loses nothing: every Recent key is read
// in the order of its number, empty and repeated entries dropped.
TEST_F(SettingsWindowLogic, RecentListIsReadAcrossGapsWithNothingSelected) {
  // Keys are Recent0, 1, 3, 2 (empty), 12, 5 (a repeat of 0) and X. Read by number, this gives
  // one, two, late, last: the empty entry and the repeat are dropped, and RecentX has no number,
  // so it is ignored.
  WriteState("[SettingsForm]\nRecent0=/a/one.ini\nRecent1=/b/two.ini\nRecent3=/c/late.ini\nRecent2=\n"
             "Recent12=/d/last.ini\nRecent5=/a/one.ini\nRecentX=/not/numbered.ini\n");
  Form.ReadRecentList(TIniFile(StatePath));
  EXPECT_EQ(Form.RecentSettingsList,
            (std::vector<std::string>{"/a/one.ini", "/b/two.ini", "/c/late.ini", "/d/last.ini"}));
  // The names are the paths' file names in the same order, for the combo.
  EXPECT_EQ(Form.RecentSettingsListNames, (std::vector<std::string>{"one.ini", "two.ini", "late.ini", "last.ini"}));
  // Reading the list selects nothing.
  EXPECT_EQ(Control("SettingsFileCombo").Value, -1);
}

TEST_F(SettingsWindowLogic, ChosenFileIsAppendedOnceAndSelected) {
  const std::string One = ExistingFile("one.ini"), Two = ExistingFile("two.ini");
  Form.SettingsFileChosen(One);
  Form.SettingsFileChosen(Two);
  // Choosing a listed file again neither adds it nor moves it. It is selected at its place, index
  // 0, and becomes the settings file.
  Form.SettingsFileChosen(One);
  EXPECT_EQ(Form.RecentSettingsList, (std::vector<std::string>{One, Two}));
  EXPECT_EQ(Control("SettingsFileCombo").Value, 0);
  EXPECT_EQ(SettingsFile, One);
  // Each choice rewrites the state file's Recent keys from 0.
  EXPECT_EQ(StateValues(), (TValues{{"Recent0", One}, {"Recent1", Two}}));
  // Power is on here, but without a streaming session the Load button stays off.
  EXPECT_FALSE(Control("LoadSettingsButton").Enabled) << "no session streams";
}

// The list is written again compactly: no gap is left for a reader to stop at, and no key of the
// old list is left to come back.
TEST_F(SettingsWindowLogic, RemovingAMissingFileRewritesTheListCompactly) {
  const std::string One = ExistingFile("one.ini"), Gone = MissingFile("gone.ini"), Three = ExistingFile("three.ini");
  WriteState("[SettingsForm]\nRecent0=" + One + "\nRecent1=" + Gone + "\nRecent2=" + Three + "\nWidth=700\n");
  Form.ReadRecentList(TIniFile(StatePath));
  SettingsFile = One;
  Prompt.Answer({TModalResult::mrYes});
  // Index 1 is the missing file. Answering Yes removes it.
  Form.SettingsFileComboChange(1);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text,
            "The selected file could not be loacated!\n\nDo you want to remove this file from the list?");
  EXPECT_EQ(Form.RecentSettingsList, (std::vector<std::string>{One, Three}));
  EXPECT_EQ(Form.RecentSettingsListNames, (std::vector<std::string>{"one.ini", "three.ini"}));
  // Width is kept where it was, and the Recent keys are written again as 0 and 1, so the old
  // Recent2 is gone.
  EXPECT_EQ(StateValues(), (TValues{{"Width", "700"}, {"Recent0", One}, {"Recent1", Three}}));
  EXPECT_EQ(Control("SettingsFileCombo").Value, -1);
  // The removed file was not the settings file, yet the settings file is cleared and nothing stays
  // selected.
  EXPECT_TRUE(SettingsFile.empty());
  EXPECT_FALSE(Control("LoadSettingsButton").Enabled);

  // A file saved next takes the place after the last, and the removed one stays removed.
  const std::string Four = ExistingFile("four.ini");
  // A saved file is appended as Recent2, right after the compact list.
  Form.SettingsFileSaved(Four);
  EXPECT_EQ(StateValues(), (TValues{{"Width", "700"}, {"Recent0", One}, {"Recent1", Three}, {"Recent2", Four}}));
  Form.ReadRecentList(TIniFile(StatePath));
  EXPECT_EQ(Form.RecentSettingsList, (std::vector<std::string>{One, Three, Four}));
}

TEST_F(SettingsWindowLogic, KeepingAMissingFileLeavesTheListButChoosesNothing) {
  const std::string Gone = MissingFile("gone.ini");
  WriteState("[SettingsForm]\nRecent0=" + Gone + "\n");
  Form.ReadRecentList(TIniFile(StatePath));
  Prompt.Answer({TModalResult::mrNo});
  // Answering No keeps the entry, but the missing file is neither selected nor made the settings
  // file.
  Form.SettingsFileComboChange(0);
  EXPECT_EQ(Form.RecentSettingsList, std::vector<std::string>{Gone});
  EXPECT_EQ(StateValues(), (TValues{{"Recent0", Gone}}));
  EXPECT_EQ(Control("SettingsFileCombo").Value, -1);
  EXPECT_TRUE(SettingsFile.empty());
}

TEST_F(SettingsWindowLogic, ClearListDeletesEveryRecentKeyOnlyWhenConfirmed) {
  WriteState("[SettingsForm]\nRecent0=/a/one.ini\nRecent1=/b/two.ini\nLeft=5\n");
  Form.ReadRecentList(TIniFile(StatePath));
  Form.LoadSettings = true;
  // Two answers are queued: the first click gets No and keeps the list, the second gets Yes.
  Prompt.Answer({TModalResult::mrNo, TModalResult::mrYes});
  Form.ClearRecentButtonClick();
  EXPECT_EQ(Form.RecentSettingsList.size(), 2u);
  Form.ClearRecentButtonClick();
  EXPECT_EQ(Prompt.Asked.back().Text, "Are you sure you want to clear the saved settings list?");
  EXPECT_TRUE(Form.RecentSettingsList.empty());
  EXPECT_TRUE(Form.RecentSettingsListNames.empty());
  // Only the Recent keys are deleted; other keys of the section stay.
  EXPECT_EQ(StateValues(), (TValues{{"Left", "5"}}));
  // With the list gone, the load-settings option is turned off too.
  EXPECT_FALSE(Form.LoadSettings);
}

TEST_F(SettingsWindowLogic, SavedFileJoinsTheStoredListAndIsSelectedWhenNothingIs) {
  const std::string Saved = ExistingFile("saved.ini");
  WriteState("[SettingsForm]\nRecent0=/old/first.ini\n");
  // The list was never read into the form here. The save still joins the stored list, so the old
  // entry keeps Recent0.
  Form.SettingsFileSaved(Saved);
  Form.SettingsFileSaved(Saved);
  EXPECT_EQ(Form.RecentSettingsList, (std::vector<std::string>{"/old/first.ini", Saved}));
  EXPECT_EQ(StateValues(), (TValues{{"Recent0", "/old/first.ini"}, {"Recent1", Saved}}));
  // Nothing was selected, so the saved file is selected at its index, 1. Saving it twice adds it
  // once.
  EXPECT_EQ(Control("SettingsFileCombo").Value, 1);
  EXPECT_EQ(SettingsFile, Saved);
}

// ---- Stored window state ----

struct TPlacementCase {
  const char* Name;
  const char* State;
  TWindowPlacement Expected;
};

class StoredPlacement : public SettingsWindowLogic, public testing::WithParamInterface<TPlacementCase> {};

TEST_P(StoredPlacement, FirstActivationPlacesTheWindow) {
  WriteState(GetParam().State);
  // The first activation reads Left, Top and State from the state file. A position the monitor
  // check refuses leaves the window where it is.
  Form.FormActivate();
  EXPECT_EQ(Host.Current, GetParam().Expected);
  Host.Current = {1, 2, 900, 640, false};
  Form.FormActivate();
  // Later activations leave the current placement alone.
  EXPECT_EQ(Host.Current, (TWindowPlacement{1, 2, 900, 640, false})) << "only the first activation reads";
}

INSTANTIATE_TEST_SUITE_P(
    States, StoredPlacement,
    testing::Values(TPlacementCase{"Normal", "[SettingsForm]\nLeft=300\nTop=200\n", {300, 200, 900, 640, false}},
                    TPlacementCase{"OffScreen", "[SettingsForm]\nLeft=3000\nTop=200\n", {50, 40, 900, 640, false}},
                    TPlacementCase{"Maximized", "[SettingsForm]\nState=Max\nLeft=-8\nTop=-8\n", {-8, -8, 900, 640, true}},
                    TPlacementCase{"MaximizedOffScreen", "[SettingsForm]\nState=Max\nLeft=-30\nTop=-8\n",
                                   {50, 40, 900, 640, false}},
                    TPlacementCase{"Nothing", "", {50, 40, 900, 640, false}}),
    [](const testing::TestParamInfo<TPlacementCase>& Info) { return std::string(Info.param.Name); });

TEST_F(SettingsWindowLogic, PlacementIsWrittenOnlyAfterAnActivation) {
  TIniFile Before(StatePath);
  // Before any activation, writing the window state adds no section.
  Form.WriteWindowState(Before);
  EXPECT_FALSE(Before.SectionExists(kSettingsFormSection));
  Form.FormActivate();
  Host.Current = {120, 90, 800, 600, false};
  TIniFile After(StatePath);
  // After an activation the placement is written from the host's current values, in the order
  // Width, Height, Left, Top.
  Form.WriteWindowState(After);
  // UpdateFile writes the file to disk so that StateValues can read it.
  ASSERT_TRUE(After.UpdateFile());
  EXPECT_EQ(StateValues(), (TValues{{"Width", "800"}, {"Height", "600"}, {"Left", "120"}, {"Top", "90"}}));
}

TEST_F(SettingsWindowLogic, ReopenedWindowComesBackWhereItWasClosed) {
  Host.Current = {410, 220, 900, 640, false};
  // Closing stores the position, and the next show restores it.
  Form.FormClose();
  Host.Current = {0, 0, 900, 640, false};
  Form.FormShow();
  EXPECT_EQ(Host.Current.Left, 410);
  EXPECT_EQ(Host.Current.Top, 220);
  Host.Current = {7, 7, 900, 640, false};
  Form.FormShow();
  EXPECT_EQ(Host.Current.Left, 7) << "the stored position applies once";
}

// ---- Closing ----

struct TCloseCase {
  // One close case: power, whether a change is pending, the queued prompt answers and the group
  // writes expected.
  const char* Name;
  bool PowerOn;
  bool Pending;
  std::vector<TModalResult> Answers;
  int ExpectedWrites;
};

class ClosePrompt : public SettingsWindowLogic, public testing::WithParamInterface<TCloseCase> {};

TEST_P(ClosePrompt, PendingChangesAreAppliedOnYes) {
  const TCloseCase& Case = GetParam();
  Form.ResetDefault();
  if (Case.Pending) {
    Form.Controls.SetValue("TouchSetSpin", 40);
    // The change handler marks the threshold edit as pending, which gives the close prompt
    // something to apply.
    Form.ControlChangeClick("TouchSetSpin");
  }
  PowerOn = Case.PowerOn;
  for (TModalResult Answer : Case.Answers) Prompt.Answer({Answer});
  // CloseQuery asks only when the device is powered and a change is pending. Then Yes writes the
  // one changed group and No writes nothing.
  Form.FormCloseQuery();
  Form.FormClose();
  EXPECT_EQ(Prompt.Asked.size(), Case.Answers.size());
  if (!Prompt.Asked.empty())
    EXPECT_EQ(Prompt.Asked[0].Text, "Changes have not been applied, do you want to apply these changes?");
  EXPECT_EQ(Writes, Case.ExpectedWrites);
  // FRunLTApply is set after every close, whatever was answered.
  EXPECT_TRUE(Form.FRunLTApply);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClosePrompt,
                         testing::Values(TCloseCase{"Yes", true, true, {TModalResult::mrYes}, 1},
                                         TCloseCase{"No", true, true, {TModalResult::mrNo}, 0},
                                         TCloseCase{"NothingPending", true, false, {}, 0},
                                         TCloseCase{"PoweredOff", false, true, {}, 0}),
                         [](const testing::TestParamInfo<TCloseCase>& Info) { return std::string(Info.param.Name); });

// ---- Drawing convention and the memory-map boxes ----

TEST_F(SettingsWindowLogic, DrawingCornersBehaveAsOneChoice) {
  EXPECT_TRUE(Control("LTCheck").Checked);
  EXPECT_TRUE(Control("LTShape").Visible);
  // The four corner checks act as one choice. Checking one clears the other three and shows only
  // that corner's shape.
  Form.Controls.SetChecked("RBCheck", true);
  for (const char* Corner : {"LTCheck", "RTCheck", "LBCheck"}) EXPECT_FALSE(Control(Corner).Checked) << Corner;
  EXPECT_TRUE(Control("RBCheck").Checked);
  EXPECT_TRUE(Control("RBShape").Visible);
  EXPECT_FALSE(Control("LTShape").Visible);
  // Unticking the chosen corner keeps it chosen.
  Form.Controls.SetChecked("RBCheck", false);
  // Clearing the chosen corner's check is undone, so one corner always stays chosen.
  EXPECT_TRUE(Control("RBCheck").Checked);
}

TEST_F(SettingsWindowLogic, HexKeyFilterPassesDigitsAndCommaOnlyInTheDataBox) {
  // HEX display is value 1 of the display-type radio and is chosen when the form is created.
  ASSERT_EQ(Form.ControlValue("MMDisTypeRadio"), 1) << "HEX is chosen at creation";
  EXPECT_TRUE(Form.HexKeyPress('A', false));
  EXPECT_TRUE(Form.HexKeyPress('f', false));
  // Backspace passes the filter like a digit.
  EXPECT_TRUE(Form.HexKeyPress('\b', false));
  EXPECT_FALSE(Form.HexKeyPress('G', false));
  EXPECT_FALSE(Form.HexKeyPress(',', false));
  // The second argument marks the data box. Only there is a comma passed, as the separator between
  // bytes.
  EXPECT_TRUE(Form.HexKeyPress(',', true));
}

TEST_F(SettingsWindowLogic, IndirectAccessForcesOneByteReads) {
  Form.Controls.SetValue("MMSizeReadSpin", 8);
  // Value 1 of the access radio is indirect. It sets the read size to 1 and locks the spin.
  Form.Controls.SetValue("MMAccessTypeRadio", 1);
  EXPECT_EQ(Control("MMSizeReadSpin").Value, 1);
  EXPECT_FALSE(Control("MMSizeReadSpin").Enabled);
  Form.Controls.SetValue("MMAccessTypeRadio", 0);
  // Going back to direct access unlocks the spin but keeps the forced size of 1.
  EXPECT_EQ(Control("MMSizeReadSpin").Value, 1);
  EXPECT_TRUE(Control("MMSizeReadSpin").Enabled);
}

TEST_F(SettingsWindowLogic, IndirectWriteOfSeveralBytesIsRefused) {
  bool Written = false;
  // The action reports success and records that it ran.
  Form.Actions.WriteIndMM = [&] { return Written = true; };
  Form.Controls.SetValue("MMAccessTypeRadio", 1);
  Form.Controls.SetCaption("MMDataEdit", "01,02");
  // The refusal message is answered with Ok, and WriteIndMM must not run.
  Prompt.Answer({TModalResult::mrOk});
  Form.WriteMMButtonClick();
  EXPECT_FALSE(Written);
  EXPECT_EQ(Prompt.Asked.back().Text, "Indirect addressing only supports 1 data byte.");
  Form.Controls.SetCaption("MMDataEdit", "01");
  Form.WriteMMButtonClick();
  EXPECT_TRUE(Written);
  EXPECT_EQ(Control("ChangeLabel").Caption, "Memory map write successful");
}

}  // namespace
