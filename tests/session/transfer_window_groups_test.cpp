// The settings window's own group transfers on the wire: the block writes of the channel,
// gesture, touch-threshold and ATI C groups as long-buffer writes around a stream pause, the
// nominal ATI C ahead of its adjustments, the reads of the touch thresholds and the ATI C values
// in pieces of at most 32 bytes, and what a refused write or read leaves behind.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "SessionFixture.h"

namespace sessiontest {
namespace {

using G = TSettingsGroup;
using TWrite = std::function<bool(TSettingsTransfer&)>;

// The register frame that ends an ATI C write and a touch-threshold read; the tests compare it
// byte for byte.
const std::vector<uint8_t> kCloseWindow{0xEE, 0xEE, 0x00, 0x01};

// Each test starts with the session open and streaming and the wire log empty, so it sees only its
// own transfer.
class WindowGroupTransfer : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_TRUE(OpenSession());
    ASSERT_TRUE(StartStream());
    ClearWire();
  }


  // Collects each I2C read as (address, length): payload bytes 0 and 1 hold the address high byte
  // first, and byte 2 holds the length.
  std::vector<std::pair<uint16_t, int>> Reads() const {
    std::vector<std::pair<uint16_t, int>> R;
    for (const TWireReport& Report : Wire())
      if (Report.Command() == ctcmd::I2CRead)
        R.emplace_back(static_cast<uint16_t>(Report.Payload()[0] << 8 | Report.Payload()[1]), Report.Payload()[2]);
    return R;
  }

  std::vector<uint8_t> ChipBytes(uint16_t Address, size_t Count) {
    std::vector<uint8_t> Bytes(Count);
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Address, Count, Bytes.data()); });
    return Bytes;
  }

  // Entry k := a value whose low byte differs per entry and whose high bits must not reach the wire.
  std::vector<uint8_t> FillGroup(G Group) {
    // Current returns a span over the model's own storage, so the writes below change the group
    // that the transfer sends.
    const std::span<int> Entries = Form->SettingsForm.Model.Current(Group);
    std::vector<uint8_t> Low;
    for (size_t k = 0; k < Entries.size(); ++k) {
      // Entry 0 is 0x729 and entry 1 is 0x734, so the low bytes sent are 0x29 and 0x34, and the
      // 0x700 bits must be dropped.
      Entries[k] = 0x700 + 0x29 + 11 * static_cast<int>(k);
      Low.push_back(static_cast<uint8_t>(Entries[k]));
    }
    return Low;
  }

  // Returns the list's size when the command is absent, so an absent command counts as later than
  // every present one.
  size_t IndexOf(int Command) const {
    const std::vector<int> Commands = WireCommands();
    return static_cast<size_t>(std::find(Commands.begin(), Commands.end(), Command) - Commands.begin());
  }

  // Looks up a register's address in the session's address table by its field name.
  uint16_t Adr(const char* Field) const { return RegisterAddress(Form->Session.Addresses, Field); }
};

// Name also becomes the generated test name; Register names the group's start register.
struct TBlockWriteCase {
  const char* Name;
  G Group;
  TWrite Write;
  const char* Register;
};

class BlockWrite : public WindowGroupTransfer, public testing::WithParamInterface<TBlockWriteCase> {};

TEST_P(BlockWrite, OneLongBufferWriteOfTheLowBytesBetweenPauseAndRestart) {
  const TBlockWriteCase& c = GetParam();
  const std::vector<uint8_t> Low = FillGroup(c.Group);
  ASSERT_TRUE(c.Write(Form->Session.Transfer));
  // Exactly one long-buffer write, of the low bytes only, starting at the group's register.
  EXPECT_EQ(LongWrites(), (std::vector<TLongWrite>{{2, Adr(c.Register), Low}}));
  EXPECT_TRUE(CommsWrites().empty()) << "no register frames besides the block";
  // The stream must be paused before the first chunk of the block goes out.
  EXPECT_LT(IndexOf(ctcmd::StopStreaming), IndexOf(ctcmd::LongBufferChunk));
  EXPECT_EQ(WireCommands().back(), ctcmd::StartLongStreaming);
  // The chip ends up holding the same low bytes, so nothing was reordered or truncated on the way.
  EXPECT_EQ(ChipBytes(Adr(c.Register), Low.size()), Low);
}

// The name generator uses Name, so each row's Name must be unique and a valid test-name
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockWrite,
    testing::Values(TBlockWriteCase{"TouchThr", G::TouchThr, &TSettingsTransfer::WriteAllTThr, "adr_TTAdjustStart"},
                    TBlockWriteCase{"Channels", G::Channels, &TSettingsTransfer::WriteAllCh, "adr_TotalRxs"},
                    TBlockWriteCase{"Gestures", G::Gestures, &TSettingsTransfer::WriteAllGestures,
                                    "adr_GestureParameterStart"},
                    TBlockWriteCase{"AcChannels", G::AcChannels, &TSettingsTransfer::WriteAllAcCh,
                                    "adr_ActiveChannelStart"},
                    TBlockWriteCase{"SnapCh", G::SnapCh, &TSettingsTransfer::WriteAllSnapCh,
                                    "adr_SnapEnabledChannelStart"}),
    [](const testing::TestParamInfo<TBlockWriteCase>& Info) { return std::string(Info.param.Name); });

TEST_F(WindowGroupTransfer, AtiCSendsTheNominalValueFirstThenTheAdjustmentsAndClosesTheWindow) {
  auto& AtiC = Form->SettingsForm.Model.FAtiCValues;
  std::vector<uint8_t> Adjust;
  for (int i = 0; i < 150; ++i) {
    // A negative entry goes out as its two's-complement byte; for example, i = 3 gives -3, which
    // is sent as 0xFD.
    AtiC[i] = (i % 2 ? -1 : 1) * (i % 100);  // signed adjustments go as their low byte
    Adjust.push_back(static_cast<uint8_t>(AtiC[i]));
  }
  // Entry 150 is the nominal value, kept after the 150 adjustments.
  AtiC[150] = 17;
  ASSERT_TRUE(Form->Session.Transfer.WriteAllAtiC());
  const uint16_t Nominal = Adr("adr_ATIC");
  // The nominal value goes as a single register write, high address byte first, followed by the
  // close-window frame.
  EXPECT_EQ(CommsWrites(), (std::vector<std::vector<uint8_t>>{
                               {static_cast<uint8_t>(Nominal >> 8), static_cast<uint8_t>(Nominal), 17}, kCloseWindow}));
  EXPECT_EQ(LongWrites(), (std::vector<TLongWrite>{{2, Adr("adr_ATICAdjustStart"), Adjust}}));
  // The nominal write precedes the adjustment block on the wire.
  EXPECT_LT(IndexOf(ctcmd::CommsWrite), IndexOf(ctcmd::LongBufferChunk));
  EXPECT_EQ(ChipBytes(Nominal, 1), std::vector<uint8_t>{17});
  EXPECT_EQ(ChipBytes(Adr("adr_ATICAdjustStart"), 150), Adjust);
  EXPECT_EQ(WireCommands().back(), ctcmd::StartLongStreaming);
}

TEST_F(WindowGroupTransfer, RefusedNominalAtiCSendsNoAdjustmentsAndRestartsTheStream) {
  FillGroup(G::ATIC);
  // Refuses the nominal write; the adjustments depend on it, so no long write may follow.
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x0B03, ctcmd::CommsWrite); });
  EXPECT_FALSE(Form->Session.Transfer.WriteAllAtiC());
  EXPECT_TRUE(LongWrites().empty());
  EXPECT_EQ(WireCommands().back(), ctcmd::StartLongStreaming) << "restarted all the same";
  EXPECT_EQ(Messages().back(), "Device not ready (Timeout)");
}

TEST_F(WindowGroupTransfer, RefusedBlockWriteGivesFalseAndRestartsTheStream) {
  FillGroup(G::Channels);
  // Refuses the block write itself; the call gives false but streaming is resumed.
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x1D03, ctcmd::LongBufferWrite); });
  EXPECT_FALSE(Form->Session.Transfer.WriteAllCh());
  EXPECT_EQ(WireCommands().back(), ctcmd::StartLongStreaming);
  EXPECT_TRUE(Form->Session.IsStreaming());
}

TEST_F(WindowGroupTransfer, WithoutPowerNothingIsSent) {
  // With power off, both a write and a read are refused before anything reaches the wire.
  Form->Session.ShutDownSession();
  ClearWire();
  EXPECT_FALSE(Form->Session.Transfer.WriteAllGestures());
  EXPECT_FALSE(Form->Session.Transfer.ReadAllTThr());
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Messages().back(), "Device power is off!");
}

TEST_F(WindowGroupTransfer, WhileAFileIsAppliedEveryWriteSucceedsWithoutTransfer) {
  // While a settings file is being applied, each group write returns true without touching the
  // wire.
  Form->Session.Transfer.SetLoading(true);
  for (const TWrite& Write : std::vector<TWrite>{&TSettingsTransfer::WriteAllAtiC, &TSettingsTransfer::WriteAllTThr,
                                                 &TSettingsTransfer::WriteAllCh, &TSettingsTransfer::WriteAllGestures,
                                                 &TSettingsTransfer::WriteAllAcCh, &TSettingsTransfer::WriteAllSnapCh})
    EXPECT_TRUE(Write(Form->Session.Transfer));
  EXPECT_TRUE(Wire().empty());
}

TEST_F(WindowGroupTransfer, TouchThresholdsAreReadInFivePiecesAndShownAsTheirBaseline) {
  std::vector<uint8_t> Values(150);
  // i = 11 gives 0xFB, which is -5 as a signed byte.
  for (int i = 0; i < 150; ++i) Values[i] = static_cast<uint8_t>(0xF0 + i);  // 0xFB shows as -5
  const uint16_t Start = Adr("adr_TTAdjustStart");
  WithChip([&](TSimTrackpad& Chip) { Chip.Write(Start, Values.data(), Values.size()); });
  TSettingsModel& Model = Form->SettingsForm.Model;
  ASSERT_TRUE(Form->Session.Transfer.ReadAllTThr());
  EXPECT_EQ(Reads(), (std::vector<std::pair<uint16_t, int>>{
                         {Start, 32}, {Start + 32, 32}, {Start + 64, 32}, {Start + 96, 32}, {Start + 128, 22}}));
  // What was read becomes the baseline that later edits are compared against.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(Model.FPrevTThrValues[i], Values[i]) << i;
  EXPECT_EQ(Model.Grid.GridThr[1][1], "-5");
  EXPECT_FALSE(Model.FTThrSetupChanged);
  // The read ends with the close-window frame, and the stream is resumed after it.
  EXPECT_EQ(CommsWrites().back(), kCloseWindow);
  EXPECT_LT(IndexOf(ctcmd::StopStreaming), IndexOf(ctcmd::I2CRead));
  EXPECT_EQ(WireCommands().back(), ctcmd::StartLongStreaming);
}

TEST_F(WindowGroupTransfer, AtiCIsReadNominalFirstAndShownOnBothSpins) {
  std::vector<uint8_t> Values(150);
  // 3 * i wraps modulo 256; for example, i = 86 stores 2.
  for (int i = 0; i < 150; ++i) Values[i] = static_cast<uint8_t>(3 * i);
  const uint8_t Nominal = 21;
  WithChip([&](TSimTrackpad& Chip) {
    Chip.Write(Adr("adr_ATICAdjustStart"), Values.data(), Values.size());
    Chip.Write(Adr("adr_ATIC"), &Nominal, 1);
  });
  TSettingsModel& Model = Form->SettingsForm.Model;
  ASSERT_TRUE(Form->Session.Transfer.ReadAllAtiC());
  const uint16_t Start = Adr("adr_ATICAdjustStart");
  // The nominal byte is read alone first, then the 150 adjustments in the same 32-byte pieces.
  EXPECT_EQ(Reads(), (std::vector<std::pair<uint16_t, int>>{{Adr("adr_ATIC"), 1}, {Start, 32}, {Start + 32, 32},
                                                             {Start + 64, 32}, {Start + 96, 32}, {Start + 128, 22}}));
  // The nominal value is stored after the adjustments, at index 150.
  EXPECT_EQ(Model.FPrevAtiCValues[150], 21);
  for (int i = 0; i < 150; ++i) ASSERT_EQ(Model.FPrevAtiCValues[i], Values[i]) << i;
  EXPECT_EQ(Model.Controls["ATICNomSpin"].Value, 21);
  EXPECT_EQ(Model.Controls["ATICGloSpin"].Value, 21);
  EXPECT_FALSE(Model.FAtiCSetupChanged);
}

TEST_F(WindowGroupTransfer, FailedReadLeavesTheBaselineAsItWas) {
  TSettingsModel& Model = Form->SettingsForm.Model;
  // A known baseline, so that any write by the failed read would show.
  Model.FPrevTThrValues.fill(7);
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x0B03, ctcmd::I2CRead); });
  EXPECT_FALSE(Form->Session.Transfer.ReadAllTThr());
  for (int v : Model.FPrevTThrValues) ASSERT_EQ(v, 7);
}

TEST_F(WindowGroupTransfer, WrittenGroupsReadBackUnchanged) {
  TSettingsModel& Model = Form->SettingsForm.Model;
  for (int i = 0; i < 150; ++i) {
    // i = 0 stores -75, which the chip holds as the byte 181.
    Model.FTThrValues[i] = static_cast<int8_t>(i - 75);
    Model.FAtiCValues[i] = static_cast<int8_t>(75 - i);
  }
  Model.FAtiCValues[150] = 9;
  ASSERT_TRUE(Form->Session.Transfer.WriteAllTThr());
  ASSERT_TRUE(Form->Session.Transfer.WriteAllAtiC());
  ASSERT_TRUE(Form->Session.Transfer.ReadAllTThr());
  ASSERT_TRUE(Form->Session.Transfer.ReadAllAtiC());
  for (int i = 0; i < 150; ++i) {
    // The baseline holds raw bytes, so the cast to int8_t turns 181 back into -75.
    ASSERT_EQ(static_cast<int8_t>(Model.FPrevTThrValues[i]), i - 75) << i;
    ASSERT_EQ(static_cast<int8_t>(Model.FPrevAtiCValues[i]), 75 - i) << i;
  }
  EXPECT_EQ(Model.FPrevAtiCValues[150], 9);
}

}  // namespace
}  // namespace sessiontest
