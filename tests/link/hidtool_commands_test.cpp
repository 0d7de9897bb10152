// The CT command set: bytes on the wire of every command, the chunked writes, the voltage codes
// and the decoding of replies.

#include <gtest/gtest.h>

#include <cmath>

#include "hidtool_test_support.h"

using namespace hidtool_test;

namespace {

class HidToolCommands : public HidToolFixture {};

TVrlByteArray Pattern(int Count, uint8_t First = 1) {
  TVrlByteArray data{};
  for (int i = 0; i < Count; ++i) data[i] = static_cast<uint8_t>(First + i);
  return data;
}

std::vector<uint8_t> PatternBytes(int Count, uint8_t First = 1) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < Count; ++i) bytes.push_back(static_cast<uint8_t>(First + i));
  return bytes;
}

// ---- every single-report command: bytes 2.. of the report written ----

struct TCommandCase {
  const char* Name;
  std::function<uint16_t(TVireloHidTool&)> Call;
  std::vector<uint8_t> Bytes;  // command, length byte, payload
};

std::vector<TCommandCase> CommandCases() {
  static TVrlByteArray buffer{};
  static const TVrlByteArray pattern = Pattern(40, 0x10);
  static const TVrlByteArray address = [] {
    TVrlByteArray a{};
    a[0] = 0x12;
    a[1] = 0x34;
    a[2] = 0x56;
    return a;
  }();
  return {
      {"SetICTypeWord", [](TVireloHidTool& t) { return t.SetICType(uint16_t{0x1234}); }, {1, 2, 0x12, 0x34}},
      {"SetICTypeEnum", [](TVireloHidTool& t) { return t.SetICType(TICType::itChipB); }, {1, 2, 0, 3}},
      {"SetICTypeChipC", [](TVireloHidTool& t) { return t.SetICType(TICType::itChipC); }, {1, 2, 0, 2}},
      {"PowerOnDUT", [](TVireloHidTool& t) { return t.PowerOnDUT(); }, {2, 0}},
      {"PowerOnPSU", [](TVireloHidTool& t) { return t.PowerOnPSU(); }, {2, 1, 1}},
      {"PowerOffDUT", [](TVireloHidTool& t) { return t.PowerOffDUT(); }, {3, 0}},
      {"PowerOffPSU", [](TVireloHidTool& t) { return t.PowerOffPSU(); }, {3, 1, 1}},
      {"SetupCommsI2C", [](TVireloHidTool& t) { return t.SetupComms(TCommsType::ctI2C, TCommsSpeed::csFast); }, {5, 2, 4, 1}},
      {"SetupCommsPolling",
       [](TVireloHidTool& t) { return t.SetupComms(TCommsType::ctI2CPolling, TCommsSpeed::csFast); },
       {5, 2, 9, 1}},
      {"SetupCommsSPISlow", [](TVireloHidTool& t) { return t.SetupComms(TCommsType::ctSPI, TCommsSpeed::csSlow); }, {5, 2, 3, 3}},
      {"CustomSpeed400k", [](TVireloHidTool& t) { return t.Comms_I2C_Custom_Speed(400); }, {5, 5, 4, 4, 0x06, 0x1A, 0x80}},
      {"SetLSVoltage", [](TVireloHidTool& t) { return t.SetLSVoltage(TVoltageFollow::vfVDDHI); }, {6, 1, 2}},
      {"SetDUTVoltageFixed", [](TVireloHidTool& t) { return t.SetDUTVoltage(TDUTVoltage::dv3_3V); }, {7, 1, 1}},
      {"SetDUTVoltage12Bit1V8", [](TVireloHidTool& t) { return t.SetDUTVoltage(1.8); }, {7, 2, 0x45, 0xD0}},
      {"SetDUTVoltage12Bit3V3", [](TVireloHidTool& t) { return t.SetDUTVoltage(3.3); }, {7, 2, 0x80, 0x00}},
      {"SetPSUVoltage1V8", [](TVireloHidTool& t) { return t.SetPSUVoltage(1.8); }, {7, 2, 0x45, 0xD1}},
      {"SetCTID", [](TVireloHidTool& t) { return t.SetCTID(7); }, {8, 1, 7}},
      {"GetCTFWVersion", [](TVireloHidTool& t) { uint32_t v; return t.GetCTFWVersion(v); }, {9, 0}},
      {"CommsRead", [](TVireloHidTool& t) { return t.CommsRead(12, buffer); }, {10, 1, 12}},
      {"ConfigI2C6",
       [](TVireloHidTool& t) {
         return t.ConfigI2C(TI2CType::RDY_ActiveHigh, TPullUpResistors::prConnected, 0x74, TReadyPin::rpPin10,
                            TI2CStopCommand::scUseStop, TI2CPolling::ipNoPolling);
       },
       {15, 6, 2, 2, 0x74, 3, 2, 1}},
      {"ConfigI2C7",
       [](TVireloHidTool& t) {
         return t.ConfigI2C(TI2CType::RDY_ActiveHigh, TPullUpResistors::prConnected, 0x74, TReadyPin::rpPin10,
                            TI2CStopCommand::scUseStop, TI2CPolling::ipNoPolling, TI2CAddressSize::as16Bit);
       },
       {15, 7, 2, 2, 0x74, 3, 2, 1, 1}},
      {"IORead", [](TVireloHidTool& t) { uint8_t s; return t.IORead(4, s); }, {16, 1, 4}},
      {"IOWrite", [](TVireloHidTool& t) { return t.IOWrite(2, 1); }, {17, 2, 2, 1}},
      {"I2CReadWordAddress", [](TVireloHidTool& t) { return t.I2CRead(uint16_t{0x1234}, 20, buffer); }, {18, 2, 0x12, 0x34, 20}},
      {"I2CReadByteAddress", [](TVireloHidTool& t) { return t.I2CRead8(0x56, 8, buffer); }, {18, 1, 0x56, 8}},
      {"I2CReadAddressBytes", [](TVireloHidTool& t) { return t.I2CRead(3, address, 4, buffer); }, {18, 3, 0x12, 0x34, 0x56, 4}},
      {"StopBitOff", [](TVireloHidTool& t) { return t.StopBitControl(TStopBitControl::sbOff); }, {19, 1, 0}},
      {"StopBitRestore", [](TVireloHidTool& t) { return t.StopBitControl(TStopBitControl::sbRestore); }, {19, 1, 1}},
      {"EventModeOn", [](TVireloHidTool& t) { return t.EventMode(true); }, {26, 1, 1}},
      {"EventModeOffWait", [](TVireloHidTool& t) { return t.EventMode(false, uint16_t{0x0102}); }, {26, 3, 0, 1, 2}},
      {"EventModePolling",
       [](TVireloHidTool& t) { return t.EventMode(uint8_t{1}, 60, 1000, 10); },
       {26, 7, 1, 0x00, 0x3C, 0x03, 0xE8, 0x00, 0x0A}},
      {"EventModeFiveParameters",
       [](TVireloHidTool& t) { return t.EventMode(uint8_t{9}, 0x0102, 0x0304, 0x0506, uint8_t{7}); },
       {26, 8, 9, 1, 2, 3, 4, 5, 6, 7}},
      {"ReadLongBufferByteAddress", [](TVireloHidTool& t) { return t.ReadLongBuffer8(0x40, 676); }, {30, 6, 2, 1, 0, 0x40, 0x02, 0xA4}},
      {"ReadLongBufferWordAddress",
       [](TVireloHidTool& t) { return t.ReadLongBuffer(uint16_t{0x1040}, 676); },
       {30, 6, 2, 2, 0x10, 0x40, 0x02, 0xA4}},
      {"WaitForRdyOff", [](TVireloHidTool& t) { return t.WaitForRdy(false); }, {48, 1, 0}},
      {"SoftReset", [](TVireloHidTool& t) { return t.SoftReset(); }, {254, 0}},
      {"EnterDFU", [](TVireloHidTool& t) { return t.EnterDFU(); }, {255, 0}},
      // Streaming commands that are one report.
      {"SetLongStreamingLength", [](TVireloHidTool& t) { return t.SetLongStreamingLength(676); }, {20, 2, 0x02, 0xA4}},
      {"SetLongStreamingLengthWithSetup",
       [](TVireloHidTool& t) { return t.SetLongStreamingLength(676, 40); },
       {20, 4, 0x02, 0xA4, 0x00, 40}},
      {"InStreamingWrite",
       [](TVireloHidTool& t) { return t.InStreamingWrite(3, 5, 6, 0x20, pattern); },
       {27, 6, 5, 6, 0x20, 0x10, 0x11, 0x12}},
      // Production-tester and other products' commands.
      {"LogicTypePositive", [](TVireloHidTool& t) { return t.LogicType(TLogicType::ltPositive); }, {1, 1, 1}},
      {"GetStart", [](TVireloHidTool& t) { bool s; return t.GetStart(s); }, {2, 0}},
      {"SendBins", [](TVireloHidTool& t) { return t.SendBins(1, 2, 3, 4); }, {3, 4, 1, 2, 3, 4}},
      {"EnterTMEight", [](TVireloHidTool& t) { return t.EnterTM(1, 2, 3, 4, 5, 6, 7, 8); }, {4, 8, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"EnterTMTwo", [](TVireloHidTool& t) { return t.EnterTM(uint8_t{0x21}, uint8_t{0x22}); }, {4, 2, 0x21, 0x22}},
      {"FuseBurnConnect", [](TVireloHidTool& t) { return t.FuseBurnConnect(9, 8, 7, 6); }, {14, 4, 9, 8, 7, 6}},
      {"DetectRFModule", [](TVireloHidTool& t) { bool d; return t.DetectRFModule(d); }, {22, 0}},
      {"Config1WireBus",
       [](TVireloHidTool& t) { return t.Config1WireBus(1, TPullups1Wire::Second, 3, 4, 5, 6, 7, 0x0809, 10, 11, 12, 13); },
       {31, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"TesterStamp", [](TVireloHidTool& t) { return t.TesterStamp(2024, 5, 6, 7, 8, 9); }, {46, 7, 0x07, 0xE8, 5, 6, 7, 8, 9}},
      {"InitTester",
       [](TVireloHidTool& t) { return t.InitTester(0x01020304, 5, 6, 0x0708); },
       {47, 8, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"DeInitTester", [](TVireloHidTool& t) { return t.DeInitTester(); }, {47, 0}},
      {"PassReplyRetest", [](TVireloHidTool& t) { return t.PassReply(true); }, {48, 1, 1}},
      {"GetTesterFWVersion",
       [](TVireloHidTool& t) {
         uint32_t v;
         uint8_t b, a;
         uint16_t p, n;
         return t.GetTesterFWVersion(v, b, a, p, n);
       },
       {9, 0}},
      {"IsTesterInit", [](TVireloHidTool& t) { bool i; return t.IsTesterInit(i); }, {9, 0}},
      {"GetChecksums", [](TVireloHidTool& t) { uint16_t p, e; return t.GetChecksums(p, e); }, {64, 0}},
      {"LoadBuffer", [](TVireloHidTool& t) { return t.LoadBuffer(0x0102, 3, pattern); }, {65, 5, 1, 2, 0x10, 0x11, 0x12}},
      {"SwimProgram", [](TVireloHidTool& t) { return t.SwimProgram(0x8000); }, {66, 2, 0x80, 0x00}},
      {"SwimEnterTM", [](TVireloHidTool& t) { return t.SwimEnterTM(); }, {67, 0}},
      {"WOTF", [](TVireloHidTool& t) { return t.WOTF(2, 0xAB123456, pattern); }, {68, 0, 2, 0x12, 0x34, 0x56, 0x10, 0x11}},
      {"ROTF", [](TVireloHidTool& t) { return t.ROTF(4, 0x00ABCDEF, buffer); }, {69, 0, 4, 0xAB, 0xCD, 0xEF}},
      {"SwimEntry", [](TVireloHidTool& t) { return t.SwimEntry(); }, {80, 0}},
      {"SwimExit", [](TVireloHidTool& t) { uint16_t p, e; return t.SwimExit(p, e); }, {81, 0}},
      {"ConnectDevice", [](TVireloHidTool& t) { uint8_t d; return t.ConnectDevice(d); }, {83, 0}},
      {"SwimGetCRC", [](TVireloHidTool& t) { uint16_t c; return t.Swim_GetCRC(c); }, {84, 0}},
      {"SelectDUT", [](TVireloHidTool& t) { return t.SelectDUT(4); }, {129, 1, 4}},
      {"SetRelaySelection", [](TVireloHidTool& t) { return t.SetRelaySelection(0xA5, 0x5A); }, {130, 2, 0xA5, 0x5A}},
      {"SetSelectedRelays", [](TVireloHidTool& t) { return t.SetSelectedRelays(2, 0xA5, 0x5A); }, {131, 3, 2, 0xA5, 0x5A}},
      {"GetSelectedRelays", [](TVireloHidTool& t) { uint8_t m, l; return t.GetSelectedRelays(3, m, l); }, {132, 1, 3}},
      {"SetLEDOff", [](TVireloHidTool& t) { return t.SetLED(TLedColor::lcOff); }, {193, 1, 0}},
      {"SetLEDRed", [](TVireloHidTool& t) { return t.SetLED(TLedColor::lcRed); }, {193, 1, 1}},
      {"SetLEDGreen", [](TVireloHidTool& t) { return t.SetLED(TLedColor::lcGreen); }, {193, 1, 2}},
      {"SetLEDUB40Red", [](TVireloHidTool& t) { return t.SetLED(TLedColor::lcUB40Red); }, {193, 1, 2}},
      {"SetLEDUB40Green", [](TVireloHidTool& t) { return t.SetLED(TLedColor::lcUB40Green); }, {193, 1, 1}},
      {"SetLEDAmber", [](TVireloHidTool& t) { return t.SetLED(TLedColor::lcAmber); }, {193, 1, 3}},
      {"UB30HwCheck", [](TVireloHidTool& t) { return t.UB30HwCheck(); }, {194, 0}},
      {"AddOnCheck", [](TVireloHidTool& t) { uint8_t b; return t.AddOnCheck(b); }, {195, 0}},
      {"SetDataTime",
       [](TVireloHidTool& t) { return t.SetDataTime(2024, 12, 31, 23, 59, 58); },
       {207, 13, 0x07, 0xE8, 12, 31, 23, 59, 58, 1, 8, 1, 10, 0, 4, 0}},
      {"SetHaltCharge", [](TVireloHidTool& t) { return t.SetHaltCharge(true); }, {209, 1, 1}},
  };
}

class HidToolCommandTable : public HidToolFixture, public ::testing::WithParamInterface<TCommandCase> {};

TEST_P(HidToolCommandTable, SendsItsBytesInOneReport) {
  // Leave stale bytes in the buffers: only what the command sets may reach the wire.
  ASSERT_EQ(Tool.WOTF(60, 0xFFFFFF, Pattern(60, 0xA0)), 0);
  CT().Written.clear();

  EXPECT_EQ(GetParam().Call(Tool), 0);
  ASSERT_EQ(CT().Written.size(), 1u);
  EXPECT_EQ(CommandBytes(CT().Written[0]), Expected(GetParam().Bytes));
}

INSTANTIATE_TEST_SUITE_P(AllCommands, HidToolCommandTable, ::testing::ValuesIn(CommandCases()),
                         [](const ::testing::TestParamInfo<TCommandCase>& Info) { return std::string(Info.param.Name); });

// ---- chunked writes ----

TEST_F(HidToolCommands, CommsWriteOf33BytesKeepsTheTransactionOpenBetweenItsTwoChunks) {
  TVrlByteArray data = Pattern(33);
  ASSERT_EQ(Tool.CommsWrite(33, data), 0);

  const auto& w = CT().Written;
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(CommandBytes(w[0]), Expected({19, 1, 0}));                        // stop bit off
  EXPECT_EQ(CommandBytes(w[1]), Expected(Concat({11, 32}, PatternBytes(32))));  // first 32 bytes
  EXPECT_EQ(CommandBytes(w[2]), Expected({19, 1, 1}));                        // stop bit restored
  EXPECT_EQ(CommandBytes(w[3]), Expected({11, 1, 33}));                       // the last byte
}

TEST_F(HidToolCommands, CommsWriteOf32BytesIsOneReportWithoutStopBitCommands) {
  TVrlByteArray data = Pattern(32);
  ASSERT_EQ(Tool.CommsWrite(32, data), 0);
  EXPECT_EQ(CommandsOf(CT()), (std::vector<uint8_t>{11}));
}

TEST_F(HidToolCommands, CommsWriteOf70BytesSendsThreeChunksAndRestoresTheStopBitBeforeTheLast) {
  TVrlByteArray data = Pattern(70);
  ASSERT_EQ(Tool.CommsWrite(70, data), 0);
  EXPECT_EQ(CommandsOf(CT()), (std::vector<uint8_t>{19, 11, 11, 19, 11}));
  EXPECT_EQ(CT().Written[1][3], 32);
  EXPECT_EQ(CT().Written[2][3], 32);
  EXPECT_EQ(CT().Written[2][4], 33);  // the second chunk starts at byte 32
  EXPECT_EQ(CT().Written[4][3], 6);
  EXPECT_EQ(CT().Written[4][4], 65);
}

TEST_F(HidToolCommands, CommsWriteReturnsTheReplyBytesInPlaceOfTheDataWritten) {
  // The CT answers each chunk with its bytes plus 0x80.
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>& Report) {
    TCtReply reply;
    if (CommandOf(Report) == 11)
      for (int i = 0; i < Report[3]; ++i) reply.Data.push_back(static_cast<uint8_t>(Report[4 + i] + 0x80));
    return reply;
  });
  TVrlByteArray data = Pattern(40);
  ASSERT_EQ(Tool.CommsWrite(40, data), 0);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(data[i], 1 + i + 0x80) << "byte " << i;
  EXPECT_EQ(data[40], 0);
}

TEST_F(HidToolCommands, CommsWriteFailingMidwayReturnsTheCodeAndLeavesDataUnchanged) {
  int chunks = 0;
  AnswerEveryCommand(CT(), [&chunks](const std::vector<uint8_t>& Report) {
    if (CommandOf(Report) == 11 && ++chunks == 2) return ErrorReply(0x0B03);
    return TCtReply{kReplyType, std::vector<uint8_t>(32, 0xCC)};
  });
  TVrlByteArray data = Pattern(70);
  const TVrlByteArray before = data;

  EXPECT_EQ(Tool.CommsWrite(70, data), 0x0B03);
  EXPECT_EQ(data, before);
  // Stopped after the failing chunk: the stop bit stays off.
  EXPECT_EQ(CommandsOf(CT()), (std::vector<uint8_t>{19, 11, 11}));
}

TEST_F(HidToolCommands, WriteLongBufferOf70BytesSendsThreeIndexedChunksThenTheWriteCommand) {
  ASSERT_EQ(Tool.WriteLongBuffer(2, 0x1040, Pattern(70), 70), 0);

  const auto& w = CT().Written;
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(CommandBytes(w[0]), Expected(Concat({28, 0}, PatternBytes(32, 1))));
  EXPECT_EQ(CommandBytes(w[1]), Expected(Concat({28, 1}, PatternBytes(32, 33))));
  EXPECT_EQ(CommandBytes(w[2]), Expected(Concat({28, 2}, PatternBytes(6, 65))));
  EXPECT_EQ(CommandBytes(w[3]), Expected({29, 5, 2, 0x10, 0x40, 0, 70}));
}

TEST_F(HidToolCommands, WriteLongBufferStopsAtAFailingChunk) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>& Report) {
    return Report[3] == 1 && CommandOf(Report) == 28 ? ErrorReply(0x1C02) : TCtReply{};
  });
  EXPECT_EQ(Tool.WriteLongBuffer(2, 0x1040, Pattern(70), 70), 0x1C02);
  EXPECT_EQ(CommandsOf(CT()), (std::vector<uint8_t>{28, 28}));
}

TEST_F(HidToolCommands, WriteLongBufferOfNothingIsRefusedWithoutSending) {
  EXPECT_EQ(Tool.WriteLongBuffer(2, 0x1040, Pattern(4), 0), 254);
  EXPECT_TRUE(CT().Written.empty());
}

// ---- DUT voltage codes ----

struct TVoltageCase {
  double Volts;
  uint8_t Code;      // 8-bit code sent
  double Selected;   // voltage passed out
};

class HidToolAdjustableVoltage : public HidToolFixture, public ::testing::WithParamInterface<TVoltageCase> {};

TEST_P(HidToolAdjustableVoltage, SendsTheNearestEightBitCodeAndPassesOutTheVoltageCutToHundredths) {
  double selected = -1;
  ASSERT_EQ(Tool.SetDUTVoltage(GetParam().Volts, selected), 0);
  EXPECT_EQ(CommandBytes(CT().Written[0]), Expected({7, 1, GetParam().Code}));
  EXPECT_DOUBLE_EQ(selected, GetParam().Selected);
}

INSTANTIATE_TEST_SUITE_P(Codes, HidToolAdjustableVoltage,
                         ::testing::Values(TVoltageCase{3.3, 141, 3.30},          // 141 × 3 / 128 = 3.3046875
                                           TVoltageCase{1.8, 77, 1.80},           // 1.8046875
                                           TVoltageCase{5.5, 235, 5.50},          // 5.5078125
                                           TVoltageCase{2.0, 85, 1.99},           // 1.9921875, cut, not rounded
                                           TVoltageCase{1.79296875, 76, 1.78},    // 76.5: halfway goes to even
                                           TVoltageCase{1.81640625, 78, 1.82}));  // 77.5: halfway goes to even

TEST_F(HidToolCommands, AdjustableVoltageRefusedByTheCTPassesOutZero) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>&) { return ErrorReply(0x0701); });
  double selected = 3.3;
  EXPECT_EQ(Tool.SetDUTVoltage(1.8, selected), 0x0701);
  EXPECT_EQ(selected, 0.0);
}

TEST_F(HidToolCommands, TwelveBitCodeRoundsToTheNearestInteger) {
  // 2.0 / 6.6 × 4096 = 1241.21... → 1241 = 0x4D9; 2.5 → 1551.52... → 1552 = 0x610.
  ASSERT_EQ(Tool.SetDUTVoltage(2.0), 0);
  ASSERT_EQ(Tool.SetDUTVoltage(2.5), 0);
  EXPECT_EQ(Bytes(CT().Written[0], 4, 2), (std::vector<uint8_t>{0x4D, 0x90}));
  EXPECT_EQ(Bytes(CT().Written[1], 4, 2), (std::vector<uint8_t>{0x61, 0x00}));
}

// The 12-bit code at the ends of the DAC's 0..6.6 V range: below 0 gives code 0, at or above
// 6.6 V the top code 0xFFF (never a code wrapped through the 12 bits).
struct TTwelveBitCase {
  double Volts;
  uint16_t Code;
};

class HidToolTwelveBitVoltage : public HidToolFixture, public ::testing::WithParamInterface<TTwelveBitCase> {};

TEST_P(HidToolTwelveBitVoltage, DutAndPsuVoltagesSendTheClampedCode) {
  ASSERT_EQ(Tool.SetDUTVoltage(GetParam().Volts), 0);
  ASSERT_EQ(Tool.SetPSUVoltage(GetParam().Volts), 0);
  const uint8_t high = static_cast<uint8_t>(GetParam().Code >> 4);
  const uint8_t low = static_cast<uint8_t>((GetParam().Code & 0xF) << 4);
  EXPECT_EQ(CommandBytes(CT().Written[0]), Expected({7, 2, high, low}));
  EXPECT_EQ(CommandBytes(CT().Written[1]), Expected({7, 2, high, static_cast<uint8_t>(low | 1)})) << "PSU flag in bit 0";
}

INSTANTIATE_TEST_SUITE_P(Edges, HidToolTwelveBitVoltage,
                         ::testing::Values(TTwelveBitCase{-1.0, 0x000},
                                           TTwelveBitCase{0.0, 0x000},
                                           TTwelveBitCase{0.0005, 0x000},             // 0.31 of a step
                                           TTwelveBitCase{0.0035, 0x002},             // 2.17 steps
                                           TTwelveBitCase{6.6 / 4096 * 4095, 0xFFF},  // the top code exactly
                                           TTwelveBitCase{6.5995, 0xFFF},             // 4095.69 rounds to 4096
                                           TTwelveBitCase{6.6, 0xFFF},                // full scale
                                           TTwelveBitCase{7.0, 0xFFF},                // 4344 would wrap to 248
                                           TTwelveBitCase{13.2, 0xFFF},               // 8192 would wrap to 0
                                           TTwelveBitCase{1e9, 0xFFF}));

// ---- replies ----

TEST_F(HidToolCommands, GetCTFWVersionDecodesIDVersionBuildAndRelease) {
  CT().Responder = [](TFakeHidDevice& Device, const std::vector<uint8_t>& Report) {
    Device.Queue({0x3A, Report[1], 6, 0x00, 0x00, 0x01, 0x06, 0x13, 0x0C});
  };
  uint32_t version = 0;
  uint8_t build = 0, release = 0;
  ASSERT_EQ(Tool.GetCTFWVersion(version, build, release), 0);
  EXPECT_EQ(Tool.LastDevID(), 3);
  EXPECT_EQ(version, 0x0106u);
  EXPECT_EQ(build, 19);
  EXPECT_EQ(release, 12);
}

TEST_F(HidToolCommands, FailedVersionQueryLeavesOutputsAndLastDevIDUntouched) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>&) { return ErrorReply(0x09FF); }, 0xA);
  uint32_t version = 77;
  uint8_t build = 5;
  EXPECT_EQ(Tool.GetCTFWVersion(version, build), 0x09FF);
  EXPECT_EQ(version, 77u);
  EXPECT_EQ(build, 5);
  EXPECT_EQ(Tool.LastDevID(), 0);
}

// Commands whose reply data (bytes 4..) fill outputs.
struct TDecodeCase {
  const char* Name;
  std::vector<uint8_t> ReplyData;
  std::function<std::string(TVireloHidTool&)> CallAndShow;  // result and outputs as text
  std::string Shown;
};

std::vector<TDecodeCase> DecodeCases() {
  return {
      {"IOReadHigh", {2}, [](TVireloHidTool& t) { uint8_t s = 9; auto r = t.IORead(1, s); return std::to_string(r) + " " + std::to_string(s); }, "0 2"},
      {"IOReadOtherValueKeepsState", {5}, [](TVireloHidTool& t) { uint8_t s = 9; auto r = t.IORead(1, s); return std::to_string(r) + " " + std::to_string(s); }, "0 9"},
      {"CommsRead",
       {0xA1, 0xA2, 0xA3, 0xA4},
       [](TVireloHidTool& t) {
         TVrlByteArray d;
         d.fill(0xEE);
         auto r = t.CommsRead(3, d);
         return std::to_string(r) + " " + std::to_string(d[0]) + " " + std::to_string(d[2]) + " " + std::to_string(d[3]) +
                " " + std::to_string(d[79]) + " " + std::to_string(d[80]);
       },
       "0 161 163 0 0 238"},
      {"I2CRead",
       {0x10, 0x20},
       [](TVireloHidTool& t) {
         TVrlByteArray d{};
         auto r = t.I2CRead(uint16_t{0x1000}, 2, d);
         return std::to_string(r) + " " + std::to_string(d[0]) + " " + std::to_string(d[1]);
       },
       "0 16 32"},
      {"GetStartTrue", {1}, [](TVireloHidTool& t) { bool s = false; auto r = t.GetStart(s); return std::to_string(r) + " " + std::to_string(s); }, "0 1"},
      {"GetStartOtherByte", {2}, [](TVireloHidTool& t) { bool s = true; auto r = t.GetStart(s); return std::to_string(r) + " " + std::to_string(s); }, "0 0"},
      {"DetectRFModule", {1}, [](TVireloHidTool& t) { bool d = false; auto r = t.DetectRFModule(d); return std::to_string(r) + " " + std::to_string(d); }, "0 1"},
      {"GetChecksums",
       {0x12, 0x34, 0x56, 0x78},
       [](TVireloHidTool& t) { uint16_t p = 0, e = 0; auto r = t.GetChecksums(p, e); return std::to_string(r) + " " + std::to_string(p) + " " + std::to_string(e); },
       "0 4660 22136"},
      {"SwimExit",
       {0x00, 0x01, 0x00, 0x02},
       [](TVireloHidTool& t) { uint16_t p = 0, e = 0; auto r = t.SwimExit(p, e); return std::to_string(r) + " " + std::to_string(p) + " " + std::to_string(e); },
       "0 1 2"},
      {"SwimGetCRC", {0xBE, 0xEF}, [](TVireloHidTool& t) { uint16_t c = 0; auto r = t.Swim_GetCRC(c); return std::to_string(r) + " " + std::to_string(c); }, "0 48879"},
      {"ConnectDevice", {7}, [](TVireloHidTool& t) { uint8_t d = 0; auto r = t.ConnectDevice(d); return std::to_string(r) + " " + std::to_string(d); }, "0 7"},
      {"GetSelectedRelays",
       {0x0F, 0xF0},
       [](TVireloHidTool& t) { uint8_t m = 0, l = 0; auto r = t.GetSelectedRelays(1, m, l); return std::to_string(r) + " " + std::to_string(m) + " " + std::to_string(l); },
       "0 15 240"},
      {"AddOnCheck", {4}, [](TVireloHidTool& t) { uint8_t b = 0; auto r = t.AddOnCheck(b); return std::to_string(r) + " " + std::to_string(b); }, "0 4"},
      {"ROTF",
       {9, 8, 7},
       [](TVireloHidTool& t) { TVrlByteArray d{}; auto r = t.ROTF(2, 0, d); return std::to_string(r) + " " + std::to_string(d[0]) + " " + std::to_string(d[1]) + " " + std::to_string(d[2]); },
       "0 9 8 0"},
      {"GetTesterFWVersion",
       {0, 0, 2, 1, 17, 3, 0x01, 0x02, 0x03, 0x04},
       [](TVireloHidTool& t) {
         uint32_t v = 0;
         uint8_t b = 0, a = 0;
         uint16_t p = 0, n = 0;
         auto r = t.GetTesterFWVersion(v, b, a, p, n);
         return std::to_string(r) + " " + std::to_string(v) + " " + std::to_string(b) + " " + std::to_string(a) + " " +
                std::to_string(p) + " " + std::to_string(n) + " " + std::to_string(t.LastDevID());
       },
       "0 513 17 3 258 772 3"},
      {"IsTesterInit",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       [](TVireloHidTool& t) { bool i = false; auto r = t.IsTesterInit(i); return std::to_string(r) + " " + std::to_string(i); },
       "0 1"},
  };
}

class HidToolReplyDecode : public HidToolFixture, public ::testing::WithParamInterface<TDecodeCase> {};

TEST_P(HidToolReplyDecode, FillsItsOutputsFromTheReplyData) {
  const std::vector<uint8_t> data = GetParam().ReplyData;
  AnswerEveryCommand(CT(), [data](const std::vector<uint8_t>&) { return TCtReply{kReplyType, data}; });
  EXPECT_EQ(GetParam().CallAndShow(Tool), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Replies, HidToolReplyDecode, ::testing::ValuesIn(DecodeCases()),
                         [](const ::testing::TestParamInfo<TDecodeCase>& Info) { return std::string(Info.param.Name); });

// Outputs on a failing exchange.
TEST_F(HidToolCommands, FailingRepliesResetOnlyTheOutputsThatAreClearedFirst) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>&) { return ErrorReply(0x8401); });
  uint8_t msb = 9, lsb = 9, board = 9, device = 9;
  uint16_t crc = 9;
  bool start = true;
  EXPECT_EQ(Tool.GetSelectedRelays(1, msb, lsb), 0x8401);
  EXPECT_EQ(Tool.AddOnCheck(board), 0x8401);
  EXPECT_EQ(Tool.ConnectDevice(device), 0x8401);
  EXPECT_EQ(Tool.GetStart(start), 0x8401);
  EXPECT_EQ(Tool.Swim_GetCRC(crc), 0x8401);
  EXPECT_EQ(msb + lsb + board + device, 0);
  EXPECT_FALSE(start);
  EXPECT_EQ(crc, 9);
}

struct TRFCase {
  TCtReply Reply;
  bool Detected;
};

class HidToolDetectRF : public HidToolFixture, public ::testing::WithParamInterface<TRFCase> {};

TEST_P(HidToolDetectRF, ReadsDetectionFromReplyOrCode) {
  const TCtReply reply = GetParam().Reply;
  AnswerEveryCommand(CT(), [reply](const std::vector<uint8_t>&) { return reply; });
  bool detected = !GetParam().Detected;
  Tool.DetectRFModule(detected);
  EXPECT_EQ(detected, GetParam().Detected);
}

INSTANTIATE_TEST_SUITE_P(Replies, HidToolDetectRF,
                         ::testing::Values(TRFCase{TCtReply{kReplyType, {1}}, true}, TRFCase{TCtReply{kReplyType, {0}}, false},
                                           TRFCase{ErrorReply(0x16FD), true}, TRFCase{ErrorReply(0x1601), false}));

TEST_F(HidToolCommands, PowerStateFollowsSuccessfulPowerCommandsOnly) {
  ASSERT_EQ(Tool.PowerOnDUT(), 0);
  EXPECT_TRUE(Tool.IsPowerOn());
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>&) { return ErrorReply(0x0301); });
  EXPECT_EQ(Tool.PowerOffDUT(), 0x0301);
  EXPECT_TRUE(Tool.IsPowerOn());
  AnswerEveryCommand(CT());
  ASSERT_EQ(Tool.PowerOffDUT(), 0);
  EXPECT_FALSE(Tool.IsPowerOn());
}

TEST_F(HidToolCommands, EventModeRecordsTheRequestedStateEvenWhenTheCTRefuses) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>&) { return ErrorReply(0x1AFE); });
  EXPECT_EQ(Tool.EventMode(true), 0x1AFE);
  EXPECT_TRUE(Tool.EventModeState());
  EXPECT_EQ(Tool.EventMode(false, 100), 0x1AFE);
  EXPECT_FALSE(Tool.EventModeState());
}

TEST_F(HidToolCommands, ShowSelectedDeviceBlinksRedAndGreenThreeTimes) {
  Tool.ShowSelectedDevice();
  ASSERT_EQ(CT().Written.size(), 6u);
  std::vector<uint8_t> colours;
  for (const auto& report : CT().Written) {
    EXPECT_EQ(CommandOf(report), 193);
    colours.push_back(report[4]);
  }
  EXPECT_EQ(colours, (std::vector<uint8_t>{1, 2, 1, 2, 1, 2}));
}

}  // namespace
