// The command exchange: message IDs, reply selection, the read limit and the wait bound, and
// the selection of the CT that commands go to.

#include <gtest/gtest.h>

#include "hidtool_test_support.h"

using namespace hidtool_test;

namespace {

class HidToolExchange : public HidToolFixture {};

// A responder that queues Before, then the real reply (empty, ordinary type).
void QueueBeforeReply(TFakeHidDevice& Dev, std::function<std::vector<std::vector<uint8_t>>(uint8_t SentID)> Before) {
  // Runs once for each written report, and Report[1] is the message ID the tool put into it, so
  // the Before reports can be aimed relative to it. They are queued ahead of the real reply, whose
  // payload byte 0x5A lets tests tell through LastReply()[4] which report was taken.
  Dev.Responder = [Before](TFakeHidDevice& Device, const std::vector<uint8_t>& Report) {
    for (auto& report : Before(Report[1])) Device.Queue(report);
    Device.Queue(InputReport(kReplyType, Report[1], {0x5A}));
  };
}

TEST_F(HidToolExchange, MessageIDStartsAtTwoAndWrapsFrom254ToOne) {
  // 256 commands are enough to pass the wrap. Indexes 0 to 252 carry IDs 2 to 254, index 253
  // carries 1, and index 254 carries 2 again.
  constexpr int kCommands = 256;
  for (int i = 0; i < kCommands; ++i) ASSERT_EQ(Tool.SoftReset(), 0);

  ASSERT_EQ(CT().Written.size(), static_cast<size_t>(kCommands));
  std::vector<int> ids;
  for (const auto& report : CT().Written) ids.push_back(report[1]);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[252], 254);
  EXPECT_EQ(ids[253], 1);
  EXPECT_EQ(ids[254], 2);
  // Checks every step of the sequence, not only the sampled indexes, so any skipped or repeated ID
  // fails here.
  for (int i = 1; i < kCommands; ++i) EXPECT_EQ(ids[i], ids[i - 1] == 254 ? 1 : ids[i - 1] + 1) << "command " << i;
}

TEST_F(HidToolExchange, WritesOneReportOfTheDeclaredOutputLength) {
  ASSERT_EQ(Tool.SetCTID(5), 0);
  ASSERT_EQ(CT().Written.size(), 1u);
  // The report length must equal the fake device's declared output length, whatever the command's
  // payload size.
  EXPECT_EQ(static_cast<int>(CT().Written[0].size()), CT().OutputReportLength());
  EXPECT_EQ(CT().Written[0][0], 0);  // report ID
  // One flush per command: a second exchange in the same test would raise this count to 2.
  EXPECT_EQ(CT().Flushes, 1);        // the input queue is flushed before the write
}

TEST(HidToolNoCT, EveryCommandReturnsTwoWithoutWritingOrRaisingOnSendCommands) {
  TFakeHidController controller;
  // Plugged so that the device list is not empty, yet it holds no CT, so the tool still has
  // nothing to select.
  controller.Plug(THidDeviceInfo{"mouse", 0x046D, 0xC077, "Mouse", ""});  // a HID device that is not a CT
  TVireloDevList list(controller);
  TVireloHidTool tool;
  tool.SetVireloDevList(&list);
  int sendEvents = 0;
  tool.OnSendCommands = [&](const TVrlByteArray&) { ++sendEvents; };

  uint32_t version = 0;
  EXPECT_EQ(tool.GetCTFWVersion(version), 2);
  EXPECT_EQ(tool.PowerOnDUT(), 2);
  EXPECT_FALSE(tool.IsPowerOn());
  EXPECT_EQ(sendEvents, 0);
  // A null Device("mouse") means the tool never opened the device, which is stronger than checking
  // for an empty write list.
  EXPECT_EQ(controller.Device("mouse"), nullptr);  // never opened, so nothing was written to it
}

TEST(HidToolNoCT, WithoutADeviceListEveryCommandReturnsTwo) {
  // With no device list set at all, commands give the same 2 as with a list that holds no CT.
  TVireloHidTool tool;
  uint32_t version = 0;
  EXPECT_EQ(tool.GetCTFWVersion(version), 2);
  EXPECT_EQ(tool.StopStreaming(), 2);
  EXPECT_EQ(tool.StartLongStreaming(TVrlByteArray{}), 2);
  EXPECT_FALSE(tool.AssignDevListEvent());
}

TEST_F(HidToolExchange, ReplyOfTypeDIsAcceptedWhateverItsMessageID) {
  CT().Responder = [](TFakeHidDevice& Device, const std::vector<uint8_t>& Report) {
    // The message ID is seven past the sent one, so only the report type can make this reply
    // acceptable.
    Device.Queue(InputReport(kReportAnyID, static_cast<uint8_t>(Report[1] + 7), {0x42}));
  };
  EXPECT_EQ(Tool.SoftReset(), 0);
  EXPECT_EQ(Tool.LastReply()[4], 0x42);
  // A single read shows the report was taken at once rather than skipped and retried.
  EXPECT_EQ(CT().Reads, 1);
}

// Reports counted against the limit: the first report read and every later non-stream report.
// Stream reports in between are skipped without counting.
struct TLimitCase {
  int StaleBefore;      // rejected reports (older message ID) ahead of the reply
  int StreamBetween;    // stream reports after the first stale one
  uint16_t Result;
};

class HidToolReadLimit : public HidToolFixture, public ::testing::WithParamInterface<TLimitCase> {};

TEST_P(HidToolReadLimit, StaleAndStreamReportsAheadOfTheReply) {
  const TLimitCase c = GetParam();
  QueueBeforeReply(CT(), [c](uint8_t SentID) {
    std::vector<std::vector<uint8_t>> reports;
    for (int i = 0; i < c.StaleBefore; ++i) {
      // The stale replies carry the ID one below the sent one, as a reply left over from the
      // previous command would.
      reports.push_back(InputReport(kReplyType, static_cast<uint8_t>(SentID - 1), {0xEE}));
      if (i == 0)
        for (int s = 0; s < c.StreamBetween; ++s) reports.push_back(StreamReport(static_cast<uint8_t>(s)));
    }
    return reports;
  });

  EXPECT_EQ(Tool.SoftReset(), c.Result);
  if (c.Result == 0) {
    EXPECT_EQ(Tool.LastReply()[4], 0x5A);
  }
}

// For {89, 20, 0}, the first stale report counts 1, the 20 stream reports count nothing, and the
// other 88 stale reports bring the count to 89, so the reply is counted 90th and still taken. With
// 90 stale reports the reply would be the 91st, which gives 3 whether or not stream reports are
// present.
INSTANTIATE_TEST_SUITE_P(Limit, HidToolReadLimit,
                         ::testing::Values(TLimitCase{1, 0, 0},      // one stale reply skipped
                                           TLimitCase{1, 20, 0},     // twenty stream reports do not count
                                           TLimitCase{89, 20, 0},    // the reply is the 90th counted report
                                           TLimitCase{90, 20, 3},    // the reply would be the 91st
                                           TLimitCase{90, 0, 3}));

TEST_F(HidToolExchange, NinetyRejectedReportsEndTheExchangeWithThreeAfterReadingTheNinetyFirst) {
  CT().Responder = [](TFakeHidDevice& Device, const std::vector<uint8_t>& Report) {
    for (int i = 0; i < 200; ++i) Device.Queue(InputReport(kReplyType, static_cast<uint8_t>(Report[1] + 1)));
  };
  EXPECT_EQ(Tool.SoftReset(), 3);
  // The 91st report is read before the exchange gives up, and the other 109 queued reports stay
  // unread.
  EXPECT_EQ(CT().Reads, 91);
}

TEST_F(HidToolExchange, StreamReportWithTheSentMessageIDIsNotTheReply) {
  QueueBeforeReply(CT(), [](uint8_t SentID) {
    // Same message ID as the command, but of stream type, so the tool must go on to the real reply
    // behind it.
    return std::vector<std::vector<uint8_t>>{InputReport(kReportStream, SentID, {0x11})};
  });
  EXPECT_EQ(Tool.SoftReset(), 0);
  EXPECT_EQ(Tool.LastReply()[4], 0x5A);
}

TEST_F(HidToolExchange, ErrorReplyEndsTheExchangeWithItsCode) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>&) { return ErrorReply(0x0C04); });
  const uint16_t result = Tool.SoftReset();
  // The error reply's code is the result itself, so it can be passed straight to ErrorCodeToText.
  EXPECT_EQ(result, 0x0C04);
  EXPECT_EQ(ErrorCodeToText(result), "Streaming not supported for device");
}

TEST_F(HidToolExchange, ErrorReplyOfAnotherMessageIsSkipped) {
  QueueBeforeReply(CT(), [](uint8_t SentID) {
    // If this report were taken, its payload would give the result 0x0701. A result of 0 proves it
    // was skipped.
    return std::vector<std::vector<uint8_t>>{InputReport(kReportError, static_cast<uint8_t>(SentID - 1), {0x07, 0x01})};
  });
  EXPECT_EQ(Tool.SoftReset(), 0);
}

TEST_F(HidToolExchange, WithoutMessageIDMatchingTheFirstReportIsTheReply) {
  Tool.MatchMsgIDs = false;
  QueueBeforeReply(CT(), [](uint8_t SentID) {
    // The ID is 40 off, which matching would reject. With MatchMsgIDs false the single read takes
    // it anyway.
    return std::vector<std::vector<uint8_t>>{InputReport(kReplyType, static_cast<uint8_t>(SentID + 40), {0x33})};
  });
  EXPECT_EQ(Tool.SoftReset(), 0);
  EXPECT_EQ(Tool.LastReply()[4], 0x33);
  EXPECT_EQ(CT().Reads, 1);
}

TEST_F(HidToolExchange, NoReportWithinTheWaitBoundGivesTwelve) {
  CT().Responder = nullptr;
  // Shortens the wait so the test does not spend the full default bound waiting for a report that
  // never comes.
  Tool.ReadThreadTimeout = 20;
  EXPECT_EQ(Tool.SoftReset(), 12);
  EXPECT_EQ(ErrorCodeToText(12), "USB hardware not responding");
}

TEST_F(HidToolExchange, RejectedReportsThenSilenceGiveThree) {
  CT().Responder = [](TFakeHidDevice& Device, const std::vector<uint8_t>& Report) {
    Device.Queue(InputReport(kReplyType, static_cast<uint8_t>(Report[1] + 1)));
  };
  Tool.ReadThreadTimeout = 20;
  // A rejected report followed by silence gives 3, not the 12 of a silent CT, so the timeout
  // result depends on whether anything was read.
  EXPECT_EQ(Tool.SoftReset(), 3);
}

TEST_F(HidToolExchange, TimeoutOverloadAppliesToOneExchangeOnly) {
  CT().Responder = nullptr;
  TVrlByteArray send{};
  TVrlByteArray receive{};
  send[2] = ctcmd::SoftReset;
  EXPECT_EQ(Tool.SendReceive(send, receive, 20), 12);
  // The per-call timeout of 20 leaves the tool's own bound at 1500 for later exchanges.
  EXPECT_EQ(Tool.ReadThreadTimeout, 1500);
}

TEST_F(HidToolExchange, FailedReadsCountAsRejectedReportsSoAnUnplugEndsWithThree) {
  CT().Responder = nullptr;
  CT().ReadFailsWhenEmpty = true;
  EXPECT_EQ(Tool.SoftReset(), 3);
  // Each failed read counts like a rejected report, so the limit still ends the exchange after 91
  // reads instead of waiting.
  EXPECT_EQ(CT().Reads, 91);
  // No report was accepted, so the reply buffer is left all zero rather than holding a failed
  // read.
  for (int i = 0; i < 80; ++i) ASSERT_EQ(Tool.LastReply()[i], 0) << "byte " << i;
}

TEST_F(HidToolExchange, QueueThatCannotBeFlushedGivesOneAndNothingIsWritten) {
  CT().FailFlush = true;
  EXPECT_EQ(Tool.SoftReset(), 1);
  // The flush happens before the write, so a failed flush ends the command before anything reaches
  // the CT.
  EXPECT_TRUE(CT().Written.empty());
  EXPECT_EQ(ErrorCodeToText(1), "Queue not flushed");
}

TEST_F(HidToolExchange, CallersSendBufferIsNotChanged) {
  TVrlByteArray send{};
  TVrlByteArray receive{};
  send[1] = 0x77;
  send[2] = ctcmd::SetCTID;
  send[3] = 1;
  send[4] = 9;
  std::vector<uint8_t> raised;
  // Copies 65 bytes, so the comparison with the written report below holds only if that report is
  // 65 bytes long.
  Tool.OnSendCommands = [&](const TVrlByteArray& Command) { raised.assign(Command.begin(), Command.begin() + 65); };

  EXPECT_EQ(Tool.SendReceive(send, receive), 0);
  EXPECT_EQ(send[1], 0x77);
  ASSERT_EQ(CT().Written.size(), 1u);
  EXPECT_EQ(CT().Written[0][1], 2);  // the message ID went into the working copy
  EXPECT_EQ(Bytes(CT().Written[0], 2, 3), (std::vector<uint8_t>{ctcmd::SetCTID, 1, 9}));
  EXPECT_EQ(raised, CT().Written[0]);  // OnSendCommands gets the report as written
  // In the reply the message ID sits at byte 2. The sent report carries it at byte 1.
  EXPECT_EQ(receive[2], 2);            // the reply carries the same ID
}

TEST_F(HidToolExchange, ReplyBufferHoldsTheAcceptedReport) {
  AnswerEveryCommand(CT(), [](const std::vector<uint8_t>&) { return TCtReply{kReplyType, {1, 2, 3}}; });
  EXPECT_EQ(Tool.SoftReset(), 0);
  const TVrlByteArray& reply = Tool.LastReply();
  // Byte 1 packs the CT ID above the reply type, byte 2 is message ID 2, byte 3 matches the
  // payload length of three, and the payload follows.
  EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 1, reply.begin() + 7),
            (std::vector<uint8_t>{kCTID << 4 | kReplyType, 2, 3, 1, 2, 3}));
}

// ---- selection ----

TEST_F(HidToolExchange, PinnedSerialSelectsItsCTAndFallsBackToTheFirstWhenItIsGone) {
  // A second CT gives the pinned serial an index other than 0, so selection by serial and the
  // fallback can be told apart.
  PlugCT("ct-2", "SN0002");
  ASSERT_TRUE(Tool.SetCurrentSerial("SN0002"));
  EXPECT_EQ(Tool.CurrentDeviceIndex(), 1);
  EXPECT_EQ(Tool.SoftReset(), 0);
  EXPECT_EQ(CT("ct-2").Written.size(), 1u);
  EXPECT_TRUE(CT("ct-1").Written.empty());

  Controller.Unplug("ct-2");
  EXPECT_EQ(Tool.SoftReset(), 0);
  EXPECT_EQ(CT("ct-1").Written.size(), 1u);
  EXPECT_EQ(Tool.CurrentDeviceIndex(), 0);
  // After the fallback the selected serial reports the first CT, not the unplugged one.
  EXPECT_EQ(Tool.SelectedSerialNumber(), "SN0001");
}

TEST_F(HidToolExchange, PinnedSerialFollowsItsCTWhenTheListOrderChanges) {
  PlugCT("ct-2", "SN0002");
  ASSERT_TRUE(Tool.SetCurrentSerial("SN0002"));
  Controller.Unplug("ct-1");  // SN0002 moves to index 0
  PlugCT("ct-3", "SN0003");
  // The index and the pin now name different CTs. The write going to ct-2 shows the pin wins, and
  // the index is brought back to 0.
  Tool.SetCurrentDevice(1);  // the index now names SN0003, the pin still SN0002
  EXPECT_EQ(Tool.SoftReset(), 0);
  EXPECT_EQ(CT("ct-2").Written.size(), 1u);
  EXPECT_TRUE(CT("ct-3").Written.empty());
  EXPECT_EQ(Tool.CurrentDeviceIndex(), 0);
}

TEST_F(HidToolExchange, IndexBeyondTheListFallsBackToTheFirstCT) {
  PlugCT("ct-2", "SN0002");
  ASSERT_TRUE(Tool.SetCurrentDevice(1));
  Controller.Unplug("ct-2");
  EXPECT_EQ(Tool.SoftReset(), 0);
  EXPECT_EQ(Tool.CurrentDeviceIndex(), 0);
  EXPECT_EQ(CT("ct-1").Written.size(), 1u);
}

TEST_F(HidToolExchange, SetCurrentDeviceRejectsIndexesOutsideTheList) {
  // With a single CT only index 0 is valid. Both rejected calls leave the tool with no device
  // selected.
  EXPECT_FALSE(Tool.SetCurrentDevice(1));
  EXPECT_FALSE(Tool.SetCurrentDevice(-1));
  EXPECT_FALSE(Tool.DeviceSelected());
  ASSERT_TRUE(Tool.SetCurrentDevice(0));
  EXPECT_TRUE(Tool.DeviceSelected());
  EXPECT_EQ(Tool.CurrentDevice(), &CT());
  EXPECT_EQ(Tool.SerialNumber(), "SN0001");
  EXPECT_EQ(Tool.VendorID(), 0x2E5A);
  EXPECT_EQ(Tool.ProductID(), 0x0A01);
}

TEST_F(HidToolExchange, SetCurrentSerialOfAnUnknownSerialChangesNothing) {
  PlugCT("ct-2", "SN0002");
  ASSERT_TRUE(Tool.SetCurrentSerial("SN0002"));
  // An unknown serial is refused and keeps the previous pin and index. The empty serial below is
  // accepted and resets both.
  EXPECT_FALSE(Tool.SetCurrentSerial("SN9999"));
  EXPECT_EQ(Tool.CurrentDeviceIndex(), 1);
  EXPECT_TRUE(Tool.SetCurrentSerial(""));  // clears the pin and selects the first
  EXPECT_EQ(Tool.CurrentDeviceIndex(), 0);
  EXPECT_EQ(Tool.SoftReset(), 0);
  EXPECT_EQ(CT("ct-1").Written.size(), 1u);
}

TEST_F(HidToolExchange, ReselectDeviceFindsTheRememberedCTAtItsNewIndex) {
  PlugCT("ct-2", "SN0002");
  ASSERT_TRUE(Tool.SetCurrentDevice(1));
  Controller.Unplug("ct-1");
  // The remembered CT is found again by its serial even though it moved from index 1 to 0.
  EXPECT_TRUE(Tool.ReselectDevice());
  EXPECT_EQ(Tool.CurrentDeviceIndex(), 0);
  EXPECT_TRUE(Tool.DeviceSelected());
  EXPECT_EQ(Tool.SerialNumber(), "SN0002");

  Controller.Unplug("ct-2");
  EXPECT_FALSE(Tool.ReselectDevice());
  EXPECT_FALSE(Tool.DeviceSelected());
  // When reselection fails, the identifying getters fall back to an empty serial and a zero vendor
  // ID.
  EXPECT_EQ(Tool.SerialNumber(), "");
  EXPECT_EQ(Tool.VendorID(), 0);
}

TEST(HidToolSelection, ReselectWithoutARememberedCTIsFalse) {
  TFakeHidController controller;
  controller.Plug(FakeCT("ct-1"));
  TVireloDevList list(controller);
  TVireloHidTool tool;
  tool.SetVireloDevList(&list);
  // Nothing has been selected yet, so there is nothing to reselect, even though a CT is plugged.
  EXPECT_FALSE(tool.ReselectDevice());
}

// ---- events of the device list ----

TEST_F(HidToolExchange, StreamEventsOfTheDeviceListArePassedOnUnchanged) {
  std::vector<std::string> seen;
  const uint8_t frame[4] = {0x3F, 7, 1, 0x99};
  Tool.OnStreaming = [&](uint16_t Size, uint8_t ID, const uint8_t* Data) {
    // Data == frame prints 1 only if the very pointer handed to the list reaches the handler, not
    // a copy.
    seen.push_back("frame " + std::to_string(Size) + " " + std::to_string(ID) + " " + std::to_string(Data == frame));
  };
  Tool.OnStreamingError = [&](uint16_t Code) { seen.push_back("error " + std::to_string(Code)); };
  Tool.OnStreamingDataMissed = [&](uint8_t ID) { seen.push_back("missed " + std::to_string(ID)); };

  DevList->OnStreaming(4, 3, frame);
  DevList->OnStreamingError(0x0D01);
  DevList->OnStreamingDataMissed(3);
  // 0x0D01 is 3329 in decimal, so the error code arrives unchanged.
  EXPECT_EQ(seen, (std::vector<std::string>{"frame 4 3 1", "error 3329", "missed 3"}));
}

TEST(HidToolEvents, DestroyingTheToolRemovesItsHandlersFromTheDeviceList) {
  TFakeHidController controller;
  TVireloDevList list(controller);
  {
    // The inner scope destroys the tool before the checks below, while the list outlives it.
    TVireloHidTool tool;
    tool.SetVireloDevList(&list);
    EXPECT_TRUE(list.OnStreaming && list.OnStreamingError && list.OnStreamingDataMissed);
  }
  EXPECT_FALSE(list.OnStreaming);
  EXPECT_FALSE(list.OnStreamingError);
  EXPECT_FALSE(list.OnStreamingDataMissed);
}

}  // namespace
