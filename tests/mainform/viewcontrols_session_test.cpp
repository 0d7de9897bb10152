// The main window's view controls around the session, against the simulated CT: Pause and
// Resume on the wire, the processing speed that paces the display, the right-hand panels and the
// ALP stream options, the controls of the streaming states, the view-area layout and the
// engineering switch.

#include <gtest/gtest.h>

#include <algorithm>

#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

// Injected below as the CT's error reply to one command; the tests then expect the matching
// ErrorCodeToText message in the log and the state from before the click.
constexpr uint16_t kFailure = 0x0D05;  // any error reply of the CT
// All three ALP stream options together: masking FCurSetup with it gives kALPBits when all are on
// and 0 when all are off.
constexpr uint16_t kALPBits = kStrALPCounts | kStrALPLTA | kStrALPProx;

// Each test starts with an open session in the running state, a restarted stream and an empty
// wire, so wire checks see only what the test itself causes.
class ViewSession : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_TRUE(OpenSession());
    // The session reads its clock from Now, so pacing moves only when a test or Frames advances
    // Now, and intervals come out exact.
    Form->Session.TickCount = [this] { return Now; };
    ResetRedraws();
    Form->Session.EnterRunningState();
    // The stream must be running before a test starts, since Pause, the ALP panel and the Start
    // button all act on a live stream.
    ASSERT_TRUE(Form->Session.Access.RestartStreaming());
    ClearWire();
  }

  TControlState& Control(const std::string& Name) { return Form->Controls[Name]; }

  // WireCommands yields ints; each uint8_t command is promoted before comparison, so
  // Sent(ctcmd::StopStreaming) counts every StopStreaming report on the wire.
  int Sent(uint8_t Command) const {
    const std::vector<int> Commands = WireCommands();
    return static_cast<int>(std::count(Commands.begin(), Commands.end(), Command));
  }

  // The definition each stream start sent, in order.
  std::vector<std::vector<uint8_t>> DefinitionsSent() const {
    std::vector<std::vector<uint8_t>> Definitions;
    // Remains 0 until a SetLongStreamingLength report is seen; a start with no length report
    // before it yields an empty definition.
    int SetupSize = 0;
    for (const TWireReport& Report : Wire()) {
      if (Report.Command() == ctcmd::SetLongStreamingLength) {
        const std::vector<uint8_t> Lengths = Report.PayloadBytes(4);
        // Bytes 2 and 3 of the length report carry the setup size, high byte first; {0x01, 0x2C,
        // 0x00, 0x14} gives 20, so the next StartLongStreaming payload is read as 20 bytes.
        SetupSize = Lengths[2] << 8 | Lengths[3];
      }
      if (Report.Command() == ctcmd::StartLongStreaming) Definitions.push_back(Report.PayloadBytes(SetupSize));
    }
    return Definitions;
  }

  std::vector<uint8_t> CurrentDefinition() const {
    // Copied into a vector so a definition taken before a click can be compared with the one in
    // use afterwards.
    const std::span<const uint8_t> D = Form->SettingsForm.Stream.Definition();
    return {D.begin(), D.end()};
  }

  // Count stream frames, each handled before the next; the clock moves on by StepMs after each.
  void Frames(int Count, uint32_t StepMs) {
    for (int i = 0; i < Count; ++i) {
      const uint64_t Before = Form->Session.FramesDecoded();
      ASSERT_EQ(EmitFrames(1), 1);
      // A frame dropped while the stream settles after a restart is also counted as handled;
      // otherwise the wait would never end for it.
      ASSERT_TRUE(PumpUntil([&] { return Form->Session.FramesDecoded() > Before || Form->Session.Settling.FStreamingRestart; }));
      // The clock moves after the frame is handled, so frame i of a call arrives i times StepMs
      // after the first.
      Now += StepMs;
    }
  }
  // The frames dropped after a (re)start.
  void Settle() {
    // Feeds frames one at a time until the restart drop count is used up; tests call this before
    // counting decoded frames, so dropped frames do not skew the totals.
    while (Form->Session.Settling.FStreamingRestart) {
      const int Left = Form->Session.Settling.FStreamingRestartCount;
      ASSERT_EQ(EmitFrames(1), 1);
      // Each frame must bring the count of frames left down, or end the settling, before the next
      // one is sent.
      ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Settling.FStreamingRestart || Form->Session.Settling.FStreamingRestartCount < Left; }));
    }
  }

  // The fixture's clock in milliseconds, read by the session through TickCount.
  uint32_t Now = 5000;
};

// ---- Pause ----

TEST_F(ViewSession, PauseStopsTheStreamAndResumeSendsTheSameDefinitionAgain) {
  // Taken before the pause so the resumed stream can be checked against the definition that was in
  // use.
  const std::vector<uint8_t> Definition = CurrentDefinition();
  Form->SessionHost.PauseButtonClick();
  // Pausing only stops: the last report is StopStreaming and no start follows it.
  EXPECT_EQ(WireCommands().back(), ctcmd::StopStreaming);
  EXPECT_EQ(Sent(ctcmd::StartLongStreaming), 0);
  WithCT([](TSimCT& Ct) { EXPECT_FALSE(Ct.IsStreaming()); });
  EXPECT_TRUE(Form->Session.IsPaused());
  EXPECT_EQ(Control("PauseButton").Caption, "Resume");
  EXPECT_EQ(Control("PauseButton").Value, 0);

  ClearWire();
  Form->SessionHost.PauseButtonClick();
  EXPECT_FALSE(Form->Session.IsPaused());
  EXPECT_EQ(Control("PauseButton").Caption, "Pause");
  EXPECT_EQ(Control("PauseButton").Value, 3);
  // Resuming sends exactly two reports, the length and then the start, with nothing in between.
  const std::vector<TWireReport> Sent = Wire();
  ASSERT_EQ(Sent.size(), 2u);
  const int SetupSize = static_cast<int>(Definition.size());
  const int Length = Form->SettingsForm.Stream.FStreamLength;
  EXPECT_EQ(Sent[0].Command(), ctcmd::SetLongStreamingLength);
  // Length and setup size each go high byte first: a stream length of 300 and a setup size of 20
  // give {0x01, 0x2C, 0x00, 0x14}.
  EXPECT_EQ(Sent[0].PayloadBytes(4), (std::vector<uint8_t>{static_cast<uint8_t>(Length >> 8), static_cast<uint8_t>(Length),
                                                            static_cast<uint8_t>(SetupSize >> 8), static_cast<uint8_t>(SetupSize)}));
  EXPECT_EQ(Sent[1].Command(), ctcmd::StartLongStreaming);
  EXPECT_EQ(Sent[1].PayloadBytes(SetupSize), Definition);
  WithCT([](TSimCT& Ct) { EXPECT_TRUE(Ct.IsLongStream()); });
  EXPECT_TRUE(Form->Session.IsStreaming());
}

TEST_F(ViewSession, FailedResumeStaysPausedAndFailedPauseKeepsRunning) {
  // The CT refuses the stop, so the session keeps running, the caption still offers Pause and the
  // error text appears in the log.
  WithCT([](TSimCT& Ct) { Ct.InjectErrorReply(kFailure, ctcmd::StopStreaming); });
  Form->SessionHost.PauseButtonClick();
  EXPECT_FALSE(Form->Session.IsPaused());
  EXPECT_EQ(Control("PauseButton").Caption, "Pause");
  EXPECT_TRUE(HasMessage(ErrorCodeToText(kFailure), TVrlItemType::aError));

  // This click has no injected error and pauses, which gives the failed resume below a paused
  // session to start from.
  Form->SessionHost.PauseButtonClick();
  ASSERT_TRUE(Form->Session.IsPaused());
  WithCT([](TSimCT& Ct) { Ct.InjectErrorReply(kFailure, ctcmd::StartLongStreaming); });
  Form->SessionHost.PauseButtonClick();
  EXPECT_TRUE(Form->Session.IsPaused());
  EXPECT_EQ(Control("PauseButton").Caption, "Resume");
}

TEST_F(ViewSession, DisplayChangeWhilePausedRebuildsTheDefinitionAndResumeSendsIt) {
  Form->SessionHost.PauseButtonClick();
  ClearWire();
  // A preset change while paused rebuilds the definition without touching the wire; the rebuilt
  // one goes out only on resume.
  Form->DisplayOptions.SelectPreset(TPreset::Advanced2D);
  EXPECT_TRUE(Wire().empty()) << "a paused stream stays stopped";
  Form->SessionHost.PauseButtonClick();
  ASSERT_EQ(DefinitionsSent().size(), 1u);
  // The resumed stream carries the definition rebuilt for Advanced2D, not the one from before the
  // pause; LTAActive confirms the preset took effect.
  EXPECT_EQ(DefinitionsSent()[0], CurrentDefinition());
  EXPECT_TRUE(Form->SettingsForm.Stream.LTAActive);
}

// ---- Processing speed and pacing ----

struct TSpeedCase {
  const char* Item;
  bool RealTime;
  // Only non-realtime items show their interval in SpinEdit1; the realtime case is checked only
  // through SceneRefreshInterval.
  int Interval;  // of SpinEdit1 and UpdateTimer
};

TEST_F(ViewSession, ProcessingOptionsSetTheIntervalTheCaptionsAndOneCheckMark) {
  const TSpeedCase Cases[] = {
      {"Slow1", false, 55},
      {"Slowtomedium1", false, 40},
      {"Realtime1", true, 10},
      {"Mediumtofast1", false, 20},
      {"Medium1", false, 30},
  };
  for (const TSpeedCase& C : Cases) {
    SCOPED_TRACE(C.Item);
    // Each case starts at a fresh time after a redraw, so what is checked after the click follows
    // from the click itself.
    Now += 1234;
    Form->ViewControl.Redraw();
    ASSERT_TRUE(ClickMenuItem(*Form, C.Item));
    EXPECT_EQ(Form->Pacing.RealTime(), C.RealTime);
    EXPECT_FALSE(Form->ViewControl.CanDraw());
    EXPECT_EQ(Form->Pacing.SceneRefreshInterval(), C.Interval);
    EXPECT_EQ(Control("Label8").Caption, C.RealTime ? "Realtime" : "Timer");
    // Every click clears Label5; it is filled later with the interval measured between display
    // refreshes.
    EXPECT_EQ(Control("Label5").Caption, "");
    if (!C.RealTime) {
      EXPECT_EQ(Control("SpinEdit1").Value, C.Interval);
      EXPECT_TRUE(Control("Label5").Visible);
    }
    // Every processing option is checked in each case, so only the clicked item is ticked and any
    // earlier tick has been cleared.
    for (const TProcessingOption& Option : ProcessingOptions())
      EXPECT_EQ(Control(std::string(Option.MenuItem)).Checked, Option.MenuItem == C.Item) << Option.MenuItem;
  }
}

TEST_F(ViewSession, MediumIsAppliedAtCreationSoTheDisplayIsPaced) {
  EXPECT_FALSE(Form->Pacing.RealTime());
  EXPECT_EQ(Form->Pacing.ProcessingSpeed(), TProcessingSpeed::Medium);
  // The 30 here matches the Medium1 row of the table above.
  EXPECT_EQ(Control("SpinEdit1").Value, 30);
}

// Every frame is decoded and processed; the display refreshes at most once per interval.
TEST_F(ViewSession, EveryFrameIsProcessedAndTheDisplayRefreshesPerInterval) {
  // Settling first means every one of the 20 frames below is decoded rather than dropped.
  Settle();
  ClickMenuItem(*Form, "Slow1");  // 55 ms
  ResetRedraws();
  const uint64_t Decoded = Form->Session.FramesDecoded();
  Frames(20, 10);  // at 0, 10, ... 190 ms: refreshes at 60, 120 and 180 ms
  EXPECT_EQ(Form->Session.FramesDecoded() - Decoded, 20u);
  EXPECT_EQ(Redraws(), 3);
  // With 10 ms steps, the first frame at least 55 ms after the last refresh is the one 60 ms
  // later, so the measured gap is 60 ms rather than 55.
  EXPECT_EQ(Control("Label5").Caption, "60ms");

  ClickMenuItem(*Form, "Realtime1");
  ResetRedraws();
  const uint64_t Refreshes = Form->ViewControl.DisplayRefreshes();
  Frames(5, 10);
  // In realtime each frame redraws: 5 frames give 5 redraws and 5 display refreshes.
  EXPECT_EQ(Redraws(), 5);
  EXPECT_EQ(Form->ViewControl.DisplayRefreshes() - Refreshes, 5u);
}

TEST_F(ViewSession, RefreshFeedsTheLiveDataAndTheStreamedBlocksToTheView) {
  // Basic2D streams counts and touch but not references, as the checks on Streamed show.
  Form->DisplayOptions.SelectPreset(TPreset::Basic2D);
  Settle();
  ClickMenuItem(*Form, "Realtime1");
  Frames(3, 10);
  const TViewOptions& O = Form->ViewControl.ViewOptions;
  EXPECT_TRUE(O.Streamed.Streaming);
  EXPECT_TRUE(O.Streamed.Counts);
  EXPECT_TRUE(O.Streamed.Touch);
  EXPECT_FALSE(O.Streamed.References);
  // The texts show the counts the frame brought, on the channels in use.
  const int UsedChannel = 0;
  // Channel 0 must be in use; otherwise its grid text would not need to show the live count.
  ASSERT_FALSE(O.Grid.GridFinalDisabled[UsedChannel]);
  EXPECT_EQ(Form->ViewControl.View.GridText[UsedChannel].View(), std::to_string(Form->Session.LiveData.FCurrentChs[UsedChannel]));
  // A nonzero count rules out a match with an untouched zero text.
  EXPECT_NE(Form->Session.LiveData.FCurrentChs[UsedChannel], 0);
}

// ---- The right-hand panels ----

TEST_F(ViewSession, SpeedButtonsShowOnePanelAndExactlyOneIsDown) {
  const std::pair<TSidePanel, const char*> Presses[] = {
      {TSidePanel::XY, "XYPanel"}, {TSidePanel::ALP, "ALPPanel"}, {TSidePanel::Control, "ClientControlPanel"}};
  for (const auto& [Pressed, Shown] : Presses) {
    Form->DisplayOptions.ControlSpeedButtonClick(Pressed);
    int Down = 0;
    for (const TSidePanelInfo& Side : SidePanels()) {
      // Summing the checked states proves exactly one button is down, not merely that the pressed
      // one is.
      Down += Control(std::string(Side.SpeedButton)).Checked;
      EXPECT_EQ(Control(std::string(Side.SpeedButton)).Checked, Side.Panel == Pressed);
    }
    EXPECT_EQ(Down, 1);
    // Only the panel mapped to the pressed button may be visible; every other right-hand panel
    // must be hidden.
    for (std::string_view Panel : kRightPanels) EXPECT_EQ(Control(std::string(Panel)).Visible, Panel == Shown) << Panel;
  }
}

TEST_F(ViewSession, CustomSetupTakesThePresetsPlaceAndBackToPresetsReturns) {
  EXPECT_TRUE(Control("ClientControlPanel").Visible);
  EXPECT_FALSE(Control("ControlPanel").Visible);
  Form->DisplayOptions.CustomSetupButtonClick();
  EXPECT_FALSE(Control("ClientControlPanel").Visible);
  EXPECT_TRUE(Control("ControlPanel").Visible);
  EXPECT_EQ(Control("Button6").Caption, "<-- Back to Presets");
  Form->DisplayOptions.Button6Click();
  EXPECT_TRUE(Control("ClientControlPanel").Visible);
  EXPECT_FALSE(Control("ControlPanel").Visible);
}

// The Start button's mode is the session host's state; its caption only shows it.
TEST_F(ViewSession, StartButtonStopsByItsModeWhateverItsCaptionReads) {
  ASSERT_TRUE(Form->SessionHost.StopOffered());
  // The caption is forced to read Start while the host still offers Stop; the click must follow
  // the mode, not the caption.
  Form->Controls.SetCaption("StartButton", "Start");
  ClearWire();
  Form->SessionHost.StartButtonClick();
  EXPECT_EQ(Sent(ctcmd::StopStreaming), 1);
  EXPECT_EQ(Sent(ctcmd::StartLongStreaming), 0) << "stopped, not started again";
  EXPECT_NE(Form->Session.State(), TSessionState::Running);
  EXPECT_FALSE(Form->SessionHost.StopOffered());
  EXPECT_EQ(Control("StartButton").Caption, "Start");
}

TEST_F(ViewSession, ALPPanelStreamsTheALPBlocksOnlyWhileShown) {
  // With the ALP channel marked as implemented, showing the ALP panel reports it active and
  // switches the ALP stream options on.
  Form->SettingsForm.Controls.SetChecked("ALPImplementedCheckBox", true);
  Form->DisplayOptions.ControlSpeedButtonClick(TSidePanel::ALP);
  EXPECT_EQ(Control("ALPStatusLabel").Caption, "ALP Channel Active");
  EXPECT_EQ(Control("ALPStatusLabel").FontColor, (TRGB{0, 128, 0}));
  EXPECT_EQ(Control("EnALPButton").Caption, "Disable ALP Channel");
  // All three ALP bits become set, and the stream is stopped and restarted once with the new
  // definition.
  EXPECT_EQ(Form->SettingsForm.Model.FCurSetup & kALPBits, kALPBits);
  EXPECT_TRUE(Form->SettingsForm.Stream.ALPCSActive);
  EXPECT_EQ(Sent(ctcmd::StopStreaming), 1);
  ASSERT_EQ(DefinitionsSent().size(), 1u);
  EXPECT_EQ(DefinitionsSent()[0], CurrentDefinition());
  // After the restart the previous setup equals the current one, so nothing is left pending.
  EXPECT_EQ(Form->SettingsForm.Model.FPrevSetup, Form->SettingsForm.Model.FCurSetup);

  ClearWire();
  Form->DisplayOptions.ControlSpeedButtonClick(TSidePanel::XY);
  // Leaving the ALP panel clears all three bits and restarts the stream once; FStreamSetupChanged
  // then reads false.
  EXPECT_EQ(Form->SettingsForm.Model.FCurSetup & kALPBits, 0);
  EXPECT_FALSE(Form->SettingsForm.Stream.ALPCSActive);
  EXPECT_EQ(Sent(ctcmd::StopStreaming), 1);
  EXPECT_EQ(Sent(ctcmd::StartLongStreaming), 1) << "restarted once";
  EXPECT_FALSE(Form->SettingsForm.Model.FStreamSetupChanged);

  ClearWire();
  Form->DisplayOptions.ControlSpeedButtonClick(TSidePanel::Control);
  // Going from XY to Control sends nothing, because the ALP bits are already clear.
  EXPECT_TRUE(Wire().empty()) << "no ALP options to switch off";
}

TEST_F(ViewSession, ALPPanelOfAnInactiveChannelSaysSoAndStreamsNothingMore) {
  // The implemented box is not ticked here, so the panel reports the channel inactive in red and
  // the stream is left as it was.
  Form->DisplayOptions.ControlSpeedButtonClick(TSidePanel::ALP);
  EXPECT_EQ(Control("ALPStatusLabel").Caption, "ALP Channel Inactive");
  EXPECT_EQ(Control("ALPStatusLabel").FontColor, (TRGB{255, 0, 0}));
  EXPECT_EQ(Control("EnALPButton").Caption, "Enable ALP Channel");
  EXPECT_TRUE(Wire().empty());
}

// The button ticks "ALP Channel" the way a click on the box does, so Apply finds the change and
// the chip gets it; the stream takes the ALP options.
TEST_F(ViewSession, ALPButtonSwitchesTheChannelOnTheChip) {
  const TRegisterBlock& Block = GroupDescriptor(TSettingsGroup::Channels).Blocks[0];
  // The chip address of channel entry 27: the block's start address plus 27 minus the block's
  // first entry.
  const auto Address = static_cast<uint16_t>(RegisterAddress(Form->Session.Addresses, Block.Start) + 27 - Block.FirstEntry);
  const auto ChipALPBit = [&] {
    uint8_t Byte = 0;
    WithChip([&](TSimTrackpad& Chip) { ASSERT_TRUE(Chip.Read(Address, 1, &Byte)); });
    // Bit 4 of that byte is the one the button sets and clears.
    return (Byte >> 4) & 1;
  };
  const uint8_t Off = 0;  // as the window shows it
  // The chip byte is cleared first, so the bit read after the click must come from the click.
  WithChip([&](TSimTrackpad& Chip) { ASSERT_TRUE(Chip.Write(Address, &Off, 1)); });
  Form->StreamOptions.EnALPButtonClick();
  EXPECT_EQ(ChipALPBit(), 1);
  EXPECT_FALSE(Form->SettingsForm.FChanged) << "applied, nothing pending";
  EXPECT_TRUE(Form->SettingsForm.Stream.ALPCSActive) << "the stream takes the ALP counts";
  EXPECT_EQ(Control("EnALPButton").Caption, "Disable ALP Channel");
  EXPECT_EQ(Control("ALPStatusLabel").Caption, "ALP Channel Active");
  Form->StreamOptions.EnALPButtonClick();
  EXPECT_EQ(ChipALPBit(), 0);
  // Turning the channel off also unticks StrALPCountCheck and drops ALPCSActive from the stream.
  EXPECT_FALSE(Form->SettingsForm.Controls.IsChecked("StrALPCountCheck")) << "no ALP channel, no ALP stream";
  EXPECT_FALSE(Form->SettingsForm.Stream.ALPCSActive);
  EXPECT_EQ(Control("EnALPButton").Caption, "Enable ALP Channel");
  EXPECT_EQ(Control("ALPStatusLabel").Caption, "ALP Channel Inactive");
}

// Data from the chip move the caption too: the button says what it will do.
TEST_F(ViewSession, ALPButtonCaptionFollowsTheChipsSetting) {
  std::array<int, 34> Data = Form->SettingsForm.Model.FChValues;
  // The same entry 27, bit 4, as the chip byte read in the previous test, here set through the
  // model data instead of a click.
  Data[27] |= 1 << 4;
  Form->SettingsForm.Model.SetChValues(Data);
  EXPECT_EQ(Control("EnALPButton").Caption, "Disable ALP Channel");
}

// ---- Streaming states ----

TEST_F(ViewSession, PresetAndDrawingControlsWorkOnlyWhileStreaming) {
  const char* const ViewControls[] = {"Pre2DDefButton", "Pre2DBasicButton", "Pre2DAdvButton", "Pre2DXYButton",
                                      "Pre3DDefButton", "Pre3DBasicButton", "Pre3DAdvButton", "Ind2DCheck",
                                      "TouchStrengthCheck", "ResetViewButton", "CustomSetupButton", "EnALPButton",
                                      "RedoATIBtn", "ReseedBtn", "AckResetButton"};
  // The pause comes before the stop, so the checks below show that stopping also clears the paused
  // state and resets the caption.
  Form->SessionHost.PauseButtonClick();
  Form->Session.EnterStoppedState();
  for (const char* Name : ViewControls) EXPECT_FALSE(Control(Name).Enabled) << Name;
  EXPECT_FALSE(Control("PauseButton").Enabled);
  EXPECT_EQ(Control("PauseButton").Caption, "Pause");
  EXPECT_FALSE(Form->Session.IsPaused());
  Form->Session.EnterRunningState();
  // Re-entering the running state enables every listed control and the Pause button again.
  for (const char* Name : ViewControls) EXPECT_TRUE(Control(Name).Enabled) << Name;
  EXPECT_TRUE(Control("PauseButton").Enabled);
}

// ---- Layout ----

TViewAreaLayout DesignedArea() {
  TViewAreaLayout L;
  // A container 604 wide and right panels at x 610 give the 6 pixels of Spacing1 recorded below.
  L.ContainerPanel = {0, 0, 604, 640};
  L.Panel2 = {0, 0, 600, 400};
  L.ButtonPanel = {610, 0, 290, 30};
  L.RightPanels = {610, 33, 290, 607};
  return L;
}

TEST_F(ViewSession, ResizePlacesThePanelsAndTheViewerAndTellsTheWindow) {
  int Placed = 0;
  Form->ViewControl.Area.LayoutChanged = [&] { ++Placed; };
  Form->ViewControl.Area.Record(900, 640, DesignedArea());
  EXPECT_EQ(Form->ViewControl.Area.Design().Spacing1, 6);
  Form->ViewControl.FormResize(1200, 800);
  EXPECT_GE(Placed, 1);
  const TViewAreaLayout& L = Form->ViewControl.Area.Layout();
  // The window grows 300 wide and 160 high; the right-hand panels and the button panel move right
  // by 300, and the right panels and the container grow by 160.
  EXPECT_EQ(L.RightPanels, (TRect{910, 33, 290, 767}));
  EXPECT_EQ(L.ButtonPanel, (TRect{910, 0, 290, 30}));
  EXPECT_EQ(L.ContainerPanel, (TRect{0, 0, 904, 800}));
  // The height is 800 minus 40, giving 760; the width is 760 times 2/3, about 507; x is (904 minus
  // 507) / 2, about 198; y is (800 minus 760) / 2 plus 10, giving 30.
  EXPECT_EQ(L.Panel2, (TRect{198, 30, 507, 760})) << "2 wide by 3 high, 40 to spare, 10 below centre";
  EXPECT_TRUE(Form->ViewControl.View.Navigator.FBlockMove) << "the mouse move after a resize does not turn the view";
}

TEST_F(ViewSession, ResizeRedrawsOnlyWhenNotStreaming) {
  Form->ViewControl.Area.Record(900, 640, DesignedArea());
  ResetRedraws();
  Form->ViewControl.FormResize(1000, 700);
  // While streaming, a resize does not redraw.
  EXPECT_EQ(Redraws(), 0);
  Form->Session.EnterStoppedState();
  Form->ViewControl.FormResize(1000, 700);
  EXPECT_EQ(Redraws(), 1);
  Form->ViewControl.Closing();
  Form->ViewControl.FormResize(1000, 700);
  // After Closing, a resize no longer redraws even when stopped.
  EXPECT_EQ(Redraws(), 1);
}

TEST_F(ViewSession, FlippedMatrixAndTheGestureDemoTakeTheOtherAspect) {
  Form->ViewControl.Area.Record(900, 640, DesignedArea());
  Form->ViewControl.FormResize(1200, 800);
  Form->ViewControl.FlipLeftButtonClick(TRotateButton::FlipRight);
  // Flipped, the width is 904 minus 40, giving 864; the height is 864 times 2/3, giving 576; y is
  // (800 minus 576) / 2 plus 10, giving 122.
  EXPECT_EQ(Form->ViewControl.Area.Layout().Panel2, (TRect{20, 122, 864, 576})) << "3 wide by 2 high";
  Form->ViewControl.FlipLeftButtonClick(TRotateButton::FlipRight);
  EXPECT_EQ(Form->ViewControl.Area.Layout().Panel2, (TRect{198, 30, 507, 760}));
  Form->ViewControl.ShowGestureDemo(true);
  // The gesture demo takes the same 3-wide layout as the flipped matrix.
  EXPECT_EQ(Form->ViewControl.Area.Layout().Panel2, (TRect{20, 122, 864, 576}));
}

// ---- Engineering mode ----

TEST_F(ViewSession, BothShiftKeysSwitchTheEngineeringModeOnAndOff) {
  // A reference, so Page follows FActivePage through both key presses.
  const int& Page = Form->SettingsForm.FActivePage;
  TControlStates& Settings = Form->SettingsForm.Controls;
  EXPECT_FALSE(Settings["EngineeringNavButton"].Visible);

  Form->Engineering.EngineeringKeyDown();
  EXPECT_TRUE(Settings["EngineeringNavButton"].Visible);
  EXPECT_TRUE(Settings["MMAccessTypeRadio"].Visible);
  EXPECT_TRUE(Settings["CustomHexCheck"].Visible);
  EXPECT_EQ(Page, 9) << "the Engineering page";
  // The first press shows the settings window once, on the engineering page.
  EXPECT_EQ(Host.TimesShown(TFormId::SettingsForm), 1);
  EXPECT_TRUE(HasMessage("Engineering Enabled", TVrlItemType::aInfo));

  Settings.SetValue("MMAccessTypeRadio", 1);
  Settings.SetChecked("CustomHexCheck", true);
  Form->Engineering.EngineeringKeyDown();
  EXPECT_FALSE(Settings["EngineeringNavButton"].Visible);
  EXPECT_FALSE(Settings["MMAccessTypeRadio"].Visible);
  // Switching off also resets the radio to 0 and unticks the custom hex box, so no engineering
  // access mode outlives the mode.
  EXPECT_EQ(Settings["MMAccessTypeRadio"].Value, 0);
  EXPECT_FALSE(Settings["CustomHexCheck"].Visible);
  EXPECT_FALSE(Settings["CustomHexCheck"].Checked);
  EXPECT_TRUE(Settings["MMSizeReadSpin"].Enabled) << "memory-map access again, of any size";
  EXPECT_EQ(Page, 0) << "back to the Setup page";
  EXPECT_TRUE(HasMessage("Engineering Disabled", TVrlItemType::aInfo));
}

class TShownCtSetup : public ICtSetupForm {
public:
  // Stub window that always reports itself visible and counts toggle calls; every other call does
  // nothing.
  void UpdateList() override {}
  void ClearList() override {}
  bool Outdated() const override { return false; }
  bool UpdatePref() const override { return false; }
  bool Visible() const override { return true; }
  void ToggleUpdateCustomButton() override { ++Toggles; }
  int Toggles = 0;
};

TEST_F(ViewSession, WithTheCtSetupWindowShownTheKeysOnlyToggleItsCustomUpdateButton) {
  TShownCtSetup CtSetup;
  Form->CtPlugHandling.AttachCtSetupForm(&CtSetup);
  // With a visible CtSetup window, the keys only toggle its button: engineering mode stays off and
  // no message is logged.
  Form->Engineering.EngineeringKeyDown();
  EXPECT_EQ(CtSetup.Toggles, 1);
  EXPECT_FALSE(Form->SettingsForm.Controls["EngineeringNavButton"].Visible);
  EXPECT_FALSE(HasMessage("Engineering Enabled", TVrlItemType::aInfo));
  // Detached before CtSetup goes out of scope at the end of the test.
  Form->CtPlugHandling.AttachCtSetupForm(nullptr);
}

}  // namespace
}  // namespace sessiontest
