// Decode of one full stream frame into the live data: all eleven stream options with five touch
// points (1062 payload bytes). Time per frame on one core, and heap allocations per frame,
// counted in the measured loop through this benchmark program's operator new replacement
// (hid_path_bench.cpp).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "chip/FrameDecoder.h"

namespace {

TRegisterAddresses BenchAddresses() {
  TRegisterAddresses A;
  A.adr_MaxTouchLocation = 0x0010;
  A.adr_ProxStatusStart = 0x0100;
  A.adr_TouchStatusStart = 0x0120;
  A.adr_SnapStatusStart = 0x0140;
  A.adr_CountStart = 0x0200;
  A.adr_ReferenceStart = 0x0400;
  A.adr_DeltaStart = 0x0600;
  A.adr_LP_ProxStatus = 0x0800;
  A.adr_LPIntegratedCount = 0x0810;
  A.adr_LPLTAStart = 0x0830;
  A.const_len_XYDadta = 11;
  A.len_XYData = 7;
  A.len_ProxData = 2;
  A.len_TouchData = 2;
  return A;
}

// Frames of a moving five-finger touch with changing channel data, so that every frame takes
// the full path: all points valid, the draw history advancing, every channel written.
std::vector<std::vector<uint8_t>> MovingTouchFrames(const TStreamLayout& L, int Count) {
  std::vector<std::vector<uint8_t>> Frames;
  for (int n = 0; n < Count; ++n) {
    std::vector<uint8_t> F(kFrameHeaderLength + L.FStreamLength);
    F[0] = 0x3F;
    for (size_t b = kFrameHeaderLength; b < F.size(); ++b) F[b] = static_cast<uint8_t>(b * 13 + n * 7);
    F[L.XYStartIndex + 6] = 5;
    for (int k = 0; k < kMaxTouchPoints; ++k) {
      const int At = L.XYStartIndex + kXYHeaderLength + kXYPointLength * k;
      F[At] = static_cast<uint8_t>(k);      // X below 65535
      F[At + 2] = static_cast<uint8_t>(n);  // Y below 65535
    }
    Frames.push_back(std::move(F));
  }
  return Frames;
}

void BM_DecodeFullFrame(benchmark::State& State) {
  TStreamLayout Layout;
  Layout.SetupStreaming(kStrAllOptions, BenchAddresses(), kMaxTouchPoints);
  const auto Frames = MovingTouchFrames(Layout, 16);
  auto Live = std::make_unique<TLiveData>();
  TFrameDecoder Decoder;
  int64_t Decoded = 0;
  size_t Next = 0;

  ktpbench::StartCountingAllocations();
  for (auto _ : State) {
    const auto& F = Frames[Next];
    Next = (Next + 1) % Frames.size();
    Decoded += Decoder.DecodeFrame(F.data(), static_cast<int>(F.size()), Layout, 500, *Live);
    benchmark::DoNotOptimize(Live->FCurrentDeltasCalc.data());
    benchmark::ClobberMemory();
  }
  const uint64_t Allocations = ktpbench::StopCountingAllocations();

  State.SetItemsProcessed(Decoded);
  State.SetBytesProcessed(Decoded * Layout.FStreamLength);
  State.counters["allocs_per_frame"] = static_cast<double>(Allocations) / static_cast<double>(std::max<int64_t>(Decoded, 1));
  State.counters["payload_bytes"] = Layout.FStreamLength;
  if (Decoded != static_cast<int64_t>(State.iterations())) State.SkipWithError("frames dropped");
}

BENCHMARK(BM_DecodeFullFrame);

}  // namespace
