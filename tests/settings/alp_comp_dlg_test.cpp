// The "ALP Compensation" dialog against the simulated chip: what a read and a write show and say,
// a write refused while a box is empty, and the failures.

#include <gtest/gtest.h>

#include "session/SessionFixture.h"
#include "settings/ALPCompDlg.h"

namespace {

using namespace sessiontest;

// Fixture: the dialog is built after the session fixture's SetUp, from that form's session and
// settings form, and is destroyed before the fixture is torn down.
class ALPCompDialog : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // Stops SetUp here if the base SetUp failed fatally, so the dialog is never built on a form
    // that did not come up.
    ASSERT_NO_FATAL_FAILURE();
    Dialog = std::make_unique<TALPCompDlg>(Form->Session, Form->SettingsForm);
  }
  void TearDown() override {
    // The dialog goes first, while the session and settings form it was built from still exist.
    Dialog.reset();
    SessionFixture::TearDown();
  }

  // Reads the ten compensation bytes straight from the simulated chip, one per Rx, starting at
  // adr_LPATICompensationStart, so the checks see the chip and not what the dialog shows.
  std::vector<uint8_t> ChipBytes() {
    std::vector<uint8_t> Bytes(10);
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Form->Session.Addresses.adr_LPATICompensationStart, 10, Bytes.data()); });
    return Bytes;
  }
  // The result labels belong to the settings form, not to the dialog, so they are looked up there
  // by name.
  const TControlState& Label(const char* Name) { return Form->SettingsForm.Controls[Name]; }

  std::unique_ptr<TALPCompDlg> Dialog;
};

TEST_F(ALPCompDialog, ReadShowsTheValuesAndWriteSendsThemBackInRxOrder) {
  ASSERT_TRUE(OpenSession());
  const std::vector<uint8_t> Values{11, 22, 33, 44, 55, 66, 77, 88, 99, 110};
  WithChip([&](TSimTrackpad& Chip) { Chip.Write(Form->Session.Addresses.adr_LPATICompensationStart, Values.data(), 10); });
  // Button2Click is the read and Button1Click the write; the read fills box Rx from chip byte Rx.
  Dialog->Button2Click();
  for (int Rx = 0; Rx < 10; ++Rx) EXPECT_EQ(Dialog->Value(Rx), Values[static_cast<size_t>(Rx)]) << Rx;
  EXPECT_EQ(Label("ChangeLabel").Caption, kALPCompReadText);
  EXPECT_TRUE(Label("ChangeLabel").Visible);
  EXPECT_TRUE(HasMessage(kALPCompReadText, TVrlItemType::aInfo));

  // A box holds a byte, so "300" is stored as 255, which is why Expected[3] becomes 255 below.
  Dialog->SpinEditChange(3, "300");  // clamped
  Dialog->SpinEditChange(4, "7");
  ClearWire();
  Dialog->Button1Click();
  std::vector<uint8_t> Expected = Values;
  Expected[3] = 255;
  Expected[4] = 7;
  EXPECT_EQ(ChipBytes(), Expected);
  const uint16_t Start = Form->Session.Addresses.adr_LPATICompensationStart;
  // The expected frame is the start address, high byte first, followed by the ten values: for an
  // address 0x0123 it starts 0x01, 0x23, then 11, 22, 33, 255, 7 and so on.
  std::vector<uint8_t> Frame{static_cast<uint8_t>(Start >> 8), static_cast<uint8_t>(Start)};
  Frame.insert(Frame.end(), Expected.begin(), Expected.end());
  ASSERT_FALSE(CommsWrites().empty());
  // All ten values must go out as the first write of a single frame, not one write per box.
  EXPECT_EQ(CommsWrites()[0], Frame) << "one register write of the ten values";
  EXPECT_EQ(Label("ChangeLabel").Caption, kALPCompWrittenText);
  EXPECT_TRUE(HasMessage(kALPCompWrittenText, TVrlItemType::aInfo));
}

TEST_F(ALPCompDialog, AnEmptyBoxRefusesTheWriteUntilItHoldsANumber) {
  ASSERT_TRUE(OpenSession());
  Dialog->SpinEditChange(9, "");
  // Queues the OK answer for the prompt that the refused write raises; the prompt is counted in
  // Prompt.Asked.
  Prompt.Answer({TModalResult::mrOk});
  ClearWire();
  Dialog->Button1Click();
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kALPCompEmptyBox);
  // Nothing at all reached the wire, so the other nine boxes were not written either.
  EXPECT_TRUE(Wire().empty());

  // Text that does not parse as a whole number counts as empty, so a second prompt is raised.
  Dialog->SpinEditChange(9, "12x");  // not a number: still empty
  Prompt.Answer({TModalResult::mrOk});
  Dialog->Button1Click();
  EXPECT_EQ(Prompt.Asked.size(), 2u);
  EXPECT_TRUE(Wire().empty());

  Dialog->SpinEditChange(9, "12");
  // No answer is queued here; the count staying at 2 shows that no prompt was raised this time.
  Dialog->Button1Click();
  EXPECT_EQ(Prompt.Asked.size(), 2u);
  EXPECT_EQ(ChipBytes()[9], 12);
}

// OpenSession is never called, so the device is not powered and both the read and the write fail.
TEST_F(ALPCompDialog, WithoutAPoweredDeviceReadAndWriteReportTheirErrors) {
  // Every box is first set to 5, so a failed read that overwrote them would show in Value(0).
  for (int Rx = 0; Rx < 10; ++Rx) Dialog->SpinEditChange(Rx, "5");
  Dialog->Button2Click();
  EXPECT_EQ(Label("ErrorLabel").Caption, kALPCompReadError);
  EXPECT_TRUE(Label("ErrorLabel").Visible);
  EXPECT_TRUE(HasMessage(kALPCompReadError, TVrlItemType::aError));
  EXPECT_EQ(Dialog->Value(0), 5) << "a failed read changes nothing";
  Dialog->Button1Click();
  EXPECT_EQ(Label("ErrorLabel").Caption, kALPCompWriteError);
  EXPECT_TRUE(HasMessage(kALPCompWriteError, TVrlItemType::aError));
}

}  // namespace
