// The transfer rules of the session against the simulated CT and chip: result reporting, the power
// check, pausing and restarting the stream, closing the communication window with its fall-back to
// event mode, the shut-down, unknown registers and the I2C set-up.

#include <gtest/gtest.h>

#include <array>

#include "SessionFixture.h"
#include "chip/FrameDecoder.h"
#include "chip/StreamLayout.h"

namespace {

using namespace sessiontest;

// These four bytes are written after a read or by EndCommsWindow; the simulated chip counts each
// accepted one in WindowCloses.
const std::vector<uint8_t> kCloseFrame{0xEE, 0xEE, 0x00, 0x01};

class RegAccessRules : public SessionFixture {
protected:
  int ReportsOf(uint8_t Command) const {
    int Count = 0;
    for (const TWireReport& Report : Wire()) Count += Report.Command() == Command;
    return Count;
  }
  // The count is copied out through the capture because the chip is reached only inside WithChip.
  uint64_t WindowCloses() {
    uint64_t Closes = 0;
    WithChip([&](TSimTrackpad& Chip) { Closes = Chip.WindowCloses(); });
    return Closes;
  }
  // Sets the CT fault that makes it refuse the close frame, either only outside event mode or
  // always.
  void RefuseCloseWrite(TCloseWriteRefusal Refusal) {
    WithCT([&](TSimCT& C) { C.Faults().RefuseCloseWrite = Refusal; });
  }
};

TEST_F(RegAccessRules, HandleResReportsFailuresOutsideALongReadOnly) {
  // A zero result needs no report: HandleRes returns true and the count stays at the single item
  // already present.
  Form->Session.Access.ComRes = 0;
  EXPECT_TRUE(Form->Session.Access.HandleRes());
  EXPECT_EQ(Form->Session.MessageBox.Count(), 1) << "only the CT's arrival";

  ASSERT_TRUE(OpenSession());
  // ReadAllVol starts a long read, so Reading() is true while the next result is handled.
  ASSERT_TRUE(Form->Session.Transfer.ReadAllVol(false, TReadPurpose::SaveSettings));
  ASSERT_TRUE(Form->Session.Transfer.Reading());
  const int Before = Form->Session.MessageBox.Count();
  // During the long read, the failing result 0x0B03 still gives true and adds no item.
  Form->Session.Access.ComRes = 0x0B03;
  EXPECT_TRUE(Form->Session.Access.HandleRes());
  EXPECT_EQ(Form->Session.MessageBox.Count(), Before);

  // Once the transfer has ended, the same code makes HandleRes return false and post exactly one
  // error item with the code's text.
  Form->Session.Transfer.SessionEnded();
  EXPECT_FALSE(Form->Session.Access.HandleRes());
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x0B03), TVrlItemType::aError));
  EXPECT_EQ(Form->Session.MessageBox.Count(), Before + 1);
}

TEST_F(RegAccessRules, NothingIsSentWhileThePowerIsOff) {
  // Without OpenSession the device is unpowered, so each of the three calls fails before sending
  // and adds one "Device power is off!" item.
  EXPECT_FALSE(Form->Session.Access.CommsChecks());
  EXPECT_FALSE(Form->Session.Access.EndCommsWindow());
  EXPECT_FALSE(Form->Session.Firmware.CheckBootloader());
  EXPECT_TRUE(Wire().empty());
  // The first expected entry is taken from Messages() itself, so only the three power messages
  // after the fixture's first item are checked.
  EXPECT_EQ(Messages(), (std::vector<std::string>{Messages()[0], "Device power is off!", "Device power is off!",
                                                  "Device power is off!"}));
}

TEST_F(RegAccessRules, RestartSendsTheSettingsWindowsStreamDefinitionAndSettles) {
  ASSERT_TRUE(OpenSession());
  ClearWire();
  // StartStream runs after ClearWire here, so Sent holds just the two stream-start reports.
  ASSERT_TRUE(StartStream());
  const TStreamLayout& Stream = Form->SettingsForm.Stream;
  const std::vector<TWireReport> Sent = Wire();
  ASSERT_GE(Sent.size(), 2u);
  EXPECT_EQ(Sent[0].Command(), ctcmd::SetLongStreamingLength);
  // The set-up bytes are one entry of kStreamEntryLength per address change. This size and the
  // stream length both travel big-endian, so a length of 300 gives 0x01,0x2C.
  const int SetupSize = kStreamEntryLength * Stream.NoOfAdrChanges;
  EXPECT_EQ(Sent[0].PayloadBytes(4),
            (std::vector<uint8_t>{static_cast<uint8_t>(Stream.FStreamLength >> 8), static_cast<uint8_t>(Stream.FStreamLength),
                                  static_cast<uint8_t>(SetupSize >> 8), static_cast<uint8_t>(SetupSize)}));
  EXPECT_EQ(Sent[1].Command(), ctcmd::StartLongStreaming);
  // The start report carries the first SetupSize bytes of the layout's stream definition.
  EXPECT_EQ(Sent[1].PayloadBytes(SetupSize), std::vector<uint8_t>(Stream.FStreamBytes.begin(),
                                                                   Stream.FStreamBytes.begin() + SetupSize));
  WithCT([](TSimCT& C) { EXPECT_TRUE(C.IsLongStream()); });
  // A restart arms the settling counter at kStreamingRestartCount, and that counter drops the
  // frames that follow.
  EXPECT_TRUE(Form->Session.Settling.FStreamingRestart);
  EXPECT_EQ(Form->Session.Settling.FStreamingRestartCount, kStreamingRestartCount);
}

TEST_F(RegAccessRules, TheFirstSixFramesAfterARestartAreDropped) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  // The settling consumes all six frames after the start, and it ends with none decoded.
  ASSERT_EQ(EmitFrames(6), 6);
  ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Settling.FStreamingRestart; }));
  EXPECT_EQ(Form->Session.FramesDecoded(), 0u);
  // The seventh frame is the first one decoded.
  ASSERT_EQ(EmitFrames(1), 1);
  ASSERT_TRUE(PumpUntil([&] { return Form->Session.FramesDecoded() == 1; }));

  Prompt.Answer({TModalResult::mrOk});
  // CheckBootloader pauses and restarts the stream, so settling starts over: of the next seven
  // frames only one is decoded, giving two in total.
  ASSERT_TRUE(Form->Session.Firmware.CheckBootloader());
  ASSERT_EQ(EmitFrames(7), 7);
  ASSERT_TRUE(PumpUntil([&] { return Form->Session.FramesDecoded() == 2; }));
  EXPECT_FALSE(Form->Session.Settling.FStreamingRestart);
}

TEST_F(RegAccessRules, AReadPausesTheStreamClosesTheWindowAndRestarts) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  // The flag is cleared so that its value after the read shows that this read's restart armed it
  // again.
  Form->Session.Settling.FStreamingRestart = false;
  const uint64_t ClosesBefore = WindowCloses();
  ClearWire();

  Prompt.Answer({TModalResult::mrOk});
  // The bootloader check asks one question, and the OK queued above answers it.
  EXPECT_TRUE(Form->Session.Firmware.CheckBootloader());
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, "Bootloader present");

  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::I2CRead,
                                              ctcmd::CommsWrite, ctcmd::SetLongStreamingLength,
                                              ctcmd::StartLongStreaming}));
  const uint16_t Bootloader = Form->Session.Addresses.adr_Bootloader;
  // The read takes one byte at the bootloader register, address high byte first.
  EXPECT_EQ(Wire()[2].PayloadBytes(3), (std::vector<uint8_t>{static_cast<uint8_t>(Bootloader >> 8),
                                                             static_cast<uint8_t>(Bootloader), 1}));
  EXPECT_EQ(CommsWrites(), std::vector<std::vector<uint8_t>>{kCloseFrame});
  // The chip counts the accepted close frame once.
  EXPECT_EQ(WindowCloses(), ClosesBefore + 1);
  EXPECT_TRUE(Form->Session.Settling.FStreamingRestart);
  WithCT([](TSimCT& C) { EXPECT_TRUE(C.IsStreaming()); });
}

TEST_F(RegAccessRules, APausedSessionIsNeitherStoppedNorRestarted) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  // Pausing the session makes StopStreaming and RestartStreaming return true without sending
  // anything.
  ASSERT_TRUE(Form->Session.Pause());
  ClearWire();
  EXPECT_TRUE(Form->Session.Access.StopStreaming());
  EXPECT_TRUE(Form->Session.Access.RestartStreaming());
  EXPECT_TRUE(Wire().empty());

  Prompt.Answer({TModalResult::mrOk});
  EXPECT_TRUE(Form->Session.Firmware.CheckBootloader());
  // A read in the paused session sends only the read and the close frame, with no stop or restart
  // around them.
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::I2CRead, ctcmd::CommsWrite}));
}

// A stop whose answer this side missed (it timed out here, the CT carried it out) leaves the CT
// not streaming: the next read takes that as stopped, reads, and starts the stream again.
TEST_F(RegAccessRules, AReadAfterAStopTheCtAlreadyCarriedOutGoesAheadAndRestarts) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  // Stopping through the HID tool bypasses the session, which still counts itself as streaming; 0
  // is the tool's success result.
  ASSERT_EQ(Form->Session.VireloHidTool1.StopStreaming(), 0);
  WithCT([](TSimCT& C) { ASSERT_FALSE(C.IsStreaming()); });
  const int Before = Form->Session.MessageBox.Count();
  std::array<int, 8> Thresholds{};
  EXPECT_TRUE(Form->Session.Transfer.ReadGroupFromChip(TSettingsGroup::Thresholds, Thresholds));
  // Non-zero thresholds show that the read returned the chip's values.
  EXPECT_NE(Thresholds, (std::array<int, 8>{}));
  EXPECT_EQ(Form->Session.MessageBox.Count(), Before) << "no error for a stream that was stopped already";
  WithCT([](TSimCT& C) { EXPECT_TRUE(C.IsStreaming()); });
}

TEST_F(RegAccessRules, AFailedTransferLeavesTheStreamPaused) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  // The CT answers the next I2CRead with 0x1203.
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x1203, ctcmd::I2CRead); });
  ClearWire();
  EXPECT_FALSE(Form->Session.Firmware.CheckBootloader());
  // Nothing follows the failed read: no close frame and no restart, so the CT stays stopped.
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::I2CRead}));
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x1203), TVrlItemType::aError));
  WithCT([](TSimCT& C) { EXPECT_FALSE(C.IsStreaming()); });
  // The check fails before it reaches its question, so none is asked.
  EXPECT_TRUE(Prompt.Asked.empty());
}

TEST_F(RegAccessRules, AnUnansweredCloseFrameSwitchesToEventModeAndClosesAgain) {
  ASSERT_TRUE(OpenSession());
  RefuseCloseWrite(TCloseWriteRefusal::OutsideEventMode);
  const uint64_t ClosesBefore = WindowCloses();
  ClearWire();

  // The first close frame is refused. The session then sets up polling comms, enters event mode,
  // waits for ready and sends the close frame again, and the chip accepts it.
  EXPECT_TRUE(Form->Session.Access.EndCommsWindow());
  EXPECT_TRUE(Form->Session.Access.EventMode());
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::CommsWrite, ctcmd::SetupComms, ctcmd::EventMode,
                                              ctcmd::WaitForRdy, ctcmd::CommsWrite}));
  const std::vector<TWireReport> Sent = Wire();
  EXPECT_EQ(Sent[1].PayloadBytes(2), (std::vector<uint8_t>{9, 1}));  // I2C polling, fast
  EXPECT_EQ(Sent[2].Length(), 7);
  EXPECT_EQ(Sent[2].PayloadBytes(7), (std::vector<uint8_t>{1, 0, 60, 0x03, 0xE8, 0, 10}));
  // The wait-for-ready payload is one zero byte.
  EXPECT_EQ(Sent[3].PayloadBytes(1), (std::vector<uint8_t>{0}));
  EXPECT_EQ(CommsWrites(), (std::vector<std::vector<uint8_t>>{kCloseFrame, kCloseFrame}));
  // Only the second close frame is counted, since the refused one never reached the chip.
  EXPECT_EQ(WindowCloses(), ClosesBefore + 1);
  EXPECT_TRUE(Link().EventMode);
  EXPECT_EQ(Form->Session.MessageBox.Count(), 1) << "the refused first close is not reported";
}

TEST_F(RegAccessRules, ACloseFrameRefusedAlsoInEventModeFails) {
  ASSERT_TRUE(OpenSession());
  // With the close refused in event mode as well, EndCommsWindow fails, but the session stays
  // powered and in event mode, and the refusal's code is reported.
  RefuseCloseWrite(TCloseWriteRefusal::Always);
  EXPECT_FALSE(Form->Session.Access.EndCommsWindow());
  EXPECT_TRUE(Form->Session.Access.EventMode());
  EXPECT_TRUE(Form->Session.PowerOn());
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x0B03), TVrlItemType::aError));
}

TEST_F(RegAccessRules, AFailedSwitchToEventModeShutsTheSessionDown) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  // The two controls are set opposite to their idle state, so the checks after the shut-down show
  // that it restored them.
  Form->SettingsForm.Controls.SetEnabled("VoltageCombo", false);
  Form->SettingsForm.Controls.SetEnabled("LoadSettingsButton", true);
  RefuseCloseWrite(TCloseWriteRefusal::Always);
  // Ready never comes, so the switch to event mode cannot complete.
  WithCT([](TSimCT& C) { C.Faults().ReadyNeverComes = true; });
  ClearWire();

  EXPECT_TRUE(Form->Session.Access.EndCommsWindow()) << "the session is over, the caller goes on";
  // After the refused close, SetupComms and EventMode are sent, and then the shut-down sends
  // GetVersion, StopStreaming and PowerOff.
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::CommsWrite, ctcmd::SetupComms, ctcmd::EventMode,
                                              ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::PowerOff}));
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x1A01), TVrlItemType::aError));
  EXPECT_FALSE(Form->Session.PowerOn());
  EXPECT_FALSE(Form->Session.IsStreaming());
  EXPECT_FALSE(Form->Session.Access.EventMode());
  EXPECT_TRUE(Form->SettingsForm.Controls["VoltageCombo"].Enabled);
  EXPECT_FALSE(Form->SettingsForm.Controls["LoadSettingsButton"].Enabled);
  EXPECT_FALSE(Link().PowerOn);
  WithCT([](TSimCT& C) { EXPECT_FALSE(C.IsStreaming()); });
}

TEST_F(RegAccessRules, LeavingEventModeRestoresPlainI2C) {
  ASSERT_TRUE(OpenSession());
  // SwitchToEventMode runs first so that LeaveEventMode has something to undo.
  ASSERT_TRUE(Form->Session.Access.SwitchToEventMode());
  ClearWire();
  Form->Session.Access.LeaveEventMode();
  EXPECT_FALSE(Form->Session.Access.EventMode());
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::EventMode, ctcmd::SetupComms, ctcmd::WaitForRdy}));
  // The event-mode report with a single zero byte turns event mode off.
  EXPECT_EQ(Wire()[0].PayloadBytes(Wire()[0].Length()), (std::vector<uint8_t>{0}));
  EXPECT_EQ(Wire()[1].PayloadBytes(2), (std::vector<uint8_t>{4, 1}));  // I2C, fast
  EXPECT_FALSE(Link().EventMode);
}

TEST_F(RegAccessRules, ARegisterMissingFromTheMapIsNeverSentTo) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  // Marking the address as missing makes the check fail before the stream is paused, so nothing at
  // all is sent.
  Form->Session.Addresses.adr_Bootloader = kAddressNotFound;
  ClearWire();
  EXPECT_FALSE(Form->Session.Firmware.CheckBootloader());
  EXPECT_TRUE(Wire().empty()) << "not even the stream is paused";
  EXPECT_TRUE(HasMessage("Register adr_Bootloader is not in the memory map", TVrlItemType::aError));

  // CheckVersion fails the same way on its own register and names that register in the message.
  Form->Session.Addresses.adr_ProductNumber = kAddressNotFound;
  EXPECT_FALSE(Form->Session.Firmware.CheckVersion(false));
  EXPECT_TRUE(Wire().empty());
  EXPECT_TRUE(HasMessage("Register adr_ProductNumber is not in the memory map", TVrlItemType::aError));
}

TEST_F(RegAccessRules, I2CSetUpSendsTheComponentsConfigurationWithSixteenBitAddresses) {
  ASSERT_TRUE(OpenSession());
  ASSERT_EQ(Link().I2C.Address, 0x74);
  // The address text is taken as hex, so "44" gives 0x44.
  Form->Session.KTP640Device1.SetI2CAddress("44");
  ClearWire();
  Form->Session.Access.UpdateI2CSetup();
  ASSERT_EQ(WireCommands(), std::vector<int>{ctcmd::ConfigI2C});
  EXPECT_EQ(Wire()[0].Length(), 7);
  // RDY active high, pull-ups connected, address, ready pin 10, stop, no polling, 16-bit.
  EXPECT_EQ(Wire()[0].PayloadBytes(7), (std::vector<uint8_t>{2, 2, 0x44, 3, 2, 1, 1}));
  // ComRes 0 is the CT's success result for the ConfigI2C.
  EXPECT_EQ(Form->Session.Access.ComRes, 0);
  EXPECT_EQ(Link().I2C.Address, 0x44);
}

}  // namespace

// A shut-down ends a long read under way: its purpose is dropped and late packets complete nothing.
TEST_F(RegAccessRules, ShutDownEndsALongReadWithItsPurpose) {
  ASSERT_TRUE(OpenSession());
  int Exported = 0;
  Form->Session.Transfer.OnExportHexRead = [&] { ++Exported; };
  // ReadAllVol starts an export read, whose completion would call OnExportHexRead.
  ASSERT_TRUE(Form->Session.Transfer.ReadAllVol(false, TReadPurpose::ExportHex));
  Form->Session.ShutDownSession();
  EXPECT_FALSE(Form->Session.Transfer.Reading());
  // The purpose falls back to Settings, so a read begun later is not taken as an export.
  EXPECT_EQ(Form->Session.Transfer.Purpose(), TReadPurpose::Settings);
  EXPECT_EQ(Form->Session.State(), TSessionState::Idle);
  // The predicate never holds, so this pumps up to its limit and lets late packets arrive;
  // Exported staying 0 shows that none of them finished the export.
  PumpUntil([] { return false; }, 20);  // whatever the CT still sends of the image
  EXPECT_EQ(Exported, 0);
}
