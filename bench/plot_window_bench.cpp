// One picture of the channel plot window at 1000 frames per second: the 40 frames of one refresh
// interval taken (outside the time), the lines and axes brought up to date over the full 10 s
// window, and the chart view painted as the screen would show it. With 4 and 8 channels, all
// three series each. Where the platform has OpenGL the lines are drawn through it:
//   xvfb-run -a ktp_plot_bench                                  (lines through OpenGL)
//   QT_QPA_PLATFORM=offscreen ktp_plot_bench                    (Qt Charts' own line items)
// The counter cpu_share_at_refresh_rate is the part of one core that this takes at the window's
// refresh rate (printed as seconds per second); the second argument 1 times the refresh alone,
// 2 the painting alone.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChartView>
#include <QPixmap>

#include <random>

#include "BenchSupport.h"
#include "analysis/ui/ChannelPlotWindow.h"

namespace {

constexpr int kFramesPerSecond = 1000;

void BM_ChannelPlotPicture(benchmark::State& State) {
  TFrameStream Frames;
  ktpbench::TAcceptingPrompt Prompt;
  TChannelPlotWindow Window(Frames, [] { return std::array<bool, kLiveChannels>{}; }, Prompt);
  Window.resize(1000, 560);
  for (int k = 0; k < State.range(0); ++k) Window.AddChannel(k * 11);
  Window.Data().Listen(Frames);
  std::mt19937 Rng(7);
  TLiveData Live;
  uint64_t n = 0;
  const auto Publish = [&](int Count) {
    for (int i = 0; i < Count; ++i, ++n) {
      for (int c = 0; c < kLiveChannels; ++c) {
        Live.FCurrentChs[c] = static_cast<uint16_t>(500 + Rng() % 40);
        Live.FCurrentLTAs[c] = static_cast<uint16_t>(505 + (n / 1000) % 3);
        Live.FCurrentDeltas[c] = static_cast<int16_t>(Rng() % 60);
      }
      Frames.Publish({Live, n, static_cast<uint32_t>(n * 1000 / kFramesPerSecond)});
    }
  };
  Publish(Window.Data().Capacity());
  const int PerRefresh = kFramesPerSecond * TChannelPlotWindow::kRefreshIntervalMs / 1000;
  Window.show();
  QChartView* View = Window.ChartView();
  for (auto _ : State) {
    State.PauseTiming();
    Publish(PerRefresh);
    State.ResumeTiming();
    if (State.range(1) != 2) Window.Refresh();
    if (State.range(1) != 1) benchmark::DoNotOptimize(View->grab());
  }
  State.counters["cpu_share_at_refresh_rate"] =
      benchmark::Counter(TChannelPlotWindow::kRefreshIntervalMs / 1000.0,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  State.counters["samples_per_line"] = Window.Data().Samples();
}
BENCHMARK(BM_ChannelPlotPicture)->Args({4,0})->Args({4,1})->Args({4,2})->Args({8,0})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
