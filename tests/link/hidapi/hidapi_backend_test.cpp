// The HID layer on the system's hidapi interface, answered by the simulated CTs that the test
// run preloads in place of the hidapi library: enumeration, command exchanges on the command
// handle, the reader threads, the wake descriptor and hot-plug.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "link/CtIds.h"
#include "link/CtTypes.h"
#include "link/HidApiController.h"
#include "sim/shim/ktpsim.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The simulator's control functions, found only when it is preloaded.
struct TSimBus {
  // Each member has the exact pointer type of its ktpsim function and stays null until Load finds
  // it.
  decltype(&ktpsim_plug_ct) PlugCT = nullptr;
  decltype(&ktpsim_plug_device) PlugDevice = nullptr;
  decltype(&ktpsim_unplug) Unplug = nullptr;
  decltype(&ktpsim_emit_frames) EmitFrames = nullptr;
  decltype(&ktpsim_open_handles) OpenHandles = nullptr;
  decltype(&ktpsim_waiting_reads) WaitingReads = nullptr;

  // dlsym with RTLD_DEFAULT searches every image already loaded, so the symbols resolve only when
  // the simulator was preloaded. Load is true only if all six were found.
  bool Load() {
    PlugCT = reinterpret_cast<decltype(PlugCT)>(dlsym(RTLD_DEFAULT, "ktpsim_plug_ct"));
    PlugDevice = reinterpret_cast<decltype(PlugDevice)>(dlsym(RTLD_DEFAULT, "ktpsim_plug_device"));
    Unplug = reinterpret_cast<decltype(Unplug)>(dlsym(RTLD_DEFAULT, "ktpsim_unplug"));
    EmitFrames = reinterpret_cast<decltype(EmitFrames)>(dlsym(RTLD_DEFAULT, "ktpsim_emit_frames"));
    OpenHandles = reinterpret_cast<decltype(OpenHandles)>(dlsym(RTLD_DEFAULT, "ktpsim_open_handles"));
    WaitingReads = reinterpret_cast<decltype(WaitingReads)>(dlsym(RTLD_DEFAULT, "ktpsim_waiting_reads"));
    return PlugCT && PlugDevice && Unplug && EmitFrames && OpenHandles && WaitingReads;
  }
};

// Byte 0 is the report ID, so the report type sits in the low four bits of the first data byte.
constexpr uint8_t TypeOf(const uint8_t* Report) { return Report[1] & 0x0F; }

// One command exchange on the device's command handle. Returns the reply (report-ID byte first),
// empty when none came.
Bytes Exchange(THidDevice& Dev, uint8_t MessageID, uint8_t Command, const Bytes& Payload = {},
               int LengthByte = -1) {
  // The buffer is OutputReportLength long, with byte 0 left as report ID 0. Byte 1 holds the
  // message ID, byte 2 the command and byte 3 the length byte, and the payload starts at byte 4. A
  // LengthByte of -1 sends the payload size; any other value is sent as given.
  Bytes out(Dev.OutputReportLength(), 0);
  out[1] = MessageID;
  out[2] = Command;
  out[3] = static_cast<uint8_t>(LengthByte >= 0 ? LengthByte : static_cast<int>(Payload.size()));
  std::copy(Payload.begin(), Payload.end(), out.begin() + 4);
  // The flush comes first so that a reply left on the command handle by an earlier exchange cannot
  // be taken for this one. A failed flush or write gives an empty reply.
  if (!Dev.FlushQueue() || !Dev.WriteReport(out.data(), static_cast<int>(out.size()))) return {};
  Bytes in(Dev.InputReportLength(), 0);
  // Up to 200 reads of up to 5 s each. Stream reports and replies with another message ID are
  // skipped, while a timeout (0) or a failure (negative) ends the exchange with no reply.
  for (int reads = 0; reads < 200; ++reads) {
    int n = Dev.ReadReport(in.data(), static_cast<int>(in.size()), 5000);
    if (n <= 0) return {};
    if (TypeOf(in.data()) != kReportStream && in[2] == MessageID) return Bytes(in.begin(), in.begin() + n);
  }
  return {};
}

// 0 for an ordinary reply, the code of an error reply, 0xFFFF when no reply came.
uint16_t ResultOf(const Bytes& Reply) {
  if (Reply.empty()) return 0xFFFF;
  // The error code is big-endian in bytes 4 and 5, so bytes 0x01 and 0x02 give 0x0102.
  return TypeOf(Reply.data()) == kReportError ? static_cast<uint16_t>(Reply[4] << 8 | Reply[5]) : 0;
}

// Runs DispatchPending whenever the wake descriptor is readable, until Done or a generous limit.
bool PumpUntil(THidController& C, const std::function<bool()>& Done) {
  // Each round polls the wake descriptor for at most 20 ms, so Done is checked again at least that
  // often. After 30 s the pump gives up and returns false.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    pollfd p{C.WakeFd(), POLLIN, 0};
    if (poll(&p, 1, 20) > 0) C.DispatchPending();
  }
  return true;
}

bool Readable(int Fd, int TimeoutMs) {
  pollfd p{Fd, POLLIN, 0};
  return poll(&p, 1, TimeoutMs) > 0;
}

class HidApiBackendTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Sim.Load()) GTEST_SKIP() << "the simulated hidapi library is not preloaded";
  }
  // Every simulated device this test plugged is unplugged again, in plug order.
  void TearDown() override {
    for (int n : FPlugged) Sim.Unplug(n);
  }

  // emplace_back returns the stored element, so the sim's device number is both recorded for
  // TearDown and returned.
  int PlugCT() { return FPlugged.emplace_back(Sim.PlugCT()); }
  int PlugOther() { return FPlugged.emplace_back(Sim.PlugDevice(0x1234, 0x5678, "Gadget", "G-1")); }

  // Also checks that enumeration numbers its callbacks 0, 1, 2 and so on, without gaps.
  std::vector<THidDeviceInfo> Present(THidController& C) {
    std::vector<THidDeviceInfo> all;
    C.Enumerate([&](const THidDeviceInfo& I, int Index) {
      EXPECT_EQ(Index, static_cast<int>(all.size()));
      all.push_back(I);
      return true;
    });
    return all;
  }
  // Checks out the CT that was plugged last.
  std::unique_ptr<THidDevice> CheckOutNewestCT(THidController& C) {
    // Walks the list from its end and checks out the first accepted CT it meets. A failed
    // check-out is returned as null without trying earlier entries.
    std::vector<THidDeviceInfo> all = Present(C);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (IsAcceptedCT(it->VendorID, it->ProductID)) return C.CheckOut(*it);
    return nullptr;
  }

  TSimBus Sim;
  // With options {0, false} no monitor thread watches for plug changes; the monitor test below
  // uses 20 instead.
  THidApiController Controller{SystemHidApi(), THidApiControllerOptions{0, false}};

private:
  std::vector<int> FPlugged;
};

TEST_F(HidApiBackendTest, EnumerationListsBothCTsAndTheOtherDevice) {
  std::set<std::string> paths, serials;
  // Devices plugged before the test started are recorded first, so the counts below are relative
  // to them.
  for (const THidDeviceInfo& i : Present(Controller)) paths.insert(i.Path);  // plugged at load
  const size_t before = paths.size();
  PlugCT();
  PlugOther();
  PlugCT();
  std::vector<THidDeviceInfo> all = Present(Controller);

  ASSERT_EQ(all.size(), before + 3);
  int cts = 0;
  for (const THidDeviceInfo& i : all) {
    // set::insert gives false for a path already seen, which skips the devices that were there
    // before.
    if (!paths.insert(i.Path).second) continue;
    if (IsAcceptedCT(i.VendorID, i.ProductID)) {
      ++cts;
      EXPECT_EQ(i.VendorID, kSimCtVendorID);
      EXPECT_EQ(i.ProductID, kSimCtProductID);
      serials.insert(i.SerialNumber);
    } else {
      EXPECT_EQ(i.VendorID, 0x1234);
      EXPECT_EQ(i.ProductID, 0x5678);
      EXPECT_EQ(i.ProductName, "Gadget");
      EXPECT_EQ(i.SerialNumber, "G-1");
    }
  }
  EXPECT_EQ(cts, 2);
  EXPECT_EQ(paths.size(), before + 3) << "every device has its own path";
  EXPECT_EQ(serials.size(), 2u) << "each CT has its own serial number";
}

TEST_F(HidApiBackendTest, CheckOutHoldsTwoHandlesUntilTheDeviceIsDestroyed) {
  int ct = PlugCT();
  auto dev = CheckOutNewestCT(Controller);
  ASSERT_TRUE(dev);
  // A checked-out device holds two handles on the node: the command handle and the reader's. 65 is
  // 64 data bytes plus the report-ID byte.
  EXPECT_EQ(Sim.OpenHandles(ct), 2);
  EXPECT_EQ(dev->InputReportLength(), 65);
  EXPECT_EQ(dev->OutputReportLength(), 65);
  dev.reset();
  EXPECT_EQ(Sim.OpenHandles(ct), 0);
}

TEST_F(HidApiBackendTest, VersionCommandGetsItsReplyOnTheCommandHandle) {
  PlugCT();
  auto dev = CheckOutNewestCT(Controller);
  ASSERT_TRUE(dev);
  Bytes reply = Exchange(*dev, 0x21, ctcmd::GetVersion);

  ASSERT_EQ(reply.size(), 65u);
  EXPECT_EQ(reply[0], 0) << "report ID first";
  EXPECT_NE(TypeOf(reply.data()), kReportError);
  EXPECT_EQ(reply[2], 0x21);
  // The simulated CT's firmware: version 0x0106, build 19, release 12.
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 10), (Bytes{0x00, 0x00, 0x01, 0x06, 0x13, 0x0C}));
}

TEST_F(HidApiBackendTest, StreamReportsReachTheDataHandlerInOrder) {
  int ct = PlugCT();
  auto dev = CheckOutNewestCT(Controller);
  ASSERT_TRUE(dev);
  std::vector<Bytes> stream;
  // The handler gets the data without the report-ID byte, so Data[0] here is byte 1 of the report
  // and Size is 64, not 65.
  Controller.SetDataHandler([&](THidDevice& D, uint8_t ID, const uint8_t* Data, uint16_t Size) {
    EXPECT_EQ(&D, dev.get());
    EXPECT_EQ(ID, 0);
    EXPECT_EQ(Size, 64);
    if ((Data[0] & 0x0F) == kReportStream) stream.emplace_back(Data, Data + Size);
  });
  // The CT is set up in order (IC type, comms, power) before streaming starts. The distinct
  // message IDs 2 to 5 let Exchange match each reply, and a ResultOf of 0 means an ordinary reply.
  ASSERT_EQ(ResultOf(Exchange(*dev, 2, ctcmd::SetICType, {0, static_cast<uint8_t>(TICType::itChipA)})), 0);
  ASSERT_EQ(ResultOf(Exchange(*dev, 3, ctcmd::SetupComms,
                              {static_cast<uint8_t>(TCommsType::ctI2C), static_cast<uint8_t>(TCommsSpeed::csFast)})), 0);
  ASSERT_EQ(ResultOf(Exchange(*dev, 4, ctcmd::PowerOn)), 0);
  // Stream four bytes from register 0x0010; the definition ends with its end entry.
  ASSERT_EQ(ResultOf(Exchange(*dev, 5, ctcmd::StartStreaming, {0x00, 0x10, 0x00, 0x04, 0xEE, 0xEE, 0x00, 0x01})), 0);

  ASSERT_GE(Sim.EmitFrames(ct, 20), 20);
  ASSERT_TRUE(PumpUntil(Controller, [&] { return stream.size() >= 20; }));
  // Data[1] of each stream report is its frame counter, which must count 0, 1, 2 from the first
  // frame. No report may be dropped on the way to the handler.
  for (size_t i = 0; i < stream.size(); ++i) EXPECT_EQ(stream[i][1], uint8_t(i)) << "frame counter of report " << i;
  EXPECT_EQ(Controller.DroppedReports(), 0u);
}

TEST_F(HidApiBackendTest, TheWakeDescriptorSignalsQueuedReportsUntilDispatched) {
  PlugCT();
  auto dev = CheckOutNewestCT(Controller);
  ASSERT_TRUE(dev);
  int delivered = 0;
  Controller.SetDataHandler([&](THidDevice&, uint8_t, const uint8_t*, uint16_t) { ++delivered; });
  // With nothing queued the wake descriptor is not readable; the zero timeout checks without
  // waiting.
  EXPECT_FALSE(Readable(Controller.WakeFd(), 0));

  ASSERT_FALSE(Exchange(*dev, 7, ctcmd::GetVersion).empty());
  // The reader handle gets its own copy of the reply.
  ASSERT_TRUE(Readable(Controller.WakeFd(), 10000));
  Controller.DispatchPending();
  // One dispatch hands over the queued reply and leaves the descriptor unreadable again.
  EXPECT_EQ(delivered, 1);
  EXPECT_FALSE(Readable(Controller.WakeFd(), 0));
}

// Flushing drops what the command handle holds; without it the stale reply is still there.
class HidApiBackendFlushTest : public HidApiBackendTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HidApiBackendFlushTest, FlushEmptiesTheCommandQueue) {
  const bool flush = GetParam();
  PlugCT();
  auto dev = CheckOutNewestCT(Controller);
  ASSERT_TRUE(dev);
  int delivered = 0;
  Controller.SetDataHandler([&](THidDevice&, uint8_t, const uint8_t*, uint16_t) { ++delivered; });
  // A bare write is used rather than Exchange, so nothing flushes or reads the command handle
  // before the check below.
  Bytes out(65, 0);
  out[1] = 9;
  out[2] = ctcmd::GetVersion;
  ASSERT_TRUE(dev->WriteReport(out.data(), 65));
  // Once the reader has the reply, the command handle has its copy too.
  ASSERT_TRUE(PumpUntil(Controller, [&] { return delivered == 1; }));

  if (flush) {
    EXPECT_TRUE(dev->FlushQueue());
  }
  Bytes in(65, 0);
  // With a zero timeout the read returns at once: 0 when the flush emptied the command queue, or
  // the 65-byte reply when there was no flush.
  EXPECT_EQ(dev->ReadReport(in.data(), 65, 0), flush ? 0 : 65);
}

INSTANTIATE_TEST_SUITE_P(FlushOrNot, HidApiBackendFlushTest, ::testing::Bool(),
                         [](const auto& Info) { return std::string(Info.param ? "Flushed" : "NotFlushed"); });

TEST_F(HidApiBackendTest, UnplugEndsABlockingReadWithFailure) {
  int ct = PlugCT();
  auto dev = CheckOutNewestCT(Controller);
  ASSERT_TRUE(dev);
  // A read that may wait 60 s runs on its own thread, so the test can unplug while it waits.
  auto read = std::async(std::launch::async, [&] {
    Bytes in(65, 0);
    return dev->ReadReport(in.data(), 65, 60000);
  });
  // The unplug comes while the read waits: the reader thread's read and this one.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Sim.WaitingReads() < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  // Two waiting reads in the sim mean that both the reader thread and the read above are blocked.
  ASSERT_GE(Sim.WaitingReads(), 2);
  ASSERT_EQ(Sim.Unplug(ct), 0);
  ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the read must not hang";
  EXPECT_EQ(read.get(), -1);
}

TEST_F(HidApiBackendTest, TheMonitorSeesPlugAndUnplug) {
  // A second controller whose monitor looks for plug changes every 20 ms.
  THidApiController watched(SystemHidApi(), THidApiControllerOptions{20, false});
  std::vector<std::string> events;
  watched.SetArrivalHandler([&] { events.push_back("arrival"); });
  watched.SetDeviceChangeHandler([&] { events.push_back("change"); });

  int ct = PlugCT();
  ASSERT_TRUE(PumpUntil(watched, [&] { return events.size() == 2; }));
  // A plug raises the arrival handler before the change handler; the unplug below raises only a
  // change.
  EXPECT_EQ(events, (std::vector<std::string>{"arrival", "change"}));

  ASSERT_EQ(Sim.Unplug(ct), 0);
  ASSERT_TRUE(PumpUntil(watched, [&] { return events.size() == 3; }));
  EXPECT_EQ(events.back(), "change");
}

}  // namespace
