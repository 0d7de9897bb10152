// The tuning's analysis of a 10 s capture at 1000 frames per second on all 150 channels: the idle
// capture, the touch capture with a finger sweeping the pad row by row, and the proposal from
// both; and the captures' allocations per frame (none). Target: the whole under 100 ms.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "tuning/TuningCapture.h"
#include "tuning/TuningProposal.h"

namespace {

constexpr int kFrames = 10000;  // 10 s at 1000 frames per second
constexpr int kPatterns = 64;

TChannelFlags AllChannels() {
  TChannelFlags Active;
  Active.fill(true);
  return Active;
}

// Idle frames: +-6 counts of noise, prox at 20; sweep frames: a finger crossing every channel.
struct TFrames {
  std::vector<TLiveData> Idle, Sweep;
  TFrames() : Idle(kPatterns), Sweep(kFrames / 2) {
    std::mt19937 Rng(5);
    for (TLiveData& Live : Idle)
      for (int c = 0; c < kLiveChannels; ++c) {
        const int D = static_cast<int>(Rng() % 13) - 6;
        Live.FCurrentDeltas[static_cast<size_t>(c)] = static_cast<int16_t>(D);
        Live.FCurrentLTAs[static_cast<size_t>(c)] = 500;
      }
    for (size_t f = 0; f < Sweep.size(); ++f) {
      const double Along = static_cast<double>(f) / static_cast<double>(Sweep.size()) * kLiveRows * (kLiveColumns + 1);
      const double Row = std::floor(Along / (kLiveColumns + 1)), Column = std::fmod(Along, kLiveColumns + 1) - 0.5;
      TLiveData& Live = Sweep[f];
      for (int c = 0; c < kLiveChannels; ++c) {
        const double dr = c / kLiveColumns - Row, dc = c % kLiveColumns - Column;
        const int D = static_cast<int>(250 * std::exp(-(dr * dr + dc * dc) / 0.845)) + static_cast<int>(Rng() % 5) - 2;
        Live.FCurrentDeltas[static_cast<size_t>(c)] = static_cast<int16_t>(D);
        Live.FCurrentLTAs[static_cast<size_t>(c)] = 500;
        Live.FProxBools[static_cast<size_t>(c)] = D >= 20;
        Live.FTouchBools[static_cast<size_t>(c)] = D >= 94;
      }
    }
  }
};

void BM_TuningAnalysisOf10sAt1000fps(benchmark::State& State) {
  const TFrames Frames;
  const TChannelFlags Active = AllChannels();
  auto Capture = std::make_unique<TTuningCapture>();
  TChipThresholds Chip;
  Chip.Prox = 20;
  Chip.TouchSet = 48;
  Chip.TouchClear = 32;
  uint64_t Allocations = 0;
  bool Tuned = true;
  for (auto _ : State) {
    Capture->StartIdle(kFrames, Active);
    ktpbench::StartCountingAllocations();
    for (int f = 0; f < kFrames; ++f) Capture->TakeFrame(Frames.Idle[static_cast<size_t>(f % kPatterns)]);
    Allocations += ktpbench::StopCountingAllocations();
    const TIdleResult Idle = Capture->IdleResult();
    Capture->StartTouch(kFrames, Active, Idle, TTuningRules{}, TTuningCapture::TTouchEnd::EverySignal);
    ktpbench::StartCountingAllocations();
    for (int f = 0; f < kFrames && !Capture->Complete(); ++f)
      Capture->TakeFrame(Frames.Sweep[static_cast<size_t>(f) % Frames.Sweep.size()]);
    Allocations += ktpbench::StopCountingAllocations();
    const TTouchResult Touch = Capture->TouchResult();
    const TTuningProposal Proposal = ProposeThresholds(Idle, Touch, Chip, Active, TTuningRules{});
    Tuned = Tuned && Proposal.CanTune;
    benchmark::DoNotOptimize(Proposal.Diff.data());
  }
  State.counters["capture_allocs"] = static_cast<double>(Allocations);
  State.counters["frames_per_capture"] = kFrames;
  if (Allocations != 0) State.SkipWithError("the captures allocated while taking frames");
  if (!Tuned) State.SkipWithError("no proposal");
}
BENCHMARK(BM_TuningAnalysisOf10sAt1000fps)->Unit(benchmark::kMillisecond);

}  // namespace
