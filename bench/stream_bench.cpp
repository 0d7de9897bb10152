// Stream frame assembly and delivery through the device list's receive path: input reports per
// second on one core, and heap allocations per report, counted in the measured loop through the
// program-wide operator new replacement of this benchmark program (hid_path_bench.cpp).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "../tests/link/FakeHid.h"
#include "link/CtTypes.h"
#include "link/VireloDevList.h"

namespace {

constexpr uint8_t kCtID = 3;
constexpr int kReportData = 64;
using TReport = std::array<uint8_t, kReportData>;

// One streaming CT behind a scripted HID layer, and 256 frames of reports (one per counter value,
// so that the counter check sees an unbroken sequence when the reports are replayed in a loop).
class TStreamRig {
public:
  TStreamRig() {
    Hid.Plug(FakeCT("ct1"), false);
    List = std::make_unique<TVireloDevList>(Hid);
    List->Activate();
    CT = Hid.Device("ct1");
    List->SetStreamingDevice(0, CT);
    List->SetStreamingDeviceID(0, kCtID);
    List->StreamingDevices().NumberOfDevices = 1;
    List->StreamingCounter().Add(kCtID, 0);
    List->SetIsStreaming(true);
    List->OnStreaming = [this](uint16_t Size, uint8_t, const uint8_t* Data) {
      ++Frames;
      Checksum += Size + Data[Size - 1];
    };
    List->OnStreamingDataMissed = [this](uint8_t) { ++Missed; };
  }

  // Long stream of Length-byte frames, as the HID tool's long-stream commands set it up.
  void LongStream(uint16_t Length) {
    List->LongStreamingLength = Length;
    List->LongStreamingPackets = Length % 32 ? Length / 32 : Length / 32 - 1;
    List->DoLongStream = true;
    for (int Counter = 0; Counter < 256; ++Counter)
      for (int Packet = 0; Packet <= List->LongStreamingPackets; ++Packet) Add(Counter, Packet);
  }

  // Normal stream whose frames fit one report each.
  void OneReportFrames(uint8_t Length) {
    for (int Counter = 0; Counter < 256; ++Counter) Add(Counter, Length);
  }

  void Run(benchmark::State& State) {
    const size_t Count = Reports.size();
    size_t i = 0;
    ktpbench::StartCountingAllocations();
    for (auto _ : State) {
      List->CallOnDataEvent(CT, 0, Reports[i].data(), kReportData);
      if (++i == Count) i = 0;
    }
    const uint64_t Allocations = ktpbench::StopCountingAllocations();
    benchmark::DoNotOptimize(Checksum);
    const double N = static_cast<double>(State.iterations());
    State.SetItemsProcessed(State.iterations());
    State.counters["reports_per_second"] = benchmark::Counter(N, benchmark::Counter::kIsRate);
    State.counters["allocs_per_report"] = static_cast<double>(Allocations) / N;
    State.counters["frames_per_report"] = static_cast<double>(Frames) / N;
    State.counters["missed"] = static_cast<double>(Missed);
    const TStreamFaultCounters& F = List->FaultCounters();
    if (Missed || F.ShortReports || F.OutOfOrderPackets || F.OversizedFrames) State.SkipWithError("the stream was not received cleanly");
  }

private:
  void Add(int Counter, int Byte2) {
    TReport r{};
    r[0] = kCtID << 4 | kReportStream;
    r[1] = static_cast<uint8_t>(Counter);
    r[2] = static_cast<uint8_t>(Byte2);
    for (int k = 3; k < kReportData; ++k) r[k] = static_cast<uint8_t>(Counter + k);
    Reports.push_back(r);
  }

  TFakeHidController Hid;
  std::unique_ptr<TVireloDevList> List;
  THidDevice* CT = nullptr;
  std::vector<TReport> Reports;
  uint64_t Frames = 0, Missed = 0, Checksum = 0;
};

// The largest stream: 1062-byte frames of 34 long-stream reports, assembled in the packet.
void BM_StreamLongFrames1062(benchmark::State& State) {
  TStreamRig Rig;
  Rig.LongStream(1062);
  Rig.Run(State);
}
BENCHMARK(BM_StreamLongFrames1062);

// Frames of one report each, handed on in place.
void BM_StreamOneReportFrames(benchmark::State& State) {
  TStreamRig Rig;
  Rig.OneReportFrames(29);
  Rig.Run(State);
}
BENCHMARK(BM_StreamOneReportFrames);

}  // namespace
