// The noise analysis' cost per decoded frame over all 150 channels: half of them in touch,
// the others with counts that vary from frame to frame, the window publishing its figures
// every 500 frames as it does in use.

#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "analysis/NoiseAnalysis.h"

namespace {

void BM_NoiseAnalysisPerFrame(benchmark::State& State) {
  constexpr int kPatterns = 64;
  std::array<TLiveData, 2> Frames;  // two frames alternate: touched and quiet channels swap
  std::mt19937 Rng(3);
  std::array<std::array<uint16_t, kLiveChannels>, kPatterns> Counts;
  for (auto& Pattern : Counts)
    for (uint16_t& C : Pattern) C = static_cast<uint16_t>(500 + Rng() % 9);
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < kLiveChannels; ++c) {
      Frames[f].FTouchBools[c] = (c + f) % 2 == 0;
      Frames[f].FProxBools[c] = Frames[f].FTouchBools[c];
      Frames[f].FCurrentDeltas[c] = static_cast<int16_t>(80 + c % 7);
    }
  TNoiseAnalysis Analysis;
  uint64_t n = 0;
  for (auto _ : State) {
    TLiveData& Live = Frames[n % 2];
    Live.FCurrentChs = Counts[n % kPatterns];
    Analysis.TakeFrame(Live);
    ++n;
  }
  benchmark::DoNotOptimize(Analysis.Figures());
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_NoiseAnalysisPerFrame);

}  // namespace
