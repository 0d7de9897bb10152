// The simulated trackpad controller behind a simulated CT, driven through the CT's commands as
// the program drives it: register frames, the close write, indirect access, the long read of
// the settings image, the stream, power and the bus defaults.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "SimCtHarness.h"
#include "chip/SettingsGroups.h"
#include "chip/SettingsTables.h"
#include "sim/SimBus.h"
#include "simtrackpad_test_support.h"

namespace {

using namespace simtrackpad;

// Drives a simulated trackpad controller through CT commands, the same way the program does. The
// controller is built by MakeChip and installed as the DUT of a powered CT on I2C. TChipHarness
// adds helpers on top of TCtHarness: register reads, the long-buffer read reassembled by packet
// index, a long stream started in 32-byte definition chunks, and frames rebuilt from stream
// reports. The tests cover the close write to 0xEEEE, indirect access through 0xF100 and 0xF102,
// and the 676-byte settings image. That image is checked against each device's shipped HEX
// firmware and the settings model's decoding. Stream consistency, report rate, power cycling and
// the chips the bus installs by default are checked as well.
uint8_t Hi(uint16_t Value) { return static_cast<uint8_t>(Value >> 8); }
uint8_t Lo(uint16_t Value) { return static_cast<uint8_t>(Value); }

// A CT with a trackpad controller behind it, powered and on I2C.
class TChipHarness : public TCtHarness {
public:
  // The raw pointer is taken before ownership moves into the CT. The CT keeps the chip alive for
  // as long as the harness exists.
  explicit TChipHarness(const TSimChipConfig& Config = {}) {
    auto chip = MakeChip(Config);
    Chip = chip.get();
    Ct.SetDut(std::move(chip));
    PowerUp();
  }

  std::vector<uint8_t> I2CRead(uint16_t Address, uint8_t Count) {
    // The payload is the address followed by the byte count. The data starts at byte 3 of the
    // reply.
    EXPECT_EQ(Exchange(ctcmd::I2CRead, 2, {Hi(Address), Lo(Address), Count}), 0);
    return {LastReply.begin() + 3, LastReply.begin() + 3 + Count};
  }

  // Command 30 and the long-buffer packets that follow its reply, put together by packet index.
  std::vector<uint8_t> ReadLongBuffer(uint16_t Address, uint16_t Count) {
    // The first report is the command's reply, and every report after it is a long-buffer packet.
    const std::vector<TReport> answer =
        Send(ctcmd::ReadLongBuffer, 6, {2, 2, Hi(Address), Lo(Address), Hi(Count), Lo(Count)});
    EXPECT_FALSE(answer.empty());
    if (answer.empty()) return {};
    EXPECT_EQ(ReplyResult(answer[0]), 0);
    std::vector<uint8_t> bytes(Count);
    size_t packets = 0;
    for (size_t k = 1; k < answer.size(); ++k) {
      EXPECT_EQ(ReportType(answer[k]), kReportLongBuffer);
      // Byte [2] is the packet index. For 676 bytes there are 22 packets, and the last one, at
      // offset 672, contributes only 676 − 672 = 4 bytes.
      const size_t offset = answer[k][2] * 32u;
      std::copy_n(answer[k].begin() + 3, std::min<size_t>(32, Count - offset), bytes.begin() + offset);
      ++packets;
    }
    EXPECT_EQ(packets, (Count + 31u) / 32u);
    return bytes;
  }

  uint16_t StartLongStream(const std::vector<TBlock>& Blocks) {
    const std::vector<uint8_t> definition = Definition(Blocks);
    const auto length = static_cast<uint16_t>(PayloadLength(Blocks));
    const auto setup = static_cast<uint16_t>(definition.size());
    // Declares the frame length and the definition size first. A refusal here is returned without
    // sending any chunk.
    if (const uint16_t r = Exchange(ctcmd::SetLongStreamingLength, 4, {Hi(length), Lo(length), Hi(setup), Lo(setup)}))
      return r;
    uint16_t result = 0;
    // Chunks are numbered offset / 32. The loop stops at the first nonzero result, and that result
    // is returned.
    for (size_t offset = 0; offset < definition.size() && result == 0; offset += 32) {
      const auto end = definition.begin() + static_cast<std::ptrdiff_t>(std::min(definition.size(), offset + 32));
      result = Exchange(ctcmd::StartLongStreaming, static_cast<uint8_t>(offset / 32),
                        std::vector<uint8_t>(definition.begin() + static_cast<std::ptrdiff_t>(offset), end));
    }
    return result;
  }

  // The payloads of the next Count frames, put together from the stream reports.
  std::vector<std::vector<uint8_t>> Frames(int Count, size_t Length) {
    Reports.clear();
    EXPECT_EQ(Ct.EmitFrames(Count), Count);
    std::vector<std::vector<uint8_t>> frames;
    for (const TReport& report : Reports) {
      EXPECT_EQ(ReportType(report), kReportStream);
      const size_t offset = report[2] * 32u;
      // Packet index 0 starts a new frame, and later packets fill it in. This relies on the
      // long-stream layout, where byte [2] is the packet index.
      if (offset == 0) frames.emplace_back(Length);
      std::copy_n(report.begin() + 3, std::min<size_t>(32, Length - offset), frames.back().begin() + offset);
    }
    return frames;
  }

  TSimTrackpad* Chip = nullptr;
};

TEST(SimTrackpadCT, IdentificationAndBootloaderThroughRegisterReads) {
  TChipHarness h(TSimChipConfig::For(TSimDevice::KTP820, 2, 3));
  // The last two identification bytes follow the 2 and 3 given to For.
  EXPECT_EQ(h.I2CRead(Addresses().adr_ProductNumber, 6), (std::vector<uint8_t>{0, 52, 0, 15, 2, 3}));
  EXPECT_EQ(h.I2CRead(Addresses().adr_Bootloader, 1), std::vector<uint8_t>{0xA5});
}

TEST(SimTrackpadCT, TheCloseFrameClosesTheWindowAndCarriesOutTheCommands) {
  TChipHarness h;
  const uint64_t closes = h.Chip->WindowCloses();
  EXPECT_EQ(h.WriteRegisters(Addresses().adr_SystemControl0, {0x80, 0x00}), 0);
  // A write to SystemControl0 alone does not close the window.
  EXPECT_EQ(h.Chip->WindowCloses(), closes);
  EXPECT_EQ(h.WriteRegisters(0xEEEE, {0x00, 0x01}), 0);
  EXPECT_EQ(h.Chip->WindowCloses(), closes + 1);
  // After the close, the command bits of SystemControl0 read back as 0.
  EXPECT_EQ(h.I2CRead(Addresses().adr_SystemControl0, 2), (std::vector<uint8_t>{0, 0}));

  const std::vector<TBlock> blocks = FullStream(2);
  ASSERT_EQ(h.StartLongStream(blocks), 0);
  const auto frames = h.Frames(3, PayloadLength(blocks));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(DecodeFullStream(frames[0], 2).Info0 & 0x80, 0) << "reset acknowledged";
  EXPECT_EQ(h.Chip->WindowCloses(), closes + 4) << "every frame ends with the read of 0xEEEE";
}

TEST(SimTrackpadCT, IndirectPointerReadAndWrite) {
  TChipHarness h;
  const TRegisterAddresses& a = Addresses();
  // Writing two bytes at 0xF100 sets the indirect pointer.
  EXPECT_EQ(h.WriteRegisters(0xF100, {Hi(a.adr_ProductNumber), Lo(a.adr_ProductNumber)}), 0);
  EXPECT_EQ(h.Chip->IndirectPointer(), a.adr_ProductNumber);
  // Reads at 0xF102 go through the pointer. These 7 bytes are the 6 identification bytes followed
  // by the bootloader byte 0xA5.
  EXPECT_EQ(h.I2CRead(0xF102, 7), (std::vector<uint8_t>{0, 40, 0, 15, 2, 2, 0xA5}));

  const uint16_t touches = h.Chip->Map().At(TSimSetting::MaxMultiTouches);
  // A third byte after the pointer is written at the target register, so both a direct read and an
  // indirect read see 5.
  EXPECT_EQ(h.WriteRegisters(0xF100, {Hi(touches), Lo(touches), 5}), 0);
  EXPECT_EQ(h.I2CRead(touches, 1), std::vector<uint8_t>{5});
  EXPECT_EQ(h.I2CRead(0xF102, 1), std::vector<uint8_t>{5});
}

// ---- The settings image ---------------------------------------------------------------------

// Flash bytes of an Intel HEX file by address.
std::map<uint32_t, uint8_t> HexBytes(const std::filesystem::path& FileName) {
  std::map<uint32_t, uint8_t> bytes;
  std::ifstream file(FileName);
  EXPECT_TRUE(file.is_open()) << FileName;
  std::string line;
  uint32_t upper = 0;
  while (std::getline(file, line)) {
    // Drops the carriage return of CRLF files before the hex pairs are split.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<uint8_t> record;
    // Each pair of hex digits after the leading ':' becomes one byte. The trailing checksum is
    // kept but never used.
    for (size_t k = 1; k + 1 < line.size(); k += 2) record.push_back(static_cast<uint8_t>(std::stoi(line.substr(k, 2), nullptr, 16)));
    // A record needs at least its count, its address and its type.
    if (record.size() < 5) continue;
    // Type 04 records set the upper 16 bits. For example, with upper 0x0001 and record address
    // 0x2000 the flash address is 0x12000.
    const uint32_t address = upper << 16 | record[1] << 8 | record[2];
    if (record[3] == 0x04) upper = record[4] << 8 | record[5];
    // Only data records store bytes: record[0] of them, starting at byte 4.
    if (record[3] == 0x00)
      for (size_t k = 0; k < record[0]; ++k) bytes[address + static_cast<uint32_t>(k)] = record[4 + k];
  }
  return bytes;
}

TSettingsImageLayout ImageLayout() {
  const TRegisterAddresses& a = Addresses();
  TSettingsImageLayout layout;
  // Register names are resolved to addresses, and a name with no address resolves to nullopt.
  // SystemControl0 is the image's base address, and the image reads start there.
  EXPECT_TRUE(layout.Resolve(
      [&](std::string_view Name) -> std::optional<int> {
        const uint16_t address = RegisterAddress(a, Name);
        return address == kAddressNotFound ? std::nullopt : std::optional<int>(address);
      },
      a.adr_SystemControl0));
  return layout;
}

// A control's value as the settings model takes it from an image.
int ControlValue(const std::vector<uint8_t>& Image, TSettingsGroup Group, const std::string& Control) {
  const TSettingsImageLayout layout = ImageLayout();
  const TGroupDescriptor& group = GroupDescriptor(Group);
  std::vector<int> entries(static_cast<size_t>(group.Entries));
  // The image bytes are spread into the group's entries at the layout's offsets. The named field
  // is then extracted from those entries.
  ImageToEntries(Image, layout.Offsets(Group), entries);
  for (const TSettingsField& field : group.Fields)
    if (field.Control == Control) return ExtractFieldValue(field, entries);
  // A control name that matches no field in the group fails the test and yields -1.
  ADD_FAILURE() << Control;
  return -1;
}

struct TImageCase {
  const char* Title;
  TSimChipConfig Config;
  int Rx, Tx;
  const char* FirmwareFile;
};

// gtest prints a case by its title rather than by its raw bytes.
void PrintTo(const TImageCase& Case, std::ostream* Out) { *Out << Case.Title; }

class SimTrackpadImage : public testing::TestWithParam<TImageCase> {};

TEST_P(SimTrackpadImage, StartUpReadGivesTheDefaultsOfTheShippedFirmware) {
  const TImageCase& c = GetParam();
  TChipHarness h(c.Config);
  const std::vector<uint8_t> image = h.ReadLongBuffer(Addresses().adr_SystemControl0, 676);
  ASSERT_EQ(image.size(), 676u);
  EXPECT_EQ(image, h.Chip->DefaultSettingsImage());

  using G = TSettingsGroup;
  EXPECT_EQ(ControlValue(image, G::Channels, "RxChannelsComboBox"), c.Rx);
  EXPECT_EQ(ControlValue(image, G::Channels, "TxChannelsComboBox"), c.Tx);
  EXPECT_EQ(ControlValue(image, G::XY, "MultiTouchSpin"), 2);
  EXPECT_EQ(ControlValue(image, G::XY, "ResXSpin"), 768);
  EXPECT_EQ(ControlValue(image, G::XY, "ResYSpin"), 1024);
  EXPECT_EQ(ControlValue(image, G::Timings, "RRActiveSpin"), 10);
  EXPECT_EQ(ControlValue(image, G::ATI, "TargTrSpin"), 500);
  // Only chips whose config reports VandorGestures default to 1000; all others default to 300.
  EXPECT_EQ(ControlValue(image, G::Gestures, "HoldTimeSpin"), c.Config.VandorGestures() ? 1000 : 300);

  // The non-volatile block is the firmware image's settings range: flash 0xBE00 + i.
  const std::map<uint32_t, uint8_t> flash = HexBytes(ProgramFolder() / "KTP8XX Firmware" / c.FirmwareFile);
  // Every byte of the non-volatile part must exist in the HEX file and equal the byte at 0xBE00 +
  // i.
  const int nonVol = ImageLayout().NonVolOffset();
  for (int i = 0; i < TSettingsImageLayout::kNonVolLength; ++i) {
    const auto byte = flash.find(0xBE00 + static_cast<uint32_t>(i));
    ASSERT_NE(byte, flash.end()) << i;
    ASSERT_EQ(image[static_cast<size_t>(nonVol + i)], byte->second) << "non-volatile byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SimTrackpadImage,
    testing::Values(
        TImageCase{"KTP810", TSimChipConfig::For(TSimDevice::KTP810), 8, 10, "KTP810_R200_Trackpad_40_15_2_2_BL.hex"},
        TImageCase{"KTP820", TSimChipConfig::For(TSimDevice::KTP820), 10, 13, "KTP820_R200_Trackpad_52_15_2_2_BL.hex"},
        TImageCase{"KTP830", TSimChipConfig::For(TSimDevice::KTP830), 10, 15, "KTP830_R200_Trackpad_58_15_2_2_FL.hex"},
        TImageCase{"KTP810_MX62", TSimChipConfig::For(TSimDevice::KTP810, 1, 0), 6, 9,
                   "KTP810_40_15_1_0_MX62 Defaults_BL.hex"},
        TImageCase{"KTP830_MX41", TSimChipConfig::For(TSimDevice::KTP830, 1, 0), 10, 14,
                   "KTP830_58_15_1_0_MX41 Defaults_BL.hex"},
        TImageCase{"Vandor", TSimChipConfig::For(TSimDevice::Vandor), 10, 15, "KTP830_R200_58_17_0_2_Vandor_BL.hex"},
        TImageCase{"Quell", TSimChipConfig::For(TSimDevice::Quell), 9, 14, "KTP830_R200_58_18_0_1_Quell TP_FL.hex"}),
    [](const testing::TestParamInfo<TImageCase>& Info) { return Info.param.Title; });

TEST(SimTrackpadCT, GroupWritesAndTheSettingsVersionReadBack) {
  TChipHarness h;
  const TRegisterAddresses& a = Addresses();
  const std::vector<uint8_t> xy = {0x0B, 5, 20, 40, 9, 0x01, 0x90, 0x02, 0x58, 6, 0, 0, 0x77};
  EXPECT_EQ(h.WriteRegisters(a.adr_XYConfig0, xy), 0);
  EXPECT_EQ(h.WriteRegisters(a.adr_CustomerSettingsVersion, {3, 255}), 0);
  // The close write makes the chip take over the written group before the image is read.
  EXPECT_EQ(h.WriteRegisters(0xEEEE, {0x00, 0x01}), 0);
  const std::vector<uint8_t> image = h.ReadLongBuffer(a.adr_SystemControl0, 676);
  ASSERT_EQ(image.size(), 676u);
  EXPECT_EQ(ControlValue(image, TSettingsGroup::XY, "MultiTouchSpin"), 5);
  EXPECT_EQ(ControlValue(image, TSettingsGroup::XY, "ResXSpin"), 400);
  EXPECT_EQ(ControlValue(image, TSettingsGroup::XY, "ResYSpin"), 600);
  EXPECT_EQ(h.I2CRead(a.adr_XYConfig0, 13), xy);
  EXPECT_EQ(h.I2CRead(a.adr_CustomerSettingsVersion, 2), (std::vector<uint8_t>{3, 255}));
}

// ---- Stream ---------------------------------------------------------------------------------

TEST(SimTrackpadCT, StreamedFramesDecodeConsistently) {
  TChipHarness h;
  const std::vector<TBlock> blocks = FullStream(2);
  ASSERT_EQ(h.StartLongStream(blocks), 0);
  TConsistency check{{20, 48, 32, 280}, ChannelsInUse(8, 10), 768, 1024, 2};
  int cycle = 0;
  for (int batch = 0; batch < 20; ++batch)
    for (const std::vector<uint8_t>& payload : h.Frames(100, PayloadLength(blocks))) {
      const TFrame f = DecodeFullStream(payload, 2);
      check.Check(f, cycle++);
      // Stops at the first fatal failure, so one bad frame does not flood the output with 2000
      // failures.
      if (testing::Test::HasFatalFailure()) return;
      // The previous cycle time depends on the mode: 10 in mode 0, 80 in mode 3 and 40 otherwise.
      ASSERT_EQ(f.PrevCycleTime, f.Mode() == 0 ? 10 : f.Mode() == 3 ? 80 : 40);
    }
  EXPECT_EQ(cycle, 2000);
  // The chip ran exactly one cycle per frame emitted.
  EXPECT_EQ(h.Chip->Cycles(), 2000u);
  EXPECT_GT(check.TouchFrames, 200);
}

TEST(SimTrackpadCT, TheChipsReportRateDrivesTheStreamUntilTheRateIsFixed) {
  TChipHarness h;
  EXPECT_EQ(h.Ct.StreamRate(), 100);
  EXPECT_EQ(h.WriteRegisters(h.Chip->Map().At(TSimSetting::ActiveReportRate), {0, 25}), 0);
  // The chip's rate register drives the CT's stream rate, and writing 25 gives 40.
  EXPECT_EQ(h.Ct.StreamRate(), 40);
  h.Ct.SetReportRate(500);
  // A rate set on the CT overrides the chip from then on.
  EXPECT_EQ(h.Ct.StreamRate(), 500);

  TCtHarness plain;
  EXPECT_EQ(plain.Ct.StreamRate(), 100) << "a register DUT has no rate of its own";
}

TEST(SimTrackpadCT, PowerCycleBringsBackThePowerOnState) {
  TChipHarness h;
  const uint16_t touches = h.Chip->Map().At(TSimSetting::MaxMultiTouches);
  EXPECT_EQ(h.WriteRegisters(touches, {4}), 0);
  // Sets the reset bit, which the close write on the next line acknowledges. The first frame then
  // shows bit 0x80 of Info0 as clear.
  EXPECT_EQ(h.WriteRegisters(Addresses().adr_SystemControl0, {0x80, 0x00}), 0);
  EXPECT_EQ(h.WriteRegisters(0xEEEE, {0x00, 0x01}), 0);
  ASSERT_EQ(h.StartLongStream(FullStream(4)), 0);
  EXPECT_EQ(DecodeFullStream(h.Frames(1, PayloadLength(FullStream(4)))[0], 4).Info0 & 0x80, 0);

  EXPECT_EQ(h.Exchange(ctcmd::PowerOff, 0), 0);
  EXPECT_FALSE(h.Chip->Powered());
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 0), 0);
  // Power-on restores the register to its power-on value of 2 and clears the cycle count.
  EXPECT_EQ(h.I2CRead(touches, 1), std::vector<uint8_t>{2});
  EXPECT_EQ(h.Chip->Cycles(), 0u);
  ASSERT_EQ(h.StartLongStream(FullStream(2)), 0);
  // After the power cycle, bit 0x80 of Info0 is set again.
  EXPECT_NE(DecodeFullStream(h.Frames(1, PayloadLength(FullStream(2)))[0], 2).Info0 & 0x80, 0);
}

// ---- The bus and the programmer hand-off ----------------------------------------------------

TEST(SimTrackpadCT, BusCTsCarryAKTP810WithFirmware22ByDefault) {
  // A local bus is used rather than the process-wide instance, so these CTs are not visible to
  // other tests.
  TSimBus bus;
  const int ct = bus.PlugCT();
  TSimCtOptions vandor;
  vandor.Chip = TSimChipConfig::For(TSimDevice::Vandor);
  const int other = bus.PlugCT(vandor);
  TSimCtOptions plain;
  plain.PlainDut = true;
  const int registers = bus.PlugCT(plain);

  auto identification = [&](int Number) {
    std::vector<uint8_t> block;
    EXPECT_TRUE(bus.WithCT(Number, [&](TSimCT& Ct) {
      // A PlainDut CT has no trackpad chip, so the cast gives null and the block stays empty.
      auto* chip = dynamic_cast<TSimTrackpad*>(&Ct.Dut());
      if (chip) block = ReadBytes(*chip, Addresses().adr_ProductNumber, 6);
    }));
    return block;
  };
  EXPECT_EQ(identification(ct), (std::vector<uint8_t>{0, 40, 0, 15, 2, 2}));
  EXPECT_EQ(identification(other), (std::vector<uint8_t>{0, 58, 0, 17, 0, 2}));
  EXPECT_EQ(identification(registers), std::vector<uint8_t>{});
  bus.WithCT(ct, [](TSimCT& Ct) { EXPECT_EQ(Ct.StreamRate(), 100); });
}

}  // namespace
