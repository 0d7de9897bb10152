// The settings window's logic as the session uses it: the pending-change indication, the status
// labels, the stream options and definition, the used channel extent, the controls that work
// only while streaming, "Some Data Missed", the settings version proposal and the touch-strength
// scale.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/TestApplication.h"
#include "settings/SettingsUnit.h"

namespace {

// Each test gets a new form, so the timer, controls and baselines start fresh; only the core
// application lives across the suite, created once before the first test.
class SettingsFormTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    EnsureCoreApplication();
  }

  SettingsFormTest() {
    // These addresses and lengths feed the stream definition.
    // StreamDefinitionComesFromTheCheckBoxesAddressesAndTouchPoints expects the XY entry to begin
    // with 0x02, 0x00 and the prox entry with 0x03, 0x00.
    Addresses.adr_MaxTouchLocation = 0x0200;
    Addresses.adr_ProxStatusStart = 0x0300;
    Addresses.const_len_XYDadta = 11;
    Addresses.len_XYData = 7;
  }

  const TControlState& Control(const std::string& Name) { return Form.Controls[Name]; }

  // Edits the touch set threshold as its spin would, with the change handler.
  void EditTouchSet(int Value) {
    // SetValue alone only changes the control. The model is told which group changed, and
    // CheckChanges then recomputes the pending indication, the same two steps the window's handler
    // takes.
    Form.Controls.SetValue("TouchSetSpin", Value);
    Form.Model.ControlsChanged(TSettingsGroup::Thresholds);
    Form.CheckChanges();
  }

  TRegisterAddresses Addresses;
  int MaxMultiTouches = 2;
  bool PowerOn = false;
  int MaxTxsView = 15;
  int MaxRxsView = 10;
  // Members are initialised in declaration order, so Addresses and the ints exist before Form is
  // built from them. The lambda reads PowerOn each time it is called, so a test can switch power
  // after construction. SetView writes MaxTxsView and MaxRxsView back, as
  // ViewExtentIsTheRowsAndColumnsInUse checks.
  TSettingsForm Form{TSettingsFormLinks{Addresses, MaxMultiTouches, [this] { return PowerOn; }, MaxTxsView, MaxRxsView}};
};

TEST_F(SettingsFormTest, ChangesShowAsPendingOnlyWhileTheDeviceIsPowered) {
  Form.ResetDefault();
  EditTouchSet(40);
  // With PowerOn still false, an edit changes the value but nothing is flagged and no button or
  // panel changes.
  EXPECT_FALSE(Form.FChanged);
  EXPECT_FALSE(Control("ApplyButton").Enabled);
  EXPECT_FALSE(Control("CancelButton").Enabled);
  EXPECT_EQ(Control("ApplyPanel").Color, kPanelIdleColor);
  EXPECT_FALSE(Control("ChangeLabel").Visible);

  PowerOn = true;
  EditTouchSet(41);
  EXPECT_TRUE(Form.FChanged);
  EXPECT_TRUE(Control("ApplyButton").Enabled);
  EXPECT_TRUE(Control("CancelButton").Enabled);
  EXPECT_EQ(Control("CancelPanel").Color, kUndoPendingColor);
  EXPECT_EQ(Control("ApplyPanel").Color, kApplyPendingColor);
  EXPECT_TRUE(Control("ChangeLabel").Visible);
  EXPECT_EQ(Control("ChangeLabel").Caption, "Changes not yet applied...");
  // Only the "not yet applied" text is held. Status texts such as "Settings updated to device"
  // start the hide timer.
  EXPECT_FALSE(Form.HideTimer.isActive()) << "the pending text stays";

  // FPrevThrValues[4] is the baseline that pending changes are measured against. Editing back to
  // it must clear every pending sign, not only FChanged.
  EditTouchSet(Form.Model.FPrevThrValues[4]);
  EXPECT_FALSE(Form.FChanged) << "back at the baseline, nothing is pending";
  EXPECT_FALSE(Control("ApplyButton").Enabled);
  EXPECT_EQ(Control("CancelPanel").Color, kPanelIdleColor);
  EXPECT_FALSE(Control("ChangeLabel").Visible);
}

TEST_F(SettingsFormTest, ChangeLabelHidesAfterItsTimeAndErrorLabelStays) {
  Form.UpdateErrorLabel("Could not update settings");
  EXPECT_TRUE(Control("ErrorLabel").Visible);
  Form.UpdateChangeLabel("Settings updated to device");
  // A change label replaces a showing error label; the two are not shown at once.
  EXPECT_FALSE(Control("ErrorLabel").Visible);
  EXPECT_TRUE(Control("ChangeLabel").Visible);
  EXPECT_EQ(Control("ChangeLabel").Caption, "Settings updated to device");
  EXPECT_TRUE(Form.HideTimer.isActive());
  EXPECT_EQ(Form.HideTimer.interval(), 3000);
  // The slot is called directly instead of waiting the 3000 ms, so the test stays fast and does
  // not depend on an event loop.
  Form.HideTimerTimer();
  EXPECT_FALSE(Control("ChangeLabel").Visible);

  Form.UpdateErrorLabel("Unable to read from device!");
  // An error stops the hide timer, so the error text stays until something else replaces it.
  // ResetDefault then clears it.
  EXPECT_FALSE(Form.HideTimer.isActive());
  EXPECT_EQ(Control("ErrorLabel").Caption, "Unable to read from device!");
  Form.ResetDefault();
  EXPECT_FALSE(Control("ErrorLabel").Visible);
}

TEST_F(SettingsFormTest, StreamDefinitionComesFromTheCheckBoxesAddressesAndTouchPoints) {
  Form.Controls.SetChecked("StrPCheck", true);
  MaxMultiTouches = 3;
  Form.SetupStreaming();
  const TStreamLayout& Stream = Form.Stream;
  // XY is on after construction and is not touched here, so ticking the prox box gives both flags.
  EXPECT_EQ(Form.Model.FCurSetup, kStrXY | kStrProx);
  ASSERT_EQ(Stream.NoOfAdrChanges, 3);
  const std::vector<uint8_t> Definition(Stream.Definition().begin(), Stream.Definition().end());
  // Each four-byte entry is an address, high byte first, then a length, also high byte first:
  // 0x0200 gives 0x02, 0x00. The XY length of 32 equals 11 + 7 x 3 from the fixture's lengths and
  // the three touch points.
  EXPECT_EQ(Definition, (std::vector<uint8_t>{0x02, 0x00, 0, 32, 0x03, 0x00, 0, 30, 0xEE, 0xEE, 0, 1}));
  // The stream length is the sum of the entries' length fields.
  EXPECT_EQ(Stream.FStreamLength, 32 + 30 + 1);
}

TEST_F(SettingsFormTest, StreamOptionChangeIsPendingUntilAccepted) {
  PowerOn = true;
  Form.ResetDefault();
  Form.Controls.SetChecked("StrGestureCheck", true);
  // Ticking a stream option marks it pending on its own, with no separate change handler call.
  EXPECT_TRUE(Form.Model.FStreamSetupChanged);
  EXPECT_TRUE(Form.FChanged);
  // Accepting moves the current stream setup into the baseline, so CheckChanges then finds nothing
  // pending.
  Form.AcceptStreamingSetup();
  EXPECT_EQ(Form.Model.FPrevSetup, kStrXY | kStrGesture);
  EXPECT_FALSE(Form.Model.FStreamSetupChanged);
  Form.CheckChanges();
  EXPECT_FALSE(Form.FChanged);
}

TEST_F(SettingsFormTest, ViewExtentIsTheRowsAndColumnsInUse) {
  int Told = 0;
  // The callback counts notifications and is called once for each SetView here.
  Form.ViewExtentChanged = [&] { ++Told; };
  // The counts are written into the model's grid, and SetView copies them out to the linked view
  // extent.
  Form.Model.Grid.SetCounts(12, 7);
  Form.SetView();
  EXPECT_EQ(MaxTxsView, 12);
  EXPECT_EQ(MaxRxsView, 7);
  Form.Model.Grid.SetCounts(15, 10);
  Form.SetView();
  EXPECT_EQ(MaxTxsView, 15);
  EXPECT_EQ(MaxRxsView, 10);
  EXPECT_EQ(Told, 2);
}

// One row of the table. LoadEnabled is the expected state of the Load button after
// EnableStreamingControls(Running, FileChosen), starting from WasEnabled.
struct TStreamingControlsCase {
  bool Running;
  bool FileChosen;
  bool WasEnabled;
  bool LoadEnabled;
};

// Takes the form and links from SettingsFormTest and adds a parameter row for each instance.
class StreamingControls : public SettingsFormTest, public testing::WithParamInterface<TStreamingControlsCase> {};

TEST_P(StreamingControls, WorkOnlyWhileStreaming) {
  const TStreamingControlsCase& c = GetParam();
  Form.Controls.SetEnabled("LoadSettingsButton", c.WasEnabled);
  Form.EnableStreamingControls(c.Running, c.FileChosen);
  for (const char* Name : {"ExportHexButton", "UpdateAllSettings", "UpdateAllSettings2", "SaveSettingsButton"})
    EXPECT_EQ(Control(Name).Enabled, c.Running) << Name;
  EXPECT_EQ(Control("LoadSettingsButton").Enabled, c.LoadEnabled);
}

// The rows fit LoadEnabled = Running and (FileChosen or WasEnabled). While running without a
// chosen file, the button keeps its previous state; when not running it is always off.
INSTANTIATE_TEST_SUITE_P(Table, StreamingControls,
                         testing::Values(TStreamingControlsCase{true, true, false, true},
                                         TStreamingControlsCase{true, false, false, false},
                                         TStreamingControlsCase{true, false, true, true},
                                         TStreamingControlsCase{false, true, true, false}));

TEST_F(SettingsFormTest, SessionControlsStartAsTheWindowShowsThem) {
  EXPECT_EQ(Control("LoadSettingsButton").Caption, "Apply Settings");
  EXPECT_FALSE(Control("LoadSettingsButton").Enabled);
  EXPECT_EQ(Control("UpdateAllSettings2").Caption, "Update all settings from chip");
  EXPECT_FALSE(Control("UpdateAllSettings").Enabled);
  EXPECT_FALSE(Control("LoadSettingsCheck").Visible);
  EXPECT_FALSE(Form.LoadSettings);
  Form.Controls.SetChecked("LoadSettingsCheck", true);
  // The click handler copies the check box into LoadSettings. Setting the check alone leaves
  // LoadSettings unchanged until the handler runs.
  Form.LoadSettingsCheckClick();
  EXPECT_TRUE(Form.LoadSettings);
  EXPECT_FALSE(Form.SupplyIs1V8());
  // Index 1 of the voltage combo is the 1.8 V supply; index 0, the start value, is not.
  Form.Controls.SetValue("VoltageCombo", 1);
  EXPECT_TRUE(Form.SupplyIs1V8());
}

TEST_F(SettingsFormTest, DataMissedLabelShowsUntilClicked) {
  EXPECT_FALSE(Control("DataMissLabel").Visible);
  EXPECT_EQ(Control("DataMissLabel").Caption, "Some Data Missed");
  EXPECT_EQ(Control("DataMissLabel").Color, kDataMissColor);
  // The three counts are shown in order as missed, dropped and stream errors.
  Form.ShowDataMissed({3, 1, 2});
  EXPECT_TRUE(Control("DataMissLabel").Visible);
  EXPECT_EQ(Control("DataMissLabel").Caption, "Some Data Missed (missed 3, dropped 1, stream errors 2)");
  Form.DataMissLabelClick();
  EXPECT_FALSE(Control("DataMissLabel").Visible);
}

struct TVersionCase {
  // Versions are written as {major, minor}.
  TSettingsVersion Current, Next;
};

// NextSettingsVersion is a free function, so no form is built for these cases.
class SettingsVersion : public testing::TestWithParam<TVersionCase> {};

TEST_P(SettingsVersion, NextVersionCountsTheMinorUpAndWraps) {
  EXPECT_EQ(NextSettingsVersion(GetParam().Current), GetParam().Next);
}

// The minor goes up by one. At 255 it wraps to 0 and carries into the major, which itself wraps
// from 255 to 0.
INSTANTIATE_TEST_SUITE_P(Table, SettingsVersion,
                         testing::Values(TVersionCase{{3, 255}, {4, 0}}, TVersionCase{{255, 255}, {0, 0}},
                                         TVersionCase{{1, 2}, {1, 3}}, TVersionCase{{255, 254}, {255, 255}},
                                         TVersionCase{{0, 0}, {0, 1}}));

struct TScaleCase {
  int Target, Set, Clear, Scale;
};

class TouchScale : public testing::TestWithParam<TScaleCase> {};

// The table fits Target x Set / Clear x 2.4, rounded half to even. For example 500 x 30 / 20 =
// 750, and 750 x 2.4 = 1800.
TEST_P(TouchScale, TargetTimesSetOverClearRoundedHalfToEven) {
  const TScaleCase& c = GetParam();
  EXPECT_EQ(TouchStrengthScale(c.Target, c.Set, c.Clear), c.Scale);
}

INSTANTIATE_TEST_SUITE_P(Table, TouchScale,
                         testing::Values(TScaleCase{500, 30, 20, 1800},   // 500 x 1.2 x 1.5 x 2
                                         TScaleCase{5, 1, 8, 2},          // 1.5 goes to 2
                                         TScaleCase{15, 1, 8, 4},         // 4.5 goes to 4
                                         TScaleCase{25, 1, 8, 8},         // 7.5 goes to 8
                                         TScaleCase{5, 1, 24, 0},         // 0.5 goes to 0
                                         TScaleCase{1, 1, 1, 2},          // 2.4
                                         TScaleCase{500, 30, 0, 36000},   // a clear of 0 counts as 1
                                         TScaleCase{65535, 255, 1, 40107420}));

// The form's overload takes the three numbers from its spins. These are the same numbers as the
// first table row, so the result is also 1800.
TEST_F(SettingsFormTest, ScaleUsesTheWindowsTargetAndThresholds) {
  Form.Controls.SetValue("TargTrSpin", 500);
  Form.Controls.SetValue("TouchSetSpin", 30);
  Form.Controls.SetValue("TouchClearSpin", 20);
  EXPECT_EQ(Form.TouchStrengthScale(), 1800);
}

TEST_F(SettingsFormTest, SettingsVersionShownAndProposed) {
  // With false, only the labels show the chip's version; the spins stay at 0.
  Form.ShowSettingsVersion({3, 255}, false);
  EXPECT_EQ(Control("CustSetMajorLabel").Caption, "3");
  EXPECT_EQ(Control("CustSetMinorLabel").Caption, "255");
  EXPECT_EQ(Control("CustSetMajorSpin").Value, 0);
  // With true, the spins are set to NextSettingsVersion of the shown version, here {4, 0} from {3,
  // 255}.
  Form.ShowSettingsVersion({3, 255}, true);
  EXPECT_EQ(Control("CustSetMajorSpin").Value, 4);
  EXPECT_EQ(Control("CustSetMinorSpin").Value, 0);
}

}  // namespace
