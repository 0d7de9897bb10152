// Apply on the simulated CT: the changed groups reach the chip in Apply's order, and a write the
// CT refuses leaves that group and the later ones pending while the earlier ones stay applied.

#include <gtest/gtest.h>

#include <vector>

#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

using G = TSettingsGroup;

// Fixture: starts the session on the simulated device and waits for the first read to finish, so
// the model begins equal to the chip with nothing pending.
class ApplyOnChip : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    Form->SessionHost.StartButtonClick();
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    ASSERT_EQ(Form->Session.State(), TSessionState::Running);
    ASSERT_FALSE(Form->SettingsForm.Model.AnyChanged());
  }

  TSettingsModel& Model() { return Form->SettingsForm.Model; }

  // Sets the control, marks its group changed and lets the form update its changed indication, as
  // a user edit would.
  void EditSpin(G Group, const char* Spin, int Value) {
    Form->SettingsForm.Controls.SetValue(Spin, Value);
    Model().ControlsChanged(Group);
    Form->SettingsForm.CheckChanges();
  }

  void EditAtiCCell(int Value) {
    // Cell Tx 0, Rx 1, which is why the chip byte checked later is adr_ATICAdjustStart + 1.
    Model().Grid.GridAtiC[0][1] = std::to_string(Value);
    Model().ControlsChanged(G::ATIC);
    Form->SettingsForm.CheckChanges();
  }

  uint8_t ChipByte(uint16_t Address) {
    uint8_t Value = 0;
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Address, 1, &Value); });
    return Value;
  }

  // Index in the wire log of the first report of Command (or the first CommsWrite to Address).
  size_t FirstCommand(int Command) const {
    // Gives Commands.size() when the command never appears.
    const std::vector<int> Commands = WireCommands();
    return static_cast<size_t>(std::find(Commands.begin(), Commands.end(), Command) - Commands.begin());
  }
  // Reads the target address from the first two payload bytes, high byte first; gives the log size
  // when no write to Address exists.
  size_t FirstWriteTo(uint16_t Address) const {
    const std::vector<TWireReport> Reports = Wire();
    for (size_t i = 0; i < Reports.size(); ++i)
      if (Reports[i].Command() == ctcmd::CommsWrite && (Reports[i].Payload()[0] << 8 | Reports[i].Payload()[1]) == Address)
        return i;
    return Reports.size();
  }

  uint16_t Adr(const char* Field) const { return RegisterAddress(Form->Session.Addresses, Field); }
};

TEST_F(ApplyOnChip, ChangedGroupsReachTheChipInApplyOrder) {
  EditSpin(G::Thresholds, "ProxSpin", 61);
  EditAtiCCell(-7);
  EditSpin(G::ATI, "LTATrackDtSpin", 13);
  ASSERT_TRUE(Form->SettingsForm.FChanged);
  ClearWire();
  Form->SettingsForm.ApplyButtonClick();
  // The groups are edited out of order, yet the ATI write at adr_LPATIC comes before the ATI C
  // write, then the block write, then the thresholds at adr_SnapThreshold.
  EXPECT_LT(FirstWriteTo(Adr("adr_LPATIC")), FirstWriteTo(Adr("adr_ATIC")));
  EXPECT_LT(FirstWriteTo(Adr("adr_ATIC")), FirstCommand(ctcmd::LongBufferWrite));
  EXPECT_LT(FirstCommand(ctcmd::LongBufferWrite), FirstWriteTo(Adr("adr_SnapThreshold")));
  EXPECT_EQ(ChipByte(Adr("adr_SnapThreshold") + 2), 61);
  // The cell value -7 is stored as the two's-complement byte 0xF9.
  EXPECT_EQ(ChipByte(Adr("adr_ATICAdjustStart") + 1), 0xF9);
  EXPECT_EQ(ChipByte(Adr("adr_LPATIC") + 5), 13);
  EXPECT_FALSE(Model().AnyChanged());
  EXPECT_EQ(Form->SettingsForm.Controls["ChangeLabel"].Caption, "Settings updated to device");
  const std::vector<int> Commands = WireCommands();
  // The streaming restart is looked for only after the block write.
  const auto BlockWrite = Commands.begin() + static_cast<std::ptrdiff_t>(FirstCommand(ctcmd::LongBufferWrite));
  EXPECT_NE(std::find(BlockWrite, Commands.end(), ctcmd::StartLongStreaming), Commands.end())
      << "the block write's pause ends with a restart";
  EXPECT_TRUE(Form->Session.VireloHidTool1.IsStreaming());
}

TEST_F(ApplyOnChip, RefusedBlockWriteLeavesItsGroupAndTheLaterOnesPending) {
  EditSpin(G::ATI, "LTATrackDtSpin", 13);
  EditAtiCCell(-7);
  EditSpin(G::Thresholds, "ProxSpin", 61);
  // Only the block write of the ATI C group gets an error reply, so the ATI group before it is
  // written and both it and the thresholds after it stay pending.
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x1D03, ctcmd::LongBufferWrite); });
  Form->SettingsForm.ApplyButtonClick();
  EXPECT_FALSE(Model().FATISetupChanged) << "written before the failure";
  EXPECT_EQ(ChipByte(Adr("adr_LPATIC") + 5), 13);
  EXPECT_TRUE(Model().FAtiCSetupChanged);
  EXPECT_TRUE(Model().FThrSetupChanged);
  EXPECT_NE(ChipByte(Adr("adr_SnapThreshold") + 2), 61) << "not written after the failure";
  EXPECT_EQ(Form->SettingsForm.Controls["ErrorLabel"].Caption, "Error updating ATI C Values");
  EXPECT_TRUE(Form->SettingsForm.FChanged);

  // Applied again, the pending groups follow.
  Form->SettingsForm.ApplyButtonClick();
  // The second Apply writes only what is still pending, and nothing stays changed afterwards.
  EXPECT_FALSE(Model().AnyChanged());
  EXPECT_EQ(ChipByte(Adr("adr_SnapThreshold") + 2), 61);
  EXPECT_EQ(ChipByte(Adr("adr_ATICAdjustStart") + 1), 0xF9);
}

}  // namespace
}  // namespace sessiontest
