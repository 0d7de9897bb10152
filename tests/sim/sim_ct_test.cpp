// The simulated CT's command side, driven with hand-built output reports.

#include <numeric>

#include "SimCtHarness.h"

namespace {

TEST(SimCt, VersionReplyCarriesIdVersionBuildAndRelease) {
  TSimCtOptions options = TCtHarness::ManualOptions();
  options.CtId = 3;
  TCtHarness h(options);
  ASSERT_EQ(h.Exchange(ctcmd::GetVersion, 0), 0);
  const TReport& r = h.LastReply;
  // 0x31 carries CT ID 3 in the high nibble and reply type 1 in the low nibble.
  EXPECT_EQ(r[0], 0x31);
  EXPECT_EQ(r[1], h.LastMessageID);
  EXPECT_EQ(r[2], 11);
  const std::vector<uint8_t> data(r.begin() + 3, r.begin() + 9);
  EXPECT_EQ(data, (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x06, 0x13, 0x0C}));

  // The 32-bit first argument appears high byte first in bytes 3 to 6, and the other two arguments
  // fill bytes 7 and 8.
  h.Ct.SetFirmwareVersion(0x01020304, 7, 9);
  ASSERT_EQ(h.Exchange(ctcmd::GetVersion, 0), 0);
  const std::vector<uint8_t> changed(h.LastReply.begin() + 3, h.LastReply.begin() + 9);
  EXPECT_EQ(changed, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 7, 9}));
}

TEST(SimCt, RepliesEchoTheMessageId) {
  TCtHarness h;
  // 254 is the highest ID that Send hands out before wrapping to 1.
  for (uint8_t id : {1, 2, 77, 254}) {
    h.NextMessageID = id;
    // A WaitForRdy with payload 0 succeeds without power, so each reply here is an ordinary one.
    const std::vector<TReport> answer = h.Send(ctcmd::WaitForRdy, 1, {0});
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0][0], 0x01);
    EXPECT_EQ(answer[0][1], id);
  }
}

TEST(SimCt, ErrorReplyLayout) {
  TCtHarness h;
  // 0x70 is not a known command. The answer is an error report with type 0x0E and CT ID 0 and a
  // length of 2. Bytes 3 and 4 hold the result 0x70FF, with byte 3 repeating the command number.
  const std::vector<TReport> answer = h.Send(0x70, 0);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0][0], 0x0E);
  EXPECT_EQ(answer[0][1], h.LastMessageID);
  EXPECT_EQ(answer[0][2], 2);
  EXPECT_EQ(answer[0][3], 0x70);
  EXPECT_EQ(answer[0][4], 0xFF);
}

TEST(SimCt, SetCtIdChangesTheIdOfLaterReportsAndRefusesAbove15) {
  TCtHarness h;
  // 16 is refused with 0x0801 and the ID stays 0. 12 is accepted, and later replies then begin
  // 0xC1, which is ID 12 in the high nibble.
  EXPECT_EQ(h.Exchange(ctcmd::SetCTID, 1, {16}), 0x0801);
  EXPECT_EQ(ReportCtId(h.LastReply), 0);
  EXPECT_EQ(h.Exchange(ctcmd::SetCTID, 1, {12}), 0);
  EXPECT_EQ(h.Exchange(ctcmd::GetVersion, 0), 0);
  EXPECT_EQ(h.LastReply[0], 0xC1);
  EXPECT_EQ(h.Ct.CtId(), 12);
}

TEST(SimCt, PowerOnAndOffWithRefusals) {
  TCtHarness h;
  // PowerOff while off and a second PowerOn are both refused. The PowerOn flag changes only on the
  // two accepted calls.
  EXPECT_EQ(h.Exchange(ctcmd::PowerOff, 0), 0x0301);
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 0), 0);
  EXPECT_TRUE(h.Ct.Link().PowerOn);
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 0), 0x0203);
  EXPECT_EQ(h.Exchange(ctcmd::PowerOff, 0), 0);
  EXPECT_FALSE(h.Ct.Link().PowerOn);
  EXPECT_EQ(h.Exchange(ctcmd::PowerOff, 0), 0x0301);
}

// One SetDUTVoltage payload, the voltage the CT should store for it, and the result PowerOn should
// then give.
struct TVoltageCase {
  const char* Name;
  uint8_t Length;
  std::vector<uint8_t> Payload;
  double Volts;
  uint16_t PowerOnResult;
};

TEST(SimCt, DutVoltageCodesAndThePowerOnRange) {
  // One-byte codes 1 and 2 pick 3.3 V and 5 V, and other one-byte codes scale by 3/128 V. Two-byte
  // payloads take their top 12 bits times 6.6/4096 V: for example 0x45D0 gives 0x45D = 1117, which
  // is about 1.80 V, and 0x8000 gives 2048, which is exactly 3.3 V. Code 255 gives about 5.98 V
  // and 0x26C0 gives about 1.0 V, and PowerOn refuses both with 0x0201.
  const TVoltageCase cases[] = {
      {"fixed 3.3 V", 1, {1}, 3.3, 0},
      {"fixed 5 V", 1, {2}, 5.0, 0},
      {"8-bit code 77", 1, {77}, 77 * 3.0 / 128, 0},
      {"8-bit code 255 is above 5.5 V", 1, {255}, 255 * 3.0 / 128, 0x0201},
      {"12-bit 1.8 V", 2, {0x45, 0xD0}, 1117 * 6.6 / 4096, 0},
      {"12-bit 3.3 V", 2, {0x80, 0x00}, 3.3, 0},
      {"12-bit 1.0 V is below 1.6 V", 2, {0x26, 0xC0}, 0x26C * 6.6 / 4096, 0x0201},
  };
  for (const TVoltageCase& c : cases) {
    // A new harness for each case stops one case's voltage or power state from carrying into the
    // next.
    TCtHarness h;
    ASSERT_EQ(h.Exchange(ctcmd::SetDUTVoltage, c.Length, c.Payload), 0) << c.Name;
    EXPECT_NEAR(h.Ct.Link().DutVoltage, c.Volts, 1e-9) << c.Name;
    EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 0), c.PowerOnResult) << c.Name;
    EXPECT_EQ(h.Ct.Link().PowerOn, c.PowerOnResult == 0) << c.Name;
  }
}

TEST(SimCt, PsuVoltageAndPowerAreApartFromTheDut) {
  TCtHarness h;
  // A low nibble of 1 sends the 12-bit value to the PSU and leaves the DUT at 3.3 V. At 504 a low
  // nibble of 2 is refused with 0x0701.
  ASSERT_EQ(h.Exchange(ctcmd::SetDUTVoltage, 2, {0x45, 0xD1}), 0);
  EXPECT_NEAR(h.Ct.Link().PsuVoltage, 1117 * 6.6 / 4096, 1e-9);
  EXPECT_NEAR(h.Ct.Link().DutVoltage, 3.3, 1e-9);
  EXPECT_EQ(h.Exchange(ctcmd::SetDUTVoltage, 2, {0x45, 0xD2}), 0x0701);
  // PowerOn with payload 1 switches only the PSU, so DUT power stays off, and repeating it is
  // refused just as a second DUT power-on is.
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 1, {1}), 0);
  EXPECT_TRUE(h.Ct.Link().PsuOn);
  EXPECT_FALSE(h.Ct.Link().PowerOn);
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 1, {1}), 0x0203);
  EXPECT_EQ(h.Exchange(ctcmd::PowerOff, 1, {1}), 0);
  EXPECT_EQ(h.Exchange(ctcmd::PowerOff, 1, {1}), 0x0301);
}

// One command sent on a fresh harness, together with the result its reply must carry.
struct TCommandCase {
  const char* Name;
  bool Powered;    // IC type, I2C comms and power set up first
  uint8_t Command;
  uint8_t Length;
  std::vector<uint8_t> Payload;
  uint16_t Result;
};

TEST(SimCt, CommandResults) {
  // The range limits show in the paired cases. I2C addresses 0 and 0x7F are both refused, and
  // long-buffer reads of 0 bytes and of 0x1FE1 = 8161 bytes both get 0x1EFE.
  const TCommandCase cases[] = {
      {"unknown command", false, 0x70, 0, {}, 0x70FF},
      {"production-tester command", false, 193, 1, {2}, 0},
      {"tester logic type on command 1", false, ctcmd::SetICType, 1, {1}, 0},
      {"IC type out of range", false, ctcmd::SetICType, 2, {0, 9}, 0x0101},
      {"IC type while powered", true, ctcmd::SetICType, 2, {0, 3}, 0x0102},
      {"comms before the IC type", false, ctcmd::SetupComms, 2, {4, 1}, 0x0503},
      {"comms type out of range", true, ctcmd::SetupComms, 2, {10, 1}, 0x0501},
      {"comms speed out of range", true, ctcmd::SetupComms, 2, {4, 4}, 0x0502},
      {"custom I2C speed", true, ctcmd::SetupComms, 5, {4, 4, 0x06, 0x1A, 0x80}, 0},
      {"follow voltage invalid", false, ctcmd::SetLSVoltage, 1, {3}, 0x0601},
      {"I2C set-up", true, ctcmd::ConfigI2C, 7, {2, 2, 0x74, 3, 2, 1, 1}, 0},
      {"I2C set-up before comms", false, ctcmd::ConfigI2C, 6, {2, 2, 0x74, 3, 2, 1}, 0x0F01},
      {"I2C type invalid", true, ctcmd::ConfigI2C, 6, {5, 2, 0x74, 3, 2, 1}, 0x0F02},
      {"pull-ups invalid", true, ctcmd::ConfigI2C, 6, {2, 3, 0x74, 3, 2, 1}, 0x0F03},
      {"I2C address 0x7F", true, ctcmd::ConfigI2C, 6, {2, 2, 0x7F, 3, 2, 1}, 0x0F04},
      {"I2C address 0", true, ctcmd::ConfigI2C, 6, {2, 2, 0x00, 3, 2, 1}, 0x0F04},
      {"comms read without comms set-up", false, ctcmd::CommsRead, 1, {4}, 0x0A01},
      {"comms read 33 bytes", true, ctcmd::CommsRead, 1, {33}, 0x0A02},
      {"I2C read 33 bytes", true, ctcmd::I2CRead, 2, {0x10, 0x00, 33}, 0x1202},
      {"I2C read without comms", false, ctcmd::I2CRead, 2, {0x10, 0x00, 4}, 0x1201},
      {"stream stop while not streaming", true, ctcmd::StopStreaming, 0, {}, 0x0D01},
      {"IO write state invalid", false, ctcmd::IOWrite, 2, {2, 3}, 0x1103},
      {"IO write unknown line", false, ctcmd::IOWrite, 2, {9, 1}, 0x1101},
      {"IO read unknown line", false, ctcmd::IORead, 1, {9}, 0x1001},
      {"event mode, 7-byte form", false, ctcmd::EventMode, 7, {1, 0, 60, 3, 0xE8, 0, 10}, 0},
      {"event mode, bad length", false, ctcmd::EventMode, 2, {1, 0}, 0x1AFE},
      {"stop bit value invalid", false, ctcmd::StopBitControl, 1, {2}, 0x13FE},
      {"long-buffer write with nothing buffered", true, ctcmd::LongBufferWrite, 5, {2, 0x10, 0, 0, 4}, 0x1DFE},
      {"long-buffer read of 0 bytes", true, ctcmd::ReadLongBuffer, 6, {2, 2, 0x10, 0, 0, 0}, 0x1EFE},
      {"long-buffer read of 8161 bytes", true, ctcmd::ReadLongBuffer, 6, {2, 2, 0x10, 0, 0x1F, 0xE1}, 0x1EFE},
      {"long-buffer read unpowered", false, ctcmd::ReadLongBuffer, 6, {2, 2, 0x10, 0, 0, 4}, 0x1E01},
      {"soft reset", true, ctcmd::SoftReset, 0, {}, 0},
      {"firmware-update mode", false, ctcmd::EnterDFU, 0, {}, 0},
  };
  for (const TCommandCase& c : cases) {
    TCtHarness h;
    // Powered cases run PowerUp's IC type, comms and power set-up first, so the refusals they test
    // come after a valid set-up.
    if (c.Powered) h.PowerUp();
    EXPECT_EQ(h.Exchange(c.Command, c.Length, c.Payload), c.Result) << c.Name;
  }
}

TEST(SimCt, TransfersNeedDutPower) {
  TCtHarness h;
  // Comms are set up but DUT power is not. Each transfer is refused with its own code, and all
  // four codes end in 03.
  ASSERT_EQ(h.Exchange(ctcmd::SetICType, 2, {0, 3}), 0);
  ASSERT_EQ(h.Exchange(ctcmd::SetupComms, 2, {4, 1}), 0);
  EXPECT_EQ(h.Exchange(ctcmd::CommsRead, 1, {4}), 0x0A03);
  EXPECT_EQ(h.Exchange(ctcmd::CommsWrite, 3, {0x10, 0x00, 1}), 0x0B03);
  EXPECT_EQ(h.Exchange(ctcmd::I2CRead, 2, {0x10, 0x00, 4}), 0x1203);
  EXPECT_EQ(h.Exchange(ctcmd::ReadLongBuffer, 6, {2, 2, 0x10, 0, 0, 4}), 0x1E03);
}

TEST(SimCt, SoftResetPowersOffAndForgetsTheSetUp) {
  TCtHarness h;
  h.PowerUp();
  ASSERT_EQ(h.Exchange(ctcmd::SetCTID, 1, {5}), 0);
  ASSERT_EQ(h.Exchange(ctcmd::SoftReset, 0), 0);
  EXPECT_FALSE(h.Ct.Link().PowerOn);
  EXPECT_EQ(h.Ct.Link().CommsType, 0);
  EXPECT_EQ(h.Ct.Link().ICType, 0);
  // SoftReset sets power off and clears comms type and IC type to 0, but keeps the CT ID of 5 set
  // before it.
  EXPECT_EQ(h.Ct.CtId(), 5);
}

TEST(SimCt, ConfigI2CIsKept) {
  TCtHarness h;
  h.PowerUp();
  // The seven payload bytes fill the fields in order: 3 goes to Type, 1 to PullUps, 0x44 to
  // Address, and so on through AddressSize, which gets 0.
  ASSERT_EQ(h.Exchange(ctcmd::ConfigI2C, 7, {3, 1, 0x44, 2, 1, 2, 0}), 0);
  const TSimI2CConfig& c = h.Ct.Link().I2C;
  EXPECT_EQ(c.Type, 3);
  EXPECT_EQ(c.PullUps, 1);
  EXPECT_EQ(c.Address, 0x44);
  EXPECT_EQ(c.ReadyPin, 2);
  EXPECT_EQ(c.Stop, 1);
  EXPECT_EQ(c.Polling, 2);
  EXPECT_EQ(c.AddressSize, 0);
}

TEST(SimCt, IoWriteThenRead) {
  TCtHarness h;
  ASSERT_EQ(h.Exchange(ctcmd::IOWrite, 2, {2, 2}), 0);
  ASSERT_EQ(h.Exchange(ctcmd::IORead, 1, {2}), 0);
  EXPECT_EQ(h.LastReply[2], 1);
  EXPECT_EQ(h.LastReply[3], 2);
}

TEST(SimCt, I2CWriteThenReadRoundTrip) {
  TCtHarness h;
  h.PowerUp();
  ASSERT_EQ(h.WriteRegisters(0x1234, {0xA1, 0xB2, 0xC3}), 0);
  EXPECT_EQ(h.LastReply[2], 5);  // the chunk is echoed
  // Byte 3 holding 0x12 shows that the echoed chunk starts with the address high byte.
  EXPECT_EQ(h.LastReply[3], 0x12);

  // With length 2 the payload is a 16-bit address, 0x1234, then a count of 3.
  ASSERT_EQ(h.Exchange(ctcmd::I2CRead, 2, {0x12, 0x34, 3}), 0);
  EXPECT_EQ(h.LastReply[2], 3);
  EXPECT_EQ(std::vector<uint8_t>(h.LastReply.begin() + 3, h.LastReply.begin() + 6),
            (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));

  // The 8-bit address form reads register 0x0034.
  auto& dut = static_cast<TSimRegisterDut&>(h.Ct.Dut());
  dut[0x0034] = 0x5A;
  ASSERT_EQ(h.Exchange(ctcmd::I2CRead, 1, {0x34, 1}), 0);
  EXPECT_EQ(h.LastReply[3], 0x5A);

  // A comms read continues after the last transfer; an address-only write moves the pointer.
  ASSERT_EQ(h.WriteRegisters(0x1235, {}), 0);
  // After the address-only write points at 0x1235, a two-byte comms read returns the bytes stored
  // earlier at 0x1235 and 0x1236.
  ASSERT_EQ(h.Exchange(ctcmd::CommsRead, 1, {2}), 0);
  EXPECT_EQ(h.LastReply[3], 0xB2);
  EXPECT_EQ(h.LastReply[4], 0xC3);
}

TEST(SimCt, CommsWriteWithStopBitOffIsOneTransaction) {
  TCtHarness h;
  h.PowerUp();
  auto& dut = static_cast<TSimRegisterDut&>(h.Ct.Dut());
  std::vector<uint8_t> first(32);
  first[0] = 0x01;
  first[1] = 0x00;
  std::iota(first.begin() + 2, first.end(), 1);  // data 1..30 for registers 0x0100..0x011D

  // While the stop bit is off, each CommsWrite payload is only gathered. The first two bytes of a
  // later chunk are data, not a new address.
  ASSERT_EQ(h.Exchange(ctcmd::StopBitControl, 1, {0}), 0);
  ASSERT_EQ(h.Exchange(ctcmd::CommsWrite, 32, first), 0);
  EXPECT_EQ(dut[0x0100], 0) << "nothing reaches the DUT before the transaction ends";
  ASSERT_EQ(h.Exchange(ctcmd::CommsWrite, 32, first), 0) << "still gathering";
  ASSERT_EQ(h.Exchange(ctcmd::StopBitControl, 1, {1}), 0);
  ASSERT_EQ(h.Exchange(ctcmd::CommsWrite, 1, {0x77}), 0);

  // One transaction: address 0x0100, then 30 + 32 + 1 data bytes.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(dut[static_cast<uint16_t>(0x0100 + i)], i + 1);
  // The second chunk's 32 bytes, its leading 0x01, 0x00 included, land at 0x011E to 0x013D. The
  // final 0x77 goes to 0x013E.
  EXPECT_EQ(dut[0x011E], 0x01);
  EXPECT_EQ(dut[0x011F], 0x00);
  EXPECT_EQ(dut[0x0120], 1);
  EXPECT_EQ(dut[0x013E], 0x77);
}

TEST(SimCt, LongBufferWriteAndReadBack) {
  TCtHarness h;
  h.PowerUp();
  std::vector<uint8_t> block(70);
  std::iota(block.begin(), block.end(), 0x20);
  // The 70 bytes go as chunks 0 and 1 of 32 bytes and chunk 2 of 6 bytes, with the length byte
  // carrying the chunk index.
  for (uint8_t chunk = 0; chunk < 3; ++chunk) {
    std::vector<uint8_t> part(block.begin() + chunk * 32, block.begin() + std::min(70, chunk * 32 + 32));
    ASSERT_EQ(h.Exchange(ctcmd::LongBufferChunk, chunk, part), 0);
  }
  // Bytes 0x20, 0x00 are the target address 0x2000, and the final 0, 70 are a 16-bit count of 70.
  ASSERT_EQ(h.Exchange(ctcmd::LongBufferWrite, 5, {2, 0x20, 0x00, 0, 70}), 0);
  auto& dut = static_cast<TSimRegisterDut&>(h.Ct.Dut());
  for (int i = 0; i < 70; ++i) ASSERT_EQ(dut[static_cast<uint16_t>(0x2000 + i)], block[i]);
  EXPECT_EQ(dut[0x2046], 0) << "bytes past the count are not written";

  // The answer is one ordinary reply followed by data packets. Each packet has 0x0B in byte 0,
  // 0xFF in byte 1 in place of a message ID, the packet index in byte 2, and 32 data bytes, with
  // the last packet padded with zeros.
  const std::vector<TReport> answer = h.Send(ctcmd::ReadLongBuffer, 6, {2, 2, 0x20, 0x00, 0, 70});
  ASSERT_EQ(answer.size(), 4u);
  EXPECT_EQ(answer[0][0], 0x01);
  EXPECT_EQ(answer[0][1], h.LastMessageID);
  const size_t sizes[] = {32, 32, 6};
  for (int p = 0; p < 3; ++p) {
    const TReport& r = answer[1 + p];
    EXPECT_EQ(r[0], 0x0B);
    EXPECT_EQ(r[1], 0xFF);
    EXPECT_EQ(r[2], p);
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(r[3 + i], i < sizes[p] ? block[p * 32 + i] : 0) << p << ":" << i;
  }
}

TEST(SimCt, LongBufferReadOfTheSettingsImageSize) {
  TCtHarness h;
  h.PowerUp();
  const std::vector<TReport> answer = h.Send(ctcmd::ReadLongBuffer, 6, {2, 2, 0x01, 0x00, 0x02, 0xA4});
  ASSERT_EQ(answer.size(), 1u + 22u);  // 676 bytes: 21 packets of 32, then one of 4
  // The packets are numbered from 0, so the 22nd and last packet has index 21.
  EXPECT_EQ(answer.back()[2], 21);
}

TEST(SimCt, LongBufferChunksOutOfOrderAreRefused) {
  TCtHarness h;
  h.PowerUp();
  ASSERT_EQ(h.Exchange(ctcmd::LongBufferChunk, 0, std::vector<uint8_t>(32, 1)), 0);
  // Chunk 2 straight after chunk 0 is refused. The write then fails with 0x1DFE, the same code as
  // a write with nothing buffered.
  EXPECT_EQ(h.Exchange(ctcmd::LongBufferChunk, 2, std::vector<uint8_t>(32, 1)), 0x1CFE);
  EXPECT_EQ(h.Exchange(ctcmd::LongBufferWrite, 5, {2, 0x20, 0x00, 0, 32}), 0x1DFE);
}

}  // namespace
