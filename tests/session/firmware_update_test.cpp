// A firmware update through the flash programmer: the launch of the stand-in programmer, the wait
// that leaves the CT alone while the programmer runs and then probes it until it is free, and
// launches that fail.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SessionFixture.h"

namespace {

using namespace sessiontest;

constexpr auto kBound = std::chrono::seconds(30);

class FirmwareUpdate : public SessionFixture {
protected:
  // A KTP810 with outdated firmware; the user accepts the update with the default settings.
  void AcceptOutdatedUpdate() {
    UseChip(TSimChipConfig::For(TSimDevice::KTP810, 1, 0));
    ASSERT_TRUE(OpenSession());
    Prompt.Answer({TModalResult::mrOk, TModalResult::mrNo});
    EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  }

  // The stand-in holds the CT from its start until ReleaseProgrammer when Held, else it ends at once.
  void LaunchUpdate(bool Held) {
    if (Held) {
      std::ofstream(Gate()) << "held\n";
      SetEnv("KTP_STANDIN_HOLD", Gate());
    }
    InstallStandInProgrammer();
    AcceptOutdatedUpdate();
    ASSERT_FALSE(StandInArguments().empty()) << "the stand-in programmer started";
  }

  std::filesystem::path Gate() const { return Folder / "programmer-hold"; }
  void ReleaseProgrammer() { std::filesystem::remove(Gate()); }

  bool ProgrammerRunning() const { return Form->Session.FlashProgrammer.ProgrammerRunning(); }

  bool AwaitProgrammerEnd() const {
    const auto Limit = std::chrono::steady_clock::now() + kBound;
    while (ProgrammerRunning() && std::chrono::steady_clock::now() < Limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !ProgrammerRunning();
  }

  void Tick() { Form->Session.Firmware.AutoUpdateTimerTimer(); }

  // The stand-in's process ID, from the line its run added to its record of launches.
  long StandInPid() const {
    std::ifstream In(ProgrammerFolder() / "launches");
    long Pid = 0;
    In >> Pid;
    return Pid;
  }
};

TEST_F(FirmwareUpdate, TheWaitEndsOnceTheProgrammerHasEndedAndTheCTIsFree) {
  Form->Session.AddressDialog.AddressEdit = "44";
  Form->Controls.SetEnabled("StartButton", false);
  Form->Controls.SetEnabled("SetupButton", false);
  LaunchUpdate(true);

  EXPECT_EQ(StandInArguments(), (std::vector<std::string>{Form->Session.Firmware.FirmwareFiles.KTP810BL, "44"}));
  EXPECT_TRUE(HasMessage("Updating KTP810 Firmware...", TVrlItemType::aInfo));
  EXPECT_TRUE(Form->Session.Updating());
  EXPECT_TRUE(Form->Session.Firmware.AutoUpdateTimer.isActive());
  EXPECT_EQ(Form->Session.Firmware.AutoUpdateTimer.interval(), 1000);

  ClearWire();
  Tick();
  EXPECT_TRUE(Wire().empty()) << "the first tick never touches the CT";
  ASSERT_TRUE(ProgrammerRunning());
  Tick();
  EXPECT_TRUE(Wire().empty()) << "nothing is sent to the CT while the programmer runs";
  EXPECT_TRUE(Form->Session.Updating());

  ReleaseProgrammer();
  ASSERT_TRUE(AwaitProgrammerEnd());
  Tick();
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::PowerOn, ctcmd::PowerOff}));
  EXPECT_FALSE(Form->Session.Updating());
  EXPECT_TRUE(HasMessage("Firmware update completed!", TVrlItemType::aInfo));
  EXPECT_FALSE(Form->Session.Firmware.AutoUpdateTimer.isActive());
  EXPECT_FALSE(Link().PowerOn) << "the DUT is left off for the next start";
  EXPECT_TRUE(Form->Controls["StartButton"].Enabled);
  EXPECT_TRUE(Form->Controls["SetupButton"].Enabled);
  EXPECT_EQ(StandInLaunches(), 1);
}

// A CT shared by two programs answers this one while the programmer works through it: its answer
// is not taken for the end of the programming.
TEST_F(FirmwareUpdate, ACTThatAnswersDuringProgrammingIsNotTakenAsDone) {
  LaunchUpdate(true);
  Tick();  // the first tick
  ASSERT_TRUE(ProgrammerRunning());
  EXPECT_EQ(Form->Session.VireloHidTool1.PowerOnDUT(), 0) << "the CT would power the DUT now";
  EXPECT_EQ(Form->Session.VireloHidTool1.PowerOffDUT(), 0);
  for (int i = 0; i < 3; ++i) Tick();
  ASSERT_TRUE(ProgrammerRunning()) << "the ticks above came while the programmer ran";
  EXPECT_TRUE(Form->Session.Updating());
  EXPECT_FALSE(HasMessage("Firmware update completed!", TVrlItemType::aInfo));
  EXPECT_TRUE(Form->Session.Firmware.AutoUpdateTimer.isActive());

  ReleaseProgrammer();
  ASSERT_TRUE(AwaitProgrammerEnd());
  Tick();
  EXPECT_TRUE(HasMessage("Firmware update completed!", TVrlItemType::aInfo));
}

// The programmer has ended but the CT still refuses the DUT power: the wait goes on.
TEST_F(FirmwareUpdate, AfterTheProgrammerEndsARefusingCTIsAskedAgainOnTheNextTick) {
  LaunchUpdate(false);
  ASSERT_TRUE(AwaitProgrammerEnd());
  Tick();  // the first tick
  WithCT([](TSimCT& C) { C.Faults().Busy = true; });
  ClearWire();
  Tick();
  EXPECT_EQ(WireCommands(), std::vector<int>{ctcmd::PowerOn}) << "refused";
  EXPECT_TRUE(Form->Session.Updating());
  WithCT([](TSimCT& C) { C.Faults().Busy = false; });
  Tick();
  EXPECT_FALSE(Form->Session.Updating());
  EXPECT_TRUE(HasMessage("Firmware update completed!", TVrlItemType::aInfo));
}

// Closing this program must not end the programming of a chip.
TEST_F(FirmwareUpdate, TheProgrammerRunsOnWhenTheProgramEnds) {
  LaunchUpdate(true);
  ASSERT_TRUE(ProgrammerRunning());
  const long Pid = StandInPid();
  ASSERT_GT(Pid, 0);
  Form.reset();
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Text;
  ASSERT_TRUE(std::getline(Stat, Text)) << "the stand-in still exists";
  const char State = Text[Text.rfind(')') + 2];
  EXPECT_NE(State, 'Z');
  EXPECT_NE(State, 'X');
  ReleaseProgrammer();
}

TEST_F(FirmwareUpdate, NoProgrammerInstalledIsReportedAndTheSessionGoesOn) {
  AcceptOutdatedUpdate();
  EXPECT_TRUE(HasMessage("Error launching Virelo Flash Programmer", TVrlItemType::aError));
  EXPECT_TRUE(Form->Session.Firmware.FAutoUpdateCancel);
  EXPECT_FALSE(Form->Session.Updating());
  EXPECT_FALSE(Form->Session.Firmware.AutoUpdateTimer.isActive());
  EXPECT_TRUE(Form->Session.PowerOn());
  EXPECT_TRUE(Link().PowerOn);
}

TEST_F(FirmwareUpdate, AProgrammerThatCannotBeStartedIsReported) {
  InstallStandInProgrammer();
  std::filesystem::permissions(ProgrammerFolder() / kFlashProgrammerExeName,
                               std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::remove);
  AcceptOutdatedUpdate();
  EXPECT_TRUE(HasMessage("Error launching Virelo Flash Programmer", TVrlItemType::aError));
  EXPECT_FALSE(HasMessage("Updating KTP810 Firmware...", TVrlItemType::aInfo));
  EXPECT_TRUE(Form->Session.Firmware.FAutoUpdateCancel);
  EXPECT_FALSE(Form->Session.Updating());
  EXPECT_FALSE(Form->Session.Firmware.AutoUpdateTimer.isActive());
  EXPECT_EQ(StandInLaunches(), 0);
}

}  // namespace

TEST_F(FirmwareUpdate, AStartThatLaunchesTheProgrammerHandsOverToTheWait) {
  InstallStandInProgrammer();
  UseChip(TSimChipConfig::For(TSimDevice::KTP810, 1, 0));
  Prompt.Answer({TModalResult::mrOk, TModalResult::mrNo});
  Form->SessionHost.StartButtonClick();
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::FirmwareUpdate);
  EXPECT_TRUE(Form->Session.Updating());
  EXPECT_TRUE(Form->Session.Firmware.AutoUpdateTimer.isActive());
  EXPECT_FALSE(Form->Controls["StartButton"].Enabled);
  EXPECT_FALSE(Form->Controls["SetupButton"].Enabled);
  EXPECT_EQ(StandInArguments(), (std::vector<std::string>{Form->Session.Firmware.FirmwareFiles.KTP810BL, "74"}));
  EXPECT_EQ(Host.Closed, (std::vector<TFormId>{TFormId::SettingsForm, TFormId::CtSetupForm, TFormId::ALPCompDlg}))
      << "the windows of the session close while the programmer has the chip";
}
