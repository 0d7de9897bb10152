// The data logger writing one line per decoded frame of the full stream: every option ticked,
// all 150 channels selected, the ALP channel enabled, a real file flushed per line. The target
// is 200 frames/s within 5 % of one core, i.e. under 250 us per line.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "logging/DataLogger.h"

namespace {

TLiveData BusyLiveData() {
  TLiveData Live;
  Live.MaxTouchLocation = 0x35;
  Live.PrevCycleTime = 10;
  Live.NoOfTouches = 2;
  Live.RelXPos = -123;
  Live.RelYPos = 456;
  for (int k = 0; k < 2; ++k) {
    Live.XPos[k] = 1000.0f + k;
    Live.YPos[k] = 700.0f + k;
    Live.TouchStrength[k] = 1500 + k;
    Live.Area[k] = 12;
  }
  for (int i = 0; i < kLiveChannels; ++i) {
    Live.FCurrentChs[i] = static_cast<uint16_t>(40000 + i);
    Live.FCurrentLTAs[i] = static_cast<uint16_t>(39000 + i);
    Live.FCurrentDeltas[i] = static_cast<int16_t>(-1000 + 13 * i);
    Live.FProxBools[i] = i % 3 == 0;
    Live.FTouchBools[i] = i % 5 == 0;
    Live.FSnapBools[i] = i % 7 == 0;
  }
  Live.ALPIndividualCounts = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
  Live.ALPCount = 10045;
  Live.ALPLTAs[0] = 10000;
  return Live;
}

TLogColumns FullColumns() {
  TLogColumns Columns;
  for (const TLogOptionName& Option : LogOptionNames()) Columns.*Option.Option = true;
  Columns.Channels.fill(true);
  return Columns;
}

// Building the line only.
void BM_LogLineFormat(benchmark::State& State) {
  const TLogColumns Columns = FullColumns();
  const TLiveData Live = BusyLiveData();
  std::string Buffer(MaxLogLineLength(Columns), '\0');
  size_t Bytes = 0;
  for (auto _ : State) {
    Bytes += FormatLogLine(Columns, Live, true, {12, 34, 56, 789}, Buffer.data());
    benchmark::DoNotOptimize(Buffer.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(Bytes));
}
BENCHMARK(BM_LogLineFormat);

// The whole log step of a published frame: decision, clock, line and its write to the file.
void BM_LogEveryFrameToFile(benchmark::State& State) {
  const std::string Path =
      (std::filesystem::temp_directory_path() / ("ktp_logger_bench_" + std::to_string(::getpid()) + ".txt")).string();
  TFrameStream Frames;
  TDataLogger Logger(Frames);
  Logger.ALPEnabled = [] { return true; };
  const TLiveData Live = BusyLiveData();
  std::string Error;
  if (!Logger.Start(Path, FullColumns(), TLogMode::AllSamples, 1, Error)) {
    State.SkipWithError(Error.c_str());
    return;
  }
  uint64_t Number = 0;
  for (auto _ : State) Frames.Publish({Live, ++Number, 0});
  // One line per iteration: the time per iteration is the cost of a line.
  State.counters["lines"] = static_cast<double>(Logger.LinesWritten());
  Logger.Stop();
  std::filesystem::remove(Path);
}
BENCHMARK(BM_LogEveryFrameToFile)->Unit(benchmark::kMicrosecond);

}  // namespace
