// The settings window's buttons on the simulated CT: suspend and wake, the version check of an
// unpowered device, the software reset, the reads for saving and updating, and the chosen
// settings file applied to the chip.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

// Each test begins on the session fixture's simulated CT with an unpowered device. Start is needed
// wherever the window's actions require a streaming session.
class SettingsTools : public SessionFixture {
protected:
  void Start() {
    // Clicking Start begins a session whose first read has to finish before the state counts as
    // Running. PumpUntil runs the event loop until the read ends or its limit passes.
    Form->SessionHost.StartButtonClick();
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    ASSERT_EQ(Form->Session.State(), TSessionState::Running);
  }

  TSettingsForm& Settings() { return Form->SettingsForm; }
  const TControlState& Control(const std::string& Name) { return Settings().Controls[Name]; }
  // Test files go into the fixture's Folder.
  std::string File(const std::string& Name) const { return (Folder / Name).string(); }
};

TEST_F(SettingsTools, SuspendThenWakeLeavesNoPollingRdyActiveHighAndTheStreamRunning) {
  Start();
  Settings().SuspendButtonClick();
  EXPECT_TRUE(Settings().FSuspended);
  EXPECT_EQ(Control("SuspendButton").Caption, "Wake");
  // Bit 0 of control byte 1 is the suspend bit.
  EXPECT_EQ(Settings().Model.FCurControlStates[1] & 1, 1) << "the suspend bit stays set while suspended";
  // Clearing the wire log before the wake means the last command checked below comes from the wake
  // alone.
  ClearWire();
  Settings().SuspendButtonClick();
  EXPECT_FALSE(Settings().FSuspended);
  EXPECT_EQ(Control("SuspendButton").Caption, "Suspend");
  EXPECT_EQ(Form->Session.KTP640Device1.I2CPolling(), TI2CPolling::ipNoPolling);
  EXPECT_EQ(Form->Session.KTP640Device1.I2CType(), TI2CType::RDY_ActiveHigh);
  // After the wake the stream is started again, so its start command is the last one written.
  EXPECT_EQ(WireCommands().back(), ctcmd::StartLongStreaming) << "the stream runs again";
  EXPECT_FALSE(Control("ErrorLabel").Visible);
}

TEST_F(SettingsTools, VersionCheckPowersAnUnpoweredDeviceOnlyForTheCheck) {
  ASSERT_FALSE(Form->Session.PowerOn());
  // Cleared so that the power-on found below belongs to the version check.
  ClearWire();
  Settings().VersionButtonClick();
  EXPECT_FALSE(Form->Session.PowerOn());
  const std::vector<int> Commands = WireCommands();
  const auto On = std::find(Commands.begin(), Commands.end(), ctcmd::PowerOn);
  ASSERT_NE(On, Commands.end());
  // More than two commands from PowerOn to the end means at least one command lies between
  // power-on and the final PowerOff.
  EXPECT_GT(Commands.end() - On, 2) << "the identification is read between power on and off";
  EXPECT_EQ(Commands.back(), ctcmd::PowerOff);
  EXPECT_EQ(Host.TimesShown(TFormId::VersionDlg), 1);
}

TEST_F(SettingsTools, SoftwareResetIsFollowedByAnImageRead) {
  Start();
  Settings().Controls.SetChecked("SetupCompleteCheck", true);
  Settings().SWResetButtonClick();
  EXPECT_TRUE(Form->Session.Transfer.FSWReset);
  EXPECT_TRUE(Form->Session.Transfer.FSWResetSetup);
  EXPECT_TRUE(Form->Session.Transfer.Reading());
  // Bit 1 of control byte 1 carries the reset command. It is set for the write and then cleared in
  // the form's state.
  EXPECT_EQ(Settings().Model.FCurControlStates[1] & 2, 0) << "the command bit is cleared after the write";
  // The image read that follows the reset must finish, or the test fails on the pump limit.
  ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
}

TEST_F(SettingsTools, ReadsForSavingAndUpdatingNeedARunningSession) {
  // Without a running session the read for saving fails at once and shows the error label.
  Settings().SaveSettingsButtonClick();
  EXPECT_TRUE(Control("ErrorLabel").Visible);
  EXPECT_EQ(Control("ErrorLabel").Caption, "Unable to read from device!");
  Start();
  Settings().UpdateAllSettingsClick();
  EXPECT_FALSE(Control("ErrorLabel").Visible);
  EXPECT_EQ(Control("ChangeLabel").Caption, "Reading from device | Please wait...");
  EXPECT_TRUE(Form->Session.Transfer.Reading());
  // Purpose tells the session what to do with the image when the read ends.
  EXPECT_EQ(Form->Session.Transfer.Purpose(), TReadPurpose::Settings);
  ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
}

TEST_F(SettingsTools, SavedFileBecomesTheChosenOneAndApplySettingsLoadsIt) {
  Start();
  const std::string Path = File("chosen.ini");
  // Saving the image makes the file the recent list's only entry, selects it in the combo and
  // makes it the main form's settings file.
  ASSERT_TRUE(Form->SettingsFiles.SaveImageFile(Path));
  EXPECT_EQ(Settings().RecentSettingsList, std::vector<std::string>{Path});
  EXPECT_EQ(Control("SettingsFileCombo").Value, 0);
  EXPECT_EQ(Form->SettingsFile, Path);
  EXPECT_TRUE(Control("LoadSettingsButton").Enabled) << "a file is chosen and the session streams";
  Settings().LoadSettingsButtonClick();
  // Loading reports success both in the message list and in the change label.
  EXPECT_TRUE(HasMessage("Settings loaded successfully", TVrlItemType::aInfo));
  EXPECT_EQ(Control("ChangeLabel").Caption, "Custom settings loaded");
}

// With an ATI error showing, "Save Settings" saves the window's values in the group layout: at
// once on No, and on Yes only once the refresh from the chip has been shown.
TEST_F(SettingsTools, WithAnATIErrorShownSaveSettingsSavesTheGroupLayout) {
  // Both answers run in one test. Each pass starts its own session and stops it at the end, so the
  // second pass starts from a stopped session again.
  for (const TModalResult Answer : {TModalResult::mrNo, TModalResult::mrYes}) {
    SCOPED_TRACE(Answer == TModalResult::mrYes ? "refresh first" : "save at once");
    Start();
    const std::string Path = File(Answer == TModalResult::mrYes ? "refreshed.ini" : "as-shown.ini");
    Host.Services.FileDialogs.clear();
    // The queued path answers the next file dialog. Chosen counts the dialogs shown, which is how
    // the test sees whether a save happened.
    Host.Services.Files = {Path};
    const auto Chosen = [this] { return Host.Services.FileDialogs.size(); };
    // An enabled ATI error label is what makes Save ask about refreshing first.
    Form->Controls[MainCtl::ATIErrorLabel].Enabled = true;
    Prompt.Asked.clear();
    Prompt.Answer({Answer});
    Settings().SaveSettingsButtonClick();
    ASSERT_EQ(Prompt.Asked.size(), 1u);
    EXPECT_EQ(Prompt.Asked[0].Text, "Do you want to update the settings from the chip before saving?");
    if (Answer == TModalResult::mrYes) {
      // On Yes the save waits for the settings read to end and be shown, so no dialog has opened
      // yet.
      EXPECT_EQ(Chosen(), 0u) << "nothing is saved before the chip's settings are shown";
      EXPECT_EQ(Form->Session.Transfer.Purpose(), TReadPurpose::Settings);
      ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    }
    EXPECT_EQ(Chosen(), 1u);
    std::ifstream Saved(Path);
    const std::string Text((std::istreambuf_iterator<char>(Saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(Text.find("[IC]"), std::string::npos);
    // A group-layout file has an [IC] section and no [Memory Map] section.
    EXPECT_EQ(Text.find("[Memory Map]"), std::string::npos) << "the group layout, not the image";
    Settings().UpdateAllSettingsClick();
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    // The save waiting for a refresh happens only once; a later settings read does not save again.
    EXPECT_EQ(Chosen(), 1u) << "a later read saves nothing";
    Form->Controls[MainCtl::ATIErrorLabel].Enabled = false;
    // Start toggles, so this click stops the session for the next pass.
    Form->SessionHost.StartButtonClick();  // Stop
  }
}

}  // namespace
}  // namespace sessiontest
