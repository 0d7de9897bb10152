// The end-of-line check's cost. (1) The statistics of one frame (the unit meter over the noise
// analysis): time per frame, heap allocations per frame, and what four CTs at 1000 frames per
// second would take of one core. (2) Four simulated CTs streaming 1000 frames per second each
// through a check, each in its own session on one HID layer: the GUI thread's CPU while all four
// take their frames (report hand-over, frame assembly, decode and statistics), the whole
// process's for comparison (HID reader threads and the simulated CTs' clock included), and the
// frames missed. (3) Four sockets from the request to the last run: what the sessions' starts
// and ends add to the frame time.

#include <benchmark/benchmark.h>

#include <QEventLoop>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <vector>

#include "BenchSupport.h"
#include "app/ProductionStation.h"
#include "common/CpuTime.h"
#include "link/HidApiController.h"
#include "link/HidPump.h"
#include "production/ProductionTest.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

void BM_CheckStatisticsPerFrame(benchmark::State& State) {
  std::vector<std::unique_ptr<TLiveData>> Frames;
  for (int n = 0; n < 16; ++n) {
    auto Live = std::make_unique<TLiveData>();
    for (int c = 0; c < kLiveChannels; ++c) {
      Live->FCurrentChs[static_cast<size_t>(c)] = static_cast<uint16_t>(500 + (c * 7 + n * 3) % 5);
      Live->FCurrentLTAs[static_cast<size_t>(c)] = static_cast<uint16_t>(500 + n % 2);
    }
    Frames.push_back(std::move(Live));
  }
  TUnitMeter Meter;
  Meter.Begin(1 << 30);
  size_t i = 0;
  const auto Start = std::chrono::steady_clock::now();
  ktpbench::StartCountingAllocations();
  for (auto _ : State) {
    Meter.TakeFrame(*Frames[i]);
    i = (i + 1) % Frames.size();
  }
  const uint64_t Allocations = ktpbench::StopCountingAllocations();
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  const double N = static_cast<double>(State.iterations());
  State.counters["allocs_per_frame"] = static_cast<double>(Allocations) / N;
  State.counters["core_share_4x1000_percent"] = 100 * 4000 * Seconds / N;
}
BENCHMARK(BM_CheckStatisticsPerFrame);

// Count simulated CTs with untouched units streaming Rate frames per second, their chips seeded
// from FirstSeed on.
std::vector<int> PlugIdleCts(int Count, int Rate, uint64_t FirstSeed) {
  std::vector<int> Cts;
  for (int n = 0; n < Count; ++n) {
    TSimCtOptions Options;
    Options.Chip.Seed = FirstSeed + static_cast<uint64_t>(n);
    Options.Chip.Touching = false;
    Cts.push_back(TSimBus::Instance().PlugCT(Options));
    TSimBus::Instance().SetReportRate(Cts.back(), Rate);
  }
  return Cts;
}

void BM_FourCtsStreamingThroughACheck(benchmark::State& State) {
  ktpbench::EnsureApplication();
  constexpr int kCts = 4, kRate = 1000;
  const int Frames = static_cast<int>(State.range(0));
  const std::vector<int> Cts = PlugIdleCts(kCts, kRate, 1);
  double GuiCpu = 0, ProcessCpu = 0, Wall = 0;
  uint64_t Missed = 0, Taken = 0;
  int Units = 0;
  for (auto _ : State) {
    std::ostringstream Log;
    THidApiController Layer(SimHidApi());
    THidPump Pump(Layer);
    ktpbench::TAcceptingPrompt Operator;
    TProductionStation Station(Layer, Operator, Log);
    double Gui0 = 0, Process0 = 0;
    std::chrono::steady_clock::time_point Wall0;
    Station.AllMeasuring = [&] {
      Gui0 = CpuSeconds(RUSAGE_THREAD);
      Process0 = CpuSeconds(RUSAGE_SELF);
      Wall0 = std::chrono::steady_clock::now();
    };
    QEventLoop Loop;
    std::vector<TUnitRun> Runs;
    Station.Measure({Frames, 0}, [&](std::vector<TUnitRun> Done) {
      GuiCpu = CpuSeconds(RUSAGE_THREAD) - Gui0;
      ProcessCpu = CpuSeconds(RUSAGE_SELF) - Process0;
      Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall0).count();
      Runs = std::move(Done);
      Loop.quit();
    });
    if (Runs.empty()) Loop.exec();
    Units = static_cast<int>(Runs.size());
    for (const TUnitRun& Run : Runs) {
      Missed += Run.FramesMissed;
      Taken += static_cast<uint64_t>(Run.Figures.Frames);
      if (!Run.Error.empty()) State.SkipWithError(Run.Error.c_str());
    }
  }
  for (int Ct : Cts) TSimBus::Instance().Unplug(Ct);
  if (Units != kCts) State.SkipWithError("not every CT was measured");
  // The last CT's frames end a little after the others: the window is what all four streamed.
  State.counters["units"] = Units;
  State.counters["frames_taken"] = static_cast<double>(Taken);
  State.counters["missed"] = static_cast<double>(Missed);
  State.counters["seconds"] = Wall;
  State.counters["frames_per_second_per_ct"] = Wall > 0 ? Frames / Wall : 0;  // of the last CT to start
  State.counters["gui_thread_core_percent"] = Wall > 0 ? 100 * GuiCpu / Wall : 0;
  State.counters["process_core_percent"] = Wall > 0 ? 100 * ProcessCpu / Wall : 0;
}
BENCHMARK(BM_FourCtsStreamingThroughACheck)->Arg(3000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// From the moment the station is asked to measure four units (one per CT, 1000 frames per second
// each) to the last verdict's data: the sessions' starts (CT set-up, DUT power, the settling
// pause, the firmware check, the settings read) and the frames. "beyond_frames_s" is what the
// start and the end add to the frame time of one unit.
void BM_FourSocketsStartToVerdict(benchmark::State& State) {
  ktpbench::EnsureApplication();
  constexpr int kCts = 4, kRate = 1000;
  const int Frames = static_cast<int>(State.range(0));
  const std::vector<int> Cts = PlugIdleCts(kCts, kRate, 11);
  double Total = 0, Worst = 0;
  uint64_t Missed = 0;
  int Units = 0, Rounds = 0;
  std::ostringstream Log;
  THidApiController Layer(SimHidApi());
  THidPump Pump(Layer);
  ktpbench::TAcceptingPrompt Operator;
  TProductionStation Station(Layer, Operator, Log);
  for (auto _ : State) {
    QEventLoop Loop;
    std::vector<TUnitRun> Runs;
    bool Ended = false;
    const auto Start = std::chrono::steady_clock::now();
    Station.Measure({Frames, 0}, [&](std::vector<TUnitRun> Done) {
      Runs = std::move(Done);
      Ended = true;
      Loop.quit();
    });
    if (!Ended) Loop.exec();
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Total += Seconds;
    Worst = std::max(Worst, Seconds);
    ++Rounds;
    Units = static_cast<int>(Runs.size());
    for (const TUnitRun& Run : Runs) {
      Missed += Run.FramesMissed;
      if (!Run.Error.empty()) State.SkipWithError(Run.Error.c_str());
    }
  }
  for (int Ct : Cts) TSimBus::Instance().Unplug(Ct);
  if (Units != kCts) State.SkipWithError("not every CT was measured");
  const double FrameTime = static_cast<double>(Frames) / kRate;
  State.counters["units"] = Units;
  State.counters["missed"] = static_cast<double>(Missed);
  State.counters["beyond_frames_s"] = Rounds > 0 ? Total / Rounds - FrameTime : 0;
  State.counters["worst_beyond_frames_s"] = Worst - FrameTime;
}
BENCHMARK(BM_FourSocketsStartToVerdict)->Arg(1000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
