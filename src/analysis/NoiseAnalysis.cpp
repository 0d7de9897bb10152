/*
 * Gathers per-channel sums over a fixed number of frames. TakeFrame adds each channel's count to
 * the quiet sums or its delta to the touch sums, and when FFrames reaches FWindow it publishes the
 * figures, empties the accumulators and calls OnWindow. NoiseHeaderTsv, NoiseLineTsv and
 * NoiseTableTsv format the published figures, and SaveNoiseTable writes them to a file.
 */
#include "analysis/NoiseAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

void TNoiseAnalysis::Listen(TFrameStream& Stream) {
  FSubscription = Stream.Subscribe([this](const TDecodedFrame& Frame) { TakeFrame(Frame.Live); });
}

void TNoiseAnalysis::SetWindow(int Frames) {
  // A Frames of 0 or less becomes 1, so that the figures are published after every frame.
  FWindow = std::max(Frames, 1);
  Restart();
}

void TNoiseAnalysis::Restart() {
  // Min restarts at UINT16_MAX, so the first count sets both Min and Max; FCompleted and the
  // published figures are left alone.
  FAcc.fill(TAccumulator{});
  FFrames = 0;
}

void TNoiseAnalysis::TakeFrame(const TLiveData& Live) {
  // A channel is quiet only when the whole frame has no touch point, so a touch anywhere keeps
  // every channel's counts out of the noise figures for that frame.
  const bool NoPoints = Live.NoOfTouches == 0;
  for (int c = 0; c < kLiveChannels; ++c) {
    TAccumulator& A = FAcc[static_cast<size_t>(c)];
    // Touch comes first; a channel in prox but not in touch adds to neither set of sums.
    if (Live.FTouchBools[static_cast<size_t>(c)]) {
      A.DeltaSum += Live.FCurrentDeltas[static_cast<size_t>(c)];
      ++A.Touched;
    } else if (NoPoints && !Live.FProxBools[static_cast<size_t>(c)]) {
      const uint16_t Count = Live.FCurrentChs[static_cast<size_t>(c)];
      A.Sum += Count;
      // The square is taken in 64 bits, because 65535 squared does not fit in an int.
      A.SumSquares += static_cast<uint64_t>(Count) * Count;
      A.Min = std::min(A.Min, Count);
      A.Max = std::max(A.Max, Count);
      ++A.Quiet;
    }
  }
  // With a window of 500, the 500th frame publishes.
  if (++FFrames < FWindow) return;
  // Publish has to read the sums before Restart clears them, and OnWindow comes last, so that its
  // handler sees the new figures and an empty window.
  Publish();
  Restart();
  ++FCompleted;
  if (OnWindow) OnWindow();
}

void TNoiseAnalysis::Publish() {
  for (int c = 0; c < kLiveChannels; ++c) {
    const TAccumulator& A = FAcc[static_cast<size_t>(c)];
    TChannelNoise F;
    F.Channel = c;
    F.NoiseFrames = A.Quiet;
    if (A.Quiet > 0) {
      const double N = A.Quiet;
      F.MeanCount = static_cast<double>(A.Sum) / N;
      F.PeakToPeak = A.Max - A.Min;
      // The variance is the mean of the squares minus the square of the mean; for counts 100 and
      // 102 that is 10202 - 10201 = 1, which gives a StdDev of 1.
      const double Variance = static_cast<double>(A.SumSquares) / N - F.MeanCount * F.MeanCount;
      // Rounding can leave a tiny negative variance, which is clamped to 0.
      F.StdDev = std::sqrt(std::max(Variance, 0.0));
    }
    F.SignalFrames = A.Touched;
    if (A.Touched > 0) F.MeanDelta = static_cast<double>(A.DeltaSum) / A.Touched;
    // F is new for each channel, so SNR stays empty unless this holds; for example, a mean delta
    // of 60 and a peak-to-peak of 4 give 15.
    if (A.Quiet > 0 && A.Touched > 0 && F.PeakToPeak > 0) F.SNR = F.MeanDelta / F.PeakToPeak;
    FFigures[static_cast<size_t>(c)] = F;
  }
}

std::string NoiseHeaderTsv() {
  return "Channel\tTx\tRx\tNoise frames\tMean count\tPeak-to-peak\tStd dev\tSignal frames\tMean delta\tSNR";
}

std::string NoiseLineTsv(const TChannelNoise& F) {
  char Text[256];
  std::snprintf(Text, sizeof Text, "%d\t%d\t%d\t%d\t%.2f\t%d\t%.3f\t%d\t%.2f\t", F.Channel, F.Tx(), F.Rx(),
                F.NoiseFrames, F.MeanCount, F.PeakToPeak, F.StdDev, F.SignalFrames, F.MeanDelta);
  std::string Line = Text;
  // Without an SNR, the line ends in the tab before the last column, which leaves that cell empty.
  if (F.SNR) {
    std::snprintf(Text, sizeof Text, "%.2f", *F.SNR);
    Line += Text;
  }
  return Line;
}

std::string NoiseTableTsv(const TNoiseFigures& Figures, const std::array<bool, kLiveChannels>& Channels) {
  std::string Text = NoiseHeaderTsv() + "\n";
  for (const TChannelNoise& F : Figures)
    if (Channels[static_cast<size_t>(F.Channel)]) Text += NoiseLineTsv(F) + "\n";
  return Text;
}

bool SaveNoiseTable(const std::string& File, const std::string& Text, std::string& Error) {
  std::ofstream Out(File, std::ios::binary | std::ios::trunc);
  if (Out) Out << Text;
  if (Out && Out.flush()) return true;
  Error = "The table cannot be saved to " + File + ": " + std::strerror(errno);
  return false;
}
