// Apply and Undo of the settings window's logic with the writes recorded: the fixed order, a
// failure that leaves exactly the failed and later groups pending, Undo after it, the system-
// control messages, the bar-graph check that stops before any write, and the device switched off.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <string>
#include <vector>

#include "common/TestApplication.h"
#include "settings/SettingsUnit.h"
#include "settings/MainWindowStandIn.h"

namespace {

using G = TSettingsGroup;

// Fixture: the three writers record each write's name in Written and fail only for FailingGroup,
// or for system control and configuration when FailSys or FailConf is set.
class SettingsApply : public testing::Test {
protected:
  static void SetUpTestSuite() {
    EnsureCoreApplication();
  }

  SettingsApply() {
    MainWindow.LinkTo(Form.GridEditor);
    // Records the group's name first, so a failed write still shows in Written.
    Form.Apply.WriteGroup = [this](G Group) {
      Written.push_back(GroupDescriptor(Group).Name);
      return Group != FailingGroup;
    };
    Form.Apply.WriteSysControl = [this] {
      Written.push_back("SysControl");
      return !FailSys;
    };
    Form.Apply.WriteConfSettings = [this] {
      Written.push_back("ConfSettings");
      return !FailConf;
    };
    Form.ResetDefault();
  }

  // One change per group, made as the user would, with the group's change handler.
  void Edit(G Group) {
    TControlStates& C = Form.Controls;
    TChannelGridCells& Grid = Form.Model.Grid;
    switch (Group) {
      case G::ATI: C.SetValue("LTATrackDtSpin", 9); break;
      case G::Filters: C.SetValue("ALP1BetaSpin", 77); break;
      case G::XY: C.SetValue("MultiSplitSpin", 12); break;
      // Toggling the current state makes a change whatever the default is.
      case G::Channels: C.SetChecked("ReverseENCheckBox", !C["ReverseENCheckBox"].Checked); break;
      case G::AcChannels: Grid.GridAcChDisabled[0][0] = !Grid.GridAcChDisabled[0][0]; break;
      case G::SnapCh: Grid.GridSnap[0][0] = !Grid.GridSnap[0][0]; break;
      case G::Comp: Grid.GridComp[0][0] = "55"; break;
      case G::TouchThr: Grid.GridThr[0][0] = "-3"; break;
      case G::ATIC: Grid.GridAtiC[0][0] = "4"; break;
      case G::HW: C.SetValue("ProxClockCombo", 3); break;
      case G::Thresholds: C.SetValue("ProxSpin", 50); break;
      case G::Timings: C.SetValue("ActiveTimeoutSpin", 77); break;
      case G::Gestures: C.SetValue("TapTimeSpin", 333); break;
      case G::SysControl:
        // Changing the mode and the watchdog check together brings about both the SysControl write
        // and the ConfSettings write; the mode change alone writes only SysControl.
        C.SetValue("ModeRadio", 2);
        C.SetChecked("WDTCheck", !C["WDTCheck"].Checked);
        break;
      // FAIL in a void helper returns at once, so an unknown group is never marked changed.
      default: FAIL() << "no edit for the group";
    }
    // Marks the group changed and then updates the form's changed state, the Apply button among
    // it.
    Form.Model.ControlsChanged(Group);
    Form.CheckChanges();
  }

  void EditAll() {
    for (const TApplyStep& Step : ApplySteps()) Edit(Step.Group);
    // SysControl is not one of the Apply steps and is edited separately.
    Edit(G::SysControl);
    ASSERT_TRUE(Form.FChanged);
  }

  static std::vector<std::string_view> StepNames() {
    std::vector<std::string_view> Names;
    for (const TApplyStep& Step : ApplySteps()) Names.push_back(GroupDescriptor(Step.Group).Name);
    return Names;
  }

  const TControlState& Control(const std::string& Name) { return Form.Controls[Name]; }

  TRegisterAddresses Addresses;
  int MaxMultiTouches = 2;
  bool PowerOn = true;
  int MaxTxsView = 15;
  int MaxRxsView = 10;
  TSettingsForm Form{TSettingsFormLinks{Addresses, MaxMultiTouches, [this] { return PowerOn; }, MaxTxsView, MaxRxsView}};
  TMainWindowStandIn MainWindow;
  std::vector<std::string_view> Written;
  // Streaming is not an Apply step, so by default no write fails.
  G FailingGroup = G::Streaming;  // none of Apply's groups
  bool FailSys = false;
  bool FailConf = false;
};

TEST_F(SettingsApply, WritesTheChangedGroupsInItsFixedOrderAndTakesThemAsBaseline) {
  EditAll();
  Form.ApplyButtonClick();
  std::vector<std::string_view> Expected = StepNames();
  // The 13 steps in order, then SysControl and ConfSettings last.
  Expected.insert(Expected.end(), {"SysControl", "ConfSettings"});
  EXPECT_EQ(Written, Expected);
  EXPECT_FALSE(Form.Model.AnyChanged());
  EXPECT_FALSE(Form.FChanged);
  EXPECT_FALSE(Control("ApplyButton").Enabled);
  EXPECT_EQ(Control("ChangeLabel").Caption, "Settings updated to device");
  EXPECT_TRUE(Control("ChangeLabel").Visible);
  EXPECT_TRUE(Form.HideTimer.isActive()) << "the message goes after 3 s";
  // The applied values become the new baseline: ProxSpin's 50, ActiveTimeoutSpin's 77 and the
  // mode's 2.
  EXPECT_EQ(Form.Model.FPrevThrValues[2], 50);
  EXPECT_EQ(Form.Model.FPrevTimValues[10], 77);
  EXPECT_EQ(Form.Model.FPrevControlStates[0], 2);
}

TEST_F(SettingsApply, OnlyTheChangedGroupsAreWritten) {
  Edit(G::Gestures);
  Edit(G::ATI);
  Edit(G::TouchThr);
  Form.ApplyButtonClick();
  // The writes follow Apply's fixed order, not the order of the edits.
  EXPECT_EQ(Written, (std::vector<std::string_view>{"ATI", "TouchThr", "Gestures"}));
}

class FailedApply : public SettingsApply, public testing::WithParamInterface<size_t> {};

// For failing step k, steps 0 to k are attempted, since the failed write is recorded, and steps k
// onwards stay changed along with SysControl, which is never reached; for k = 2 that is ATI,
// Filters, XY.
TEST_P(FailedApply, LeavesExactlyTheFailedAndLaterGroupsPending) {
  const std::span<const TApplyStep> Steps = ApplySteps();
  const size_t Failing = GetParam();
  EditAll();
  FailingGroup = Steps[Failing].Group;
  Form.ApplyButtonClick();
  const std::vector<std::string_view> Names = StepNames();
  EXPECT_EQ(Written, std::vector<std::string_view>(Names.begin(), Names.begin() + static_cast<std::ptrdiff_t>(Failing) + 1));
  for (size_t k = 0; k < Steps.size(); ++k)
    EXPECT_EQ(Form.Model.IsChanged(Steps[k].Group), k >= Failing) << GroupDescriptor(Steps[k].Group).Name;
  EXPECT_TRUE(Form.Model.IsChanged(G::SysControl));
  EXPECT_EQ(Control("ErrorLabel").Caption, Steps[Failing].FailureText);
  EXPECT_TRUE(Control("ErrorLabel").Visible);
  EXPECT_FALSE(Control("ChangeLabel").Visible);
  EXPECT_TRUE(Form.FChanged);
  EXPECT_TRUE(Control("ApplyButton").Enabled) << "Apply stays on";
}

// Runs every one of the 13 steps as the failing one, each test named after its group.
INSTANTIATE_TEST_SUITE_P(EveryStep, FailedApply, testing::Range<size_t>(0, 13),
                         [](const testing::TestParamInfo<size_t>& Info) {
                           return std::string(GroupDescriptor(ApplySteps()[Info.param].Group).Name);
                         });

TEST_F(SettingsApply, FailureTextsNameTheirGroups) {
  std::vector<std::string> Texts;
  for (const TApplyStep& Step : ApplySteps()) Texts.push_back(Step.FailureText);
  EXPECT_EQ(Texts, (std::vector<std::string>{
                       "Error updating ATI Settings", "Error updating Filter Settings", "Error updating XY Settings",
                       "Error updating Channel Settings", "Error updating Active Channels",
                       "Error updating Snap Channels", "Error updating Compensation", "Error updating Touch Thresholds",
                       "Error updating ATI C Values", "Error updating Hardware Settings", "Error updating Thresholds",
                       "Error updating Timings & Report Rates", "Error updating Gestures"}));
}

// ATI is written, XY fails and Thresholds is never reached; Undo restores only the two groups
// still pending.
TEST_F(SettingsApply, UndoAfterAFailedApplyRestoresOnlyThePendingGroups) {
  Edit(G::ATI);
  Edit(G::XY);
  Edit(G::Thresholds);
  FailingGroup = G::XY;
  Form.ApplyButtonClick();
  Form.CancelButtonClick();
  EXPECT_EQ(Control("LTATrackDtSpin").Value, 9) << "written before the failure, kept";
  EXPECT_EQ(Control("MultiSplitSpin").Value, Form.Model.FPrevXYValues[2]);
  EXPECT_NE(Control("MultiSplitSpin").Value, 12);
  EXPECT_NE(Control("ProxSpin").Value, 50);
  EXPECT_FALSE(Form.Model.AnyChanged());
  EXPECT_FALSE(Control("ErrorLabel").Visible);
  EXPECT_FALSE(Form.FChanged);
  // The two records are ATI's write and the failed XY write from Apply.
  EXPECT_EQ(Written.size(), 2u) << "Undo writes nothing";
}

TEST_F(SettingsApply, SystemControlMessagesAndAFailedConfigurationWrite) {
  Form.Controls.SetValue("ModeRadio", 3);
  Form.Model.ControlsChanged(G::SysControl);
  Form.ApplyButtonClick();
  // The mode change alone writes only SysControl.
  EXPECT_EQ(Written, (std::vector<std::string_view>{"SysControl"}));
  EXPECT_EQ(Control("ChangeLabel").Caption, "Settings updated to device");

  Written.clear();
  Form.Controls.SetValue("ModeRadio", 1);
  Form.Controls.SetChecked("WDTCheck", !Control("WDTCheck").Checked);
  Form.Model.ControlsChanged(G::SysControl);
  FailConf = true;
  Form.ApplyButtonClick();
  EXPECT_EQ(Written, (std::vector<std::string_view>{"SysControl", "ConfSettings"}));
  EXPECT_EQ(Control("ErrorLabel").Caption, "Could not update settings");
  // A failed configuration write leaves only its own flag pending; the system-control part stays
  // applied.
  EXPECT_FALSE(Form.Model.FSysControlChecksChanged) << "the mode reached the chip";
  EXPECT_TRUE(Form.Model.FCofControlChecksChanged);
}

// Min 500 above max 400 stops Apply before any write and leaves both the ATI group and the graph
// settings pending.
TEST_F(SettingsApply, BarGraphLimitsOutOfOrderStopBeforeAnyWrite) {
  Edit(G::ATI);
  Form.Controls.SetValue("GraphMinSpin", 500);
  Form.Controls.SetValue("GraphMaxSpin", 400);
  Form.Model.ControlsChanged(G::GUI);
  Form.ApplyButtonClick();
  EXPECT_TRUE(Written.empty());
  EXPECT_EQ(Control("GraphNoteLabel").Caption, "Min value must be smaller than Max value!");
  EXPECT_EQ(Control("ErrorLabel").Caption, "Could not update settings");
  EXPECT_TRUE(Form.Model.FATISetupChanged);
  EXPECT_TRUE(Form.Model.FSetupChecksChanged);

  Form.Controls.SetValue("GraphMaxSpin", 600);
  Form.Model.ControlsChanged(G::GUI);
  Form.ApplyButtonClick();
  // Once max 600 is above min, the same Apply goes through and writes the pending ATI group.
  EXPECT_EQ(Written, (std::vector<std::string_view>{"ATI"}));
  EXPECT_EQ(Control("GraphNoteLabel").Caption, "");
  EXPECT_FALSE(Form.Model.AnyChanged());
}

TEST_F(SettingsApply, WithTheDeviceOffApplyOnlyClearsTheIndication) {
  Edit(G::Thresholds);
  PowerOn = false;
  // With the device off, Apply writes nothing and only clears the changed indication and the Apply
  // button.
  Form.ApplyButtonClick();
  EXPECT_TRUE(Written.empty());
  EXPECT_FALSE(Form.FChanged);
  EXPECT_FALSE(Control("ApplyButton").Enabled);
  EXPECT_TRUE(Form.Model.FThrSetupChanged) << "still different from the chip";
}

TEST_F(SettingsApply, AppliedTargetBoundsTheSnapSlider) {
  Form.Controls.SetValue("TargTrSpin", 750);
  Form.Model.ControlsChanged(G::ATI);
  Form.ApplyButtonClick();
  EXPECT_EQ(Form.Model.FTrackpadTarget, 750);
  // The applied trackpad target becomes the upper limit of the snap threshold slider.
  EXPECT_EQ(Control("SnapThrTrack").Max, 750);
}

TEST_F(SettingsApply, WriteAllSettingsWritesEveryGroup) {
  // No edits are made first: every group is written, in the same order as a full Apply.
  Form.WriteAllSettings();
  std::vector<std::string_view> Expected = StepNames();
  Expected.insert(Expected.end(), {"SysControl", "ConfSettings"});
  EXPECT_EQ(Written, Expected);
  EXPECT_FALSE(Form.Model.AnyChanged());
}

}  // namespace
