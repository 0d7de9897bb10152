// The device component: property setters and their copies in the base, the set-up sequence,
// power, streaming, the DUT version read and the forwarding of stream events.

#include <gtest/gtest.h>

#include "hidtool_test_support.h"
#include "link/VireloKTP640.h"

using namespace hidtool_test;

namespace {

// Exposes the base fields that the set-up sends, to check the setters' copies.
class TKTP640Probe : public TKTP640Device {
public:
  // These accessors read the protected base fields directly, so the tests can check what the
  // setters copied into the base.
  double BaseAdjustableVoltage() const { return FAdjustableVoltage; }
  bool BaseUseAdjust() const { return FUseAdjust; }
  TDUTVoltage BaseDUTVoltage() const { return FDUTVoltage; }
  TCommsType BaseCommsType() const { return FCommsType; }
  uint8_t BaseI2CAddress() const { return FI2CAddress; }
};

class KTP640Device : public HidToolFixture {
protected:
  // The component is hooked to the tool only after the base set-up has created the device list and
  // linked the tool.
  void SetUp() override {
    HidToolFixture::SetUp();
    Device.SetHIDTool(&Tool);
  }

  TKTP640Probe Device;  // declared after the tool: it unhooks from the tool on destruction
};

// These are the IC type, the DUT voltage (1 means 3.3 V), the level shifter (2 means VDDHI), the
// comms set-up (4 means I2C, 1 means fast) and, for I2C only, the six-byte details with the
// address 0x74 in the third place.
TEST_F(KTP640Device, SetupWithTheMainWindowConfigurationSendsTheFiveCommands) {
  Device.ApplyMainWindowConfiguration();
  ASSERT_EQ(Device.SetupCT(), 0);

  const auto& w = CT().Written;
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(CommandBytes(w[0]), Expected({1, 2, 0, 3}));                // IC type
  EXPECT_EQ(CommandBytes(w[1]), Expected({7, 1, 1}));                   // 3.3 V
  EXPECT_EQ(CommandBytes(w[2]), Expected({6, 1, 2}));                   // level shifter follows VDDHI
  EXPECT_EQ(CommandBytes(w[3]), Expected({5, 2, 4, 1}));                // I2C, fast
  EXPECT_EQ(CommandBytes(w[4]), Expected({15, 6, 2, 2, 0x74, 3, 2, 1}));  // I2C details
  EXPECT_EQ(Device.Res(), 0);
}

// With SPI the fifth command, the I2C details, is never sent. Compared with the main window
// set-up, 5 V is voltage byte 2 and SPI is comms type 3.
TEST_F(KTP640Device, SetupOverSPIEndsAfterTheCommsSetUp) {
  ASSERT_EQ(Device.SetupCT(), 0);  // the defaults: SPI, 5 V
  EXPECT_EQ(CommandsOf(CT()), (std::vector<uint8_t>{1, 7, 6, 5}));
  EXPECT_EQ(CommandBytes(CT().Written[1]), Expected({7, 1, 2}));
  EXPECT_EQ(CommandBytes(CT().Written[3]), Expected({5, 2, 3, 1}));
}

// The adjustable 1.8 V is sent as the voltage code 77, and the chosen voltage is passed back
// through the reference argument.
TEST_F(KTP640Device, SetupWithTheAdjustableVoltageSendsTheEightBitCodeAndPassesOutTheSelection) {
  Device.ApplyMainWindowConfiguration();
  Device.SetDUTVoltage(TKTPDUTVoltage::vAdjustable);
  Device.SetAdjustableDUTVoltage(1.8);
  double selected = -1;
  ASSERT_EQ(Device.SetupCT(selected), 0);
  EXPECT_EQ(CommandBytes(CT().Written[1]), Expected({7, 1, 77}));
  EXPECT_DOUBLE_EQ(selected, 1.80);
}

// A failed voltage command zeroes the selection. With a fixed voltage the argument is left as the
// caller set it.
TEST_F(KTP640Device, SelectedVoltageIsZeroWhenTheVoltageCommandFailsAndUntouchedWithAFixedVoltage) {
  Device.SetDUTVoltage(TKTPDUTVoltage::vAdjustable);
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>& Report) {
    return CommandOf(Report) == 7 ? ErrorReply(0x0701) : TCtReply{};
  });
  double selected = 3.3;
  EXPECT_EQ(Device.SetupCT(selected), 0x0701);
  EXPECT_EQ(selected, 0.0);

  Device.SetDUTVoltage(TKTPDUTVoltage::v5V);
  // The script is reset to plain empty replies so that the second set-up can succeed.
  AnswerEveryCommand(CT());
  selected = 3.3;
  ASSERT_EQ(Device.SetupCT(selected), 0);
  EXPECT_EQ(selected, 3.3);
}

// The set-up stops at the failing level-shifter command, so the comms commands are never sent, and
// Res keeps the CT's code.
TEST_F(KTP640Device, FirstFailingStepEndsTheSetUpWithItsCode) {
  Device.ApplyMainWindowConfiguration();
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>& Report) {
    return CommandOf(Report) == 6 ? ErrorReply(0x0601) : TCtReply{};
  });
  EXPECT_EQ(Device.SetupCT(), 0x0601);
  EXPECT_EQ(Device.Res(), 0x0601);
  EXPECT_EQ(CommandsOf(CT()), (std::vector<uint8_t>{1, 7, 6}));
}

// A component with no tool returns 2 from both calls without touching any device.
TEST_F(KTP640Device, SetupWithoutAToolReportsNoHardware) {
  TKTP640Device alone;
  EXPECT_EQ(alone.SetupCT(), 2);
  EXPECT_EQ(alone.PowerOn(), 2);
}

// SetupCT sends the settings but writes none of them back to the component's properties.
TEST_F(KTP640Device, SetupDoesNotChangeTheComponentsOwnSettings) {
  Device.ApplyMainWindowConfiguration();
  ASSERT_EQ(Device.SetupCT(), 0);
  EXPECT_EQ(Device.DUTVoltage(), TKTPDUTVoltage::v3_3V);
  EXPECT_EQ(Device.CommsType(), TKTP640CommsType::c640_I2C);
  EXPECT_EQ(Device.I2CAddress(), "74");
}

// ---- setters ----

TEST_F(KTP640Device, AdjustableVoltageAboveFiveAndAHalfIsStoredAsFiveAndAHalf) {
  // The clamp is applied before the copy, so the base also holds 5.5, not 6.0.
  Device.SetAdjustableDUTVoltage(6.0);
  EXPECT_EQ(Device.AdjustableDUTVoltage(), 5.5);
  EXPECT_EQ(Device.BaseAdjustableVoltage(), 5.5);
}

// The adjustable value reaches the base even while a fixed voltage is chosen. The fixed selection,
// 3.3 V without adjust, stays as it was.
TEST_F(KTP640Device, AdjustableVoltageIsCopiedToTheBaseAtOnceWhateverTheDUTVoltage) {
  Device.SetDUTVoltage(TKTPDUTVoltage::v3_3V);
  Device.SetAdjustableDUTVoltage(1.8);
  EXPECT_EQ(Device.AdjustableDUTVoltage(), 1.8);
  EXPECT_EQ(Device.BaseAdjustableVoltage(), 1.8);
  EXPECT_FALSE(Device.BaseUseAdjust());
  EXPECT_EQ(Device.BaseDUTVoltage(), TDUTVoltage::dv3_3V);
}

// Choosing a fixed voltage clears the adjust flag and sets the base's fixed voltage.
TEST_F(KTP640Device, DUTVoltageChoosesBetweenTheFixedAndTheAdjustableVoltage) {
  Device.SetDUTVoltage(TKTPDUTVoltage::vAdjustable);
  EXPECT_TRUE(Device.BaseUseAdjust());
  Device.SetDUTVoltage(TKTPDUTVoltage::v5V);
  EXPECT_FALSE(Device.BaseUseAdjust());
  EXPECT_EQ(Device.BaseDUTVoltage(), TDUTVoltage::dv5V);
}

TEST_F(KTP640Device, CommsTypeMapsToTheCTsCommsType) {
  Device.SetCommsType(TKTP640CommsType::c640_I2C);
  EXPECT_EQ(Device.BaseCommsType(), TCommsType::ctI2C);
  Device.SetCommsType(TKTP640CommsType::c640_SPI);
  EXPECT_EQ(Device.BaseCommsType(), TCommsType::ctSPI);
}

// The text given, the address it should become, and the text the component should then show.
struct TAddressCase {
  const char* Text;
  uint8_t Address;
  const char* Shown;
};

// No fixture is needed here: the address conversion works on a component without a tool or device
// list.
class KTP640Address : public ::testing::TestWithParam<TAddressCase> {};

// The address is set to "20" first so that a text that cannot be read is seen to give 0, not to
// keep the previous address. Values above 0x7F are capped at 0x7F, and the shown text is always
// two upper-case hex digits.
TEST_P(KTP640Address, TextIsReadAsHexadecimal) {
  TKTP640Probe device;
  device.SetI2CAddress("20");
  device.SetI2CAddress(GetParam().Text);
  EXPECT_EQ(device.I2CAddressValue(), GetParam().Address);
  EXPECT_EQ(device.BaseI2CAddress(), GetParam().Address);
  EXPECT_EQ(device.I2CAddress(), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, KTP640Address,
                         ::testing::Values(TAddressCase{"74", 0x74, "74"}, TAddressCase{"80", 0x7F, "7F"},
                                           TAddressCase{"FF", 0x7F, "7F"}, TAddressCase{"G1", 0, "00"},
                                           TAddressCase{"0a", 0x0A, "0A"}, TAddressCase{"20", 0x20, "20"}));

TEST_F(KTP640Device, MainWindowConfigurationSetsEveryProperty) {
  Device.ApplyMainWindowConfiguration();
  EXPECT_EQ(Device.DUTVoltage(), TKTPDUTVoltage::v3_3V);
  EXPECT_EQ(Device.AdjustableDUTVoltage(), 5.0);
  EXPECT_EQ(Device.CommsSpeed(), TCommsSpeed::csFast);
  EXPECT_EQ(Device.LSVoltage(), TVoltageFollow::vfVDDHI);
  EXPECT_EQ(Device.CommsType(), TKTP640CommsType::c640_I2C);
  EXPECT_EQ(Device.I2CType(), TI2CType::RDY_ActiveHigh);
  EXPECT_EQ(Device.I2CPullUpResistors(), TPullUpResistors::prConnected);
  EXPECT_EQ(Device.I2CReadyPin(), TReadyPin::rpPin10);
  EXPECT_EQ(Device.I2CStopCommand(), TI2CStopCommand::scUseStop);
  EXPECT_EQ(Device.I2CPolling(), TI2CPolling::ipNoPolling);
  EXPECT_EQ(Device.I2CAddressValue(), 0x74);
}

// Compared with the main window set-up, VDD gives level shifter byte 1 and medium speed gives
// speed byte 2. The I2C detail bytes change with the new settings while the address stays 0x74.
TEST_F(KTP640Device, I2CSettingsChangedByTheSettingsWindowReachTheConfigurationCommand) {
  Device.ApplyMainWindowConfiguration();
  Device.SetI2CType(TI2CType::noRDY);
  Device.SetI2CPolling(TI2CPolling::ipPollingByAddress);
  Device.SetI2CPullUpResistors(TPullUpResistors::prNotConnected);
  Device.SetI2CReadyPin(TReadyPin::rpPin6);
  Device.SetI2CStopCommand(TI2CStopCommand::scNoStop);
  Device.SetLSVoltage(TVoltageFollow::vfVDD);
  Device.SetCommsSpeed(TCommsSpeed::csMedium);
  ASSERT_EQ(Device.SetupCT(), 0);
  EXPECT_EQ(CommandBytes(CT().Written[2]), Expected({6, 1, 1}));
  EXPECT_EQ(CommandBytes(CT().Written[3]), Expected({5, 2, 4, 2}));
  EXPECT_EQ(CommandBytes(CT().Written[4]), Expected({15, 6, 1, 1, 0x74, 1, 1, 2}));
}

// ---- power, streaming, version ----

TEST_F(KTP640Device, PowerOnSwitchesIOTwoAroundThePowerCommand) {
  // PowerOn sends command 17 with 2, 1, then the power command 2 with no payload, then command 17
  // with 2, 2. The tool records the power as on only after all three succeed.
  ASSERT_EQ(Device.PowerOn(), 0);
  const auto& w = CT().Written;
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(CommandBytes(w[0]), Expected({17, 2, 2, 1}));
  EXPECT_EQ(CommandBytes(w[1]), Expected({2, 0}));
  EXPECT_EQ(CommandBytes(w[2]), Expected({17, 2, 2, 2}));
  EXPECT_TRUE(Tool.IsPowerOn());
}

// Every command fails, so the first command-17 report is the only one written and the tool does
// not record the power as on.
TEST_F(KTP640Device, PowerOnStopsAtTheFirstFailure) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>&) { return ErrorReply(0x1101); });
  EXPECT_EQ(Device.PowerOn(), 0x1101);
  EXPECT_EQ(CommandsOf(CT()), (std::vector<uint8_t>{17}));
  EXPECT_FALSE(Tool.IsPowerOn());
}

TEST_F(KTP640Device, PowerOffSendsThePowerOffCommand) {
  ASSERT_EQ(Device.PowerOff(), 0);
  EXPECT_EQ(CommandBytes(CT().Written[0]), Expected({3, 0}));
}

// The fixed definition is 1 + 28 + 3 = 32 bytes, exactly one chunk, so one version query and one
// command-12 report are all that is written.
TEST_F(KTP640Device, StartStreamingSendsTheFixedDefinitionAndStopStreamingEndsIt) {
  ASSERT_EQ(Device.StartStreaming(), 0);
  std::vector<uint8_t> definition{0x01};
  definition.insert(definition.end(), 28, 0xFE);
  definition.insert(definition.end(), {0xFF, 0x00, 0xFE});
  const auto& w = CT().Written;
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(CommandOf(w[0]), 9);
  EXPECT_EQ(CommandBytes(w[1]), Expected(Concat({12, 32}, definition)));
  EXPECT_TRUE(Tool.IsStreaming());
  // A second start while the stream runs gets the tool's code 8.
  EXPECT_EQ(Device.StartStreaming(), 8);

  ASSERT_EQ(Device.StopStreaming(), 0);
  EXPECT_FALSE(Tool.IsStreaming());
}

TEST_F(KTP640Device, GetVersionReadsRegisters182And183) {
  // The CT answers a register read (0x30, register, 0) with the register's value in the third byte.
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>& Report) {
    // The payload starts at byte 4, so byte 4 is 0x30 and byte 5 is the register. Both are echoed
    // back with the value.
    const uint8_t value = Report[5] == 182 ? 0x12 : Report[5] == 183 ? 0x34 : 0xFF;
    return TCtReply{kReplyType, {Report[4], Report[5], value}};
  });
  uint16_t version = 0;
  ASSERT_EQ(Device.GetVersion(version), 0);
  // Register 182 gives the high byte and 183 the low byte, so 0x12 and 0x34 make 0x1234.
  EXPECT_EQ(version, 0x1234);
  ASSERT_EQ(CT().Written.size(), 2u);
  EXPECT_EQ(CommandBytes(CT().Written[0]), Expected({11, 3, 0x30, 182, 0}));
  EXPECT_EQ(CommandBytes(CT().Written[1]), Expected({11, 3, 0x30, 183, 0}));
}

TEST_F(KTP640Device, GetVersionGivesZeroWhenARegisterReadFails) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>& Report) {
    return Report[5] == 183 ? ErrorReply(0x0B03) : TCtReply{kReplyType, {0, 0, 0x12}};
  });
  // The preset 99 shows that a failed second read sets the output to 0, even though the first read
  // succeeded.
  uint16_t version = 99;
  EXPECT_EQ(Device.GetVersion(version), 0x0B03);
  EXPECT_EQ(version, 0);
}

// ---- events ----

TEST_F(KTP640Device, StreamEventsOfTheToolReachTheOwner) {
  std::vector<std::string> seen;
  const uint8_t frame[3] = {0x3F, 0, 0};
  Device.OnStreaming = [&](uint16_t Size, uint8_t ID, const uint8_t* Data) {
    // Data == frame tests whether the component receives the device list's own frame pointer,
    // which shows up as "1".
    seen.push_back("frame " + std::to_string(Size) + " " + std::to_string(ID) + " " + std::to_string(Data == frame));
  };
  Device.OnStreamingError = [&](uint16_t Code) { seen.push_back("error " + std::to_string(Code)); };
  Device.OnStreamingDataMissed = [&](uint8_t ID) { seen.push_back("missed " + std::to_string(ID)); };

  // Down the whole chain: device list → tool → component.
  DevList->OnStreaming(3, 4, frame);
  DevList->OnStreamingError(7);
  DevList->OnStreamingDataMissed(4);
  EXPECT_EQ(seen, (std::vector<std::string>{"frame 3 4 1", "error 7", "missed 4"}));
}

TEST_F(KTP640Device, EventsWithoutAnOwnerHandlerAreDropped) {
  const uint8_t frame[3] = {0x3F, 0, 0};
  // Without handlers set on the component, each event stops at the component without throwing.
  EXPECT_NO_THROW(DevList->OnStreaming(3, 4, frame));
  EXPECT_NO_THROW(DevList->OnStreamingError(7));
  EXPECT_NO_THROW(DevList->OnStreamingDataMissed(4));
}

TEST_F(KTP640Device, ReplacingTheToolUnhooksTheOldOne) {
  TVireloHidTool other;
  // Hooking a new tool clears the old tool's stream handler. Passing nullptr clears the new one
  // and leaves the component with no tool.
  Device.SetHIDTool(&other);
  EXPECT_FALSE(Tool.OnStreaming);
  EXPECT_TRUE(other.OnStreaming);
  Device.SetHIDTool(nullptr);
  EXPECT_FALSE(other.OnStreaming);
  EXPECT_EQ(Device.HIDTool(), nullptr);
}

}  // namespace
