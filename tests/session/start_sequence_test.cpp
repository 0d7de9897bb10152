// The Start button against the simulated CT and chip: the normal start of a KTP810 2.2, the
// firmware offers, an unsupported device, the start-up load option, stopping, registers missing
// from the memory map, and a CT that goes away during the start or the settings read.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <QTimer>

#include "SessionFixture.h"

namespace sessiontest {
namespace {

constexpr int kSettledFrames = kStreamingRestartCount + 1;  // frames dropped after each stream start

// Adds helpers that drive the Start button, feed frames, and summarise prompts, messages and the
// CT state.
class StartSequence : public SessionFixture {
protected:
  // Start, the settings read through the stream, then Frames stream frames to the handler.
  void StartAndStream(int Frames) {
    Form->SessionHost.StartButtonClick();
    // The start begins a settings read through the stream, and frames are fed only after that read
    // ends.
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    Stream(Frames);
  }

  void Stream(int Frames) {
    // The decode count is taken before the frames are emitted, so the wait below counts only new
    // decodes.
    const uint64_t Before = Form->Session.FramesDecoded();
    ASSERT_EQ(EmitFrames(Frames), Frames);
    // The wait allows kSettledFrames fewer decodes than frames sent, as after a stream start; with
    // 10 frames it waits for at least 10 - kSettledFrames new decodes.
    ASSERT_TRUE(PumpUntil([&] { return Form->Session.FramesDecoded() >= Before + Frames - kSettledFrames; }));
  }

  int ErrorItems() const {
    int Count = 0;
    // Counts only error items and skips info items such as progress lines.
    for (int i = 0; i < Form->Session.MessageBox.Count(); ++i) Count += Form->Session.MessageBox.Items(i).Type == TVrlItemType::aError;
    return Count;
  }

  std::vector<std::string> Questions() const {
    std::vector<std::string> Texts;
    for (const auto& Asked : Prompt.Asked) Texts.push_back(Asked.Text);
    return Texts;
  }

  // Copies the simulated CT's streaming flag out through the capture.
  bool CtStreams() {
    bool Streaming = false;
    WithCT([&](TSimCT& C) { Streaming = C.IsStreaming(); });
    return Streaming;
  }

  // Searches the whole wire log for the one command.
  bool Sent(int Command) const {
    const std::vector<int> Commands = WireCommands();
    return std::find(Commands.begin(), Commands.end(), Command) != Commands.end();
  }
};

TEST_F(StartSequence, KTP810WithCurrentFirmwareStartsWithoutQuestionsAndDecodesFrames) {
  StartAndStream(10);
  // Current firmware raises no prompt.
  EXPECT_TRUE(Prompt.Asked.empty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Configuration Tool connected: Virelo CT210",
                                                  "Starting Device | Please wait...", "KTP810 - 40.15.2.2",
                                                  "Device Startup completed!"}));
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
  EXPECT_EQ(Form->Controls["StartButton"].Caption, "Stop");
  EXPECT_TRUE(Form->Controls["PauseButton"].Enabled);
  EXPECT_TRUE(Form->SettingsForm.Controls["UpdateAllSettings"].Enabled);
  EXPECT_TRUE(Form->Session.IsStreaming());
  EXPECT_TRUE(CtStreams());
  // The first kSettledFrames of the ten frames are dropped after the stream start, and the rest
  // are decoded.
  EXPECT_EQ(Form->Session.FramesDecoded(), 10u - kSettledFrames);
  EXPECT_EQ(Form->Session.LiveData.PrevCycleTime, 10) << "the chip's 100 Hz cycle came through the decode";
  EXPECT_EQ(Form->Controls["ModePanel"].Caption, "Active Mode") << "frame processing ran";
  // The settings image is the chip's, and "Setup Complete" was sent back to it.
  std::vector<uint8_t> Image;
  WithChip([&](TSimTrackpad& Chip) { Image = Chip.DefaultSettingsImage(); });
  // The image read through the stream matches the chip's default settings from its first byte.
  EXPECT_TRUE(std::equal(Image.begin(), Image.end(), Form->Session.Transfer.FAllNonVol.begin()));
  EXPECT_TRUE(Form->SettingsForm.Controls["SetupCompleteCheck"].Checked);
  uint8_t Config0 = 0;
  WithChip([&](TSimTrackpad& Chip) { Chip.Read(Form->Session.Addresses.adr_ConfigSettings0, 1, &Config0); });
  // Bit 0x40 of the chip's ConfigSettings0 is where the check finds Setup Complete.
  EXPECT_TRUE(Config0 & 0x40);
}

TEST_F(StartSequence, ManualStartLeavesSetupCompleteUncheckedAndUnsent) {
  // A manual start skips the Setup Complete step: the box stays unchecked, the chip's bit stays
  // clear and no start-up work remains pending.
  Form->Controls["ManualSetupCheck"].Checked = true;
  StartAndStream(8);
  EXPECT_FALSE(Form->SettingsForm.Controls["SetupCompleteCheck"].Checked);
  // Config0 starts at 0xFF, so the expectation fails unless the read overwrites it with a value
  // whose bit 0x40 is clear.
  uint8_t Config0 = 0xFF;
  WithChip([&](TSimTrackpad& Chip) { Chip.Read(Form->Session.Addresses.adr_ConfigSettings0, 1, &Config0); });
  EXPECT_FALSE(Config0 & 0x40);
  EXPECT_FALSE(Form->Session.Transfer.StartupPending());
}

TEST_F(StartSequence, DecliningTheUpdateOfOutdatedFirmwareWarnsAndStarts) {
  // Firmware 1.5 counts as outdated here. The update offer is cancelled, and then the
  // older-firmware warning is acknowledged with OK.
  UseChip(TSimChipConfig::For(TSimDevice::KTP810, 1, 5));
  Prompt.Answer({TModalResult::mrCancel, TModalResult::mrOk});
  StartAndStream(8);
  EXPECT_EQ(Questions(), (std::vector<std::string>{
                             "The connected KTP810's firmware outdated and an update is recommended.\n\n"
                             "Click 'Ok' to update the firmware now.",
                             "The GUI is designed for a newer version of the KTP8xx-R200 trackpad firmware. Some "
                             "of the functionality could be affected by this."}));
  EXPECT_EQ(Prompt.Asked[1].Type, TMsgDlgType::mtWarning);
  EXPECT_TRUE(HasMessage("KTP810 - 40.15.1.5", TVrlItemType::aInfo));
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
  EXPECT_GT(Form->Session.FramesDecoded(), 0u);
}

TEST_F(StartSequence, DecliningAMinorUpdateStartsWithoutTheWarning) {
  // Firmware 2.1 brings only the update offer, and declining it starts without the warning.
  UseChip(TSimChipConfig::For(TSimDevice::KTP810, 2, 1));
  Prompt.Answer({TModalResult::mrCancel});
  StartAndStream(8);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_TRUE(HasMessage("KTP810 - 40.15.2.1", TVrlItemType::aInfo));
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
}

TEST_F(StartSequence, UnsupportedDeviceEndsStoppedWithItsNumbersAndTheDUTOff) {
  TSimChipConfig Chip = TSimChipConfig::For(TSimDevice::KTP830);
  Chip.ProjectNumber = 16;
  UseChip(Chip);
  // OK answers the single unsupported-device box.
  Prompt.Answer({TModalResult::mrOk});
  Form->SessionHost.StartButtonClick();
  EXPECT_EQ(Questions(), (std::vector<std::string>{"Unsupported KTP8XX version!\n\nUnable to continue."}));
  EXPECT_EQ(Messages().back(), "Device Version : 58.16.2.2");
  EXPECT_FALSE(HasMessage("Starting Device | Please wait...", TVrlItemType::aInfo));
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Unsupported);
  // The unsupported flag is cleared again when the start ends.
  EXPECT_FALSE(Form->Session.Firmware.FUnsupportedDevice);
  EXPECT_FALSE(Form->Session.PowerOn());
  EXPECT_FALSE(Link().PowerOn);
  EXPECT_EQ(Form->Controls["StartButton"].Caption, "Start");
  // The settings are never read, because the start stops before the long read.
  EXPECT_FALSE(Sent(ctcmd::ReadLongBuffer));
}

// The start-up load option without a chosen file has nothing to load: the chip's own settings are
// read instead, so that the session runs with a stream and settings that match the chip.
TEST_F(StartSequence, StartUpLoadOptionWithoutAFileReadsTheChipsSettings) {
  // Load settings on start is set with no file chosen.
  Form->SettingsForm.LoadSettings = true;
  StartAndStream(10);
  EXPECT_TRUE(Prompt.Asked.empty());
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
  // The chip's settings are read through the long buffer instead of from a file.
  EXPECT_TRUE(Sent(ctcmd::ReadLongBuffer));
  EXPECT_TRUE(HasMessage("No settings file chosen: the settings are read from the device", TVrlItemType::aInfo));
  EXPECT_TRUE(HasMessage("Device Startup completed!", TVrlItemType::aInfo));
  EXPECT_EQ(Form->Session.FramesDecoded(), 10u - kSettledFrames);
  EXPECT_FALSE(Form->SettingsForm.Controls["LoadSettingsButton"].Enabled) << "no settings file chosen";
}

TEST_F(StartSequence, StartUpLoadOptionWithAFileStartsTheStreamOnceOnly) {
  Form->SettingsForm.LoadSettings = true;
  Form->SettingsFile = (Folder / "chosen.ini").string();
  int Loads = 0;
  // The settings file writes its non-volatile block, which restarts the stream already.
  Form->SessionHost.SettingsFileLoader = [&] {
    ++Loads;
    return Form->Session.Access.RestartStreaming();
  };
  Form->SessionHost.StartButtonClick();
  // The loader ran exactly once, and the stream still runs after the start.
  EXPECT_EQ(Loads, 1);
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
  EXPECT_TRUE(Prompt.Asked.empty());
  EXPECT_TRUE(HasMessage("Loading settings file | Please wait...", TVrlItemType::aInfo));
  EXPECT_TRUE(CtStreams());
  EXPECT_TRUE(Form->SettingsForm.Controls["LoadSettingsButton"].Enabled);
}

TEST_F(StartSequence, StartUpLoadOptionStartsTheStreamWhenTheLoadDidNot) {
  Form->SettingsForm.LoadSettings = true;
  Form->SettingsFile = (Folder / "chosen.ini").string();
  // This loader succeeds without touching the stream, so the start has to start it itself, and the
  // CT streams afterwards.
  Form->SessionHost.SettingsFileLoader = [] { return true; };
  Form->SessionHost.StartButtonClick();
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
  EXPECT_TRUE(CtStreams());
}

TEST_F(StartSequence, StopInEventModeStopsThenLeavesEventMode) {
  StartAndStream(8);
  // Event mode is entered during a running session, before the stop.
  ASSERT_TRUE(Form->Session.Access.SwitchToEventMode());
  ASSERT_TRUE(Link().EventMode);
  ClearWire();
  Form->SessionHost.StartButtonClick();
  // The stop must end with the stream stop, the power-off, and then leaving event mode with
  // SetupComms and a ready wait; only the last five commands of the log are compared.
  const std::vector<int> Stop{ctcmd::StopStreaming, ctcmd::PowerOff, ctcmd::EventMode, ctcmd::SetupComms,
                              ctcmd::WaitForRdy};
  const std::vector<int> Commands = WireCommands();
  ASSERT_GE(Commands.size(), Stop.size());
  EXPECT_TRUE(std::equal(Stop.begin(), Stop.end(), Commands.end() - static_cast<std::ptrdiff_t>(Stop.size())))
      << testing::PrintToString(Commands);
  EXPECT_FALSE(Link().EventMode);
  EXPECT_FALSE(Form->Session.Access.EventMode());
  EXPECT_FALSE(CtStreams());
  EXPECT_FALSE(Link().PowerOn);
  EXPECT_EQ(Form->Controls["StartButton"].Caption, "Start");
  EXPECT_FALSE(Form->Controls["PauseButton"].Enabled);
  EXPECT_FALSE(Form->SettingsForm.Controls["UpdateAllSettings2"].Enabled);
  EXPECT_FALSE(Form->Session.PowerOn() || Form->Session.IsStreaming());
}

TEST_F(StartSequence, NothingHappensWhileAFirmwareUpdateRuns) {
  // In the Updating state the Start button sends nothing and logs nothing.
  Form->Session.SetState(TSessionState::Updating);
  const int Items = Form->Session.MessageBox.Count();
  Form->SessionHost.StartButtonClick();
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Form->Session.MessageBox.Count(), Items);
}

TEST_F(StartSequence, RegistersMissingFromTheMemoryMapRefuseTheStartByName) {
  // The map file is read whole in binary mode so that its "\r" line ends survive for the row
  // search.
  std::ifstream In(MemoryMapFileName(Form->Environment.AppPath()), std::ios::binary);
  std::string Map{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  for (const std::string Name : {"LPATIC", "ATIC"}) {
    const std::string Row = ";" + Name + ";" + Name + "\r";  // the name in both map columns
    const size_t At = Map.find(Row);
    ASSERT_NE(At, std::string::npos) << Name;
    // Renaming the row to Unnamed in both columns removes LPATIC and ATIC by name while keeping
    // the row itself.
    Map.replace(At, Row.size(), ";Unnamed;Unnamed\r");
  }
  // The edited map is loaded from memory, so the file on disk is not changed.
  Form->Session.MemoryMap.LoadMemoryMapFromBytes(Map);
  Form->SessionHost.StartButtonClick();
  // The start names each missing register with its adr_ prefix in one error item and sends
  // nothing.
  EXPECT_EQ(Messages().back(), "Memory map lacks registers needed for a session: adr_LPATIC, adr_ATIC");
  EXPECT_EQ(Form->Session.MessageBox.Items(Form->Session.MessageBox.Count() - 1).Type, TVrlItemType::aError);
  EXPECT_FALSE(HasMessage("Starting Device | Please wait...", TVrlItemType::aInfo));
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Failed);
  EXPECT_EQ(Form->Controls["StartButton"].Caption, "Start");
}

TEST_F(StartSequence, TheStartClearsTheDrawingTheViewerKeeps) {
  const uint32_t Generation = Form->ViewControl.View.DrawingGeneration();
  // A non-zero index lets the check show that the start reset it to 0.
  Form->Session.LiveData.FDrawBufIndex = 42;
  Form->SessionHost.StartButtonClick();
  // A changed generation shows that the viewer's drawing was cleared.
  EXPECT_NE(Form->ViewControl.View.DrawingGeneration(), Generation);
  EXPECT_EQ(Form->Session.LiveData.FDrawBufIndex, 0);
}

TEST_F(StartSequence, WithoutAMemoryMapTheStartIsRefusedAndNothingIsSent) {
  Form->Session.MemoryMap.LoadMemoryMapFromBytes("");  // as after a missing or unreadable file
  Form->SessionHost.StartButtonClick();
  // With an empty map there is no map column, so the message reports all registers as missing.
  EXPECT_EQ(Messages().back(), "Memory map lacks registers needed for a session: all (no map column)");
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Failed);
  EXPECT_EQ(Form->Controls["StartButton"].Caption, "Start");
}

// A long read whose data never come (here: the CT filter lets no packet through) ends after its
// time limit; the session streams on and can read again.
TEST_F(StartSequence, SettingsReadWithoutDataEndsAtItsTimeLimitAndTheSessionGoesOn) {
  // CT ID 3 filters out every packet, so the settings read receives no data.
  Form->Session.CTIDSpin = 3;
  Form->SessionHost.StartButtonClick();
  ASSERT_TRUE(Form->Session.Transfer.Reading());
  ASSERT_TRUE(Form->Session.Transfer.LongReadTimer.isActive());
  // The long read's time limit is 3000 ms on a QTimer.
  EXPECT_EQ(Form->Session.Transfer.LongReadTimer.interval(), 3000);
  // A short pump runs the event loop, and the read is still waiting afterwards.
  PumpUntil([] { return false; }, 4);
  ASSERT_TRUE(Form->Session.Transfer.Reading());
  ClearWire();

  // The timeout handler is called directly instead of waiting three seconds.
  Form->Session.Transfer.LongReadTimerTimer();
  EXPECT_FALSE(Form->Session.Transfer.Reading());
  EXPECT_FALSE(Form->Session.Transfer.StartupPending());
  EXPECT_EQ(Messages().back(), "No settings received from device!");
  EXPECT_EQ(ErrorItems(), 1);
  // After the timeout, only the stream restart is sent.
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::SetLongStreamingLength, ctcmd::StartLongStreaming}));

  // CT ID 0 lets packets through again, so streaming and a second read both work.
  Form->Session.CTIDSpin = 0;
  Stream(10);
  EXPECT_EQ(Form->Session.FramesDecoded(), 10u - kSettledFrames);
  ASSERT_TRUE(Form->Session.Transfer.ReadAllVol(false));
  ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
  EXPECT_EQ(Form->SettingsForm.Controls["ChangeLabel"].Caption, "All settings updated from device");
}

// Answers every question like the user who declines, and pulls the CT out at the first one.
class TUnplugAtFirstQuestion : public IPrompt {
public:
  // Ct identifies the CT on the simulated bus that is unplugged.
  explicit TUnplugAtFirstQuestion(int Ct) : FCt(Ct) {}
  std::vector<std::string> Asked;
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons Buttons) override {
    // Only the first question unplugs the CT, since Asked is empty only then.
    if (Asked.empty()) TSimBus::Instance().Unplug(FCt);
    Asked.push_back(Text);
    // OK/Cancel boxes get Cancel, which declines the offer; any other box gets OK.
    return Buttons == TMsgDlgButtons::mbOKCancel ? TModalResult::mrCancel : TModalResult::mrOk;
  }

private:
  int FCt;
};

TEST_F(StartSequence, CTUnpluggedDuringTheStartEndsTheSessionWithOneMessage) {
  // Outdated firmware makes the start ask the update offer, and that question is where the CT is
  // pulled.
  UseChip(TSimChipConfig::For(TSimDevice::KTP810, 1, 5));
  TUnplugAtFirstQuestion Unplugging(Ct);
  // The fixture's form is replaced by one built on the unplugging prompt, and the old form is
  // destroyed first.
  Form.reset();
  Form = std::make_unique<TMainForm>(*Controller, Unplugging, Host);
  Form->FormCreate();
  const int ErrorsBefore = ErrorItems();

  Form->SessionHost.StartButtonClick();
  Controller->DeviceChange();  // what the hot-plug monitor does
  // The pump and the directly fired long-read timeout end any read that is still pending.
  PumpUntil([] { return false; }, 4);
  Form->Session.Transfer.LongReadTimerTimer();

  // The unplug adds exactly one new error item: the disconnect message.
  EXPECT_EQ(ErrorItems(), ErrorsBefore + 1) << testing::PrintToString(Messages());
  EXPECT_EQ(Messages().back(), "Streaming device disconnected!");
  EXPECT_EQ(Unplugging.Asked.size(), 2u) << "the update offer and the older-firmware notice, nothing more";
  EXPECT_FALSE(Form->Session.PowerOn() || Form->Session.IsStreaming() || Form->Session.Transfer.Reading());
  EXPECT_EQ(Form->Controls["StartButton"].Caption, "Start");
  // With the CT gone, the Start button is disabled as well as reset to "Start".
  EXPECT_FALSE(Form->Controls["StartButton"].Enabled);
}

TEST_F(StartSequence, CTUnpluggedDuringTheSettingsReadEndsTheSessionWithOneMessage) {
  Form->SessionHost.StartButtonClick();
  // The unplug happens while the long read of the settings is still running.
  ASSERT_TRUE(Form->Session.Transfer.Reading());
  const int ErrorsBefore = ErrorItems();

  TSimBus::Instance().Unplug(Ct);
  Controller->DeviceChange();
  PumpUntil([] { return false; }, 4);
  Form->Session.Transfer.LongReadTimerTimer();

  EXPECT_EQ(ErrorItems(), ErrorsBefore + 1) << testing::PrintToString(Messages());
  EXPECT_EQ(Messages().back(), "Streaming device disconnected!");
  EXPECT_TRUE(Prompt.Asked.empty());
  // None of power, stream, read or pending start-up survives the unplug.
  EXPECT_FALSE(Form->Session.PowerOn() || Form->Session.IsStreaming() || Form->Session.Transfer.Reading() || Form->Session.Transfer.StartupPending());
  EXPECT_FALSE(HasMessage("Device Startup completed!", TVrlItemType::aInfo));
}

// The firmware check may end the session itself (here the identification read fails and event
// mode cannot be reached): the start says so and leaves no progress item behind.
TEST_F(StartSequence, FirmwareCheckThatEndsTheSessionWarnsAndLeavesNoProgressItem) {
  // The identification read fails and ready never comes, so the fall-back to event mode fails too.
  WithCT([](TSimCT& C) {
    C.InjectErrorReply(0x1203, ctcmd::I2CRead);
    C.Faults().ReadyNeverComes = true;
  });
  Prompt.Answer({TModalResult::mrOk});
  Form->SessionHost.StartButtonClick();
  // The only question is the read-error box.
  EXPECT_EQ(Questions(), (std::vector<std::string>{"Error reading from device!"}));
  EXPECT_FALSE(HasMessage("Starting Device | Please wait...", TVrlItemType::aInfo)) << testing::PrintToString(Messages());
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Failed);
  // The session returns to Idle, with both the DUT and the link unpowered.
  EXPECT_EQ(Form->Session.State(), TSessionState::Idle);
  EXPECT_FALSE(Form->Session.PowerOn() || Link().PowerOn);
  EXPECT_EQ(Form->Controls["StartButton"].Caption, "Start");
}

// The pause after powering the DUT off lets the event loop run: what was posted before the start
// runs after the power-off and before the CT set-up.
TEST_F(StartSequence, PauseAfterPowerOffKeepsTheEventLoopRunning) {
  std::vector<int> SentBeforePosted;
  bool Ran = false;
  // The zero-delay timer is queued before the start and runs at the first event-loop pass,
  // recording what had been sent by then.
  QTimer::singleShot(0, [&] {
    Ran = true;
    SentBeforePosted = WireCommands();
  });
  StartAndStream(8);
  ASSERT_TRUE(Ran);
  // By that pass the start had sent only the stream stop and the power-off, so the pause comes
  // after the power-off and before any CT set-up.
  EXPECT_EQ(SentBeforePosted, (std::vector<int>{ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::PowerOff}));
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
}

// What happens in the pause may end the session (a stop, the window closing): the start then
// goes no further, and a later start works.
TEST_F(StartSequence, SessionEndedDuringThePauseAfterPowerOffEndsTheStart) {
  // Stop is queued to run during the pause, which ends the session before the DUT is powered.
  QTimer::singleShot(0, [&] { Form->Session.Stop(); });
  Form->SessionHost.StartButtonClick();
  EXPECT_FALSE(Sent(ctcmd::PowerOn));
  EXPECT_FALSE(Link().PowerOn);
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Failed);
  EXPECT_EQ(Form->Session.State(), TSessionState::Idle);
  EXPECT_FALSE(HasMessage("Starting Device | Please wait...", TVrlItemType::aInfo));
  EXPECT_TRUE(Prompt.Asked.empty());
  // A normal start afterwards runs.
  StartAndStream(8);
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
}

// Stream errors of the CT are counted beside the missed frames; each code's text is an error item
// the first time the code comes in a session.
TEST_F(StartSequence, StreamErrorsAreCountedAndEachCodeReportedOncePerSession) {
  // The CT sends each code as a stream error report.
  const auto SendErrors = [this](std::vector<uint8_t> Codes) {
    WithCT([&](TSimCT& C) {
      for (uint8_t Code : Codes) C.SendStreamError(Code);
    });
  };
  StartAndStream(8);
  const int Before = Form->Session.MessageBox.Count();
  // Two reports of 0x0E and one of 0x0F count as three errors but give two items, one per code.
  SendErrors({0x0E, 0x0E, 0x0F});
  // With kSettledFrames + 2 frames, Stream waits for at least two new decodes, and these frames
  // follow the error reports.
  Stream(kSettledFrames + 2);
  EXPECT_EQ(Form->Session.StreamErrors(), 3u);
  const std::vector<std::string> All = Messages();
  EXPECT_EQ(std::vector<std::string>(All.begin() + Before, All.end()),
            (std::vector<std::string>{ErrorCodeToText(0x0E), ErrorCodeToText(0x0F)}));
  EXPECT_EQ(ErrorItems(), 2);
  EXPECT_TRUE(Form->SettingsForm.Controls["DataMissLabel"].Visible);
  EXPECT_EQ(Form->SettingsForm.Controls["DataMissLabel"].Caption,
            "Some Data Missed (missed 0, dropped 0, stream errors 3)");

  // This click stops the session, and the next start begins a new one.
  Form->SessionHost.StartButtonClick();  // Stop
  StartAndStream(8);
  SendErrors({0x0F});
  Stream(kSettledFrames + 2);
  // The counter carries on across sessions (3 + 1 = 4), while the once-per-session reporting
  // starts over, so 0x0F is reported again.
  EXPECT_EQ(Form->Session.StreamErrors(), 4u);
  EXPECT_EQ(Messages().back(), ErrorCodeToText(0x0F)) << "reported again in the new session";
  EXPECT_EQ(ErrorItems(), 3);
}

// Reports the HID layer dropped because the GUI thread fell behind are shown with the missed frames.
TEST_F(StartSequence, ReportsDroppedBeforeTheGuiThreadAreShownWithTheMissedFrames) {
  // The dropping controller wraps the fixture's controller, and the form is rebuilt on it.
  TDroppingController Dropping(*Controller);
  Form.reset();
  Form = std::make_unique<TMainForm>(Dropping, Prompt, Host);
  Form->FormCreate();
  StartAndStream(8);
  // Nothing has been dropped yet, so the label stays hidden.
  EXPECT_FALSE(Form->SettingsForm.Controls["DataMissLabel"].Visible);
  // Setting Extra to 5 makes the wrapper drop five reports, which the label shows as "dropped 5".
  Dropping.Extra = 5;
  Stream(kSettledFrames + 1);
  EXPECT_EQ(Form->Session.ReportsDropped(), 5u);
  EXPECT_TRUE(Form->SettingsForm.Controls["DataMissLabel"].Visible);
  EXPECT_EQ(Form->SettingsForm.Controls["DataMissLabel"].Caption,
            "Some Data Missed (missed 0, dropped 5, stream errors 0)");
  Form.reset();  // before the layer it was made on
}

// Every fault the simulated CT can inject, present from the start on: the start ends running
// (where the fault does no harm) or with its message, never with a progress item left, and a
// start without the fault runs afterwards.
struct TStartFault {
  // Name becomes the test-name suffix, so each entry needs a distinct one.
  const char* Name;
  std::function<void(TSimCT&)> Inject;
  const char* Warning;    // the warning box the start ends with; null when it runs or says nothing
  uint16_t ErrorItem;     // the result code whose text ends the message list; 0 for none
  // When true, the start is expected to end running rather than failed.
  bool Runs;
};

// Runs the StartSequence helpers once for each entry of kStartFaults.
class StartFaults : public StartSequence, public testing::WithParamInterface<TStartFault> {};

TEST_P(StartFaults, StartEndsRunningOrWithAMessageAndCanStartAgain) {
  const TStartFault& Fault = GetParam();
  // The fault is in place before the Start button is pressed.
  WithCT([&](TSimCT& C) { Fault.Inject(C); });
  // An OK answer is queued only for faults that end in a warning box.
  if (Fault.Warning) Prompt.Answer({TModalResult::mrOk});
  Form->Session.VireloHidTool1.ReadThreadTimeout = 300;  // a CT that never answers costs this per command
  Form->SessionHost.StartButtonClick();
  PumpUntil([&] { return !Form->Session.Transfer.Reading(); });
  Form->Session.VireloHidTool1.ReadThreadTimeout = 1500;

  // No progress message ending in "| Please wait..." may appear, except "Starting Device" when the
  // start runs.
  for (const std::string& Text : Messages())
    EXPECT_FALSE(Text.ends_with("| Please wait...") && !(Fault.Runs && Text == "Starting Device | Please wait..."))
        << Text;
  if (Fault.Runs) {
    EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
    EXPECT_TRUE(Prompt.Asked.empty()) << Questions().front();
    EXPECT_TRUE(HasMessage("Device Startup completed!", TVrlItemType::aInfo)) << testing::PrintToString(Messages());
    EXPECT_EQ(ErrorItems(), 0) << testing::PrintToString(Messages());
    // A running start must also decode a stream before it is stopped again.
    Stream(10);
    Form->SessionHost.StartButtonClick();  // Stop
  } else {
    EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Failed);
    EXPECT_EQ(Questions(), Fault.Warning ? std::vector<std::string>{Fault.Warning} : std::vector<std::string>{});
    if (Fault.ErrorItem) {
      EXPECT_EQ(Messages().back(), ErrorCodeToText(Fault.ErrorItem));
    }
    // A failed start must leave at least one error item or question.
    EXPECT_GE(ErrorItems() + static_cast<int>(Prompt.Asked.size()), 1) << "the start says why it ended";
    EXPECT_FALSE(Form->Session.PowerOn());
  }
  EXPECT_EQ(Form->Controls["StartButton"].Caption, "Start");
  EXPECT_EQ(Form->Session.State(), TSessionState::Idle);

  // Resetting the faults to a default TSimCtFaults lets the follow-up start run without the fault.
  WithCT([](TSimCT& C) { C.Faults() = TSimCtFaults{}; });
  Prompt.Asked.clear();
  StartAndStream(10);
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
  EXPECT_TRUE(Prompt.Asked.empty());
}

// Each entry gives the fault, the warning box the start ends with, the code whose text ends the
// log, and whether the start still runs.
const TStartFault kStartFaults[] = {
    {"NoAnswer", [](TSimCT& C) { C.Faults().NoAnswer = true; }, "Unable to start device streaming!", 0, false},
    {"StaleReplyFirst", [](TSimCT& C) { C.Faults().StaleReplyFirst = true; }, nullptr, 0, true},
    {"ErrorReplyToTheCTSetUp", [](TSimCT& C) { C.InjectErrorReply(0x0101, ctcmd::SetICType); },
     "Unable to start device streaming!", 0, false},
    // The power-on result is not looked at; the controller behind the refused power-on does not answer.
    {"PowerOnRefused", [](TSimCT& C) { C.Faults().Busy = true; }, "Error reading from device!", 0, false},
    {"ErrorReplyToTheReadyWait", [](TSimCT& C) { C.InjectErrorReply(0x3001, ctcmd::WaitForRdy); }, nullptr, 0x3001,
     false},
    {"ErrorReplyToTheIdentificationRead", [](TSimCT& C) { C.InjectErrorReply(0x1203, ctcmd::I2CRead); }, nullptr, 0,
     true},
    {"IdentificationWithoutEventMode",
     [](TSimCT& C) {
       C.InjectErrorReply(0x1203, ctcmd::I2CRead);
       C.Faults().ReadyNeverComes = true;
     },
     "Error reading from device!", 0, false},
    {"ErrorReplyToTheSettingsRead", [](TSimCT& C) { C.InjectErrorReply(0x1E03, ctcmd::ReadLongBuffer); }, nullptr, 0,
     true},
    {"CloseWriteRefused", [](TSimCT& C) { C.Faults().RefuseCloseWrite = TCloseWriteRefusal::OutsideEventMode; },
     nullptr, 0, true},
    {"DroppedFrames", [](TSimCT& C) { C.DropFrames(3); }, nullptr, 0, true},
    {"OutOfOrderPackets", [](TSimCT& C) { C.SwapNextLongPackets(); }, nullptr, 0, true},
    {"StreamErrors", [](TSimCT& C) { C.SendStreamError(0x0F); }, nullptr, 0, true},
    {"ReplyDelayedByStreamReports", [](TSimCT& C) { C.Faults().StreamReportsBeforeReply = 4; }, nullptr, 0, true},
};

// The generator turns each entry's Name into its test's name suffix.
INSTANTIATE_TEST_SUITE_P(EveryFault, StartFaults, testing::ValuesIn(kStartFaults),
                         [](const testing::TestParamInfo<TStartFault>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace sessiontest
