// The device list and HID tool on the system's hidapi interface, answered by the preloaded
// simulated CTs: a CT that drops off the bus and comes back on the same node while it streams,
// unplug/replug cycles during streaming and during command exchanges, and a stream of 1000
// reports/s through stalls of the receiving thread.
//
// Short by default. KTP_SOAK_CYCLES sets the number of plug cycles, KTP_SOAK_SECONDS keeps each
// soak going for at least that long (tools/soak.sh).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/CtTypes.h"
#include "link/HidApiController.h"
#include "link/VireloDevList.h"
#include "link/VireloHIDTool.h"
#include "sim/shim/ktpsim.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TSimControls {
  decltype(&ktpsim_plug_ct) PlugCT = nullptr;
  decltype(&ktpsim_unplug) Unplug = nullptr;
  decltype(&ktpsim_detach) Detach = nullptr;
  decltype(&ktpsim_reattach) Reattach = nullptr;
  decltype(&ktpsim_set_report_rate) SetReportRate = nullptr;
  decltype(&ktpsim_open_handles) OpenHandles = nullptr;

  template <typename F>
  static void Find(F& Into, const char* Name) {
    Into = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, Name));
  }
  bool Load() {
    Find(PlugCT, "ktpsim_plug_ct");
    Find(Unplug, "ktpsim_unplug");
    Find(Detach, "ktpsim_detach");
    Find(Reattach, "ktpsim_reattach");
    Find(SetReportRate, "ktpsim_set_report_rate");
    Find(OpenHandles, "ktpsim_open_handles");
    return PlugCT && Unplug && Detach && Reattach && SetReportRate && OpenHandles;
  }
};

int EnvInt(const char* Name, int Default) {
  const char* text = std::getenv(Name);
  return text && *text ? std::atoi(text) : Default;
}

std::string SerialOf(int Number) {
  char text[16];
  std::snprintf(text, sizeof text, "SIM%04d", Number);
  return text;
}

// The stream definition: four bytes from register 0x0010, then the end entry.
TVrlByteArray Definition() {
  TVrlByteArray d{};
  const uint8_t bytes[] = {0x00, 0x10, 0x00, 0x04, 0xEE, 0xEE, 0x00, 0x01};
  std::copy(std::begin(bytes), std::end(bytes), d.begin());
  return d;
}

class HidApiSoakTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Sim.Load()) GTEST_SKIP() << "the simulated hidapi library is not preloaded";
    Build(20);
  }
  // The HID layer (looking for plug changes every PollMs), the device list and the tool on it.
  void Build(int PollMs) {
    Tool.SetVireloDevList(nullptr);
    List.reset();
    WasListed = false;
    Controller = std::make_unique<THidApiController>(SystemHidApi(), THidApiControllerOptions{PollMs, false});
    List = std::make_unique<TVireloDevList>(*Controller);
    List->Activate();
    Tool.SetVireloDevList(List.get());
    // Removals and arrivals are our CT leaving and entering the list. A pass may report no
    // change (the reader and the monitor may each ask for one after the same unplug), or take a
    // new CT without the arrival flag when another cause started it; neither counts twice.
    List->OnDeviceChange = [this](bool Arrived) {
      if (!Arrived) Tool.ReselectDevice();
      const bool NowListed = Listed();
      if (WasListed && !NowListed) ++Removals;
      if (!WasListed && NowListed) ++Arrivals;
      WasListed = NowListed;
    };
    Tool.OnStreaming = [this](uint16_t, uint8_t, const uint8_t* Data) {
      if (Expected >= 0 && Data[1] != Expected) ++Gaps;
      Expected = (Data[1] + 1) & 0xFF;
      ++Frames;
    };
    Tool.OnStreamingDataMissed = [this](uint8_t) { ++Missed; };
  }
  void TearDown() override {
    if (!Controller) return;
    Tool.SetVireloDevList(nullptr);
    List.reset();
    Controller.reset();
    if (FCT >= 0) Sim.Unplug(FCT);
  }

  // Dispatches the layer's work until Done or the limit.
  bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = std::chrono::seconds(30)) {
    const auto end = Clock::now() + Limit;
    while (!Done()) {
      if (Clock::now() > end) return false;
      pollfd p{Controller->WakeFd(), POLLIN, 0};
      if (poll(&p, 1, 5) > 0) Controller->DispatchPending();
    }
    return true;
  }
  void PumpFor(std::chrono::milliseconds Time) {
    PumpUntil([] { return false; }, Time);
  }

  // Our CT is in the list.
  bool Listed() const {
    const auto& serials = List->HidDevices().SerialNumber;
    return std::find(serials.begin(), serials.end(), SerialOf(FCT)) != serials.end();
  }
  // What the list holds and what enumeration finds, for a failure message.
  std::string DeviceReport() {
    std::string Text = "Held:";
    for (THidDevice* D : List->HidDevices().Objects)
      Text += " [" + D->Info().Path + " instance " + D->Info().Instance + (D->Gone() ? " gone" : "") +
              (D->RefusedReason().empty() ? "" : " refused: " + D->RefusedReason()) + "]";
    Text += ". Present:";
    Controller->Enumerate([&](const THidDeviceInfo& I, int) {
      Text += " [" + I.Path + " instance " + I.Instance + " serial " + I.SerialNumber + "]";
      return true;
    });
    return Text + ". ";
  }
  void PlugOurs() {
    FCT = Sim.PlugCT();
    ASSERT_TRUE(PumpUntil([&] { return Listed(); })) << "CT " << FCT << " not listed";
    ASSERT_TRUE(Tool.SetCurrentSerial(SerialOf(FCT)));
    ASSERT_TRUE(Tool.SetCurrentDevice(Tool.CurrentDeviceIndex()));
  }
  // Sets the CT up and starts a normal stream; waits for frames.
  void StartStream(int Rate) {
    ASSERT_EQ(Tool.SetICType(TICType::itChipA), 0);
    ASSERT_EQ(Tool.SetupComms(TCommsType::ctI2C, TCommsSpeed::csFast), 0);
    ASSERT_EQ(Tool.PowerOnDUT(), 0);
    ASSERT_EQ(Sim.SetReportRate(FCT, Rate), 0);
    ASSERT_EQ(Tool.StartStreaming(8, Definition()), 0);
    const long from = Frames;
    ASSERT_TRUE(PumpUntil([&] { return Frames >= from + 3; })) << "no frames";
  }
  void StopStream() {
    Tool.StopStreaming();
    List->JustStopped = false;
    Expected = -1;
  }

  TSimControls Sim;
  std::unique_ptr<THidApiController> Controller;
  std::unique_ptr<TVireloDevList> List;  // before the tool: the tool unhooks from it
  TVireloHidTool Tool;
  int FCT = -1;
  long Frames = 0, Gaps = 0, Missed = 0, Removals = 0, Arrivals = 0;
  bool WasListed = false;
  int Expected = -1;
};

// A CT reset (or a quick replug) while it streams: gone for 50 ms, back on the same node with the
// same serial number. The list reports the removal (the session ends) and then the arrival, and
// the CT answers again at once.
TEST_F(HidApiSoakTest, ACTBackOnTheSameNodeIsRemovedAndArrivesAgain) {
  Build(1000);  // the blip falls between two looks at the device list
  PlugOurs();
  StartStream(1000);
  const THidDevice* before = Tool.CurrentDevice();
  const std::string path = before->Info().Path;
  const long removals = Removals, arrivals = Arrivals;

  ASSERT_EQ(Sim.Detach(FCT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(Sim.Reattach(FCT), 0);
  ASSERT_TRUE(PumpUntil([&] { return Removals > removals && Arrivals > arrivals && Listed(); }));

  EXPECT_EQ(Removals, removals + 1);
  EXPECT_FALSE(List->IsStreaming()) << "the stream of the gone CT is unregistered";
  EXPECT_TRUE(List->StreamingCounter().DevID.empty());
  ASSERT_TRUE(Tool.SetCurrentSerial(SerialOf(FCT)));
  EXPECT_NE(Tool.CurrentDevice(), nullptr);
  EXPECT_EQ(Tool.CurrentDevice()->Info().Path, path) << "the same node";
  uint32_t version = 0;
  EXPECT_EQ(Tool.GetCTFWVersion(version), 0);
  EXPECT_EQ(Sim.OpenHandles(FCT), 2) << "the dead object's handles are closed";
  StartStream(1000);
}

// Unplug/replug cycles, half of them while the CT streams and half while a command exchange
// runs; every other cycle brings the CT back on the same node, the others as a new device.
TEST_F(HidApiSoakTest, SoakUnplugReplugCycles) {
  const int cycles = EnvInt("KTP_SOAK_CYCLES", 100);
  const auto until = Clock::now() + std::chrono::seconds(EnvInt("KTP_SOAK_SECONDS", 0));
  PlugOurs();
  int done = 0;
  long exchangesCut = 0;
  for (; done < cycles || Clock::now() < until; ++done) {
    const bool duringCommand = done % 2 == 1;
    const bool sameNode = done % 4 < 2;
    const long removals = Removals;
    if (!duringCommand) StartStream(1000);

    std::atomic<bool> pulled{false};
    std::thread puller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(duringCommand ? 3 : 10));
      if (sameNode)
        Sim.Detach(FCT);
      else
        Sim.Unplug(FCT);
      pulled = true;
    });
    if (duringCommand) {
      // Exchanges back to back until one fails because the CT went.
      uint32_t version = 0;
      while (Tool.GetCTFWVersion(version) == 0) {
      }
      ++exchangesCut;
    }
    puller.join();
    ASSERT_TRUE(pulled);
    ASSERT_TRUE(PumpUntil([&] { return Removals > removals; })) << "cycle " << done << ": no removal";
    EXPECT_FALSE(Listed());
    if (!duringCommand) StopStream();

    if (sameNode) {
      ASSERT_EQ(Sim.Reattach(FCT), 0);
      if (!PumpUntil([&] { return Listed(); })) {
        const std::string Before = DeviceReport();
        List->HidDeviceChange();  // would one more pass have found it?
        FAIL() << "cycle " << done << ": not back. " << Before << "Listed after one more pass: " << Listed();
      }
      ASSERT_TRUE(Tool.SetCurrentSerial(SerialOf(FCT)));
      ASSERT_TRUE(Tool.SetCurrentDevice(Tool.CurrentDeviceIndex()));
    } else {
      PlugOurs();
    }
    EXPECT_EQ(Removals, removals + 1) << "cycle " << done << ": one removal per unplug";
    uint32_t version = 0;
    ASSERT_EQ(Tool.GetCTFWVersion(version), 0) << "cycle " << done << ": the CT does not answer after the replug";
    if (HasFatalFailure()) return;
  }
  RecordProperty("cycles", done);
  std::printf("[   SOAK   ] %d unplug/replug cycles, %ld exchanges cut by an unplug, %ld frames\n", done,
              exchangesCut, Frames);
  EXPECT_GE(done, cycles);
}

// 1000 reports/s while the receiving (GUI) thread stalls now and then: the readers keep the
// 64-report queues of the nodes empty, the hand-over queue takes up the stall, nothing is lost.
TEST_F(HidApiSoakTest, SoakNoReportLostThroughStallsAtAThousandPerSecond) {
  const auto until = Clock::now() + std::chrono::seconds(EnvInt("KTP_SOAK_SECONDS", 0));
  const std::vector<int> stallsMs{5, 20, 50, 100, 200, 400, 700};
  PlugOurs();
  const uint64_t droppedBefore = List->DroppedReports();
  StartStream(1000);
  int longest = 0;
  long stalls = 0;
  const long framesBefore = Frames;
  const auto start = Clock::now();
  do {
    for (int ms : stallsMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));  // the GUI thread is busy
      PumpFor(std::chrono::milliseconds(30));
      ++stalls;
      if (List->DroppedReports() != droppedBefore || Gaps || Missed) break;
      longest = std::max(longest, ms);
    }
  } while (Clock::now() < until && Gaps == 0 && Missed == 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // A report lost in the reader's 64-report node queue shows as a counter gap. (The command
  // handle's queue overflows meanwhile, as it does between exchanges; it is flushed before each.)
  EXPECT_EQ(List->DroppedReports() - droppedBefore, 0u) << "lost in the hand-over queue";
  EXPECT_EQ(Gaps, 0);
  EXPECT_EQ(Missed, 0);
  EXPECT_EQ(longest, stallsMs.back());
  EXPECT_GT(Frames - framesBefore, static_cast<long>(seconds * 1000 * 0.5)) << "the stream ran at its rate";
  RecordProperty("longest_stall_ms", longest);
  std::printf("[   SOAK   ] %ld frames in %.1f s, %ld stalls, longest stall absorbed %d ms\n", Frames - framesBefore,
              seconds, stalls, longest);
  StopStream();
}

}  // namespace
