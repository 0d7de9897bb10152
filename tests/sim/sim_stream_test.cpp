// Stream reports of the simulated CT: normal and long packet layouts, counters, definitions.

#include <memory>

#include "SimStreamHarness.h"

namespace {

// Checks how the simulated CT cuts stream frames into reports in the normal and long modes, and
// how the frame counter advances. It also checks how stream definitions are accepted, chunked or
// refused, and how the DUT behind the CT is read and cycled once per frame. TStreamHarness starts
// streams and collects the reports, while CheckFrames compares two frames of reports against a
// table of layouts. Each definition entry is four bytes: a 16-bit register address followed by a
// 16-bit count. An entry for 0xEEEE ends the definition.
struct TLayoutCase {
  // The frame length in bytes. It is used to start the stream and to build the expected frame.
  uint16_t FrameLength;
  std::vector<uint8_t> Thirds;  // byte [2] of each report of a frame
  std::vector<size_t> Sizes;    // frame bytes in each report
};

// Checks two frames of reports: header bytes, frame bytes, zero fill after a partial report.
void CheckFrames(const std::vector<TReport>& Reports, const TLayoutCase& Case, const std::vector<uint8_t>& Frame) {
  // The number of reports per frame equals the number of per-report header values in the case.
  const size_t packets = Case.Thirds.size();
  ASSERT_EQ(Reports.size(), 2 * packets) << "frame length " << Case.FrameLength;
  for (size_t i = 0; i < Reports.size(); ++i) {
    const TReport& r = Reports[i];
    // Reports arrive frame by frame, so p is the report's position within its frame. Byte [1] is
    // the frame counter, which is 0 and then 1 for the two frames.
    const size_t p = i % packets;
    SCOPED_TRACE(testing::Message() << "frame length " << Case.FrameLength << ", report " << i);
    EXPECT_EQ(r[0], 0x0F);
    EXPECT_EQ(r[1], i / packets);
    EXPECT_EQ(r[2], Case.Thirds[p]);
    // Each report carries up to 32 frame bytes starting at offset 3, and the rest is zero. For a
    // 70-byte frame, the third report holds frame bytes 64 to 69 and then 26 zeros.
    for (size_t b = 0; b < 32; ++b) EXPECT_EQ(r[3 + b], b < Case.Sizes[p] ? Frame[p * 32 + b] : 0) << "byte " << b;
  }
}

TEST(SimStream, LongStreamPacketLayouts) {
  const TLayoutCase cases[] = {
      {70, {0, 1, 2}, {32, 32, 6}},
      {64, {0, 1}, {32, 32}},
      {20, {0}, {20}},
  };
  for (const TLayoutCase& c : cases) {
    TStreamHarness h;
    ASSERT_EQ(h.StartLong(c.FrameLength), 0);
    EXPECT_TRUE(h.Ct.IsLongStream());
    CheckFrames(h.Frames(2), c, h.ExpectedFrame(c.FrameLength));
  }
}

TEST(SimStream, NormalStreamPacketLayouts) {
  const TLayoutCase cases[] = {
      {70, {70, 38, 6}, {32, 32, 6}},
      {64, {64, 32}, {32, 32}},
      {20, {20}, {20}},
  };
  for (const TLayoutCase& c : cases) {
    TStreamHarness h;
    ASSERT_EQ(h.StartNormal(c.FrameLength), 0);
    EXPECT_TRUE(h.Ct.IsStreaming());
    EXPECT_FALSE(h.Ct.IsLongStream());
    CheckFrames(h.Frames(2), c, h.ExpectedFrame(c.FrameLength));
  }
}

TEST(SimStream, FramesConcatenateTheBlocksInDefinitionOrder) {
  TStreamHarness h;
  h.Dut()[0x0200] = 0xA0;
  h.Dut()[0x0201] = 0xA1;
  h.Dut()[0x0300] = 0xB0;
  // Nine entries (36 bytes, two chunks): 0x0300 x1, 0x0200 x2, six empty blocks, terminator.
  std::vector<uint8_t> def{0x03, 0x00, 0, 1, 0x02, 0x00, 0, 2};
  for (int i = 0; i < 6; ++i) def.insert(def.end(), {0x05, 0x00, 0, 0});
  def.insert(def.end(), {0xEE, 0xEE, 0x00, 0x01});
  ASSERT_EQ(def.size(), 36u);

  // This uses the four-byte form of the length setup. It declares a 4-byte frame (three data bytes
  // plus one terminator byte) and a 36-byte definition.
  ASSERT_EQ(h.Exchange(ctcmd::SetLongStreamingLength, 4, {0, 4, 0, 36}), 0);
  // The definition goes in 32-byte chunks numbered by the length byte. Chunk 0 carries bytes 0 to
  // 31 and chunk 1 carries the remaining 4.
  ASSERT_EQ(h.Exchange(ctcmd::StartLongStreaming, 0, std::vector<uint8_t>(def.begin(), def.begin() + 32)), 0);
  EXPECT_FALSE(h.Ct.IsStreaming()) << "the definition is not complete yet";
  ASSERT_EQ(h.Exchange(ctcmd::StartLongStreaming, 1, std::vector<uint8_t>(def.begin() + 32, def.end())), 0);
  ASSERT_TRUE(h.Ct.IsStreaming());

  const std::vector<TReport> reports = h.Frames(1);
  ASSERT_EQ(reports.size(), 1u);
  // The blocks follow the order of the definition, so 0x0300 comes before 0x0200. The terminator
  // entry adds kTerminatorValue. The frame is 4 bytes long, so the report is zero from its fifth
  // frame byte onward.
  EXPECT_EQ(std::vector<uint8_t>(reports[0].begin() + 3, reports[0].begin() + 8),
            (std::vector<uint8_t>{0xB0, 0xA0, 0xA1, kTerminatorValue, 0}));
}

TEST(SimStream, EveryFrameReadsTheDutAgain) {
  TStreamHarness h;
  ASSERT_EQ(h.StartLong(20), 0);
  // The first frame still carries the DUT's original value. The second frame must show the change,
  // because each frame reads the DUT again.
  EXPECT_EQ(h.Frames(1)[0][3], h.Dut()[kStreamBlockAddress]);
  h.Dut()[kStreamBlockAddress] = 0xC7;
  EXPECT_EQ(h.Frames(1)[0][3], 0xC7);
}

TEST(SimStream, CounterWrapsAndStartsAtZeroAfterEachStart) {
  TStreamHarness h;
  ASSERT_EQ(h.StartLong(20), 0);
  // A 20-byte frame fits in one report, so report i belongs to frame i. The counter wraps from 255
  // to 0, so the 257th frame carries 0 and the counter then stands at 1.
  const std::vector<TReport> reports = h.Frames(257);
  for (size_t i = 0; i < reports.size(); ++i) ASSERT_EQ(reports[i][1], i % 256) << i;
  EXPECT_EQ(h.Ct.FrameCounter(), 1);

  ASSERT_EQ(h.Exchange(ctcmd::StopStreaming, 0), 0);
  // A stopped stream emits nothing.
  EXPECT_EQ(h.Ct.EmitFrames(1), 0);
  ASSERT_EQ(h.StartLong(20), 0);
  // Starting again resets the counter to 0, even though it stood at 1 before.
  EXPECT_EQ(h.Frames(1)[0][1], 0);
}

TEST(SimStream, PowerOffEndsTheStream) {
  TStreamHarness h;
  ASSERT_EQ(h.StartNormal(20), 0);
  ASSERT_EQ(h.Exchange(ctcmd::PowerOff, 0), 0);
  EXPECT_FALSE(h.Ct.IsStreaming());
  EXPECT_EQ(h.Ct.EmitFrames(1), 0);
  // With nothing streaming, StopStreaming returns a nonzero result code instead of 0.
  EXPECT_EQ(h.Exchange(ctcmd::StopStreaming, 0), 0x0D01);
}

TEST(SimStream, StartBeforePowerOnIsRefused) {
  TCtHarness h;
  // The IC type and the communications are set up, but PowerOn is never sent. Both forms of start
  // must then return 0x0C05.
  ASSERT_EQ(h.Exchange(ctcmd::SetICType, 2, {0, 3}), 0);
  ASSERT_EQ(h.Exchange(ctcmd::SetupComms, 2, {4, 1}), 0);
  EXPECT_EQ(h.Exchange(ctcmd::StartStreaming, 8, OneBlockDefinition(20)), 0x0C05);
  ASSERT_EQ(h.Exchange(ctcmd::SetLongStreamingLength, 4, {0, 20, 0, 8}), 0);
  EXPECT_EQ(h.Exchange(ctcmd::StartLongStreaming, 0, OneBlockDefinition(20)), 0x0C05);
  EXPECT_FALSE(h.Ct.IsStreaming());
}

struct TRefusalCase {
  const char* Name;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Setup;  // (command, length byte then payload)
  uint8_t Command;
  uint8_t Length;
  std::vector<uint8_t> Payload;
  uint16_t Result;
};

TEST(SimStream, DefinitionRefusals) {
  std::vector<uint8_t> noTerminator{0x10, 0x00, 0x00, 0x13, 0x10, 0x20, 0x00, 0x01};
  // One block of 0x00FF = 255 bytes plus one terminator byte gives 256 bytes, one more than a
  // normal frame can hold.
  std::vector<uint8_t> tooLong{0x10, 0x00, 0x00, 0xFF, 0xEE, 0xEE, 0x00, 0x01};  // 256-byte frame
  const TRefusalCase cases[] = {
      {"setup length below 4", {}, ctcmd::SetLongStreamingLength, 4, {0, 20, 0, 3}, 0x14FE},
      {"frame length 0", {}, ctcmd::SetLongStreamingLength, 2, {0, 0}, 0x14FE},
      {"frame length above 8192", {}, ctcmd::SetLongStreamingLength, 2, {0x20, 0x01}, 0x14FE},
      {"long start without a length", {}, ctcmd::StartLongStreaming, 0, OneBlockDefinition(20), 0x0CFE},
      {"long definition reads another length", {{ctcmd::SetLongStreamingLength, {4, 0, 21, 0, 8}}},
       ctcmd::StartLongStreaming, 0, OneBlockDefinition(20), 0x0CFE},
      {"long definition without terminator", {{ctcmd::SetLongStreamingLength, {4, 0, 20, 0, 8}}},
       ctcmd::StartLongStreaming, 0, noTerminator, 0x0CFE},
      {"long chunk 1 first", {{ctcmd::SetLongStreamingLength, {4, 0, 20, 0, 40}}},
       ctcmd::StartLongStreaming, 1, OneBlockDefinition(20), 0x0CFE},
      {"normal definition without terminator", {}, ctcmd::StartStreaming, 8, noTerminator, 0x0CFE},
      {"normal frame above 255 bytes", {}, ctcmd::StartStreaming, 8, tooLong, 0x0C02},
      {"normal definition of 0 bytes", {}, ctcmd::StartStreaming, 0, {}, 0x0CFE},
  };
  for (const TRefusalCase& c : cases) {
    TStreamHarness h;
    // Each setup vector starts with its length byte, and the rest is the payload.
    for (const auto& [command, bytes] : c.Setup)
      ASSERT_EQ(h.Exchange(command, bytes[0], std::vector<uint8_t>(bytes.begin() + 1, bytes.end())), 0) << c.Name;
    EXPECT_EQ(h.Exchange(c.Command, c.Length, c.Payload), c.Result) << c.Name;
    EXPECT_FALSE(h.Ct.IsStreaming()) << c.Name;
  }
}

// Uses the two-byte length setup, which gives only the frame length, so the definition is as long
// as the frame: 40 bytes. That is one chunk of 32 and one of 8, and the stream starts only after
// the second chunk. A 40-byte frame needs two reports because each report holds 32 bytes.
TEST(SimStream, FrameLengthOnlyFormTakesADefinitionOfFrameLength) {
  TStreamHarness h;
  std::vector<uint8_t> def = OneBlockDefinition(40);
  def.resize(40, 0);  // the host sends as many definition bytes as the frame is long
  ASSERT_EQ(h.Exchange(ctcmd::SetLongStreamingLength, 2, {0, 40}), 0);
  ASSERT_EQ(h.Exchange(ctcmd::StartLongStreaming, 0, std::vector<uint8_t>(def.begin(), def.begin() + 32)), 0);
  EXPECT_FALSE(h.Ct.IsStreaming());
  ASSERT_EQ(h.Exchange(ctcmd::StartLongStreaming, 1, std::vector<uint8_t>(def.begin() + 32, def.end())), 0);
  EXPECT_TRUE(h.Ct.IsLongStream());
  EXPECT_EQ(h.Frames(1).size(), 2u);
}

// A register DUT that counts its cycles and supply switches and can stop answering.
class TCountingDut : public TSimRegisterDut {
public:
  bool Read(uint16_t Address, size_t Count, uint8_t* Out) override {
    // Once Answers is cleared, every read fails, whatever the base DUT holds.
    return Answers && TSimRegisterDut::Read(Address, Count, Out);
  }
  void OnStreamCycle() override { ++Cycles; }
  void OnPowerChanged(bool On) override { PowerEvents.push_back(On); }

  bool Answers = true;
  int Cycles = 0;
  std::vector<bool> PowerEvents;
};

// Three emitted frames, two dropped frames and one more emitted frame make 6 cycles. Dropped
// frames still cycle the DUT.
TEST(SimStream, DutCyclesOncePerFrameLostOrSent) {
  TCtHarness h;
  auto owned = std::make_unique<TCountingDut>();
  TCountingDut& dut = *owned;
  // The reference is taken before ownership moves into the CT, so the test can still look at the
  // counters.
  h.Ct.SetDut(std::move(owned));
  h.PowerUp();
  ASSERT_EQ(h.Exchange(ctcmd::StartStreaming, 8, OneBlockDefinition(20)), 0);
  EXPECT_EQ(h.Ct.EmitFrames(3), 3);
  h.Ct.DropFrames(2);
  EXPECT_EQ(h.Ct.EmitFrames(1), 1);
  EXPECT_EQ(dut.Cycles, 6);
  ASSERT_EQ(h.Exchange(ctcmd::PowerOff, 0), 0);
  // PowerUp reported true and PowerOff reported false, in that order.
  EXPECT_EQ(dut.PowerEvents, (std::vector<bool>{true, false}));
}

TEST(SimStream, DutThatStopsAnsweringGivesAStreamError) {
  TCtHarness h;
  auto owned = std::make_unique<TCountingDut>();
  TCountingDut& dut = *owned;
  h.Ct.SetDut(std::move(owned));
  h.PowerUp();
  ASSERT_EQ(h.Exchange(ctcmd::StartStreaming, 8, OneBlockDefinition(20)), 0);
  dut.Answers = false;
  // The reports are cleared so that only this frame's output is inspected.
  h.Reports.clear();
  // A failed DUT read sends no frame. Instead there is a single error report carrying 0 and 0x03
  // in bytes 3 and 4.
  EXPECT_EQ(h.Ct.EmitFrames(1), 0);
  ASSERT_EQ(h.Reports.size(), 1u);
  EXPECT_EQ(ReportType(h.Reports[0]), kReportError);
  EXPECT_EQ(h.Reports[0][3], 0);
  EXPECT_EQ(h.Reports[0][4], 0x03);
  dut.Answers = true;
  h.Reports.clear();
  EXPECT_EQ(h.Ct.EmitFrames(1), 1);
  EXPECT_EQ(h.Reports[0][1], 0) << "the lost frame did not count";
}

}  // namespace
