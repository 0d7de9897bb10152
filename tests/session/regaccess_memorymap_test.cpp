// The engineering page's manual memory-map access against the simulated chip: the frames on the
// wire, the number bases, the size field, the long-buffer write and what is refused.

#include <gtest/gtest.h>

#include <optional>

#include "SessionFixture.h"

namespace {

using namespace sessiontest;

// Unnamed registers of the shipped map: the chip keeps what is written there.
constexpr uint16_t kFreeRegister = 0x0008;

// Each test starts from an open session with an empty wire log, so every expectation on
// WireCommands or CommsWrites sees only the frames the page itself sent.
class RegAccessMemoryMap : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_TRUE(OpenSession());
    // Clearing after OpenSession drops the start-up traffic; without it the command lists below
    // would begin with the session's own frames.
    ClearWire();
  }

  // The engineering page's fields; Size unset leaves the size field empty.
  void SetPage(const std::string& Address, const std::string& Data, bool Hex, std::optional<int> Size = std::nullopt) {
    TControlStates& Page = Form->SettingsForm.Controls;
    Page.SetValue("MMDisTypeRadio", Hex ? 1 : 0);  // clears both boxes
    // The text boxes are filled only after the radio is set, since the radio change empties them
    // and would wipe values set earlier.
    Page.SetText("MMAddressEdit", Address);
    Page.SetText("MMDataEdit", Data);
    if (Size) Page.SetValue("MMSizeReadSpin", *Size);
  }
  // Returns the data box's text, where ReadMM and ReadIndMM put the bytes they read.
  std::string DataEdit() { return Form->SettingsForm.Controls.Text("MMDataEdit"); }

  // Writes straight into the simulated chip, not through the CT, to give a read known register
  // contents or to zero them before a write.
  void PutRegisters(uint16_t Address, const std::vector<uint8_t>& Bytes) {
    WithChip([&](TSimTrackpad& Chip) { ASSERT_TRUE(Chip.Write(Address, Bytes.data(), Bytes.size())); });
  }
  // Reads the simulated chip directly, so the check sees what reached the registers rather than
  // what the page reports.
  std::vector<uint8_t> Registers(uint16_t Address, size_t Count) {
    std::vector<uint8_t> Bytes(Count);
    WithChip([&](TSimTrackpad& Chip) { ASSERT_TRUE(Chip.Read(Address, Count, Bytes.data())); });
    return Bytes;
  }
};

TEST_F(RegAccessMemoryMap, ThreeValuesGoInOneRegisterFrame) {
  // In hex mode the address "0010" becomes the two address bytes 0x00,0x10, placed ahead of the
  // three data bytes in the one frame.
  SetPage("0010", "1,2,3", true);
  EXPECT_TRUE(Form->Engineering.WriteMM());
  EXPECT_EQ(WireCommands(), std::vector<int>{ctcmd::CommsWrite});
  EXPECT_EQ(CommsWrites(), (std::vector<std::vector<uint8_t>>{{0x00, 0x10, 1, 2, 3}}));
}

TEST_F(RegAccessMemoryMap, WrittenValuesReachTheChipInEitherBase) {
  const struct {
    std::string Address, Data;
    bool Hex;
    std::vector<uint8_t> Expected;
  } Cases[] = {
      {"0008", "0A,ff,7", true, {0x0A, 0xFF, 0x07}},
      {"8", "10, 255, 7", false, {10, 255, 7}},
      {"000A", "42", true, {0x42}},
      {"10", "200", false, {200}},
  };
  for (const auto& Case : Cases) {
    // Registers 8, 9 and 10 are zeroed each round. "000A" in hex and "10" in decimal both name
    // register 10, so every case starts from zero at its target and cannot pass on a previous
    // case's bytes.
    PutRegisters(kFreeRegister, {0, 0, 0});
    SetPage(Case.Address, Case.Data, Case.Hex);
    EXPECT_TRUE(Form->Engineering.WriteMM()) << Case.Data;
    // The address is parsed again in the case's base to find where to look: "8" decimal and "0008"
    // hex both give 8, and "000A" hex gives 10.
    const uint16_t Address = static_cast<uint16_t>(Case.Hex ? std::stoi(Case.Address, nullptr, 16) : std::stoi(Case.Address));
    EXPECT_EQ(Registers(Address, Case.Expected.size()), Case.Expected) << Case.Data;
  }
}

TEST_F(RegAccessMemoryMap, ThirtyOneValuesUseTheLongBufferWithTheStreamPaused) {
  // Streaming is started first so that the long-buffer write is seen wrapped in a stream stop and
  // restart.
  ASSERT_TRUE(StartStream());
  ClearWire();
  std::string Data;
  std::vector<uint8_t> Values;
  for (int i = 1; i <= 31; ++i) {
    Data += (i > 1 ? "," : "") + std::to_string(i);
    Values.push_back(static_cast<uint8_t>(i));
  }
  // Settings registers: the chip keeps them as written.
  const uint16_t Address = Form->Session.Addresses.adr_ATICompensationStart;
  // The address goes in as decimal text because Hex is false.
  SetPage(std::to_string(Address), Data, false);
  EXPECT_TRUE(Form->Engineering.WriteMM());
  // GetVersion and StopStreaming pause the stream. The chunk and write commands carry the values
  // and then the address and count, and the last two commands restart the stream.
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::LongBufferChunk,
                                              ctcmd::LongBufferWrite, ctcmd::SetLongStreamingLength,
                                              ctcmd::StartLongStreaming}));
  const std::vector<TWireReport> Sent = Wire();
  // The chunk frame carries the 31 values 1..31 in order.
  EXPECT_EQ(Sent[2].PayloadBytes(31), Values);
  // 2-byte addressing, the address, the count of 31.
  EXPECT_EQ(Sent[3].PayloadBytes(5), (std::vector<uint8_t>{2, static_cast<uint8_t>(Address >> 8),
                                                         static_cast<uint8_t>(Address), 0, 31}));
  // Reading back proves the chip stored all 31 bytes.
  EXPECT_EQ(Registers(Address, 31), Values);
}

TEST_F(RegAccessMemoryMap, ThirtyValuesStillFitOneFrame) {
  std::string Data;
  // Thirty values 0..29 plus the two address bytes make the 32-byte frame checked below; one more
  // value would take the long-buffer path instead.
  for (int i = 0; i < 30; ++i) Data += (i ? "," : "") + std::to_string(i);
  SetPage("8", Data, false);
  EXPECT_TRUE(Form->Engineering.WriteMM());
  ASSERT_EQ(CommsWrites().size(), 1u);
  EXPECT_EQ(CommsWrites()[0].size(), 32u);
}

TEST_F(RegAccessMemoryMap, TextThatDoesNotParseWritesNothing) {
  // Each row fails in a different way: a non-number or an empty item in the list, a byte above 255
  // (hex "100" or decimal "256"), hex digits in decimal mode, an address that is not hex or is
  // above 65535, a trailing comma, or a negative value.
  const struct {
    std::string Address, Data;
    bool Hex;
  } Cases[] = {
      {"0008", "1,x,3", true}, {"0008", "1,,3", true}, {"0008", "100", true} /* 256 */,
      {"8", "256", false},     {"8", "0A", false},     {"GG", "1", true},
      {"65536", "1", false},   {"8", "1,2,", false},   {"8", "-1", false},
  };
  for (const auto& Case : Cases) {
    SetPage(Case.Address, Case.Data, Case.Hex);
    // Each case must be refused with false before anything reaches the wire.
    EXPECT_FALSE(Form->Engineering.WriteMM()) << Case.Address << " / " << Case.Data;
  }
  EXPECT_TRUE(Wire().empty());
  // The count stays at the fixture's single item, so none of the nine refusals added a message-box
  // entry.
  EXPECT_EQ(Form->Session.MessageBox.Count(), 1) << "the page reports these itself";
}

TEST_F(RegAccessMemoryMap, EmptyFieldsWriteNothingAndSucceed) {
  // An empty address or data box is a no-op that still returns true; the same holds for the
  // indirect write and for a read with both boxes empty.
  SetPage("", "1", true);
  EXPECT_TRUE(Form->Engineering.WriteMM());
  SetPage("8", "", true);
  EXPECT_TRUE(Form->Engineering.WriteMM());
  EXPECT_TRUE(Form->Engineering.WriteIndMM());
  SetPage("", "", true);
  EXPECT_TRUE(Form->Engineering.ReadMM());
  EXPECT_TRUE(Wire().empty());
}

TEST_F(RegAccessMemoryMap, WritesAreSkippedWhileSettingsAreApplied) {
  // While settings are being loaded, both kinds of write return true and send nothing.
  Form->Session.Transfer.SetLoading(true);
  SetPage("8", "1", true);
  EXPECT_TRUE(Form->Engineering.WriteMM());
  EXPECT_TRUE(Form->Engineering.WriteIndMM());
  EXPECT_TRUE(Wire().empty());
}

TEST_F(RegAccessMemoryMap, ReadShowsTheBytesInTheChosenBase) {
  PutRegisters(kFreeRegister, {10, 255, 0});
  // Size 3 reads registers 8..10, which hold 10, 255 and 0.
  SetPage("0008", "", true, 3);
  EXPECT_TRUE(Form->Engineering.ReadMM());
  // Hex display gives each byte two upper-case digits, so 10, 255 and 0 become 0A, FF and 00.
  EXPECT_EQ(DataEdit(), "0A,FF,00");
  // The read is one I2CRead followed by one CommsWrite that carries the four-byte frame checked
  // below.
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::I2CRead, ctcmd::CommsWrite}));
  // The read request holds the address high byte, then the low byte, then the byte count.
  EXPECT_EQ(Wire()[0].PayloadBytes(3), (std::vector<uint8_t>{0x00, 0x08, 3}));
  EXPECT_EQ(CommsWrites(), (std::vector<std::vector<uint8_t>>{{0xEE, 0xEE, 0x00, 0x01}}));

  SetPage("8", "", false, 3);
  EXPECT_TRUE(Form->Engineering.ReadMM());
  // In decimal mode the same bytes appear without padding.
  EXPECT_EQ(DataEdit(), "10,255,0");
}

TEST_F(RegAccessMemoryMap, TheReadSizeIsTheSpinsNumberOneByteAtFirst) {
  PutRegisters(kFreeRegister, {10, 255, 0, 1, 2, 3, 4, 5});
  SetPage("0008", "", true);
  // With the spin never set, the read asks for one byte.
  EXPECT_TRUE(Form->Engineering.ReadMM());
  EXPECT_EQ(Wire()[0].PayloadBytes(3), (std::vector<uint8_t>{0x00, 0x08, 1}));
  EXPECT_EQ(DataEdit(), "0A");
  SetPage("0008", "", true, 8);
  EXPECT_TRUE(Form->Engineering.ReadMM());
  EXPECT_EQ(DataEdit(), "0A,FF,00,01,02,03,04,05");
}

TEST_F(RegAccessMemoryMap, ReadWhileStreamingPausesClosesAndRestarts) {
  // StartStream is followed by ClearWire, so the list shows only the read's own pause, read, close
  // frame and restart.
  ASSERT_TRUE(StartStream());
  ClearWire();
  SetPage("8", "", false, 2);
  EXPECT_TRUE(Form->Engineering.ReadMM());
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::I2CRead,
                                              ctcmd::CommsWrite, ctcmd::SetLongStreamingLength,
                                              ctcmd::StartLongStreaming}));
}

TEST_F(RegAccessMemoryMap, AnUnparsableAddressLeavesTheStreamRunning) {
  ASSERT_TRUE(StartStream());
  ClearWire();
  // "XYZ" does not parse as hex, so both reads return false before the stream is paused, and the
  // CT keeps streaming.
  SetPage("XYZ", "", true, 2);
  EXPECT_FALSE(Form->Engineering.ReadMM());
  EXPECT_FALSE(Form->Engineering.ReadIndMM());
  EXPECT_TRUE(Wire().empty());
  WithCT([](TSimCT& C) { EXPECT_TRUE(C.IsStreaming()); });
}

TEST_F(RegAccessMemoryMap, IndirectReadSetsThePointerAndReadsTheDataRegister) {
  PutRegisters(kFreeRegister, {10, 255, 0});
  SetPage("0008", "", true, 3);
  EXPECT_TRUE(Form->Engineering.ReadIndMM());
  EXPECT_EQ(DataEdit(), "0A,FF,00");
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::CommsWrite, ctcmd::I2CRead, ctcmd::CommsWrite}));
  // The first frame follows the address-then-data layout: register F100 receives the target
  // address 0x0008 as two data bytes.
  EXPECT_EQ(CommsWrites()[0], (std::vector<uint8_t>{0xF1, 0x00, 0x00, 0x08}));
  // The data are then read from register F102, three bytes as set by the size field.
  EXPECT_EQ(Wire()[1].PayloadBytes(3), (std::vector<uint8_t>{0xF1, 0x02, 3}));
}

TEST_F(RegAccessMemoryMap, IndirectWriteSendsOneFiveByteFrame) {
  SetPage("0009", "2A", true);
  EXPECT_TRUE(Form->Engineering.WriteIndMM());
  // Register F100 receives the target 0x0009 followed by the single data byte 0x2A, all in one
  // five-byte frame.
  EXPECT_EQ(CommsWrites(), (std::vector<std::vector<uint8_t>>{{0xF1, 0x00, 0x00, 0x09, 0x2A}}));
  EXPECT_EQ(Registers(0x0009, 1), std::vector<uint8_t>{0x2A});

  SetPage("9", "1,2", false);
  EXPECT_FALSE(Form->Engineering.WriteIndMM()) << "an indirect write carries one byte";
  // The refused two-byte write added no frame to the one already sent.
  EXPECT_EQ(CommsWrites().size(), 1u);
}

TEST_F(RegAccessMemoryMap, AFailedWriteIsReported) {
  // The CT answers the next CommsWrite with result 0x0B03, so WriteMM returns false and posts that
  // code's text as an error item.
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x0B03, ctcmd::CommsWrite); });
  SetPage("8", "1", false);
  EXPECT_FALSE(Form->Engineering.WriteMM());
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x0B03), TVrlItemType::aError));
}

TEST_F(RegAccessMemoryMap, NothingIsAccessedWithoutPower) {
  // Shutting down powers the device off. The wire is cleared afterwards, so only traffic from the
  // four calls could show.
  Form->Session.ShutDownSession();
  ClearWire();
  SetPage("8", "1", false, 1);
  EXPECT_FALSE(Form->Engineering.ReadMM());
  EXPECT_FALSE(Form->Engineering.ReadIndMM());
  EXPECT_FALSE(Form->Engineering.WriteMM());
  EXPECT_FALSE(Form->Engineering.WriteIndMM());
  EXPECT_TRUE(Wire().empty());
  EXPECT_TRUE(HasMessage("Device power is off!", TVrlItemType::aError));
}

}  // namespace
