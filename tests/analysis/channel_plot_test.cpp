/*
 * Tests TChannelPlotData, which takes a live-data frame and a millisecond tick through TakeFrame
 * and keeps, per sample, the count, reference and delta of each chosen channel, with times in
 * seconds from the first frame. Fill and Feed build frames whose values trace back to the frame
 * number and channel, so each expected value can be worked out by hand. The cases cover choosing
 * channels, trimming to the time window, pausing, clearing, the tick's wrap, tab-separated export
 * and saving, thinned plot points and listening to a TFrameStream until Stop.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/ChannelPlot.h"

namespace {

// A frame whose channel C holds count 1000 + C + N, reference 900 + C and delta N - C.
void Fill(TLiveData& Live, int N) {
  for (int C = 0; C < kLiveChannels; ++C) {
    // Count depends on both channel and frame, so any value names its source: channel 12 at N = 1
    // holds 1013.
    Live.FCurrentChs[C] = static_cast<uint16_t>(1000 + C + N);
    Live.FCurrentLTAs[C] = static_cast<uint16_t>(900 + C);
    Live.FCurrentDeltas[C] = static_cast<int16_t>(N - C);
  }
}

// Frames 0 to Count - 1 at Start + n x StepMs.
void Feed(TChannelPlotData& Data, int Count, uint32_t StepMs, uint32_t Start = 0, int FirstN = 0) {
  TLiveData Live;
  for (int n = 0; n < Count; ++n) {
    Fill(Live, FirstN + n);
    // The tick is computed in uint32_t, so a Start near its top wraps past zero, as the wrap test
    // needs.
    Data.TakeFrame(Live, Start + static_cast<uint32_t>(n) * StepMs);
  }
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  size_t From = 0;
  for (size_t End; (End = Text.find('\n', From)) != std::string::npos; From = End + 1)
    Result.push_back(Text.substr(From, End - From));
  // From reaches the size only when the text is empty or ends in a line break; a tail after the
  // last break is never pushed and fails here.
  EXPECT_EQ(From, Text.size()) << "the text ends in a line break";
  return Result;
}

TEST(ChannelPlotData, FrameValuesOfChosenChannelsGoInAtTheirTimes) {
  TChannelPlotData Data;
  ASSERT_TRUE(Data.AddChannel(12));
  ASSERT_TRUE(Data.AddChannel(149));
  // Ticks 5000, 5020 and 5040: times count from the first frame, so sample 2 is at 0.04 s.
  Feed(Data, 3, 20, 5000);
  ASSERT_EQ(Data.Samples(), 3);
  EXPECT_DOUBLE_EQ(Data.Time(0), 0.0);
  EXPECT_DOUBLE_EQ(Data.Time(2), 0.04);
  // Value takes the slot in the order channels were added, then the series and the sample: slot 0
  // is channel 12, and sample 1 is frame N = 1, giving 1013.
  EXPECT_EQ(Data.Value(0, TPlotSeries::Count, 1), 1000 + 12 + 1);
  EXPECT_EQ(Data.Value(0, TPlotSeries::Reference, 1), 900 + 12);
  EXPECT_EQ(Data.Value(1, TPlotSeries::Delta, 2), 2 - 149);
  EXPECT_EQ(Data.SlotOf(149), 1);
}

TEST(ChannelPlotData, ChannelsOutOfRangeTwiceOrTooManyAreRefused) {
  TChannelPlotData Data;
  EXPECT_FALSE(Data.AddChannel(-1));
  EXPECT_FALSE(Data.AddChannel(kLiveChannels));
  for (int C = 0; C < TChannelPlotData::kMaxChannels; ++C) EXPECT_TRUE(Data.AddChannel(C * 3));
  // 3 was added as C = 1, so it is a duplicate; 100 is not a multiple of 3, so it is new, but the
  // list is full.
  EXPECT_FALSE(Data.AddChannel(3));
  EXPECT_FALSE(Data.AddChannel(100));
  EXPECT_TRUE(Data.RemoveChannel(3));
  EXPECT_FALSE(Data.RemoveChannel(3));
  EXPECT_TRUE(Data.AddChannel(100));
  EXPECT_EQ(Data.Channels().back(), 100);
}

struct TTrimCase {
  const char* Name;
  double WindowSeconds;
  // Zero puts every frame at one tick, so only the buffers' room limits what is kept.
  uint32_t StepMs;
  int Frames;
  int Kept;           // samples in the window afterwards
  double OldestTime;  // of the oldest kept
};

class ChannelPlotTrim : public testing::TestWithParam<TTrimCase> {};

TEST_P(ChannelPlotTrim, KeepsTheNewestSamplesOfTheWindow) {
  const TTrimCase& Case = GetParam();
  TChannelPlotData Data;
  Data.SetWindowSeconds(Case.WindowSeconds);
  ASSERT_TRUE(Data.AddChannel(7));
  Feed(Data, Case.Frames, Case.StepMs);
  ASSERT_EQ(Data.Samples(), Case.Kept);
  EXPECT_NEAR(Data.Time(0), Case.OldestTime, 1e-9);
  // The newest frame is always the last sample, its values with it.
  EXPECT_EQ(Data.Value(0, TPlotSeries::Count, Data.Samples() - 1), 1000 + 7 + Case.Frames - 1);
  // The oldest kept is frame Frames - Kept: for LongerThanTheWindow, 300 - 101 = 199, count 1206.
  EXPECT_EQ(Data.Value(0, TPlotSeries::Count, 0), 1000 + 7 + Case.Frames - Case.Kept);
}

// Samples no older than the window before the newest are kept: frames 700 ms apart end at 6.3 s,
// and 2 s back keeps 4.9, 5.6 and 6.3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelPlotTrim,
    testing::Values(TTrimCase{"ShorterThanTheWindow", 10, 10, 500, 500, 0.0},
                    // 0 to 2.99 s: from 1.99 s on
                    TTrimCase{"LongerThanTheWindow", 1, 10, 300, 101, 1.99},
                    TTrimCase{"DefaultWindowAt1000PerSecond", 10, 1, 15000, 10001, 4.999},
                    // all at one time: the buffers' room (window x 1000 + 1) decides
                    TTrimCase{"MoreFramesThanRoom", 1, 0, 3000, 1001, 0.0},
                    TTrimCase{"SlowFrames", 2, 700, 10, 3, 4.9}),
    [](const testing::TestParamInfo<TTrimCase>& Info) { return std::string(Info.param.Name); });

TEST(ChannelPlotData, ANarrowerWindowKeepsTheNewestThatFitAndAWiderOneKeepsAll) {
  TChannelPlotData Data;
  ASSERT_TRUE(Data.AddChannel(0));
  Feed(Data, 800, 10);  // 0 to 7.99 s
  // Newest at 7.99 s, a 2 s window keeps 5.99 to 7.99: 201 samples, the first being frame 599.
  Data.SetWindowSeconds(2);
  ASSERT_EQ(Data.Samples(), 201);
  EXPECT_NEAR(Data.Time(0), 5.99, 1e-9);
  EXPECT_EQ(Data.Value(0, TPlotSeries::Count, 0), 1000 + 599);
  Data.SetWindowSeconds(20);
  ASSERT_EQ(Data.Samples(), 201);
  // Widening brought nothing back, so five frames from 8.0 s with N from 800 make 206, the last at
  // frame 804.
  Feed(Data, 5, 10, 8000, 800);
  ASSERT_EQ(Data.Samples(), 206);
  EXPECT_EQ(Data.Value(0, TPlotSeries::Count, 0), 1000 + 599);
  EXPECT_EQ(Data.Value(0, TPlotSeries::Count, 205), 1000 + 804);
}

TEST(ChannelPlotData, PausedTakesNoFramesAndResumingGoesOnAfterTheGap) {
  TChannelPlotData Data;
  ASSERT_TRUE(Data.AddChannel(3));
  Feed(Data, 100, 10);  // 0 to 0.99 s
  const std::string Before = Data.Tsv();
  Data.SetPaused(true);
  // Paused, TakeFrame neither adds nor trims, so the text stays the same over 20 s of frames.
  Feed(Data, 2000, 10, 1000, 100);  // 20 s while paused: nothing of it, nothing trimmed
  EXPECT_EQ(Data.Tsv(), Before);
  EXPECT_EQ(Data.FramesTaken(), 100u);
  Data.SetPaused(false);
  // Tick 30000 against the first frame's 0 gives 30.0 s, and the samples up to 0.99 s fall out of
  // the window.
  Feed(Data, 1, 10, 30000, 5000);
  ASSERT_EQ(Data.Samples(), 1) << "the samples before the gap are older than the window";
  EXPECT_DOUBLE_EQ(Data.Time(0), 30.0);
  EXPECT_EQ(Data.Value(0, TPlotSeries::Count, 0), 1000 + 3 + 5000);
}

TEST(ChannelPlotData, AChannelChosenLaterHasNoValuesBeforeAndClearStartsTimeAgain) {
  TChannelPlotData Data;
  ASSERT_TRUE(Data.AddChannel(1));
  Feed(Data, 3, 10);
  ASSERT_TRUE(Data.AddChannel(2));
  Feed(Data, 2, 10, 30, 3);
  EXPECT_FALSE(Data.HasValue(1, 2));
  EXPECT_TRUE(Data.HasValue(1, 3));
  EXPECT_TRUE(Data.HasValue(0, 0));
  Data.Clear();
  EXPECT_EQ(Data.Samples(), 0);
  // Clear kept the chosen channels, and the next frame's tick, 90000 here, becomes time zero
  // again.
  Feed(Data, 1, 10, 90000);
  EXPECT_TRUE(Data.HasValue(1, 0));
  EXPECT_DOUBLE_EQ(Data.Time(0), 0.0);
}

TEST(ChannelPlotData, TimesFollowTheTickCountAcrossItsWrap) {
  TChannelPlotData Data;
  ASSERT_TRUE(Data.AddChannel(0));
  // Ticks UINT32_MAX - 14, UINT32_MAX - 4 and 5: the difference from the first, taken in unsigned
  // arithmetic, is still 20 ms.
  Feed(Data, 3, 10, UINT32_MAX - 14);  // the third frame is after the wrap
  EXPECT_NEAR(Data.Time(2), 0.02, 1e-12);
}

TEST(ChannelPlotData, TsvHasAHeaderLineAndOneLinePerSampleOfTheShownSeries) {
  TChannelPlotData Data;
  ASSERT_TRUE(Data.AddChannel(13));
  Feed(Data, 2, 1500);
  ASSERT_TRUE(Data.AddChannel(0));
  Data.ShowSeries(TPlotSeries::Reference, false);
  Feed(Data, 1, 1, 3250, 2);
  // Channel 13 is named Tx1Rx3 and channel 0 Tx0Rx0. The reference columns are gone, and channel 0
  // was chosen after two samples, so those lines end in empty cells.
  const std::vector<std::string> Expected = {
      "Time (s)\tCount Tx1Rx3\tDelta Tx1Rx3\tCount Tx0Rx0\tDelta Tx0Rx0",
      "0.000\t1013\t-13\t\t",
      "1.500\t1014\t-12\t\t",
      "3.250\t1015\t-11\t1002\t2",
  };
  EXPECT_EQ(Lines(Data.Tsv()), Expected);
}

TEST(ChannelPlotData, SavedTsvIsTheText) {
  TChannelPlotData Data;
  ASSERT_TRUE(Data.AddChannel(5));
  Feed(Data, 4, 10);
  const std::string File = testing::TempDir() + "channel_plot_test_" + std::to_string(::getpid()) + ".tsv";
  std::string Error;
  ASSERT_TRUE(SavePlotData(File, Data.Tsv(), Error)) << Error;
  std::FILE* In = std::fopen(File.c_str(), "rb");
  ASSERT_NE(In, nullptr);
  std::string Read(4096, '\0');
  Read.resize(std::fread(Read.data(), 1, Read.size(), In));
  std::fclose(In);
  EXPECT_EQ(Read, Data.Tsv());
  EXPECT_FALSE(SavePlotData(testing::TempDir() + "no-such-folder/x.tsv", "x", Error));
  EXPECT_NE(Error.find("no-such-folder"), std::string::npos);
}

TEST(ChannelPlotData, PointsOfALongSpanKeepEveryPeakWithinTheirNumber) {
  TChannelPlotData Data;
  ASSERT_TRUE(Data.AddChannel(0));
  TLiveData Live;
  for (int n = 0; n < 10000; ++n) {
    Fill(Live, 0);
    Live.FCurrentDeltas[0] = static_cast<int16_t>(n == 4321 ? 500 : n == 7777 ? -300 : n % 5);
    Data.TakeFrame(Live, static_cast<uint32_t>(n));
  }
  std::vector<TPlotPoint> Points;
  // At most 200 points over 10000 samples forces thinning, yet both peaks must survive.
  Data.Points(0, TPlotSeries::Delta, 0, 9.999, 200, Points);
  ASSERT_LE(Points.size(), 200u);
  ASSERT_GE(Points.size(), 150u);
  double Max = -1e9, Min = 1e9, Previous = -1;
  for (const TPlotPoint& P : Points) {
    Max = std::max(Max, P.Value);
    Min = std::min(Min, P.Value);
    EXPECT_GE(P.Time, Previous);
    Previous = P.Time;
  }
  EXPECT_EQ(Max, 500);
  EXPECT_EQ(Min, -300);
  // A short span gives its samples as they are.
  Data.Points(0, TPlotSeries::Delta, 4.320, 4.322, 200, Points);
  ASSERT_EQ(Points.size(), 3u);
  EXPECT_EQ(Points[1].Value, 500);
  EXPECT_DOUBLE_EQ(Points[1].Time, 4.321);
}

TEST(ChannelPlotData, ListensToTheDecodedFrames) {
  TFrameStream Stream;
  TChannelPlotData Data;
  ASSERT_TRUE(Data.AddChannel(9));
  Data.Listen(Stream);
  TLiveData Live;
  Fill(Live, 4);
  Stream.Publish(TDecodedFrame{Live, 1, 100});
  Stream.Publish(TDecodedFrame{Live, 2, 110});
  // After Stop the third frame does not reach the data, so two samples remain, 10 ms apart.
  Data.Stop();
  Stream.Publish(TDecodedFrame{Live, 3, 120});
  ASSERT_EQ(Data.Samples(), 2);
  EXPECT_EQ(Data.Value(0, TPlotSeries::Count, 1), 1000 + 9 + 4);
  EXPECT_DOUBLE_EQ(Data.Time(1), 0.01);
}

}  // namespace
