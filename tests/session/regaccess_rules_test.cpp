// The transfer rules of the session against the simulated CT and chip: result reporting, the power
// check, pausing and restarting the stream, closing the communication window with its fall-back to
// event mode, the shut-down, unknown registers and the I2C set-up.

#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "chip/FrameDecoder.h"
#include "chip/StreamLayout.h"

namespace {

using namespace sessiontest;

const std::vector<uint8_t> kCloseFrame{0xEE, 0xEE, 0x00, 0x01};

class RegAccessRules : public SessionFixture {
protected:
  int ReportsOf(uint8_t Command) const {
    int Count = 0;
    for (const TWireReport& Report : Wire()) Count += Report.Command() == Command;
    return Count;
  }
  uint64_t WindowCloses() {
    uint64_t Closes = 0;
    WithChip([&](TSimTrackpad& Chip) { Closes = Chip.WindowCloses(); });
    return Closes;
  }
  void RefuseCloseWrite(TCloseWriteRefusal Refusal) {
    WithCT([&](TSimCT& C) { C.Faults().RefuseCloseWrite = Refusal; });
  }
};

TEST_F(RegAccessRules, HandleResReportsFailuresOutsideALongReadOnly) {
  Form->ComRes = 0;
  EXPECT_TRUE(Form->HandleRes());
  EXPECT_EQ(Form->MessageBox.Count(), 1) << "only the CT's arrival";

  Form->ComRes = 0x0B03;
  Form->FLongRead = true;
  EXPECT_TRUE(Form->HandleRes());
  EXPECT_EQ(Form->MessageBox.Count(), 1);

  Form->FLongRead = false;
  EXPECT_FALSE(Form->HandleRes());
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x0B03), TVrlItemType::aError));
  EXPECT_EQ(Form->MessageBox.Count(), 2);
}

TEST_F(RegAccessRules, NothingIsSentWhileThePowerIsOff) {
  EXPECT_FALSE(Form->CommsChecks());
  EXPECT_FALSE(Form->EndCommsWindow());
  EXPECT_FALSE(Form->CheckBootloader());
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{Messages()[0], "Device power is off!", "Device power is off!",
                                                  "Device power is off!"}));
}

TEST_F(RegAccessRules, RestartSendsTheSettingsWindowsStreamDefinitionAndSettles) {
  ASSERT_TRUE(OpenSession());
  ClearWire();
  ASSERT_TRUE(StartStream());
  const TStreamLayout& Stream = Form->SettingsForm.Stream;
  const std::vector<TWireReport> Sent = Wire();
  ASSERT_GE(Sent.size(), 2u);
  EXPECT_EQ(Sent[0].Command(), ctcmd::SetLongStreamingLength);
  const int SetupSize = kStreamEntryLength * Stream.NoOfAdrChanges;
  EXPECT_EQ(Sent[0].PayloadBytes(4),
            (std::vector<uint8_t>{static_cast<uint8_t>(Stream.FStreamLength >> 8), static_cast<uint8_t>(Stream.FStreamLength),
                                  static_cast<uint8_t>(SetupSize >> 8), static_cast<uint8_t>(SetupSize)}));
  EXPECT_EQ(Sent[1].Command(), ctcmd::StartLongStreaming);
  EXPECT_EQ(Sent[1].PayloadBytes(SetupSize), std::vector<uint8_t>(Stream.FStreamBytes.begin(),
                                                                   Stream.FStreamBytes.begin() + SetupSize));
  WithCT([](TSimCT& C) { EXPECT_TRUE(C.IsLongStream()); });
  EXPECT_TRUE(Form->FStreamingRestart);
  EXPECT_EQ(Form->FStreamingRestartCount, kStreamingRestartCount);
}

TEST_F(RegAccessRules, TheFirstSixFramesAfterARestartAreDropped) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  ASSERT_EQ(EmitFrames(6), 6);
  ASSERT_TRUE(PumpUntil([&] { return !Form->FStreamingRestart; }));
  EXPECT_EQ(Form->FFramesDecoded, 0u);
  ASSERT_EQ(EmitFrames(1), 1);
  ASSERT_TRUE(PumpUntil([&] { return Form->FFramesDecoded == 1; }));

  Prompt.Answer({TModalResult::mrOk});
  ASSERT_TRUE(Form->CheckBootloader());
  ASSERT_EQ(EmitFrames(7), 7);
  ASSERT_TRUE(PumpUntil([&] { return Form->FFramesDecoded == 2; }));
  EXPECT_FALSE(Form->FStreamingRestart);
}

TEST_F(RegAccessRules, AReadPausesTheStreamClosesTheWindowAndRestarts) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  Form->FStreamingRestart = false;
  const uint64_t ClosesBefore = WindowCloses();
  ClearWire();

  Prompt.Answer({TModalResult::mrOk});
  EXPECT_TRUE(Form->CheckBootloader());
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, "Bootloader present");

  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::I2CRead,
                                              ctcmd::CommsWrite, ctcmd::SetLongStreamingLength,
                                              ctcmd::StartLongStreaming}));
  const uint16_t Bootloader = Form->Addresses.adr_Bootloader;
  EXPECT_EQ(Wire()[2].PayloadBytes(3), (std::vector<uint8_t>{static_cast<uint8_t>(Bootloader >> 8),
                                                             static_cast<uint8_t>(Bootloader), 1}));
  EXPECT_EQ(CommsWrites(), std::vector<std::vector<uint8_t>>{kCloseFrame});
  EXPECT_EQ(WindowCloses(), ClosesBefore + 1);
  EXPECT_TRUE(Form->FStreamingRestart);
  WithCT([](TSimCT& C) { EXPECT_TRUE(C.IsStreaming()); });
}

TEST_F(RegAccessRules, APausedSessionIsNeitherStoppedNorRestarted) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  Form->FIsPaused = true;
  ClearWire();
  EXPECT_TRUE(Form->StopStreaming());
  EXPECT_TRUE(Form->RestartStreaming());
  EXPECT_TRUE(Wire().empty());

  Prompt.Answer({TModalResult::mrOk});
  EXPECT_TRUE(Form->CheckBootloader());
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::I2CRead, ctcmd::CommsWrite}));
}

TEST_F(RegAccessRules, AFailedTransferLeavesTheStreamPaused) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x1203, ctcmd::I2CRead); });
  ClearWire();
  EXPECT_FALSE(Form->CheckBootloader());
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::I2CRead}));
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x1203), TVrlItemType::aError));
  WithCT([](TSimCT& C) { EXPECT_FALSE(C.IsStreaming()); });
  EXPECT_TRUE(Prompt.Asked.empty());
}

TEST_F(RegAccessRules, AnUnansweredCloseFrameSwitchesToEventModeAndClosesAgain) {
  ASSERT_TRUE(OpenSession());
  RefuseCloseWrite(TCloseWriteRefusal::OutsideEventMode);
  const uint64_t ClosesBefore = WindowCloses();
  ClearWire();

  EXPECT_TRUE(Form->EndCommsWindow());
  EXPECT_TRUE(Form->FEventMode);
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::CommsWrite, ctcmd::SetupComms, ctcmd::EventMode,
                                              ctcmd::WaitForRdy, ctcmd::CommsWrite}));
  const std::vector<TWireReport> Sent = Wire();
  EXPECT_EQ(Sent[1].PayloadBytes(2), (std::vector<uint8_t>{9, 1}));  // I2C polling, fast
  EXPECT_EQ(Sent[2].Length(), 7);
  EXPECT_EQ(Sent[2].PayloadBytes(7), (std::vector<uint8_t>{1, 0, 60, 0x03, 0xE8, 0, 10}));
  EXPECT_EQ(Sent[3].PayloadBytes(1), (std::vector<uint8_t>{0}));
  EXPECT_EQ(CommsWrites(), (std::vector<std::vector<uint8_t>>{kCloseFrame, kCloseFrame}));
  EXPECT_EQ(WindowCloses(), ClosesBefore + 1);
  EXPECT_TRUE(Link().EventMode);
  EXPECT_EQ(Form->MessageBox.Count(), 1) << "the refused first close is not reported";
}

TEST_F(RegAccessRules, ACloseFrameRefusedAlsoInEventModeFails) {
  ASSERT_TRUE(OpenSession());
  RefuseCloseWrite(TCloseWriteRefusal::Always);
  EXPECT_FALSE(Form->EndCommsWindow());
  EXPECT_TRUE(Form->FEventMode);
  EXPECT_TRUE(Form->FPowerOn);
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x0B03), TVrlItemType::aError));
}

TEST_F(RegAccessRules, AFailedSwitchToEventModeShutsTheSessionDown) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  Form->SettingsForm.Controls.SetEnabled("VoltageCombo", false);
  Form->SettingsForm.Controls.SetEnabled("LoadSettingsButton", true);
  Form->FCombineHex = Form->DoSaveSettings = Form->FExportNonVol = Form->FExportNonVolHex = true;
  RefuseCloseWrite(TCloseWriteRefusal::Always);
  WithCT([](TSimCT& C) { C.Faults().ReadyNeverComes = true; });
  ClearWire();

  EXPECT_TRUE(Form->EndCommsWindow()) << "the session is over, the caller goes on";
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::CommsWrite, ctcmd::SetupComms, ctcmd::EventMode,
                                              ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::PowerOff}));
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x1A01), TVrlItemType::aError));
  EXPECT_FALSE(Form->FPowerOn);
  EXPECT_FALSE(Form->FIsStreaming);
  EXPECT_FALSE(Form->FEventMode);
  EXPECT_FALSE(Form->FCombineHex || Form->DoSaveSettings || Form->FExportNonVol || Form->FExportNonVolHex);
  EXPECT_TRUE(Form->SettingsForm.Controls["VoltageCombo"].Enabled);
  EXPECT_FALSE(Form->SettingsForm.Controls["LoadSettingsButton"].Enabled);
  EXPECT_FALSE(Link().PowerOn);
  WithCT([](TSimCT& C) { EXPECT_FALSE(C.IsStreaming()); });
}

TEST_F(RegAccessRules, LeavingEventModeRestoresPlainI2C) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(Form->SwitchToEventMode());
  ClearWire();
  Form->LeaveEventMode();
  EXPECT_FALSE(Form->FEventMode);
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::EventMode, ctcmd::SetupComms, ctcmd::WaitForRdy}));
  EXPECT_EQ(Wire()[0].PayloadBytes(Wire()[0].Length()), (std::vector<uint8_t>{0}));
  EXPECT_EQ(Wire()[1].PayloadBytes(2), (std::vector<uint8_t>{4, 1}));  // I2C, fast
  EXPECT_FALSE(Link().EventMode);
}

TEST_F(RegAccessRules, ARegisterMissingFromTheMapIsNeverSentTo) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  Form->Addresses.adr_Bootloader = kAddressNotFound;
  ClearWire();
  EXPECT_FALSE(Form->CheckBootloader());
  EXPECT_TRUE(Wire().empty()) << "not even the stream is paused";
  EXPECT_TRUE(HasMessage("Register adr_Bootloader is not in the memory map", TVrlItemType::aError));

  Form->Addresses.adr_ProductNumber = kAddressNotFound;
  EXPECT_FALSE(Form->CheckVersion(false));
  EXPECT_TRUE(Wire().empty());
  EXPECT_TRUE(HasMessage("Register adr_ProductNumber is not in the memory map", TVrlItemType::aError));
}

TEST_F(RegAccessRules, I2CSetUpSendsTheComponentsConfigurationWithSixteenBitAddresses) {
  ASSERT_TRUE(OpenSession());
  ASSERT_EQ(Link().I2C.Address, 0x74);
  Form->KTP640Device1.SetI2CAddress("44");
  ClearWire();
  Form->UpdateI2CSetup();
  ASSERT_EQ(WireCommands(), std::vector<int>{ctcmd::ConfigI2C});
  EXPECT_EQ(Wire()[0].Length(), 7);
  // RDY active high, pull-ups connected, address, ready pin 10, stop, no polling, 16-bit.
  EXPECT_EQ(Wire()[0].PayloadBytes(7), (std::vector<uint8_t>{2, 2, 0x44, 3, 2, 1, 1}));
  EXPECT_EQ(Form->ComRes, 0);
  EXPECT_EQ(Link().I2C.Address, 0x44);
}

}  // namespace
