// The simulated USB bus: devices, hidraw-like handles, queues, unplugging and the clock.

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SimStreamHarness.h"
#include "link/CtIds.h"
#include "sim/SimBus.h"

namespace {

using TOutReport = std::array<uint8_t, kSimReportSize + 1>;

// Builds a 65-byte output report with the same layout as TCtHarness::Send: report ID 0, then
// message ID, command number, length byte and payload.
TOutReport Command(uint8_t MessageID, uint8_t Number, uint8_t Length, const std::vector<uint8_t>& Payload = {}) {
  TOutReport out{};
  out[1] = MessageID;
  out[2] = Number;
  out[3] = Length;
  std::copy(Payload.begin(), Payload.end(), out.begin() + 4);
  return out;
}

class SimBusTest : public testing::Test {
protected:
  // Writes a command and reads its reply from the same handle.
  TReport Exchange(TSimHandle* Handle, const TOutReport& Out) {
    EXPECT_EQ(Bus.Write(Handle, Out.data(), Out.size()), static_cast<int>(Out.size()));
    TReport reply{};
    // A timeout of 0 takes only what is already queued. The reply is expected at once because
    // Write has already run the command by the time it returns.
    EXPECT_EQ(Bus.Read(Handle, reply.data(), reply.size(), 0), static_cast<int>(kSimReportSize));
    return reply;
  }

  // A CT on manual clocking, powered and streaming frames of 20 bytes (one report each).
  int StreamingCT(TSimHandle*& Handle) { return StreamingCT(Bus, Handle); }
  int StreamingCT(TSimBus& On, TSimHandle*& Handle) {
    const int number = On.PlugCT(TCtHarness::ManualOptions());
    Handle = On.Open("sim:ct" + std::to_string(number));
    // Message IDs run 2 to 5. The StartStreaming length 8 is the whole definition size, as
    // StartNormal sends it in one chunk, so each frame is 20 bytes.
    const TOutReport setup[] = {Command(2, ctcmd::SetICType, 2, {0, 3}), Command(3, ctcmd::SetupComms, 2, {4, 1}),
                                Command(4, ctcmd::PowerOn, 0), Command(5, ctcmd::StartStreaming, 8, OneBlockDefinition(20))};
    for (const TOutReport& out : setup) {
      EXPECT_EQ(On.Write(Handle, out.data(), out.size()), static_cast<int>(out.size()));
      TReport reply{};
      EXPECT_EQ(On.Read(Handle, reply.data(), reply.size(), 0), static_cast<int>(kSimReportSize));
      // Reading each set-up reply off the handle leaves its queue holding only stream reports
      // afterwards.
      EXPECT_EQ(ReplyResult(reply), 0);
    }
    return number;
  }

  TSimBus Bus;
};

TEST_F(SimBusTest, DevicesAreListedWithTheirIdentity) {
  const int ct = Bus.PlugCT();
  const int other = Bus.PlugDevice(0x1234, 0x5678, "Keyboard", "K1");
  const std::vector<TSimDeviceInfo> devices = Bus.Devices();
  ASSERT_EQ(devices.size(), 2u);
  // CTs and plain devices draw their numbers from one counter, so the second device is number 1
  // and gets the path sim:hid1.
  EXPECT_EQ(devices[0].Number, ct);
  EXPECT_EQ(devices[0].Path, "sim:ct0");
  EXPECT_EQ(devices[0].Serial, "SIM0000");
  EXPECT_EQ(devices[0].Product, "Virelo CT210");
  EXPECT_EQ(devices[0].VendorID, kSimCtVendorID);
  EXPECT_EQ(devices[0].ProductID, kSimCtProductID);
  EXPECT_TRUE(devices[0].IsCT);
  EXPECT_EQ(devices[1].Number, other);
  EXPECT_EQ(devices[1].Path, "sim:hid1");
  EXPECT_EQ(devices[1].Product, "Keyboard");
  EXPECT_FALSE(devices[1].IsCT);

  EXPECT_TRUE(Bus.Unplug(ct));
  EXPECT_FALSE(Bus.Unplug(ct));
  EXPECT_EQ(Bus.PlugCT(), 2) << "numbers are not reused";
  // Once the CT is unplugged, its path no longer opens a handle.
  EXPECT_EQ(Bus.Open("sim:ct0"), nullptr);
}

TEST_F(SimBusTest, EveryOpenHandleGetsEveryReport) {
  const int ct = Bus.PlugCT(TCtHarness::ManualOptions());
  TSimHandle* command = Bus.Open("sim:ct0");
  TSimHandle* reader = Bus.Open("sim:ct0");
  EXPECT_EQ(Bus.OpenHandles(ct), 2);

  const TReport reply = Exchange(command, Command(9, ctcmd::GetVersion, 0));
  // 0x01 means reply type 1 in the low nibble and CT ID 0 in the high nibble, as ReportType and
  // ReportCtId split it. Byte 1 echoes message ID 9.
  EXPECT_EQ(reply[0], 0x01);
  EXPECT_EQ(reply[1], 9);
  TReport copy{};
  // The reader handle never wrote, yet it gets its own copy of the reply.
  ASSERT_EQ(Bus.Read(reader, copy.data(), copy.size(), 0), 64);
  EXPECT_EQ(copy, reply);
  EXPECT_EQ(Bus.Read(reader, copy.data(), copy.size(), 0), 0) << "nothing else queued";

  Bus.Close(reader);
  EXPECT_EQ(Bus.OpenHandles(ct), 1);
  Bus.Close(command);
}

TEST_F(SimBusTest, ShortBuffersGetThePartThatFits) {
  Bus.PlugCT(TCtHarness::ManualOptions());
  TSimHandle* handle = Bus.Open("sim:ct0");
  const TOutReport out = Command(7, ctcmd::GetVersion, 0);
  ASSERT_EQ(Bus.Write(handle, out.data(), out.size()), 65);
  std::array<uint8_t, 4> part{};
  // A 4-byte buffer gets the first 4 bytes of the report and Read returns 4. Byte 1 is the echoed
  // message ID 7.
  EXPECT_EQ(Bus.Read(handle, part.data(), part.size(), 0), 4);
  EXPECT_EQ(part[1], 7);
  Bus.Close(handle);
}

TEST_F(SimBusTest, WritesThatTheDeviceRefuses) {
  Bus.PlugCT();
  TSimHandle* handle = Bus.Open("sim:ct0");
  TOutReport out = Command(2, ctcmd::GetVersion, 0);
  out[0] = 1;  // the CT has no numbered reports
  EXPECT_EQ(Bus.Write(handle, out.data(), out.size()), -1);
  std::array<uint8_t, 66> tooLong{};
  // 66 bytes is one more than the 65 bytes of a report ID plus a 64-byte report.
  EXPECT_EQ(Bus.Write(handle, tooLong.data(), tooLong.size()), -1);
  Bus.Close(handle);
}

TEST_F(SimBusTest, PlainDeviceTakesWritesAndNeverAnswers) {
  Bus.PlugDevice(0x1234, 0x5678, "Keyboard", "K1");
  TSimHandle* handle = Bus.Open("sim:hid0");
  ASSERT_NE(handle, nullptr);
  const TOutReport out = Command(2, ctcmd::GetVersion, 0);
  EXPECT_EQ(Bus.Write(handle, out.data(), out.size()), 65);
  TReport in{};
  // The write to a plain device is accepted, but nothing is ever queued in answer.
  EXPECT_EQ(Bus.Read(handle, in.data(), in.size(), 0), 0);
  Bus.Close(handle);
}

TEST_F(SimBusTest, FullHandleQueueDropsNewReports) {
  TSimHandle* handle = nullptr;
  const int ct = StreamingCT(handle);
  TSimHandle* idle = Bus.Open("sim:ct" + std::to_string(ct));  // never read: fills up as well
  // Each of the 70 frames is one report, and it goes to both handles. Each queue holds 64 reports,
  // so each handle drops the 6 newest, giving 6 + 6 in total.
  ASSERT_EQ(Bus.EmitFrames(ct, 70), 70);
  EXPECT_EQ(Bus.DroppedReports(), 6u + 6u);

  TReport in{};
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(Bus.Read(handle, in.data(), in.size(), 0), 64);
    // Byte 1 of a stream report is the frame counter, so the 64 kept reports are frames 0 to 63.
    EXPECT_EQ(in[1], i) << "the oldest reports are kept";
  }
  EXPECT_EQ(Bus.Read(handle, in.data(), in.size(), 0), 0);
  EXPECT_EQ(Bus.ReaderDroppedReports(), 6u) << "only the drops of the handle that reads count as the reader's";
  Bus.Close(idle);
  Bus.Close(handle);
}

// A command's answer, with the stream reports a CT sends before it, does not overrun a reader
// that is behind, as long as the reader catches up within the wire time of its backlog; a
// reader that never catches up still loses the reports that find its queue full. The reader that
// catches up does so on a bus whose wire time no thread of a busy machine can outlast, so that
// only the catching up decides.
TEST_F(SimBusTest, AWriteWaitsForABackloggedReaderBeforeTheAnswerArrives) {
  TSimBus PatientBus(std::chrono::seconds(60));
  for (const bool ReaderCatchesUp : {true, false}) {
    SCOPED_TRACE(ReaderCatchesUp ? "reader catches up" : "reader never reads");
    TSimBus& On = ReaderCatchesUp ? PatientBus : Bus;
    TSimHandle* handle = nullptr;
    const int ct = StreamingCT(On, handle);
    TSimHandle* reader = On.Open("sim:ct" + std::to_string(ct));
    // This leaves 60 of the 64 queue slots full. The answer then brings 10 forced stream reports
    // plus the reply.
    ASSERT_EQ(On.EmitFrames(ct, 60), 60);
    ASSERT_TRUE(On.WithCT(ct, [](TSimCT& C) { C.Faults().StreamReportsBeforeReply = 10; }));
    const uint64_t droppedBefore = On.DroppedReports();
    TReport in{};
    while (On.Read(handle, in.data(), in.size(), 0) > 0) {}  // the writer's own queue is its business

    // The count is 60 earlier frames, 10 stream reports forced before the reply, and the reply
    // itself.
    constexpr int kSent = 60 + 10 + 1;
    int readerGot = 0;
    std::thread drain;
    if (ReaderCatchesUp)
      drain = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the write mostly comes first
        TReport r{};
        while (readerGot < kSent && On.Read(reader, r.data(), r.size(), 30000) > 0) ++readerGot;
        while (On.Read(reader, r.data(), r.size(), 0) > 0) ++readerGot;  // nothing more came
      });
    const TOutReport out = Command(9, ctcmd::GetVersion, 0);
    EXPECT_EQ(On.Write(handle, out.data(), out.size()), static_cast<int>(out.size()));
    if (drain.joinable()) drain.join();

    if (ReaderCatchesUp) {
      EXPECT_EQ(On.DroppedReports(), droppedBefore);
      EXPECT_EQ(readerGot, kSent);
    } else {
      // With no reads, 71 - kSimHandleQueue = 7 reports find the reader's queue full. The writer's
      // queue was drained first, so the 11 new reports fit there and nothing is dropped for it.
      EXPECT_EQ(On.DroppedReports(), droppedBefore + (kSent - kSimHandleQueue));
    }
    On.Close(reader);
    On.Close(handle);
  }
}

TEST_F(SimBusTest, UnplugMakesABlockedReadFail) {
  const int ct = Bus.PlugCT();
  TSimHandle* handle = Bus.Open("sim:ct0");
  int result = 0;
  std::thread reader([&] {
    TReport in{};
    // A timeout of -1 waits with no limit, so only the unplug can end this read.
    result = Bus.Read(handle, in.data(), in.size(), -1);
  });
  while (Bus.WaitingReads() == 0) std::this_thread::yield();
  ASSERT_TRUE(Bus.Unplug(ct));
  reader.join();
  EXPECT_EQ(result, -1);

  const TOutReport out = Command(2, ctcmd::GetVersion, 0);
  // After the unplug, writes on the still-open handle also return -1.
  EXPECT_EQ(Bus.Write(handle, out.data(), out.size()), -1);
  Bus.Close(handle);
}

TEST_F(SimBusTest, UnplugFailsReadsEvenWithReportsQueued) {
  const int ct = Bus.PlugCT();
  TSimHandle* handle = Bus.Open("sim:ct0");
  const TOutReport out = Command(2, ctcmd::GetVersion, 0);
  ASSERT_EQ(Bus.Write(handle, out.data(), out.size()), 65);
  ASSERT_TRUE(Bus.Unplug(ct));
  TReport in{};
  // The reply queued before the unplug is not delivered. The read fails with -1 instead.
  EXPECT_EQ(Bus.Read(handle, in.data(), in.size(), 0), -1);
  EXPECT_NE(std::wstring(TSimBus::LastError(handle)), L"Success");
  Bus.Close(handle);
}

TEST_F(SimBusTest, WithCTReachesTheCtAndItsDut) {
  const int ct = Bus.PlugCT();
  // WithCT runs the callable on the CT behind the number, which gives direct access to the DUT
  // registers.
  EXPECT_TRUE(Bus.WithCT(ct, [](TSimCT& Ct) { static_cast<TSimRegisterDut&>(Ct.Dut())[0x10] = 0x42; }));
  uint8_t value = 0;
  EXPECT_TRUE(Bus.WithCT(ct, [&](TSimCT& Ct) { Ct.Dut().Read(0x10, 1, &value); }));
  EXPECT_EQ(value, 0x42);
  const int plain = Bus.PlugDevice(1, 2, "", "");
  // For a plain device WithCT returns false, and the callable is not run.
  EXPECT_FALSE(Bus.WithCT(plain, [](TSimCT&) {}));
}

TEST_F(SimBusTest, ClockedCtStreamsOnItsOwn) {
  TSimHandle* handle = nullptr;
  const int ct = StreamingCT(handle);
  // At a rate of 1000 with the manual clock turned off, the CT emits frames on its own. Each
  // unlimited read then gets the next frame, with counters 0, 1 and 2.
  ASSERT_TRUE(Bus.SetReportRate(ct, 1000));
  ASSERT_TRUE(Bus.SetManualClock(ct, false));
  TReport in{};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Bus.Read(handle, in.data(), in.size(), -1), 64);
    EXPECT_EQ(ReportType(in), kReportStream);
    EXPECT_EQ(in[1], i);
    EXPECT_EQ(in[2], 20);
  }
  ASSERT_TRUE(Bus.Unplug(ct));
  Bus.Close(handle);
}

}  // namespace
