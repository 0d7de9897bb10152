// Stream commands of the HID tool: the reports they send and their effect on the device list's
// registry of streaming CTs, its frame counters and the long-stream fields.

#include <gtest/gtest.h>

#include "hidtool_test_support.h"

using namespace hidtool_test;

namespace {

// Fills the first Count bytes with 0x40, 0x41, … and leaves the rest of the value-initialised
// array at zero, so Definition(3) starts 0x40 0x41 0x42 0 0. Each byte shows which position of the
// definition it came from.
TVrlByteArray Definition(int Count) {
  TVrlByteArray data{};
  for (int i = 0; i < Count; ++i) data[i] = static_cast<uint8_t>(0x40 + i);
  return data;
}

// Builds a definition long enough to reach From+Count and cuts out that window. For example,
// DefinitionBytes(32, 8) gives 0x60..0x67, which is what the second chunk of a 40-byte definition
// should carry.
std::vector<uint8_t> DefinitionBytes(int From, int Count) {
  const TVrlByteArray definition = Definition(From + Count);
  return {definition.begin() + From, definition.begin() + From + Count};
}

class HidToolStreaming : public HidToolFixture {
protected:
  // CT IDs of the streaming counters.
  std::vector<int> CounterIDs() const { return DevList->StreamingCounter().DevID; }
  // The device list's slots of streaming CTs: device pointers, their CT IDs and how many slots are
  // taken.
  const TStreamingDevices& Registry() const { return DevList->StreamingDevices(); }
};

TEST_F(HidToolStreaming, StartStreamingQueriesTheVersionThenSendsTheDefinitionInChunks) {
  ASSERT_EQ(Tool.StartStreaming(40, Definition(40)), 0);

  const auto& w = CT().Written;
  // One version query, then the 40 bytes split into a 32-byte chunk and an 8-byte chunk. Nothing
  // else may be written.
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(CommandOf(w[0]), 9);
  EXPECT_EQ(Bytes(w[1], 2, 2), (std::vector<uint8_t>{12, 40}));  // bytes still to send, this chunk included
  EXPECT_EQ(Bytes(w[1], 4, 32), DefinitionBytes(0, 32));
  EXPECT_EQ(Bytes(w[2], 2, 2), (std::vector<uint8_t>{12, 8}));
  // The ninth byte checks that the last chunk carries exactly 8 definition bytes and nothing after
  // them.
  EXPECT_EQ(Bytes(w[2], 4, 9), Concat(DefinitionBytes(32, 8), {0}));
}

// The CT ID in the slot and in the counter comes from the fake's version reply (kCTID, 3), not
// from any argument.
TEST_F(HidToolStreaming, StartStreamingRegistersTheCTWithItsIDAndAFreshCounter) {
  ASSERT_EQ(Tool.StartStreaming(4, Definition(4)), 0);

  EXPECT_TRUE(Tool.IsStreaming());
  EXPECT_EQ(Registry().NumberOfDevices, 1);
  EXPECT_EQ(Registry().Device[0], &CT());
  EXPECT_EQ(Registry().DeviceID[0], kCTID);  // from the version reply
  EXPECT_EQ(CounterIDs(), (std::vector<int>{kCTID}));
  EXPECT_EQ(DevList->StreamingCounter().Counter, (std::vector<int>{0}));
}

// The version query comes first, then a single command-12 report that says zero bytes remain.
TEST_F(HidToolStreaming, EmptyDefinitionIsOneReportWithoutPayload) {
  ASSERT_EQ(Tool.StartStreaming(0, Definition(0)), 0);
  ASSERT_EQ(CT().Written.size(), 2u);
  EXPECT_EQ(CommandBytes(CT().Written[1]), Expected({12, 0}));
}

// A refused second start writes nothing at all, not even the version query. This holds for both
// the short and the long start, and the slot count stays at one.
TEST_F(HidToolStreaming, SecondStartOnTheSameCTReturnsEightWithoutSending) {
  ASSERT_EQ(Tool.StartStreaming(4, Definition(4)), 0);
  CT().Written.clear();
  EXPECT_EQ(Tool.StartStreaming(4, Definition(4)), 8);
  EXPECT_EQ(Tool.StartLongStreaming(Definition(4)), 8);
  EXPECT_TRUE(CT().Written.empty());
  EXPECT_EQ(Registry().NumberOfDevices, 1);
}

// Only the report whose remaining-bytes field is 8 fails, which is the second chunk of 40 = 32 +
// 8. This shows that a failure after a chunk was already accepted still leaves no slot and no
// counter.
TEST_F(HidToolStreaming, FailingChunkRegistersNothing) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>& Report) {
    return CommandOf(Report) == 12 && Report[3] == 8 ? ErrorReply(0x0C05) : TCtReply{};
  });
  EXPECT_EQ(Tool.StartStreaming(40, Definition(40)), 0x0C05);
  EXPECT_FALSE(Tool.IsStreaming());
  EXPECT_EQ(Registry().NumberOfDevices, 0);
  EXPECT_TRUE(CounterIDs().empty());
}

// Stop queries the version first and then sends command 13 with no payload.
TEST_F(HidToolStreaming, StopStreamingFreesTheSlotDropsTheCounterAndSetsJustStopped) {
  ASSERT_EQ(Tool.StartStreaming(4, Definition(4)), 0);
  CT().Written.clear();

  ASSERT_EQ(Tool.StopStreaming(), 0);
  EXPECT_EQ(CommandsOf(CT()), (std::vector<uint8_t>{9, 13}));
  EXPECT_EQ(CommandBytes(CT().Written[1]), Expected({13, 0}));
  EXPECT_FALSE(Tool.IsStreaming());
  EXPECT_EQ(Registry().NumberOfDevices, 0);
  EXPECT_EQ(Registry().Device[0], nullptr);
  EXPECT_TRUE(CounterIDs().empty());
  EXPECT_TRUE(DevList->JustStopped);
  EXPECT_FALSE(DevList->DoLongStream);
}

// The slot is released before the CT's answer is known. A refusal therefore leaves a stream that
// the tool still reports and still counts, but that no slot holds.
TEST_F(HidToolStreaming, RefusedStopLeavesTheSlotFreedButTheStreamRunning) {
  ASSERT_EQ(Tool.StartStreaming(4, Definition(4)), 0);
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>& Report) {
    return CommandOf(Report) == 13 ? ErrorReply(0x0D01) : TCtReply{};
  });
  EXPECT_EQ(Tool.StopStreaming(), 0x0D01);
  EXPECT_EQ(Registry().NumberOfDevices, 0);
  EXPECT_TRUE(Tool.IsStreaming());
  EXPECT_EQ(CounterIDs(), (std::vector<int>{kCTID}));
  EXPECT_FALSE(DevList->JustStopped);
}

// The earlier 100/8 values must survive the refused call, which returns 254 before sending
// anything.
TEST_F(HidToolStreaming, SetLongStreamingLengthWithTooShortADefinitionIsRefusedWithoutSending) {
  ASSERT_EQ(Tool.SetLongStreamingLength(100, 8), 0);
  CT().Written.clear();
  EXPECT_EQ(Tool.SetLongStreamingLength(676, 3), 254);
  EXPECT_TRUE(CT().Written.empty());
  EXPECT_EQ(DevList->LongStreamingLength, 100);
  EXPECT_EQ(DevList->LongStreamingSetupLength, 8);
  EXPECT_EQ(DevList->LongStreamingSetupPackets, 1);
}

// Definition size passed to SetLongStreamingLength and the number of 32-byte reports it should
// need.
struct TSetupCase {
  uint16_t SetupSize;
  int SetupPackets;
};

class HidToolLongSetup : public HidToolStreaming, public ::testing::WithParamInterface<TSetupCase> {};

TEST_P(HidToolLongSetup, DefinitionNeedsWholeReports) {
  ASSERT_EQ(Tool.SetLongStreamingLength(676, GetParam().SetupSize), 0);
  EXPECT_EQ(DevList->LongStreamingLength, 676);
  EXPECT_EQ(DevList->LongStreamingSetupLength, GetParam().SetupSize);
  EXPECT_EQ(DevList->LongStreamingSetupPackets, GetParam().SetupPackets);
}

// The packet count is the size rounded up to whole 32-byte reports. 32 fits one, 33 needs two, and
// 100 needs four because three reports hold only 96.
INSTANTIATE_TEST_SUITE_P(Sizes, HidToolLongSetup,
                         ::testing::Values(TSetupCase{4, 1}, TSetupCase{32, 1}, TSetupCase{33, 2}, TSetupCase{64, 2},
                                           TSetupCase{100, 4}));

// The one-argument form keeps the new frame length and resets both definition fields to zero.
TEST_F(HidToolStreaming, OneArgumentLengthClearsTheDefinitionFields) {
  ASSERT_EQ(Tool.SetLongStreamingLength(676, 40), 0);
  ASSERT_EQ(Tool.SetLongStreamingLength(70), 0);
  EXPECT_EQ(DevList->LongStreamingLength, 70);
  EXPECT_EQ(DevList->LongStreamingSetupLength, 0);
  EXPECT_EQ(DevList->LongStreamingSetupPackets, 0);
}

// A refused length leaves the device list's long-stream fields at their initial zero.
TEST_F(HidToolStreaming, RefusedLengthChangesNothing) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>&) { return ErrorReply(0x14FE); });
  EXPECT_EQ(Tool.SetLongStreamingLength(676, 40), 0x14FE);
  EXPECT_EQ(DevList->LongStreamingLength, 0);
  EXPECT_EQ(DevList->LongStreamingSetupPackets, 0);
}

// Frame length and the expected index of the last 32-byte packet of one frame.
struct TLongCase {
  uint16_t FrameLength;
  int LastPacket;
};

class HidToolLongStart : public HidToolStreaming, public ::testing::WithParamInterface<TLongCase> {};

// A 40-byte definition goes out as command 21 in two chunks. The third byte is the chunk index and
// the first payload byte shows the offset: 0x40 starts at 0, 0x60 at 32.
TEST_P(HidToolLongStart, StartSendsTheDefinitionAndSetsTheLastPacketIndexOfAFrame) {
  ASSERT_EQ(Tool.SetLongStreamingLength(GetParam().FrameLength, 40), 0);
  CT().Written.clear();
  ASSERT_EQ(Tool.StartLongStreaming(Definition(40)), 0);

  const auto& w = CT().Written;
  ASSERT_EQ(w.size(), 2u);  // no version query
  EXPECT_EQ(Bytes(w[0], 2, 3), (std::vector<uint8_t>{21, 0, 0x40}));  // chunk index 0
  EXPECT_EQ(Bytes(w[1], 2, 3), (std::vector<uint8_t>{21, 1, 0x40 + 32}));
  EXPECT_EQ(w[1][4 + 8], 0);  // the second chunk carries the last 8 bytes
  EXPECT_EQ(DevList->LongStreamingPackets, GetParam().LastPacket);
  EXPECT_TRUE(DevList->DoLongStream);
  EXPECT_TRUE(Tool.IsStreaming());
}

// The last index is ceil(FrameLength / 32) − 1. So 70 gives 3 packets and index 2, 64 gives index
// 1, 20 and 32 give index 0, and 676 gives 22 packets and index 21.
INSTANTIATE_TEST_SUITE_P(FrameLengths, HidToolLongStart,
                         ::testing::Values(TLongCase{70, 2}, TLongCase{64, 1}, TLongCase{20, 0}, TLongCase{676, 21},
                                           TLongCase{32, 0}));

// With the definition length cleared, the frame length, 70, decides how much is sent: three chunks
// of 32, 32 and 6 bytes. The sixth payload byte of the third chunk is the definition's last byte,
// 0x40 + 69.
TEST_F(HidToolStreaming, WithoutADefinitionLengthTheFrameLengthIsSentAndTheLastChunkIndexKept) {
  ASSERT_EQ(Tool.SetLongStreamingLength(70), 0);
  CT().Written.clear();
  ASSERT_EQ(Tool.StartLongStreaming(Definition(70)), 0);
  ASSERT_EQ(CT().Written.size(), 3u);
  EXPECT_EQ(CT().Written[2][3], 2);
  EXPECT_EQ(CT().Written[2][4 + 5], 0x40 + 69);
  EXPECT_EQ(DevList->LongStreamingPackets, 2);
}

// The slot's ID is preset to 12 so that the start must overwrite it with the ID read by the stop
// just before, rather than keep whatever the slot held.
TEST_F(HidToolStreaming, LongStartRegistersTheLastReadIDInTheSlotAndTheCounters) {
  ASSERT_EQ(Tool.StopStreaming(), 0);  // as before every start: refreshes LastDevID
  DevList->JustStopped = false;
  ASSERT_EQ(Tool.SetLongStreamingLength(70, 8), 0);
  DevList->StreamingDevices().DeviceID[0] = 12;  // left over from an earlier stream
  ASSERT_EQ(Tool.StartLongStreaming(Definition(8)), 0);

  EXPECT_EQ(Registry().NumberOfDevices, 1);
  EXPECT_EQ(Registry().Device[0], &CT());
  EXPECT_EQ(Registry().DeviceID[0], kCTID);
  EXPECT_EQ(CounterIDs(), (std::vector<int>{kCTID}));
}

// A long-streaming CT that is unplugged takes its own counter with it, not another CT's: the
// slot must carry the CT's ID for the device list to find the counter.
TEST_F(HidToolStreaming, UnplugOfALongStreamingCTDropsItsOwnCounterOnly) {
  // The second CT answers with CT ID 0, so the two counters can be told apart from ct-1's kCTID.
  TFakeHidDevice& second = PlugCT("ct-2", "SN0002");
  AnswerEveryCommand(second, {}, 0);
  ASSERT_TRUE(Tool.SetCurrentDevice(1));
  ASSERT_EQ(Tool.StartStreaming(4, Definition(4)), 0);  // CT ID 0 in slot 0
  ASSERT_TRUE(Tool.SetCurrentDevice(0));
  ASSERT_EQ(Tool.StopStreaming(), 0);
  ASSERT_EQ(Tool.SetLongStreamingLength(70, 8), 0);
  ASSERT_EQ(Tool.StartLongStreaming(Definition(8)), 0);  // CT ID 3 in slot 1
  ASSERT_EQ(CounterIDs(), (std::vector<int>{0, kCTID}));

  // Unplugging ct-1 must remove its slot and the counter keyed by its ID, while the second CT's
  // slot and stream stay.
  Controller.Unplug("ct-1");
  EXPECT_EQ(Registry().NumberOfDevices, 1);
  EXPECT_EQ(Registry().Device[0], &second);
  EXPECT_EQ(CounterIDs(), (std::vector<int>{0})) << "the other CT keeps its counter";
  EXPECT_TRUE(Tool.IsStreaming());

  // Plugged in again and restarted: one counter per streaming CT, the new one fresh.
  PlugCT("ct-1", "SN0001");
  // The replugged CT is a new device object, so it is selected by serial. The stop refreshes
  // LastDevID before the long start.
  ASSERT_TRUE(Tool.SetCurrentSerial("SN0001"));
  ASSERT_EQ(Tool.StopStreaming(), 0);
  ASSERT_EQ(Tool.StartLongStreaming(Definition(8)), 0);
  EXPECT_EQ(CounterIDs(), (std::vector<int>{0, kCTID}));
  // Both counters read zero: the second CT's because no frames arrived, ct-1's because it was
  // created afresh.
  EXPECT_EQ(DevList->StreamingCounter().Counter, (std::vector<int>{0, 0}));
}

// SetLongStreamingLength accepts 40000, but the start refuses it with 254 before writing, because
// the definition buffer is smaller.
TEST_F(HidToolStreaming, DefinitionLongerThanTheBufferIsRefused) {
  ASSERT_EQ(Tool.SetLongStreamingLength(70, 40000), 0);
  CT().Written.clear();
  EXPECT_EQ(Tool.StartLongStreaming(Definition(8)), 254);
  EXPECT_TRUE(CT().Written.empty());
}

// The second CT reports ID 5, so a restart that reused slot 1 would show up in the IDs.
TEST_F(HidToolStreaming, RestartAfterAnOutOfOrderStopDoesNotTakeAnotherCTsSlot) {
  TFakeHidDevice& second = PlugCT("ct-2", "SN0002");
  AnswerEveryCommand(second, {}, 5);
  ASSERT_TRUE(Tool.SetCurrentDevice(0));
  ASSERT_EQ(Tool.StartStreaming(4, Definition(4)), 0);
  ASSERT_TRUE(Tool.SetCurrentDevice(1));
  ASSERT_EQ(Tool.StartStreaming(4, Definition(4)), 0);
  ASSERT_TRUE(Tool.SetCurrentDevice(0));
  ASSERT_EQ(Tool.StopStreaming(), 0);
  EXPECT_TRUE(Tool.IsStreaming());  // the second CT still streams

  // ct-1 returns to the freed slot 0 and leaves slot 1 to the second CT. Its counter is appended
  // after the second CT's counter, giving {5, kCTID}.
  ASSERT_EQ(Tool.StartStreaming(4, Definition(4)), 0);
  EXPECT_EQ(Registry().NumberOfDevices, 2);
  EXPECT_EQ(Registry().Device[0], &CT());
  EXPECT_EQ(Registry().Device[1], &second);
  EXPECT_EQ(Registry().DeviceID[1], 5);
  EXPECT_EQ(CounterIDs(), (std::vector<int>{5, kCTID}));
}

}  // namespace
