// The noise and signal figures per channel: which frames each figure takes, the figures
// themselves, the windows one after the other, and the analysis as a listener of the frame stream.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "analysis/NoiseAnalysis.h"

namespace {

constexpr int kChannel = 37;  // Tx 3, Rx 7

// One frame as the analysed channel sees it.
struct TStep {
  uint16_t Count;
  int16_t Delta;
  bool Touch;
  // Analyse sets prox whenever Touch is set, so a touched step is a prox step too.
  bool Prox;
  int Points;  // touch points the frame reports
};

struct TCase {
  const char* Name;
  std::vector<TStep> Steps;
  int NoiseFrames;
  double MeanCount;
  int PeakToPeak;
  double StdDev;
  int SignalFrames;
  double MeanDelta;
  // Empty where the analysis must give no SNR.
  std::optional<double> SNR;
};

TChannelNoise Analyse(const std::vector<TStep>& Steps) {
  TNoiseAnalysis Analysis;
  // A window exactly as long as the steps, so one window completes and publishes the figures
  // checked below.
  Analysis.SetWindow(static_cast<int>(Steps.size()));
  TLiveData Live;
  for (const TStep& S : Steps) {
    // Only channel 37 is written; NoOfTouches belongs to the whole frame.
    Live.FCurrentChs[kChannel] = S.Count;
    Live.FCurrentDeltas[kChannel] = S.Delta;
    Live.FTouchBools[kChannel] = S.Touch;
    Live.FProxBools[kChannel] = S.Prox || S.Touch;
    Live.NoOfTouches = static_cast<uint8_t>(S.Points);
    Analysis.TakeFrame(Live);
  }
  EXPECT_EQ(Analysis.WindowsCompleted(), 1u);
  return Analysis.Figures()[kChannel];
}

TEST(NoiseAnalysis, EachFigureTakesOnlyTheFramesWhoseTouchStateFits) {
  // Noise frames have no touch, no prox and no touch points; signal frames are the touched ones.
  // In the third case, 100 and 104 give mean 102, peak-to-peak 4 and standard deviation 2,
  // dividing by the frame count. Deltas 40 and 60 give a mean of 50, and the SNR is 50 / 4 = 12.5,
  // the mean delta over peak-to-peak.
  const TCase Cases[] = {
      {"steady", {{500, 0, false, false, 0}, {500, 0, false, false, 0}, {500, 0, false, false, 0}}, 3, 500, 0, 0, 0, 0,
       std::nullopt},
      {"noise of four counts",
       {{498, 0, false, false, 0}, {502, 0, false, false, 0}, {500, 0, false, false, 0}, {500, 0, false, false, 0}},
       4, 500, 4, std::sqrt(2.0), 0, 0, std::nullopt},
      {"touched frames give the signal",
       {{100, 1, false, false, 0}, {160, 40, true, true, 1}, {104, -1, false, false, 0}, {190, 60, true, true, 1}},
       2, 102, 4, 2, 2, 50, 12.5},
      {"prox frames are neither noise nor signal",
       {{100, 0, false, false, 0}, {900, 30, false, true, 0}, {102, 0, false, false, 0}, {150, 50, true, true, 1}},
       2, 101, 2, 1, 1, 50, 25},
      {"a touch elsewhere keeps the frame out of the noise",
       {{100, 0, false, false, 0}, {130, 3, false, false, 1}, {101, 0, false, false, 0}}, 2, 100.5, 1, 0.5, 0, 0,
       std::nullopt},
      {"signal without quiet frames has no SNR", {{300, 80, true, true, 1}, {320, 100, true, true, 1}}, 0, 0, 0, 0, 2,
       90, std::nullopt},
      {"no noise at all has no SNR", {{200, 0, false, false, 0}, {280, 80, true, true, 1}}, 1, 200, 0, 0, 1, 80,
       std::nullopt},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TChannelNoise F = Analyse(Case.Steps);
    // Tx and Rx come from the channel number: 37 gives 3 and 7.
    EXPECT_EQ(F.Channel, kChannel);
    EXPECT_EQ(F.Tx(), 3);
    EXPECT_EQ(F.Rx(), 7);
    EXPECT_EQ(F.NoiseFrames, Case.NoiseFrames);
    EXPECT_DOUBLE_EQ(F.MeanCount, Case.MeanCount);
    EXPECT_EQ(F.PeakToPeak, Case.PeakToPeak);
    EXPECT_NEAR(F.StdDev, Case.StdDev, 1e-9);
    EXPECT_EQ(F.SignalFrames, Case.SignalFrames);
    EXPECT_DOUBLE_EQ(F.MeanDelta, Case.MeanDelta);
    // Presence is compared first, so the value is read only when both have one.
    ASSERT_EQ(F.SNR.has_value(), Case.SNR.has_value());
    if (Case.SNR) {
      EXPECT_DOUBLE_EQ(*F.SNR, *Case.SNR);
    }
  }
}

TEST(NoiseAnalysis, WindowsFollowEachOtherAndPublishWhenFull) {
  TNoiseAnalysis Analysis;
  Analysis.SetWindow(4);
  int Published = 0;
  // OnWindow runs once per full window.
  Analysis.OnWindow = [&] { ++Published; };
  TLiveData Live;
  const uint16_t First[] = {10, 20, 30, 40};
  const uint16_t Second[] = {7, 7, 9, 9};
  for (int i = 0; i < 3; ++i) {
    Live.FCurrentChs[0] = First[i];
    Analysis.TakeFrame(Live);
  }
  EXPECT_EQ(Published, 0);
  EXPECT_EQ(Analysis.FramesInWindow(), 3);
  EXPECT_EQ(Analysis.Figures()[0].NoiseFrames, 0) << "nothing published before the window is full";
  Live.FCurrentChs[0] = First[3];
  Analysis.TakeFrame(Live);
  EXPECT_EQ(Published, 1);
  EXPECT_EQ(Analysis.FramesInWindow(), 0);
  // The first window's counts 10 to 40 give peak-to-peak 30 and mean 25; the figures stay until
  // the next window fills.
  EXPECT_EQ(Analysis.Figures()[0].PeakToPeak, 30);
  EXPECT_DOUBLE_EQ(Analysis.Figures()[0].MeanCount, 25);
  for (uint16_t Count : Second) {
    Live.FCurrentChs[0] = Count;
    Analysis.TakeFrame(Live);
  }
  EXPECT_EQ(Published, 2);
  EXPECT_EQ(Analysis.WindowsCompleted(), 2u);
  EXPECT_EQ(Analysis.Figures()[0].PeakToPeak, 2) << "the second window starts empty";
  EXPECT_DOUBLE_EQ(Analysis.Figures()[0].MeanCount, 8);
  // A new window size starts the window being filled again.
  Analysis.TakeFrame(Live);
  Analysis.SetWindow(2);
  EXPECT_EQ(Analysis.FramesInWindow(), 0);
  EXPECT_EQ(Analysis.Window(), 2);
}

TEST(NoiseAnalysis, ListensToTheDecodedFramesUntilStopped) {
  TFrameStream Stream;
  TNoiseAnalysis Analysis;
  Analysis.SetWindow(10);
  Analysis.Listen(Stream);
  EXPECT_TRUE(Analysis.Listening());
  TLiveData Live;
  for (uint64_t n = 1; n <= 4; ++n) Stream.Publish({Live, n, 0});
  EXPECT_EQ(Analysis.FramesInWindow(), 4);
  // Stop also removes the listener from the stream, so later frames are not counted.
  Analysis.Stop();
  Stream.Publish({Live, 5, 0});
  EXPECT_EQ(Analysis.FramesInWindow(), 4);
  EXPECT_EQ(Stream.ListenerCount(), 0);
}

TEST(NoiseAnalysis, TabSeparatedLinesHoldEveryFigure) {
  TChannelNoise F;
  F.Channel = 42;
  F.NoiseFrames = 480;
  F.MeanCount = 512.25;
  F.PeakToPeak = 6;
  F.StdDev = 1.5;
  F.SignalFrames = 20;
  F.MeanDelta = 90;
  F.SNR = 15;
  // Channel 42 splits into Tx 4 and Rx 2. Mean count and mean delta take two decimals, the
  // standard deviation three and the SNR two.
  EXPECT_EQ(NoiseLineTsv(F), "42\t4\t2\t480\t512.25\t6\t1.500\t20\t90.00\t15.00");
  F.SNR.reset();
  // Without an SNR the last cell stays empty, but the tab before it remains.
  EXPECT_EQ(NoiseLineTsv(F), "42\t4\t2\t480\t512.25\t6\t1.500\t20\t90.00\t");
  EXPECT_EQ(NoiseHeaderTsv(), "Channel\tTx\tRx\tNoise frames\tMean count\tPeak-to-peak\tStd dev\tSignal frames\tMean delta\tSNR");
}

}  // namespace
