// Faults the simulated CT shows on request.

#include "SimStreamHarness.h"

namespace {

TEST(SimFaults, NoAnswerDropsCommandsWithoutDoingThem) {
  TCtHarness h;
  h.Ct.Faults().NoAnswer = true;
  // With NoAnswer set, no report comes back and the command has no effect, so power stays off.
  EXPECT_TRUE(h.Send(ctcmd::PowerOn, 0).empty());
  EXPECT_FALSE(h.Ct.Link().PowerOn);
  h.Ct.Faults().NoAnswer = false;
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 0), 0);
}

TEST(SimFaults, StaleReplyComesFirstWithThePreviousMessageId) {
  TCtHarness h;
  h.Ct.Faults().StaleReplyFirst = true;
  h.NextMessageID = 40;
  std::vector<TReport> answer = h.Send(ctcmd::WaitForRdy, 1, {0});
  ASSERT_EQ(answer.size(), 2u);
  // The stale reply is sent before the real one. On the first command it carries ID 0.
  EXPECT_EQ(answer[0][1], 0) << "no command came before";
  EXPECT_EQ(answer[1][1], 40);

  answer = h.Send(ctcmd::PowerOff, 0);
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0][0], 0x01);
  // On the next command the stale reply is a plain reply with the previous ID 40, and the real
  // reply with ID 41 follows it.
  EXPECT_EQ(answer[0][1], 40);
  EXPECT_EQ(answer[1][1], 41);
  EXPECT_EQ(ReplyResult(answer[1]), 0x0301);
}

TEST(SimFaults, IdleStreamReportsBeforeTheReply) {
  TCtHarness h;
  h.Ct.Faults().StreamReportsBeforeReply = 3;
  const std::vector<TReport> answer = h.Send(ctcmd::GetVersion, 0);
  ASSERT_EQ(answer.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReportType(answer[i]), kReportStream);
    // With nothing streaming, the forced stream reports carry 0 in byte 2.
    EXPECT_EQ(answer[i][2], 0);
  }
  EXPECT_EQ(answer[3][1], h.LastMessageID);
  EXPECT_EQ(answer[3][2], 11);
}

TEST(SimFaults, StreamReportsBeforeTheReplyContinueTheStream) {
  TStreamHarness h;
  ASSERT_EQ(h.StartLong(70), 0);
  h.Ct.Faults().StreamReportsBeforeReply = 4;
  const std::vector<TReport> answer = h.Send(ctcmd::GetVersion, 0);
  ASSERT_EQ(answer.size(), 5u);
  // A 70-byte long frame is packets 0, 1 and 2. The four forced reports are the whole of frame 0
  // plus packet 0 of frame 1.
  const std::pair<uint8_t, uint8_t> expected[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};  // (counter, packet)
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(answer[i][1], expected[i].first) << i;
    EXPECT_EQ(answer[i][2], expected[i].second) << i;
  }
  EXPECT_EQ(answer[4][1], h.LastMessageID);

  h.Ct.Faults().StreamReportsBeforeReply = 0;
  // The next emitted frame finishes frame 1 with packets 1 and 2 rather than starting frame 2.
  // Frame 2 comes only after that.
  const std::vector<TReport> rest = h.Frames(1);  // completes frame 1
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0][1], 1);
  EXPECT_EQ(rest[0][2], 1);
  EXPECT_EQ(rest[1][2], 2);
  EXPECT_EQ(h.Frames(1)[0][1], 2);
}

TEST(SimFaults, InjectedErrorHitsTheChosenCommandOnce) {
  TStreamHarness h;
  h.Ct.InjectErrorReply(0x0C04, ctcmd::StartStreaming);
  // The injected error waits for StartStreaming, so GetVersion before it is answered normally.
  EXPECT_EQ(h.Exchange(ctcmd::GetVersion, 0), 0);
  EXPECT_EQ(h.Exchange(ctcmd::StartStreaming, 8, OneBlockDefinition(20)), 0x0C04);
  EXPECT_EQ(h.LastReply[0], 0x0E);
  EXPECT_FALSE(h.Ct.IsStreaming()) << "the refused command is not done";
  EXPECT_EQ(h.Exchange(ctcmd::StartStreaming, 8, OneBlockDefinition(20)), 0);
  EXPECT_TRUE(h.Ct.IsStreaming());
}

TEST(SimFaults, InjectedErrorForAnyCommand) {
  TCtHarness h;
  h.Ct.InjectErrorReply(0x0702);
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 0), 0x0702);
  EXPECT_FALSE(h.Ct.Link().PowerOn);
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 0), 0);
}

TEST(SimFaults, DroppedFramesMakeTheCounterJump) {
  TStreamHarness h;
  ASSERT_EQ(h.StartLong(20), 0);
  EXPECT_EQ(h.Frames(1)[0][1], 0);
  h.Ct.DropFrames(2);
  const std::vector<TReport> reports = h.Frames(2);
  // DropFrames(2) skips counters 1 and 2, so the next two frames carry 3 and 4.
  EXPECT_EQ(reports[0][1], 3);
  EXPECT_EQ(reports[1][1], 4);
}

TEST(SimFaults, OneLongFrameSendsItsLastPacketsSwapped) {
  TStreamHarness h;
  ASSERT_EQ(h.StartLong(70), 0);
  const std::vector<uint8_t> frame = h.ExpectedFrame(70);
  h.Ct.SwapNextLongPackets();
  const std::vector<TReport> reports = h.Frames(2);
  ASSERT_EQ(reports.size(), 6u);
  // Only the first 70-byte frame has its packets 1 and 2 swapped. The second frame goes out in
  // order.
  const uint8_t order[] = {0, 2, 1, 0, 1, 2};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(reports[i][2], order[i]) << i;
    // Byte 3 equals the frame byte at index times 32, so each packet moves together with its own
    // data.
    EXPECT_EQ(reports[i][3], frame[order[i] * 32u]) << "the packet carries its own bytes";
  }
}

TEST(SimFaults, SwapWaitsForAFrameOfTwoPackets) {
  TStreamHarness h;
  ASSERT_EQ(h.StartLong(20), 0);
  h.Ct.SwapNextLongPackets();
  // A 20-byte frame is one packet, so the swap stays pending through three frames. The first
  // two-packet frame, 64 bytes, then takes it.
  EXPECT_EQ(h.Frames(3).size(), 3u);
  ASSERT_EQ(h.Exchange(ctcmd::StopStreaming, 0), 0);
  ASSERT_EQ(h.StartLong(64), 0);
  const std::vector<TReport> reports = h.Frames(1);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0][2], 1);
  EXPECT_EQ(reports[1][2], 0);
}

TEST(SimFaults, StreamErrorReportLayout) {
  TCtHarness h;
  ASSERT_EQ(h.Exchange(ctcmd::SetCTID, 1, {2}), 0);
  h.Reports.clear();
  h.Ct.SendStreamError(0x05);
  ASSERT_EQ(h.Reports.size(), 1u);
  const TReport& r = h.Reports[0];
  // 0x2E carries CT ID 2 in the high nibble and error type 0x0E in the low nibble. The code 0x05
  // follows in bytes 3 and 4.
  EXPECT_EQ(r[0], 0x2E);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[3], 0);
  EXPECT_EQ(r[4], 0x05);
}

TEST(SimFaults, ReadyLineNeverComes) {
  TCtHarness h;
  h.Ct.Faults().ReadyNeverComes = true;
  // Turning event mode on is refused with 0x1A01, while turning it off with payload 0 is still
  // accepted.
  EXPECT_EQ(h.Exchange(ctcmd::EventMode, 7, {1, 0, 60, 3, 0xE8, 0, 10}), 0x1A01);
  EXPECT_FALSE(h.Ct.Link().EventMode);
  EXPECT_EQ(h.Exchange(ctcmd::EventMode, 1, {0}), 0);
  h.Ct.Faults().ReadyNeverComes = false;
  EXPECT_EQ(h.Exchange(ctcmd::EventMode, 1, {1}), 0);
  EXPECT_TRUE(h.Ct.Link().EventMode);
}

TEST(SimFaults, CloseWriteRefusal) {
  struct TCase {
    TCloseWriteRefusal Refusal;
    uint16_t Normal, InEventMode;
  };
  const TCase cases[] = {
      {TCloseWriteRefusal::Never, 0, 0},
      {TCloseWriteRefusal::OutsideEventMode, 0x0B03, 0},
      {TCloseWriteRefusal::Always, 0x0B03, 0x0B03},
  };
  for (const TCase& c : cases) {
    TStreamHarness h;
    h.Ct.Faults().RefuseCloseWrite = c.Refusal;
    // The write to 0xEEED is always accepted. Only writes to 0xEEEE are refused, depending on the
    // mode and whether event mode is on.
    EXPECT_EQ(h.WriteRegisters(0xEEED, {1}), 0);
    EXPECT_EQ(h.WriteRegisters(0xEEEE, {0}), c.Normal);
    ASSERT_EQ(h.Exchange(ctcmd::EventMode, 1, {1}), 0);
    EXPECT_EQ(h.WriteRegisters(0xEEEE, {0}), c.InEventMode);
  }
}

TEST(SimFaults, BusyRefusesPowerOn) {
  TCtHarness h;
  h.Ct.Faults().Busy = true;
  // Busy makes PowerOn answer 0x0203, the same code as a power-on while power is already on.
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 0), 0x0203);
  EXPECT_FALSE(h.Ct.Link().PowerOn);
  h.Ct.Faults().Busy = false;
  EXPECT_EQ(h.Exchange(ctcmd::PowerOn, 0), 0);
}

}  // namespace
