// The CT setup window's logic over simulated CTs of several models: the list with each CT's
// firmware state, the details of the CT shown, the main window's CT status area and Start button,
// the CT ID, the three ways of starting the updater (a stand-in that records its arguments), and
// the updated CT's return.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "ctsetup/CtSetupUnit.h"
#include "session/SessionFixture.h"

namespace {

using namespace sessiontest;
namespace fs = std::filesystem;

constexpr TRGB kGreen{0, 128, 0};
constexpr TRGB kOrange{255, 128, 0};
constexpr TRGB kRed{255, 0, 0};
constexpr TRGB kPanelNeutral{240, 240, 240};
constexpr TRGB kPanelRecommended{255, 233, 210};
constexpr TRGB kPanelRequired{255, 206, 206};

class CtSetupForm : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    Setup = std::make_unique<TCtSetupForm>(Form->CtPlugHandling.CtSetupFormLinks());
    Form->CtPlugHandling.AttachCtSetupForm(Setup.get());
  }

  void TearDown() override {
    Form->CtPlugHandling.AttachCtSetupForm(nullptr);
    Setup.reset();
    SessionFixture::TearDown();
    for (int Number : Extra) TSimBus::Instance().Unplug(Number);
  }

  // Plugs a CT of Model with the given firmware beside the fixture's; the main window sees it.
  int Plug(TCtModel Model, uint32_t Version, uint8_t Build, uint8_t Release) {
    TSimCtOptions Options = TSimCtOptions::OfModel(Model);
    Options.FirmwareVersion = Version;
    Options.Build = Build;
    Options.Release = Release;
    Options.PlainDut = true;
    Options.ManualClock = true;
    Extra.push_back(TSimBus::Instance().PlugCT(Options));
    Form->Session.VireloDevList1.HidDeviceChange();
    return Extra.back();
  }

  const TControlState& Main(const char* Name) { return Form->Controls[Name]; }
  const TControlState& Shown(const char* Name) { return Setup->Controls[Name]; }

  // Ticks row Row as the user does.
  void Tick(int Row) { Setup->DevListClickCheck(Row, true); }

  // ---- The updater ----

  fs::path UpdaterFolder() const { return Folder / "Virelo Refirm"; }

  // The stand-in registered as the CT firmware updater, found again by the main window.
  void InstallStandInUpdater() {
    fs::create_directories(UpdaterFolder());
    const fs::path Program = UpdaterFolder() / kCtUpdaterExeName;
    fs::copy_file(StandInProgrammer(), Program, fs::copy_options::overwrite_existing);
    fs::permissions(Program, fs::perms::owner_all, fs::perm_options::add);
    std::ofstream(Folder / "registry-user.ini") << "[Software\\" << kCtUpdaterRegName
                                                << "]\nInstall_Dir=" << UpdaterFolder().string() << "\nVersion=V2.0.0.1\n";
    Form->Environment.LocateFirmwareUpdater();
    ASSERT_TRUE(Form->Environment.UpdaterInstalled());
  }

  // The arguments of the stand-in's run, once its record is there; empty when none came.
  std::vector<std::string> UpdaterArguments() const {
    const fs::path Record = UpdaterFolder() / "last-arguments";
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(Record) && std::chrono::steady_clock::now() < Limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream In(Record, std::ios::binary);
    const std::string Content{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    std::vector<std::string> Arguments;
    std::istringstream Pieces(Content);
    for (std::string Piece; std::getline(Pieces, Piece, '\0');) Arguments.push_back(Piece);
    return Arguments;
  }
  // The updater's minimum versions as its "minver.ini" would give them.
  template <typename TChange>
  void SetMinVer(TChange Change) {
    TCtUpdaterLocation Updater = Form->Environment.FirmwareUpdater();
    Change(Updater.MinVer);
    Form->Environment.SetFirmwareUpdater(Updater);
  }

  bool UpdaterRan() const { return fs::exists(UpdaterFolder() / "launches"); }

  // This program's own firmware files in a folder of their own, which becomes the program's.
  void ProgramFiles(std::initializer_list<const char*> Names) {
    const fs::path Program = Folder / "program";
    fs::create_directories(Program);
    for (const char* Name : Names) std::ofstream(Program / Name) << "DFU";
    Form->Environment.SetAppPath(Program.string() + "/");
  }

  // A second CT (an outdated UD10) plugged, shown and updated to the stable release.
  void UpdateASecondCT() {
    InstallStandInUpdater();
    Plug(TCtModel::UD10, 0x0120, 1, 10);
    Setup->UpdateList();
    Setup->DevListClick(1);
    Prompt.Answer({TModalResult::mrYes});
    Setup->RevertButtonClick();
    ASSERT_TRUE(Form->CtPlugHandling.Updating());
  }

  std::unique_ptr<TCtSetupForm> Setup;
  std::vector<int> Extra;
};

TEST_F(CtSetupForm, TheSelectedCTIsListedWithItsFirmwareDetails) {
  Setup->UpdateList();
  ASSERT_EQ(Setup->Rows().size(), 1u);
  const TCtSetupRow& Row = Setup->Rows()[0];
  EXPECT_EQ(Row.Name, "Virelo CT210");
  EXPECT_EQ(Row.Model, TCtModel::UB40);
  EXPECT_TRUE(Row.Ticked);
  EXPECT_EQ(Setup->CheckedItem(), 0);
  EXPECT_EQ(Setup->SelectedItem(), 0);
  EXPECT_EQ(Shown("NameLabel").Caption, "Virelo CT210");
  EXPECT_EQ(Shown("FWVersionEdit").Caption, "01.06");
  EXPECT_EQ(Shown("BuildEdit").Caption, "19");
  EXPECT_EQ(Shown("ReleaseEdit").Caption, "Customer");
  EXPECT_EQ(Shown("SerialEdit").Caption, Form->Session.VireloHidTool1.SerialNumber());
  EXPECT_EQ(Shown("FirmStatusLabel").Caption, "Firmware is up to date");
  EXPECT_EQ(Shown("FirmStatusLabel").FontColor, kGreen);
  EXPECT_TRUE(Shown("Panel2").Visible);
  EXPECT_TRUE(Shown("UpdateButton").Enabled);
  EXPECT_FALSE(Shown("StabFirmLabel").Visible);
  EXPECT_FALSE(Shown("RevertButton").Visible);
  EXPECT_FALSE(Shown("UpdateCustomButton").Visible);
  EXPECT_EQ(Setup->Prod(), kSimCtProductID);
  EXPECT_FALSE(Setup->Outdated());
  EXPECT_FALSE(Setup->UpdatePref());
  EXPECT_EQ(Main("CtLabel").FontColor, kGreen);
  EXPECT_FALSE(Main("CtLabel").ShowHint);
  EXPECT_EQ(Main("CtPanel").Color, kPanelNeutral);
  EXPECT_TRUE(Main("StartButton").Enabled);
}

// One CT of each firmware state; ticking each shows its state here and in the main window.
TEST_F(CtSetupForm, EachModelAndFirmwareGetsItsState) {
  SetMinVer([](TMinVer& MinVer) { MinVer.UB40 = 0x0106; });
  Plug(TCtModel::UB40, 0x0106, 18, 12);  // an older build: recommended
  Plug(TCtModel::UB40, 0x0105, 19, 12);  // below the updater's minimum: outdated
  Plug(TCtModel::UB50, 0x0100, 1, 12);   // no firmware of this program: unsupported
  Plug(TCtModel::UD10, 0x0127, 1, 10);   // current
  Setup->UpdateList();
  ASSERT_EQ(Setup->Rows().size(), 5u);
  const TFirmwareState States[] = {TFirmwareState::UpToDate, TFirmwareState::Recommended, TFirmwareState::Outdated,
                                   TFirmwareState::Unsupported, TFirmwareState::UpToDate};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Setup->Rows()[i].Answered) << i;
    EXPECT_EQ(Setup->Rows()[i].Firmware.State, States[i]) << "row " << i << " before any is shown";
  }

  Tick(1);
  EXPECT_EQ(Shown("FirmStatusLabel").Caption, "Firmware update is recommended");
  EXPECT_EQ(Shown("FirmStatusLabel").FontColor, kOrange);
  EXPECT_EQ(Shown("FirmstatusPanel").Color, kPanelRecommended);
  EXPECT_TRUE(Setup->UpdatePref());
  EXPECT_FALSE(Setup->Outdated());
  EXPECT_EQ(Main("CtLabel").FontColor, kOrange);
  EXPECT_EQ(Main("CtLabel").Hint, "firmware update recommended");
  EXPECT_TRUE(Main("CtLabel").ShowHint);
  EXPECT_EQ(Main("CtPanel").Color, kPanelRecommended);
  EXPECT_TRUE(Main("StartButton").Enabled);

  Tick(2);
  EXPECT_EQ(Shown("FirmStatusLabel").Caption, "Firmware is outdated!");
  EXPECT_EQ(Shown("FWVersionEdit").Caption, "01.05");
  EXPECT_TRUE(Setup->Outdated());
  EXPECT_FALSE(Setup->UpdatePref());
  EXPECT_EQ(Main("CtLabel").FontColor, kRed);
  EXPECT_EQ(Main("CtLabel").Hint, "Firmware update required");
  EXPECT_EQ(Main("CtPanel").Color, kPanelRequired);
  EXPECT_FALSE(Main("StartButton").Enabled);
  EXPECT_FALSE(Main("PauseButton").Enabled);

  Tick(3);
  EXPECT_EQ(Shown("FirmStatusLabel").Caption, "Unsupported device");
  EXPECT_FALSE(Shown("UpdateButton").Enabled);
  EXPECT_FALSE(Setup->Outdated());
  EXPECT_TRUE(Main("CtLabel").StrikeOut);
  EXPECT_EQ(Main("CtLabel").FontColor, kRed);
  EXPECT_EQ(Main("CtLabel").Hint, "Unsupported device");
  EXPECT_EQ(Main("CtPanel").Color, kPanelRequired);
  EXPECT_FALSE(Main("StartButton").Enabled);

  Tick(4);
  EXPECT_EQ(Shown("FirmStatusLabel").Caption, "Firmware is up to date");
  EXPECT_EQ(Shown("NameLabel").Caption, "Virelo CT110");
  EXPECT_FALSE(Main("CtLabel").StrikeOut);
  EXPECT_EQ(Main("CtLabel").Caption, "Virelo CT110");
  EXPECT_EQ(Main("CtPanel").Color, kPanelNeutral);
  EXPECT_TRUE(Main("StartButton").Enabled);
  EXPECT_EQ(Form->Session.VireloHidTool1.CurrentDeviceIndex(), 4) << "commands go to the ticked CT";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Setup->Rows()[i].Ticked, i == 4);
}

TEST_F(CtSetupForm, EngineeringModeLeavesStartOpenForOutdatedOrUnsupportedFirmware) {
  SetMinVer([](TMinVer& MinVer) { MinVer.UB40 = 0x0107; });
  Setup->SetEngineering(true);
  Form->Controls.SetEnabled("StartButton", true);
  Setup->UpdateList();
  EXPECT_TRUE(Setup->Outdated());
  EXPECT_TRUE(Main("StartButton").Enabled);
  Setup->SetEngineering(false);
  Setup->UpdateList();
  EXPECT_FALSE(Main("StartButton").Enabled);
}

// Highlighting another row shows its details; commands still go to the ticked CT.
TEST_F(CtSetupForm, AHighlightedRowIsShownWithoutTakingTheTick) {
  Plug(TCtModel::UB50, 0x0100, 1, 12);
  Setup->UpdateList();
  Setup->DevListClick(1);
  EXPECT_EQ(Setup->SelectedItem(), 1);
  EXPECT_EQ(Setup->CheckedItem(), 0);
  EXPECT_EQ(Shown("NameLabel").Caption, "Virelo CT310");
  EXPECT_EQ(Shown("FirmStatusLabel").Caption, "Unsupported device");
  EXPECT_FALSE(Main("CtLabel").StrikeOut) << "the ticked CT's status area stays";
  EXPECT_TRUE(Main("StartButton").Enabled);
  EXPECT_EQ(Form->Session.VireloHidTool1.CurrentDeviceIndex(), 0);
}

TEST_F(CtSetupForm, ClosingWithNoRowTickedTicksTheLastTickedAgain) {
  Plug(TCtModel::UD10, 0x0127, 1, 10);
  Setup->UpdateList();
  Tick(1);
  Setup->DevListClickCheck(1, false);
  EXPECT_FALSE(Setup->Rows()[1].Ticked);
  Setup->FormClose();
  EXPECT_TRUE(Setup->Rows()[1].Ticked);
  EXPECT_EQ(Form->Session.VireloHidTool1.CurrentDeviceIndex(), 1);
}

TEST_F(CtSetupForm, TheIdGoesToTheCTShownAndTheTickedOnesIdFiltersTheFrames) {
  Setup->UpdateList();
  EXPECT_EQ(Shown("CTIDSpin").Value, 0);
  Setup->CTIDSpinChange(5);
  WithCT([](TSimCT& C) { EXPECT_EQ(C.CtId(), 5); });
  EXPECT_EQ(Form->Session.CTIDSpin, 5);
  Setup->UpdateList();
  EXPECT_EQ(Shown("CTIDSpin").Value, 5) << "the CT reports its new ID";
}

TEST_F(CtSetupForm, NoCTLeftClearsTheWindow) {
  Setup->UpdateList();
  TSimBus::Instance().Unplug(Ct);
  Form->Session.VireloDevList1.HidDeviceChange();
  EXPECT_TRUE(Setup->Rows().empty());
  EXPECT_EQ(Shown("NameLabel").Caption, "N/A");
  EXPECT_EQ(Shown("FWVersionEdit").Caption, "");
  EXPECT_FALSE(Shown("Panel2").Visible);
  EXPECT_EQ(Main("CtLabel").Caption, "No device(s) connected");
  EXPECT_FALSE(Main("StartButton").Enabled);
  EXPECT_FALSE(Main("CtSetupButton").Enabled);
}

// A CT plugged with firmware below the minimum is selected when it is the only one: the main window
// asks to open this window.
TEST_F(CtSetupForm, AnOutdatedCTPluggedAloneBringsTheQuestion) {
  SetMinVer([](TMinVer& MinVer) { MinVer.UD10 = 0x0127; });
  TSimBus::Instance().Unplug(Ct);
  Form->Session.VireloDevList1.HidDeviceChange();
  Prompt.Answer({TModalResult::mrCancel});
  Plug(TCtModel::UD10, 0x0120, 1, 10);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtWarning);
  EXPECT_NE(Prompt.Asked[0].Text.find("is outdated and requires and update"), std::string::npos);
  EXPECT_FALSE(Main("StartButton").Enabled);
}

// ---- Updates ----

TEST_F(CtSetupForm, TheStableReleaseUpdateStartsTheUpdaterWithOverride) {
  InstallStandInUpdater();
  Setup->UpdateList();
  Prompt.Answer({TModalResult::mrYes});
  ClearWire();
  Setup->UpdateButtonClick();  // no own-file preference: the stable release
  EXPECT_EQ(Prompt.Asked.back().Text, kCtStableUpdateText);
  EXPECT_EQ(Prompt.Asked.back().Buttons, TMsgDlgButtons::mbYesNo);
  EXPECT_EQ(UpdaterArguments(), std::vector<std::string>{"Override"});
  EXPECT_TRUE(Form->CtPlugHandling.Updating());
  EXPECT_EQ(Form->CtPlugHandling.UpdatedSerial(), Form->Session.VireloHidTool1.SerialNumber());
  EXPECT_TRUE(HasMessage("Updating Firmware...", TVrlItemType::aInfo));
  for (int Command : WireCommands()) EXPECT_NE(Command, ctcmd::EnterDFU) << "the updater takes the CT itself";
}

TEST_F(CtSetupForm, DecliningStartsNothing) {
  InstallStandInUpdater();
  Setup->UpdateList();
  Prompt.Answer({TModalResult::mrNo});
  Setup->RevertButtonClick();
  EXPECT_FALSE(Form->CtPlugHandling.Updating());
  EXPECT_FALSE(UpdaterRan());
}

// The updater's newest UB40 firmware is not newer than this program's: this program's own file is
// used, the first in name order whose name carries the model as a word (an UB40A file, first in
// name order, is another model's and is passed over).
TEST_F(CtSetupForm, TheProgramsOwnFileIsUsedWhenTheUpdaterHasNothingNewer) {
  InstallStandInUpdater();
  SetMinVer([](TMinVer& MinVer) { MinVer.UB40N = 0x106130C; });
  ProgramFiles({"CT_UD10_V0127.dfu", "CT_UB40_V0106.dfu", "CT_UB40A_V0100.dfu"});
  Setup->UpdateList();
  EXPECT_TRUE(Setup->LocalPref());
  EXPECT_EQ(Shown("PrefFirmLabel").Caption, "V01.06 Build 19 Release 0C");
  Prompt.Answer({TModalResult::mrYes});
  ClearWire();
  Setup->UpdateButtonClick();
  EXPECT_EQ(UpdaterArguments(), (std::vector<std::string>{Form->Environment.AppPath() + "CT_UB40_V0106.dfu", "Y"}));
  EXPECT_EQ(WireCommands(), std::vector<int>{ctcmd::EnterDFU});
  EXPECT_TRUE(Form->CtPlugHandling.Updating());
}

TEST_F(CtSetupForm, MissingOwnFilesAreReported) {
  InstallStandInUpdater();
  SetMinVer([](TMinVer& MinVer) { MinVer.UB40N = 0x106130C; });
  Setup->UpdateList();
  ProgramFiles({});
  Prompt.Answer({TModalResult::mrOk});
  Setup->UpdateFromLocalFile();
  EXPECT_EQ(Prompt.Asked.back().Text,
            std::string(kCtNoUpdateFilesText) + "\n\n" + kCtFoldersSearchedText + "\n" + Form->Environment.AppPath())
      << "the folders searched are named";
  EXPECT_EQ(Prompt.Asked.back().Type, TMsgDlgType::mtError);
  ProgramFiles({"CT_UD10_V0127.dfu"});
  Prompt.Answer({TModalResult::mrOk});
  Setup->UpdateFromLocalFile();
  EXPECT_EQ(Prompt.Asked.back().Text, kCtUpdateFileMissingText);
  EXPECT_FALSE(UpdaterRan());
  EXPECT_FALSE(Form->CtPlugHandling.Updating());
}

TEST_F(CtSetupForm, ACustomFileIsChosenConfirmedAndPassedWhole) {
  InstallStandInUpdater();
  Setup->UpdateList();
  const std::string File = (Folder / "my firmware; \"v2\".dfu").string();
  Host.Services.Files = {File};
  Prompt.Answer({TModalResult::mrYes});
  Setup->UpdateCustomButtonClick();
  EXPECT_EQ(Prompt.Asked.back().Text, std::string(kCtCustomUpdateText) + "my firmware; \"v2\".dfu");
  EXPECT_EQ(UpdaterArguments(), (std::vector<std::string>{File, "Y"}));
  EXPECT_TRUE(Form->CtPlugHandling.Updating());
}

TEST_F(CtSetupForm, WithoutTheUpdaterTheCTIsNotSentToItsLoader) {
  Setup->UpdateList();
  Host.Services.Files = {(Folder / "x.dfu").string()};
  Prompt.Answer({TModalResult::mrYes});
  ClearWire();
  Setup->UpdateCustomButtonClick();
  EXPECT_TRUE(WireCommands().empty());
  EXPECT_TRUE(HasMessage(kCtUpdaterLaunchError, TVrlItemType::aError));
  EXPECT_FALSE(Form->CtPlugHandling.Updating());
}

TEST_F(CtSetupForm, AnUpdateUnderWayRefusesAnotherAndHoldsTheWindow) {
  InstallStandInUpdater();
  Setup->UpdateList();
  Form->CtPlugHandling.SetUpdating(true, Form->Session.VireloHidTool1.SerialNumber());
  Prompt.Answer({TModalResult::mrOk});
  Setup->RevertButtonClick();
  EXPECT_EQ(Prompt.Asked.back().Text, kCtUpdateBusyText);
  EXPECT_FALSE(UpdaterRan());
  Prompt.Answer({TModalResult::mrOk, TModalResult::mrCancel});
  EXPECT_FALSE(Setup->FormCloseQuery()) << "OK: wait for the update";
  EXPECT_TRUE(Setup->FormCloseQuery()) << "Cancel: something went wrong, close";
  Form->CtPlugHandling.SetUpdating(false, {});
  EXPECT_TRUE(Setup->FormCloseQuery());
}

// The session streams: the update stops it first (the Start button's stop).
TEST_F(CtSetupForm, AStreamingSessionIsStoppedBeforeTheUpdate) {
  InstallStandInUpdater();
  Setup->UpdateList();
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  ASSERT_TRUE(Form->Session.IsStreaming());
  Prompt.Answer({TModalResult::mrYes});
  Setup->RevertButtonClick();
  EXPECT_FALSE(Form->Session.IsStreaming());
  EXPECT_EQ(UpdaterArguments(), std::vector<std::string>{"Override"});
}

TEST_F(CtSetupForm, AFailedIdChangeLeavesTheFrameFilterAndTheShownId) {
  Setup->UpdateList();
  Setup->CTIDSpinChange(5);
  ASSERT_EQ(Form->Session.CTIDSpin, 5);
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x08FF, ctcmd::SetCTID); });
  Setup->CTIDSpinChange(9);
  WithCT([](TSimCT& C) { EXPECT_EQ(C.CtId(), 5); });
  EXPECT_EQ(Form->Session.CTIDSpin, 5) << "frames are still taken by the CT's own ID";
  EXPECT_EQ(Shown("CTIDSpin").Value, 5);
  const std::vector<std::string> All = Messages();
  ASSERT_FALSE(All.empty());
  EXPECT_EQ(All.back().rfind(kCtIdFailedText, 0), 0u) << All.back();
}

// The updater is checked before the CT is sent to its loader: one that cannot be run now leaves
// the CT as it is.
TEST_F(CtSetupForm, AnUpdaterThatCannotRunLeavesTheCTOutOfItsLoader) {
  InstallStandInUpdater();
  SetMinVer([](TMinVer& MinVer) { MinVer.UB40N = 0x106130C; });
  ProgramFiles({"CT_UB40_V0106.dfu"});
  Setup->UpdateList();
  fs::permissions(UpdaterFolder() / kCtUpdaterExeName, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::remove);
  Prompt.Answer({TModalResult::mrYes});
  ClearWire();
  Setup->UpdateFromLocalFile();
  EXPECT_TRUE(WireCommands().empty()) << "not sent to its loader";
  EXPECT_TRUE(HasMessage(kCtUpdaterLaunchError, TVrlItemType::aError));
  EXPECT_FALSE(UpdaterRan());
  EXPECT_FALSE(Form->CtPlugHandling.Updating());
}

// The CT is in its loader and the updater still fails to start: the user is told how to get it out.
TEST_F(CtSetupForm, ALaunchThatFailsAfterTheLoaderSaysHowToLeaveIt) {
  InstallStandInUpdater();
  Setup->UpdateList();
  Setup->StartProgram = [](const std::string&, const std::vector<std::string>&) { return false; };
  Host.Services.Files = {(Folder / "x.dfu").string()};
  Prompt.Answer({TModalResult::mrYes, TModalResult::mrOk});
  ClearWire();
  Setup->UpdateCustomButtonClick();
  EXPECT_EQ(WireCommands(), std::vector<int>{ctcmd::EnterDFU});
  ASSERT_EQ(Prompt.Asked.size(), 2u);
  EXPECT_EQ(Prompt.Asked[1].Text, kCtLeaveLoaderText);
  EXPECT_TRUE(HasMessage(kCtUpdaterLaunchError, TVrlItemType::aError));
  EXPECT_FALSE(Form->CtPlugHandling.Updating());
}

// Another CT plugged while the updated one is away is not the updated one: the update goes on, and
// a second update stays refused, until the CT with the stored serial number is back.
TEST_F(CtSetupForm, OnlyTheUpdatedCTComingBackEndsTheUpdate) {
  ASSERT_NO_FATAL_FAILURE(UpdateASecondCT());
  const int Updated = Extra.back();
  ASSERT_TRUE(TSimBus::Instance().Detach(Updated));
  Form->Session.VireloDevList1.HidDeviceChange();
  TSimBus::Instance().Unplug(Ct);  // the other CTs leave too, and another arrives
  Form->Session.VireloDevList1.HidDeviceChange();
  Prompt.Answer({TModalResult::mrCancel, TModalResult::mrCancel});
  Plug(TCtModel::UB40, 0x0106, 19, 12);
  EXPECT_TRUE(Form->CtPlugHandling.Updating()) << "another CT is not the updated one";
  EXPECT_FALSE(HasMessage("Firmware update completed", TVrlItemType::aInfo));
  Prompt.Answer({TModalResult::mrOk});
  Setup->RevertButtonClick();
  EXPECT_EQ(Prompt.Asked.back().Text, kCtUpdateBusyText);

  ASSERT_TRUE(TSimBus::Instance().Reattach(Updated));
  Form->Session.VireloDevList1.HidDeviceChange();
  EXPECT_FALSE(Form->CtPlugHandling.Updating());
  EXPECT_TRUE(HasMessage("Firmware update completed", TVrlItemType::aInfo));
}

// The CT leaves USB for its update and comes back: the update is over and that CT is selected.
TEST_F(CtSetupForm, TheUpdatedCTComingBackEndsTheUpdate) {
  ASSERT_NO_FATAL_FAILURE(UpdateASecondCT());
  const std::string Serial = Form->CtPlugHandling.UpdatedSerial();
  ASSERT_FALSE(Serial.empty());

  const int Updated = Extra.back();
  ASSERT_TRUE(TSimBus::Instance().Detach(Updated));
  Form->Session.VireloDevList1.HidDeviceChange();
  EXPECT_TRUE(Form->CtPlugHandling.Updating());
  ASSERT_TRUE(TSimBus::Instance().Reattach(Updated));
  TSimBus::Instance().WithCT(Updated, [](TSimCT& C) { C.SetFirmwareVersion(0x0127, 1, 10); });
  Form->Session.VireloDevList1.HidDeviceChange();
  EXPECT_FALSE(Form->CtPlugHandling.Updating());
  EXPECT_TRUE(HasMessage("Firmware update completed", TVrlItemType::aInfo));
  EXPECT_EQ(Form->Session.VireloHidTool1.SerialNumber(), Serial);
  EXPECT_EQ(Setup->Rows()[Setup->CheckedItem()].Serial, Serial);
  EXPECT_EQ(Shown("FirmStatusLabel").Caption, "Firmware is up to date");
}

}  // namespace
