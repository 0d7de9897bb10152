// The channel plot's cost per decoded frame, taken from the frame stream as in use: 1 to 16
// channels with all three series, the window full (10 s at 1000 frames per second), so that each
// frame also drops the oldest sample; and the cost of one picture's lines (what the window does
// 25 times a second) for 8 channels over that full window.

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "analysis/ChannelPlot.h"

namespace {

constexpr int kPatterns = 64;
constexpr int kFramesPerSecond = 1000;

// Frames with counts, references and deltas that vary from one to the next.
std::array<TLiveData, kPatterns>& Patterns() {
  static std::array<TLiveData, kPatterns> Frames = [] {
    std::array<TLiveData, kPatterns> Made;
    std::mt19937 Rng(5);
    for (TLiveData& Live : Made)
      for (int c = 0; c < kLiveChannels; ++c) {
        Live.FCurrentChs[c] = static_cast<uint16_t>(500 + Rng() % 40);
        Live.FCurrentLTAs[c] = static_cast<uint16_t>(505 + Rng() % 3);
        Live.FCurrentDeltas[c] = static_cast<int16_t>(Rng() % 60);
      }
    return Made;
  }();
  return Frames;
}

void ChooseChannels(TChannelPlotData& Data, int Count) {
  for (int k = 0; k < Count; ++k) Data.AddChannel(k * 9);
}

void BM_ChannelPlotPerFrame(benchmark::State& State) {
  TFrameStream Stream;
  TChannelPlotData Data;
  ChooseChannels(Data, static_cast<int>(State.range(0)));
  Data.Listen(Stream);
  auto& Frames = Patterns();
  uint64_t n = 0;
  // The window full before the measurement.
  for (; n < static_cast<uint64_t>(Data.Capacity()); ++n)
    Stream.Publish({Frames[n % kPatterns], n, static_cast<uint32_t>(n * 1000 / kFramesPerSecond)});
  ktpbench::StartCountingAllocations();
  for (auto _ : State) {
    Stream.Publish({Frames[n % kPatterns], n, static_cast<uint32_t>(n * 1000 / kFramesPerSecond)});
    ++n;
  }
  const uint64_t Allocations = ktpbench::StopCountingAllocations();
  benchmark::DoNotOptimize(Data.Samples());
  State.SetItemsProcessed(State.iterations());
  State.counters["allocs_per_frame"] = static_cast<double>(Allocations) / static_cast<double>(State.iterations());
  // Processor time the plot takes per second of a stream of 1000 frames per second.
  State.counters["cpu_per_second_at_1000fps"] =
      benchmark::Counter(1.0 / kFramesPerSecond, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
  State.counters["samples"] = Data.Samples();
}
BENCHMARK(BM_ChannelPlotPerFrame)->Arg(1)->Arg(8)->Arg(16);

void BM_ChannelPlotLinesOfOnePicture(benchmark::State& State) {
  constexpr int kChannels = 8;
  constexpr int kPointsPerLine = 800;  // about the plot's width in pixels
  TChannelPlotData Data;
  ChooseChannels(Data, kChannels);
  auto& Frames = Patterns();
  for (int n = 0; n < Data.Capacity(); ++n)
    Data.TakeFrame(Frames[static_cast<size_t>(n % kPatterns)], static_cast<uint32_t>(n * 1000 / kFramesPerSecond));
  std::vector<TPlotPoint> Points;
  const double To = Data.NewestTime(), From = To - Data.WindowSeconds();
  for (auto _ : State)
    for (int Slot = 0; Slot < kChannels; ++Slot)
      for (TPlotSeries Series : kPlotSeries) {
        Data.Points(Slot, Series, From, To, kPointsPerLine, Points);
        benchmark::DoNotOptimize(Points.data());
      }
  State.counters["lines"] = kChannels * kPlotSeriesKinds;
  State.counters["samples_per_line"] = Data.Samples();
}
BENCHMARK(BM_ChannelPlotLinesOfOnePicture)->Unit(benchmark::kMicrosecond);

}  // namespace
