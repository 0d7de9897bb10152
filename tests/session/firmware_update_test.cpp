// A firmware update through the flash programmer: the launch of the stand-in programmer, the wait
// whose ticks probe the CT until the programmer has let it go, and launches that fail.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SessionFixture.h"
#include "sim/SimBusyMarker.h"

namespace {

using namespace sessiontest;

// Seconds the stand-in programmer holds the CT.
constexpr const char* kProgrammerSeconds = "2";

class FirmwareUpdate : public SessionFixture {
protected:
  // A KTP810 with outdated firmware; the user accepts the update with the default settings.
  void AcceptOutdatedUpdate() {
    UseChip(TSimChipConfig::For(TSimDevice::KTP810, 1, 0));
    ASSERT_TRUE(OpenSession());
    Prompt.Answer({TModalResult::mrOk, TModalResult::mrNo});
    EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  }

  std::filesystem::path BusyMarker() const { return Folder / "programmer.busy"; }

  bool AwaitBusyMarker() const {
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(BusyMarker()) && std::chrono::steady_clock::now() < Limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(BusyMarker());
  }

  // Ticks of the update wait until it ends; false if it does not within a generous bound.
  bool TickUntilUpdated() {
    for (int i = 0; i < 300 && Form->Session.Updating(); ++i) {
      std::this_thread::sleep_for(TSimBusyMarker::kRecheck);
      Form->Session.Firmware.AutoUpdateTimerTimer();
    }
    return !Form->Session.Updating();
  }
};

TEST_F(FirmwareUpdate, TheWaitEndsWhenTheProgrammerHasLetTheCTGo) {
  SetEnv("KTP_STANDIN_WAIT", kProgrammerSeconds);
  InstallStandInProgrammer();
  Form->Session.AddressDialog.AddressEdit = "44";
  Form->Controls.SetEnabled("StartButton", false);
  Form->Controls.SetEnabled("SetupButton", false);
  AcceptOutdatedUpdate();

  EXPECT_EQ(StandInArguments(), (std::vector<std::string>{Form->Session.Firmware.FirmwareFiles.KTP810BL, "44"}));
  EXPECT_TRUE(HasMessage("Updating KTP810 Firmware...", TVrlItemType::aInfo));
  EXPECT_TRUE(Form->Session.Updating());
  EXPECT_TRUE(Form->Session.Firmware.AutoUpdateTimer.isActive());
  EXPECT_EQ(Form->Session.Firmware.AutoUpdateTimer.interval(), 1000);
  ASSERT_TRUE(AwaitBusyMarker()) << "the stand-in programmer marks the CT as held while it runs";

  ClearWire();
  Form->Session.Firmware.AutoUpdateTimerTimer();
  EXPECT_TRUE(Wire().empty()) << "the first tick never touches the CT";

  // Ticks come a second apart, longer than the CT takes to look at the marker again.
  std::this_thread::sleep_for(TSimBusyMarker::kRecheck);
  Form->Session.Firmware.AutoUpdateTimerTimer();
  EXPECT_EQ(WireCommands(), std::vector<int>{ctcmd::PowerOn}) << "refused while the programmer holds the CT";
  EXPECT_TRUE(Form->Session.Updating());
  EXPECT_FALSE(Link().PowerOn);

  ASSERT_TRUE(TickUntilUpdated());
  const std::vector<int> Commands = WireCommands();
  EXPECT_EQ(std::vector<int>(Commands.end() - 2, Commands.end()), (std::vector<int>{ctcmd::PowerOn, ctcmd::PowerOff}));
  EXPECT_TRUE(HasMessage("Firmware update completed!", TVrlItemType::aInfo));
  EXPECT_FALSE(Form->Session.Firmware.AutoUpdateTimer.isActive());
  EXPECT_FALSE(Link().PowerOn) << "the DUT is left off for the next start";
  EXPECT_TRUE(Form->Controls["StartButton"].Enabled);
  EXPECT_TRUE(Form->Controls["SetupButton"].Enabled);
  EXPECT_EQ(StandInLaunches(), 1);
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
  Form->StartButtonClick();
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::FirmwareUpdate);
  EXPECT_TRUE(Form->Session.Updating());
  EXPECT_TRUE(Form->Session.Firmware.AutoUpdateTimer.isActive());
  EXPECT_FALSE(Form->Controls["StartButton"].Enabled);
  EXPECT_FALSE(Form->Controls["SetupButton"].Enabled);
  EXPECT_EQ(StandInArguments(), (std::vector<std::string>{Form->Session.Firmware.FirmwareFiles.KTP810BL, "74"}));
}
