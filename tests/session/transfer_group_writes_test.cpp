// The group writes and reads with their register frames on the wire: one CommsWrite per register
// block of the group, the one-shot system-control commands, the touch points taken from the XY
// settings, the long-buffer writes of the compensation and the non-volatile block, the
// compensation reads, and every write skipped while a settings file is applied.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "SessionFixture.h"

namespace sessiontest {
namespace {

using G = TSettingsGroup;
using TFrames = std::vector<std::vector<uint8_t>>;
using TWrite = std::function<bool(TSettingsTransfer&)>;

// The four-byte frame expected as the final CommsWrite of the thresholds group, of the
// compensation read and of the non-volatile write; groups flagged ClosesWindow get it appended
// after their register frames.
const std::vector<uint8_t> kCloseWindow{0xEE, 0xEE, 0x00, 0x01};

// Opens a session and clears the wire log, so CommsWrites, WireCommands and Wire see only what
// each test sets off.
class GroupTransfer : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_TRUE(OpenSession());
    ClearWire();
  }

  // Entry k of the group := a value whose low byte differs per entry; the high bits must not reach the wire.
  void FillGroup(G Group) {
    // Entry 0 becomes 0x131 and entry 1 becomes 0x138, so their low bytes are 0x31 and 0x38. Entry
    // 16, the last of the 17 timings, is 0x1A1 with low byte 0xA1, so no low byte wraps or
    // repeats. The 0x100 bit is set in every entry, so a frame that carried more than the low byte
    // would not match.
    const std::span<int> Entries = Form->SettingsForm.Model.Current(Group);
    for (size_t k = 0; k < Entries.size(); ++k) Entries[k] = 0x100 + 0x31 + 7 * static_cast<int>(k);
  }

  // The frame of register Field holding the group's entries First .. First + Count - 1.
  std::vector<uint8_t> Frame(const char* Field, G Group, int First, int Count) const {
    // The register address goes first, high byte then low byte: an address of 0x0123 starts the
    // frame with 0x01, 0x23.
    const uint16_t Address = RegisterAddress(Form->Session.Addresses, Field);
    std::vector<uint8_t> Bytes{static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address)};
    const std::span<const int> Entries = Form->SettingsForm.Model.Current(Group);
    // Only the low byte of each entry goes into the frame, so 0x131 contributes 0x31. First and
    // Count index the group's current values, not the register map.
    for (int k = First; k < First + Count; ++k) Bytes.push_back(static_cast<uint8_t>(Entries[static_cast<size_t>(k)]));
    return Bytes;
  }

  // Reads the simulated trackpad's memory directly, without wire traffic, to show what actually
  // landed on the chip.
  std::vector<uint8_t> ChipBytes(uint16_t Address, size_t Count) {
    std::vector<uint8_t> Bytes(Count);
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Address, Count, Bytes.data()); });
    return Bytes;
  }

  // True if Command appears anywhere among the wire commands logged since the last ClearWire, in
  // any order.
  bool Sent(int Command) const {
    const std::vector<int> Commands = WireCommands();
    return std::find(Commands.begin(), Commands.end(), Command) != Commands.end();
  }
};

// A register block of a group: the named register and the entries it holds.
struct TBlock {
  // The register name, resolved through RegisterAddress at run time.
  const char* Field;
  // Index of the first group entry this block carries.
  int First;
  int Count;
};

// One row per group write. Write is the transfer call under test, and Blocks lists the expected
// frames in wire order.
struct TGroupWriteCase {
  const char* Name;
  G Group;
  TWrite Write;
  std::vector<TBlock> Blocks;
  bool ClosesWindow;
};

class GroupWrite : public GroupTransfer, public testing::WithParamInterface<TGroupWriteCase> {};

// The expected frames come from the model after FillGroup, so they hold exactly the low bytes the
// write should send.
TEST_P(GroupWrite, SendsOneFramePerRegisterBlockWithTheEntriesLowBytes) {
  const TGroupWriteCase& c = GetParam();
  FillGroup(c.Group);
  // Sets the session's touch-point count from the spin's current value, so that WriteAllXY in the
  // XY row finds no change to take and sends only its register frame.
  Form->Session.SetMaxMultiTouches(Form->SettingsForm.ControlValue("MultiTouchSpin"));
  TFrames Expected;
  for (const TBlock& Block : c.Blocks) Expected.push_back(Frame(Block.Field, c.Group, Block.First, Block.Count));
  if (c.ClosesWindow) Expected.push_back(kCloseWindow);
  EXPECT_TRUE(c.Write(Form->Session.Transfer));
  // Equality of the frame lists checks the frame count, their order and every byte. ComRes is
  // expected to stay 0 after the whole group.
  EXPECT_EQ(CommsWrites(), Expected);
  EXPECT_EQ(Form->Session.Access.ComRes, 0);
}

// For example, thresholds go out as entries 0 to 5 to adr_SnapThreshold, then entries 6 and 7 to
// adr_ProxDebounce, then kCloseWindow. ConfSettings shares the SysControl group but carries
// entries 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupWrite,
    testing::Values(
        TGroupWriteCase{"Thresholds", G::Thresholds, &TSettingsTransfer::WriteAllThr,
                        {{"adr_SnapThreshold", 0, 6}, {"adr_ProxDebounce", 6, 2}}, true},
        TGroupWriteCase{"ATI", G::ATI, &TSettingsTransfer::WriteAllATI,
                        {{"adr_LPATIC", 0, 12}, {"adr_SuspectDecrThreshold", 12, 1}}, false},
        TGroupWriteCase{"Timings", G::Timings, &TSettingsTransfer::WriteAllTim, {{"adr_ActiveModeReportRate", 0, 17}}, false},
        TGroupWriteCase{"Filters", G::Filters, &TSettingsTransfer::WriteAllFilters, {{"adr_FilterSettings0", 0, 9}}, false},
        TGroupWriteCase{"XY", G::XY, &TSettingsTransfer::WriteAllXY, {{"adr_XYConfig0", 0, 13}}, false},
        TGroupWriteCase{"HW", G::HW, &TSettingsTransfer::WriteAllHW, {{"adr_HardwareSettings0", 0, 7}}, false},
        TGroupWriteCase{"SysControl", G::SysControl, [](TSettingsTransfer& t) { return t.WriteSysControl(false); },
                        {{"adr_SystemControl0", 0, 2}}, false},
        TGroupWriteCase{"ConfSettings", G::SysControl, &TSettingsTransfer::WriteConfSettings,
                        {{"adr_ConfigSettings0", 2, 2}}, false}),
    [](const testing::TestParamInfo<TGroupWriteCase>& Info) { return std::string(Info.param.Name); });

// The ten dialog values 200 to 209 are set per Rx through the spin names. They must appear in Rx
// order both in a single frame after the two address bytes and in chip memory.
TEST_F(GroupTransfer, ALPCompensationSendsTheTenDialogValuesInRxOrder) {
  for (int Rx = 0; Rx < 10; ++Rx) Form->Session.Transfer.ALPCompControls.SetValue(TSettingsTransfer::ALPCompSpinName(Rx), 200 + Rx);
  EXPECT_TRUE(Form->Session.Transfer.WriteAllALPComp());
  const uint16_t Address = Form->Session.Addresses.adr_LPATICompensationStart;
  EXPECT_EQ(CommsWrites(), (TFrames{{static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address), 200, 201, 202,
                                     203, 204, 205, 206, 207, 208, 209}}));
  EXPECT_EQ(ChipBytes(Address, 10), (std::vector<uint8_t>{200, 201, 202, 203, 204, 205, 206, 207, 208, 209}));
}

// With the set and clear thresholds unchanged, halving the target from 500 to 250 halves TSMax
// from 1800 to 900. The ATI write therefore recomputes the scale from the form's current values as
// well.
TEST_F(GroupTransfer, ThresholdAndATIWritesRecomputeTheTouchStrengthScale) {
  TControlStates& Controls = Form->SettingsForm.Controls;
  Controls.SetValue("TargTrSpin", 500);
  Controls.SetValue("TouchSetSpin", 30);
  Controls.SetValue("TouchClearSpin", 20);
  ASSERT_TRUE(Form->Session.Transfer.WriteAllThr());
  EXPECT_EQ(Form->Session.LiveData.TSMax, 1800);
  Controls.SetValue("TargTrSpin", 250);
  ASSERT_TRUE(Form->Session.Transfer.WriteAllATI());
  EXPECT_EQ(Form->Session.LiveData.TSMax, 900);
}

// After shutdown the write fails, puts nothing on the wire and leaves the power message as the
// last message shown.
TEST_F(GroupTransfer, WriteWithoutPowerReportsAndSendsNothing) {
  Form->Session.ShutDownSession();
  ClearWire();
  EXPECT_FALSE(Form->Session.Transfer.WriteAllTim());
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Messages().back(), "Device power is off!");
}

// The CT answers the next CommsWrite with an error reply. The second threshold frame is never
// sent, and the reply's code is reported as the message checked below.
TEST_F(GroupTransfer, FailedFirstFrameStopsTheGroupAndReportsTheCode) {
  FillGroup(G::Thresholds);
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x0B03, ctcmd::CommsWrite); });
  EXPECT_FALSE(Form->Session.Transfer.WriteAllThr());
  EXPECT_EQ(CommsWrites().size(), 1u);
  EXPECT_EQ(Messages().back(), "Device not ready (Timeout)");
}

// The first write sends 0x2A and 0x03. Afterwards the redo-ATI, reseed and software-reset bits are
// cleared, so the second write sends 0x02 and 0x01. The mode and suspend bits persist, and
// AckReset stays false because 0x80 was never set.
TEST_F(GroupTransfer, SystemControlCommandBitsAreSentOnce) {
  auto& States = Form->SettingsForm.Model.FCurControlStates;
  States[0] = 0x20 | 0x08 | 0x02;  // redo ATI, reseed, mode 2
  States[1] = 0x02 | 0x01;         // software reset, suspend
  ASSERT_TRUE(Form->Session.Transfer.WriteSysControl(false));
  ASSERT_TRUE(Form->Session.Transfer.WriteSysControl(false));
  const TFrames Frames = CommsWrites();
  ASSERT_EQ(Frames.size(), 2u);
  EXPECT_EQ(Frames[0][2], 0x2A);
  EXPECT_EQ(Frames[0][3], 0x03);
  EXPECT_EQ(Frames[1][2], 0x02) << "the command bits were cleared after the first write";
  EXPECT_EQ(Frames[1][3], 0x01) << "suspend is a state, not a command";
  EXPECT_FALSE(Form->Session.Transfer.AckReset);
}

// 0x80|0x10 is sent as 0x90, after which the whole byte is cleared to 0. The 0x80 bit arms
// AckReset.
TEST_F(GroupTransfer, AcknowledgeResetIsSentOnceAndArmsTheResetWarning) {
  Form->SettingsForm.Model.FCurControlStates[0] = 0x80 | 0x10;
  ASSERT_TRUE(Form->Session.Transfer.WriteSysControl(false));
  EXPECT_TRUE(Form->Session.Transfer.AckReset);
  EXPECT_EQ(Form->SettingsForm.Model.FCurControlStates[0], 0);
  EXPECT_EQ(CommsWrites()[0][2], 0x90);
}

// With true, the low bits 0x05 are replaced by the radio's 3 while 0x40 is kept, giving 0x43. The
// later call with false sends 0x43 again, so the model kept both the new mode and 0x40.
TEST_F(GroupTransfer, ModeComesFromTheModeSelectionWhenAsked) {
  Form->SettingsForm.Controls.SetValue("ModeRadio", 3);
  Form->SettingsForm.Model.FCurControlStates[0] = 0x40 | 0x05;
  ASSERT_TRUE(Form->Session.Transfer.WriteSysControl(true));
  ASSERT_TRUE(Form->Session.Transfer.WriteSysControl(false));
  EXPECT_EQ(CommsWrites()[0][2], 0x43);
  EXPECT_EQ(CommsWrites()[1][2], 0x43);
}

// One configuration write switches event mode in both the access layer and the link, and the next
// write switches it back.
TEST_F(GroupTransfer, ConfigurationWriteTakesTheLinkIntoAndOutOfEventMode) {
  Form->SettingsForm.Controls.SetChecked("EventModeCheck", true);
  ASSERT_TRUE(Form->Session.Transfer.WriteConfSettings());
  EXPECT_TRUE(Form->Session.Access.EventMode());
  EXPECT_TRUE(Link().EventMode);
  Form->SettingsForm.Controls.SetChecked("EventModeCheck", false);
  ASSERT_TRUE(Form->Session.Transfer.WriteConfSettings());
  EXPECT_FALSE(Form->Session.Access.EventMode());
  EXPECT_FALSE(Link().EventMode);
}

// The touch points the XY settings name are taken only from 0 to 5 and when they change; then the
// stream is built anew with the XY block of that many points.
struct TTouchCase {
  // The value put into MultiTouchSpin.
  int Spin;
  // The touch-point count expected afterwards.
  int MaxMultiTouches;
  // Whether the stream must be stopped and started again.
  bool Restarted;
};

class TouchPoints : public GroupTransfer, public testing::WithParamInterface<TTouchCase> {};

TEST_P(TouchPoints, TakenFromTheXYSettingsWhenValidAndNew) {
  const TTouchCase& c = GetParam();
  // The stream starts with two touch points; that count is asserted first and then used as the
  // baseline.
  ASSERT_TRUE(StartStream());
  ClearWire();
  ASSERT_EQ(Form->Session.MaxMultiTouches(), 2);
  Form->SettingsForm.Controls.SetValue("MultiTouchSpin", c.Spin);
  ASSERT_TRUE(Form->Session.Transfer.WriteAllXY());
  EXPECT_EQ(Form->Session.MaxMultiTouches(), c.MaxMultiTouches);
  EXPECT_EQ(Sent(ctcmd::StartLongStreaming), c.Restarted);
  EXPECT_EQ(Sent(ctcmd::StopStreaming), c.Restarted);
  // The stream setup byte grows by 7 per touch point from 11: 2 points give 25, 5 give 46 and 0
  // give 11.
  EXPECT_EQ(Form->SettingsForm.Stream.FStreamBytes[3], 11 + 7 * (c.Restarted ? c.MaxMultiTouches : 2));
}

// -1 and 6 are out of range and 2 equals the current count, so none of these restart the stream; 5
// and 0 are taken and rebuild it.
INSTANTIATE_TEST_SUITE_P(Table, TouchPoints,
                         testing::Values(TTouchCase{-1, 2, false}, TTouchCase{6, 2, false}, TTouchCase{2, 2, false},
                                         TTouchCase{5, 5, true}, TTouchCase{0, 0, true}));

TEST_F(GroupTransfer, XYWriteTakesTheResolution) {
  Form->SettingsForm.Controls.SetValue("ResXSpin", 1200);
  Form->SettingsForm.Controls.SetValue("ResYSpin", 900);
  ASSERT_TRUE(Form->Session.Transfer.WriteAllXY());
  EXPECT_EQ(Form->Session.LiveData.XResolution, 1200);
  EXPECT_EQ(Form->Session.LiveData.YResolution, 900);
}

// Values 0x300 + i reach the chip as their low bytes, 0 to 149, hence the iota. The wire order
// must be stop, one long-buffer write, then start, and streaming must be running again at the end.
TEST_F(GroupTransfer, CompensationGoesAsOneLongBufferWriteAroundAStreamPause) {
  ASSERT_TRUE(StartStream());
  ClearWire();
  auto& Comp = Form->SettingsForm.Model.FCompValues;
  for (int i = 0; i < 150; ++i) Comp[i] = 0x300 + i;
  ASSERT_TRUE(Form->Session.Transfer.WriteAllComp());
  std::vector<uint8_t> Expected(150);
  std::iota(Expected.begin(), Expected.end(), 0);
  EXPECT_EQ(ChipBytes(Form->Session.Addresses.adr_ATICompensationStart, 150), Expected);
  const std::vector<int> Commands = WireCommands();
  const auto At = [&](int Command) { return std::find(Commands.begin(), Commands.end(), Command) - Commands.begin(); };
  EXPECT_LT(At(ctcmd::StopStreaming), At(ctcmd::LongBufferWrite));
  EXPECT_LT(At(ctcmd::LongBufferWrite), At(ctcmd::StartLongStreaming));
  EXPECT_EQ(Commands.back(), ctcmd::StartLongStreaming);
}

// 150 bytes are read as four 32-byte reads and a final 22-byte read. Each read payload carries the
// address high byte, the address low byte and the count. The session closes with kCloseWindow.
TEST_F(GroupTransfer, CompensationReadTakesFiveReadsAndShowsTheValues) {
  std::vector<uint8_t> Values(150);
  for (int i = 0; i < 150; ++i) Values[i] = static_cast<uint8_t>(255 - i);
  const uint16_t Start = Form->Session.Addresses.adr_ATICompensationStart;
  WithChip([&](TSimTrackpad& Chip) { Chip.Write(Start, Values.data(), Values.size()); });
  ASSERT_TRUE(Form->Session.Transfer.ReadAllComp());
  std::vector<std::pair<uint16_t, int>> Reads;
  for (const TWireReport& Report : Wire())
    if (Report.Command() == ctcmd::I2CRead)
      Reads.emplace_back(static_cast<uint16_t>(Report.Payload()[0] << 8 | Report.Payload()[1]), Report.Payload()[2]);
  EXPECT_EQ(Reads, (std::vector<std::pair<uint16_t, int>>{
                       {Start, 32}, {Start + 32, 32}, {Start + 64, 32}, {Start + 96, 32}, {Start + 128, 22}}));
  for (int i = 0; i < 150; ++i) EXPECT_EQ(Form->SettingsForm.Model.FCompValues[i], 255 - i) << i;
  EXPECT_EQ(CommsWrites().back(), kCloseWindow);
}

// A read followed by a write-back must send the chip's ten bytes unchanged, in Rx order.
TEST_F(GroupTransfer, ALPCompensationReadFillsTheDialog) {
  const std::vector<uint8_t> Values{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  WithChip([&](TSimTrackpad& Chip) { Chip.Write(Form->Session.Addresses.adr_LPATICompensationStart, Values.data(), 10); });
  ASSERT_TRUE(Form->Session.Transfer.ReadAllALPComp());
  for (int Rx = 0; Rx < 10; ++Rx) EXPECT_EQ(Form->Session.Transfer.ALPCompControls[TSettingsTransfer::ALPCompSpinName(Rx)].Value, 9 - Rx);
  ClearWire();
  ASSERT_TRUE(Form->Session.Transfer.WriteAllALPComp());
  const std::vector<uint8_t> Sent = CommsWrites().at(0);
  EXPECT_EQ(std::vector<uint8_t>(Sent.begin() + 2, Sent.end()), Values) << "read and written back unchanged";
}

// Restarting through the start button and waiting until reading ends fills the image before the
// non-volatile bytes are overwritten.
TEST_F(GroupTransfer, NonVolatileBlockGoesToTheChipFromItsImageOffset) {
  Form->Session.ShutDownSession();
  ClearWire();
  Form->SessionHost.StartButtonClick();
  ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
  const int Offset = Form->Session.Transfer.ImageLayout.NonVolOffset();
  // i * 3 is cast to a byte, so values wrap modulo 256 on both the image and the check side.
  for (int i = 0; i < TSettingsImageLayout::kNonVolLength; ++i)
    Form->Session.Transfer.FAllNonVol[static_cast<size_t>(Offset + i)] = static_cast<uint8_t>(i * 3);
  ClearWire();
  ASSERT_TRUE(Form->Session.Transfer.WriteAllNonVol());
  // The block is taken from the image at NonVolOffset but lands on the chip at
  // adr_ATICAdjustStart. The stream is restarted last.
  const std::vector<uint8_t> Chip = ChipBytes(Form->Session.Addresses.adr_ATICAdjustStart, TSettingsImageLayout::kNonVolLength);
  for (int i = 0; i < TSettingsImageLayout::kNonVolLength; ++i) ASSERT_EQ(Chip[i], static_cast<uint8_t>(i * 3)) << i;
  EXPECT_EQ(CommsWrites().back(), kCloseWindow);
  EXPECT_EQ(WireCommands().back(), ctcmd::StartLongStreaming);
}

struct TSkippedWrite {
  const char* Name;
  TWrite Write;
};

class SkippedWhileLoading : public GroupTransfer, public testing::WithParamInterface<TSkippedWrite> {};

// While loading, every write returns true with an empty wire. The spin's 5 is not taken either, so
// the count stays at 2.
TEST_P(SkippedWhileLoading, EveryWriteSucceedsWithoutTransfer) {
  ASSERT_TRUE(StartStream());
  ClearWire();
  Form->Session.Transfer.SetLoading(true);
  Form->SettingsForm.Controls.SetValue("MultiTouchSpin", 5);
  EXPECT_TRUE(GetParam().Write(Form->Session.Transfer));
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Form->Session.MaxMultiTouches(), 2);
}

// Each write of the transfer is listed, and SysControl takes the mode-selection path, so every
// branch has to honour the loading flag.
INSTANTIATE_TEST_SUITE_P(
    Table, SkippedWhileLoading,
    testing::Values(TSkippedWrite{"Thr", &TSettingsTransfer::WriteAllThr}, TSkippedWrite{"ATI", &TSettingsTransfer::WriteAllATI},
                    TSkippedWrite{"Tim", &TSettingsTransfer::WriteAllTim}, TSkippedWrite{"Filters", &TSettingsTransfer::WriteAllFilters},
                    TSkippedWrite{"XY", &TSettingsTransfer::WriteAllXY}, TSkippedWrite{"HW", &TSettingsTransfer::WriteAllHW},
                    TSkippedWrite{"Comp", &TSettingsTransfer::WriteAllComp},
                    TSkippedWrite{"ALPComp", &TSettingsTransfer::WriteAllALPComp},
                    TSkippedWrite{"SysControl", [](TSettingsTransfer& t) { return t.WriteSysControl(true); }},
                    TSkippedWrite{"ConfSettings", &TSettingsTransfer::WriteConfSettings},
                    TSkippedWrite{"NonVol", &TSettingsTransfer::WriteAllNonVol}),
    [](const testing::TestParamInfo<TSkippedWrite>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace sessiontest
