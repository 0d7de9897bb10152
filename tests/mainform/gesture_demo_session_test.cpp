// The gesture demo's entry and exit against the simulated CT: the question, the demo gesture set
// on the wire when the demo starts and the user's set when it ends (by its button, by Stop and
// by the CT being unplugged), the controls it locks, the gesture check of the stream, and the
// gestures of frame processing reaching the scene.

#include <gtest/gtest.h>

#include <algorithm>

#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

constexpr const char* kQuestion =
    "Do you want to load optimal gesture settings while the demo is running?\n\n"
    "*Note - Selecting 'No' will use the current setup as is.";

class GestureDemoSession : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_TRUE(OpenSession());
    Form->Session.TickCount = [this] { return Now; };
    Form->Session.EnterRunningState();
    ASSERT_TRUE(Form->Session.Access.RestartStreaming());
    // The user's own gesture set, as the settings window holds it.
    TSettingsModel& Model = Form->SettingsForm.Model;
    Model.SetGestureValues(std::array<int, 25>{63, 5, 0, 150, 0, 30, 1, 144, 0, 180, 0, 20, 0, 120, 0, 20, 20, 0, 40,
                                               30, 0, 45, 0, 4, 0});
    UserSet = Model.FGestureValues;
    Model.FPrevGestureValues = UserSet;  // and as the chip has it
    ASSERT_NE(UserSet, TSettingsModel::FGestureValuesDemo);
    ClearWire();
  }

  uint16_t GestureAddress() const { return Form->Session.Addresses.adr_GestureParameterStart; }

  static std::vector<uint8_t> Bytes(const std::array<int, 25>& Set) {
    std::vector<uint8_t> B;
    for (int V : Set) B.push_back(static_cast<uint8_t>(V));
    return B;
  }

  // The long writes of the gesture block sent since the last ClearWire, as their bytes.
  std::vector<std::vector<uint8_t>> GestureWrites() const {
    std::vector<std::vector<uint8_t>> Writes;
    for (const TLongWrite& W : LongWrites())
      if (W.Address == GestureAddress()) Writes.push_back(W.Bytes);
    return Writes;
  }

  std::vector<uint8_t> ChipGestures() {
    std::vector<uint8_t> B(25);
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(GestureAddress(), 25, B.data()); });
    return B;
  }

  void Launch(TModalResult Answer) {
    Prompt.Answer({Answer});
    Form->GestureDemoControl.GestureDemoButtonClick();
    ASSERT_TRUE(Form->GestureDemoControl.Running());
  }

  // The controls the demo keeps as it set them.
  std::vector<std::string> LockedControls() const {
    std::vector<std::string> Names;
    for (const TPresetSettings& Preset : Presets()) Names.emplace_back(Preset.Button);
    for (const char* Name : {"Ind2DCheck", "TouchStrengthCheck", "ResetViewButton", "CustomSetupButton"}) Names.emplace_back(Name);
    return Names;
  }
  bool AllEnabled(bool Enabled) {
    for (const std::string& Name : LockedControls())
      if (Form->Controls[Name].Enabled != Enabled) return false;
    return true;
  }

  void ExpectStopped() {
    EXPECT_FALSE(Form->GestureDemoControl.Running());
    EXPECT_FALSE(Form->GestureDemoControl.DemoSettingsLoaded());
    EXPECT_EQ(Form->Controls["GestureDemoButton"].Caption, "Launch Gesture Demo");
    EXPECT_FALSE(Form->Controls["GesturePanel"].Visible);
    EXPECT_FALSE(Form->Pacing.SceneRefreshing());
    EXPECT_FALSE(Form->ViewControl.GestureDemo.SphereShown());
    EXPECT_FALSE(Form->Session.GesturesCheckPending());
    EXPECT_EQ(Form->Controls["PresetPanel"].Caption, "Preset : 2D - Basic");
  }

  void ExpectUserSetInTheSettingsWindow() {
    const TSettingsModel& Model = Form->SettingsForm.Model;
    EXPECT_EQ(Model.FGestureValues, UserSet);
    EXPECT_EQ(Model.FPrevGestureValues, UserSet);
    EXPECT_FALSE(Model.FGestureSetupChanged);
  }

  int ErrorItems() const {
    int Count = 0;
    for (int i = 0; i < Form->Session.MessageBox.Count(); ++i) Count += Form->Session.MessageBox.Items(i).Type == TVrlItemType::aError;
    return Count;
  }

  uint32_t Now = 5000;
  std::array<int, 25> UserSet{};
};

TEST_F(GestureDemoSession, YesWritesTheDemoSetAndClosingWritesTheUsersSetBack) {
  ASSERT_TRUE(Form->Controls["GestureDemoButton"].Enabled);
  Launch(TModalResult::mrYes);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kQuestion);
  EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Prompt.Asked[0].Buttons, TMsgDlgButtons::mbYesNo);
  EXPECT_EQ(GestureWrites(), (std::vector<std::vector<uint8_t>>{Bytes(TSettingsModel::FGestureValuesDemo)}));
  EXPECT_EQ(ChipGestures(), Bytes(TSettingsModel::FGestureValuesDemo));
  EXPECT_TRUE(Form->GestureDemoControl.DemoSettingsLoaded());
  const TSettingsModel& Model = Form->SettingsForm.Model;
  EXPECT_EQ(Model.FGestureValues, TSettingsModel::FGestureValuesDemo);
  EXPECT_EQ(Model.FPrevGestureValues, TSettingsModel::FGestureValuesDemo);
  EXPECT_EQ(Model.FGestureValuesTemp, UserSet);

  EXPECT_EQ(Form->Controls["GestureDemoButton"].Caption, "Close Gesture Demo");
  EXPECT_TRUE(Form->Controls["GesturePanel"].Visible);
  EXPECT_TRUE(AllEnabled(false));
  EXPECT_TRUE(Form->Pacing.SceneRefreshing());
  EXPECT_TRUE(Form->ViewControl.GestureDemo.SphereShown());
  EXPECT_TRUE(Form->Session.GesturesCheckPending());
  EXPECT_EQ(Form->Controls["PresetPanel"].Caption, "Preset : 2D - Default");
  EXPECT_EQ(Form->ViewControl.View.Camera.Offset, kDemoCameraNotFlipped);

  ClearWire();
  Form->GestureDemoControl.GestureDemoButtonClick();
  EXPECT_EQ(Prompt.Asked.size(), 1u) << "closing asks nothing";
  EXPECT_EQ(GestureWrites(), (std::vector<std::vector<uint8_t>>{Bytes(UserSet)}));
  EXPECT_EQ(ChipGestures(), Bytes(UserSet));
  ExpectStopped();
  ExpectUserSetInTheSettingsWindow();
  EXPECT_TRUE(AllEnabled(true));
  EXPECT_TRUE(Form->Session.IsStreaming());
}

TEST_F(GestureDemoSession, TheDemoCameraStaysThroughARotationAndNewChannelCounts) {
  Launch(TModalResult::mrNo);
  const auto DemoCamera = [this] {
    return Form->ViewControl.View.FFlip ? kDemoCameraFlipped : kDemoCameraNotFlipped;
  };
  const auto Expect = [&](const char* After) {
    EXPECT_EQ(Form->ViewControl.View.Camera.Offset, DemoCamera()) << After;
    EXPECT_EQ(Form->ViewControl.View.Camera.Target, TViewCamera::kDefaultTarget) << After;
  };
  Expect("launch");
  Form->ViewControl.FlipLeftButtonClick(TRotateButton::FlipLeft);
  Expect("a turn of the view");
  Form->Extent.MaxTxsView = 5;
  Form->ViewControl.ViewExtentChanged();
  Expect("new channel counts");
}

TEST_F(GestureDemoSession, NoKeepsTheChipsGesturesAsTheyAre) {
  Launch(TModalResult::mrNo);
  EXPECT_TRUE(GestureWrites().empty());
  EXPECT_FALSE(Form->GestureDemoControl.DemoSettingsLoaded());
  Form->GestureDemoControl.GestureDemoButtonClick();
  EXPECT_TRUE(GestureWrites().empty());
  EXPECT_TRUE(LongWrites().empty());
  ExpectStopped();
  ExpectUserSetInTheSettingsWindow();
}

// Stop ends the demo first: the user's set reaches the chip before the stream stops and the
// DUT is powered off.
TEST_F(GestureDemoSession, StopWritesTheUsersSetBeforeThePowerGoes) {
  Launch(TModalResult::mrYes);
  ASSERT_EQ(Form->Controls["StartButton"].Caption, "Stop");
  ClearWire();
  Form->SessionHost.StartButtonClick();
  EXPECT_EQ(GestureWrites(), (std::vector<std::vector<uint8_t>>{Bytes(UserSet)}));
  const std::vector<int> Commands = WireCommands();
  const auto Written = std::find(Commands.begin(), Commands.end(), ctcmd::LongBufferWrite);
  const auto PowerOff = std::find(Commands.begin(), Commands.end(), ctcmd::PowerOff);
  ASSERT_NE(PowerOff, Commands.end());
  EXPECT_LT(Written, PowerOff);
  ExpectStopped();
  ExpectUserSetInTheSettingsWindow();
  EXPECT_FALSE(Form->Session.IsStreaming());
  EXPECT_FALSE(Form->Controls["GestureDemoButton"].Enabled);
  EXPECT_TRUE(AllEnabled(false)) << "the stopped state's controls";
}

// Unplugged, the CT takes nothing more: the user's set goes back into the settings window, the
// set the chip is given next, without an error.
TEST_F(GestureDemoSession, UnplugEndsTheDemoWithTheUsersSetInTheSettingsWindow) {
  Launch(TModalResult::mrYes);
  ClearWire();
  const int Errors = ErrorItems();
  TSimBus::Instance().Unplug(Ct);
  Controller->DeviceChange();
  PumpUntil([] { return false; }, 4);
  EXPECT_EQ(Messages().back(), "Streaming device disconnected!");
  EXPECT_TRUE(Wire().empty()) << "nothing is sent to a CT that has gone";
  ExpectStopped();
  ExpectUserSetInTheSettingsWindow();
  EXPECT_FALSE(HasMessage("Error updating Gestures", TVrlItemType::aError));
  EXPECT_EQ(ErrorItems(), Errors + 1) << "only the disconnection: " << testing::PrintToString(Messages());
  EXPECT_EQ(Prompt.Asked.size(), 1u);
}

// A failure that shuts the session down (here the switch to event mode) ends the demo: the user's
// set, not the demo's, is what the settings window keeps and would save or export.
TEST_F(GestureDemoSession, AFailureStopEndsTheDemoAndGivesTheUsersSetBack) {
  Launch(TModalResult::mrYes);
  ASSERT_NE(Form->SettingsForm.Model.FPrevGestureValues, UserSet) << "the demo set is the baseline while it runs";
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x05FF, ctcmd::SetupComms); });
  EXPECT_FALSE(Form->Session.Access.SwitchToEventMode());
  EXPECT_FALSE(Form->Session.IsStreaming());
  ExpectStopped();
  ExpectUserSetInTheSettingsWindow();
}

TEST_F(GestureDemoSession, NextFrameOffersToStreamTheGestures) {
  ASSERT_FALSE(Form->SettingsForm.Stream.GesturesActive);
  Launch(TModalResult::mrNo);
  Prompt.Answer({TModalResult::mrOk});
  // The frames after the stream's restart are dropped; the first decoded one asks.
  const uint64_t Before = Form->Session.FramesDecoded();
  for (int I = 0; I < 20 && Form->Session.FramesDecoded() == Before; ++I) {
    const int Left = Form->Session.Settling.FStreamingRestartCount;
    ASSERT_EQ(EmitFrames(1), 1);
    PumpUntil([&] { return Form->Session.FramesDecoded() > Before || Form->Session.Settling.FStreamingRestartCount != Left; }, 40);
  }
  ASSERT_GT(Form->Session.FramesDecoded(), Before);
  ASSERT_EQ(Prompt.Asked.size(), 2u);
  EXPECT_EQ(Prompt.Asked[1].Text, "The gestures are currently disable in the streaming setup.\n\nClick 'Ok' to enable the gestures now.");
  EXPECT_TRUE(Form->SettingsForm.Stream.GesturesActive);
  EXPECT_FALSE(Form->Session.GesturesCheckPending());
}

// Frame processing hands its gestures to the scene, and the update timer moves it on by the
// time that passed since the last refresh.
TEST_F(GestureDemoSession, ProcessedGesturesMoveTheSceneOnTheUpdateTimer) {
  Launch(TModalResult::mrNo);
  TLiveData& Live = Form->Session.LiveData;
  Form->SettingsForm.Controls.SetChecked("StrGestureCheck", true);
  Form->SettingsForm.SetupStreaming();
  ASSERT_TRUE(Form->SettingsForm.Stream.GesturesActive);
  Live.GestureEvents0 = 1;
  Form->FrameProcessing.ProcessFrame();
  EXPECT_EQ(Form->ViewControl.GestureDemo.Text(), "Single Tap");
  EXPECT_TRUE(Form->ViewControl.GestureDemo.TapTimerRunning());

  ResetRedraws();
  Now += 35;
  Form->Pacing.UpdateTimerTimer();
  EXPECT_EQ(Form->Controls["Label5"].Caption, "35ms");
  EXPECT_EQ(Redraws(), 1);
  EXPECT_NEAR(Form->ViewControl.GestureDemo.Turner.Position.Y, kDemoCarrierStart.Y - 1.0, 1e-9);

  Form->GestureDemoControl.GestureDemoButtonClick();
  ResetRedraws();
  Now += 35;
  Form->Pacing.UpdateTimerTimer();
  EXPECT_EQ(Redraws(), 0) << "no refresh of the scene once the demo is closed";
}

}  // namespace
}  // namespace sessiontest
