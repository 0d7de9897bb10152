// The tuning's captures on frames made here: noise figures and the bits noise sets, a finger that
// disturbs an idle capture, the touched channel and its signal while a finger slides along a row
// (a weak channel among them), and the deltas at which the bits switched.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tuning/TuningCapture.h"

namespace {

TChannelFlags FirstRows(int Rows) {
  TChannelFlags Active{};
  for (int c = 0; c < Rows * kLiveColumns; ++c) Active[static_cast<size_t>(c)] = true;
  return Active;
}

// A frame whose deltas come from Delta(channel); prox where delta >= Prox, touch where delta >= Touch.
void Fill(TLiveData& Live, const std::function<int(int)>& Delta, int Prox, int Touch) {
  for (int c = 0; c < kLiveChannels; ++c) {
    const int D = Delta(c);
    Live.FCurrentDeltas[static_cast<size_t>(c)] = static_cast<int16_t>(D);
    Live.FCurrentLTAs[static_cast<size_t>(c)] = 500;
    Live.FProxBools[static_cast<size_t>(c)] = D >= Prox;
    Live.FTouchBools[static_cast<size_t>(c)] = D >= Touch;
  }
}

// Noise that repeats every 11 frames and differs per channel: -5 .. +5.
int Noise(int Frame, int Channel) { return (Frame * 7 + Channel * 3) % 11 - 5; }

TEST(TuningCapture, IdleGivesTheNoiseAndTheBitsNoiseSets) {
  TTuningCapture Capture;
  const TChannelFlags Active = FirstRows(8);
  Capture.StartIdle(440, Active);
  TLiveData Live;
  int Completed = 0;
  Capture.OnComplete = [&] { ++Completed; };
  for (int f = 0; f < 500; ++f) {
    Fill(Live, [f](int c) { return Noise(f, c); }, 4, 100);
    Capture.TakeFrame(Live);
  }
  EXPECT_EQ(Completed, 1);
  ASSERT_TRUE(Capture.Complete());
  const TIdleResult Result = Capture.IdleResult();
  EXPECT_EQ(Result.Frames, 440);
  EXPECT_FALSE(Result.Disturbed);
  for (int c = 0; c < 80; ++c) {
    const TIdleChannel& C = Result.Channels[static_cast<size_t>(c)];
    EXPECT_EQ(C.PeakToPeak(), 10) << c;
    EXPECT_EQ(C.NoisePeak(), 5);
    EXPECT_NEAR(C.Rms, std::sqrt(10.0), 0.05);  // even over -5..5
    EXPECT_EQ(C.ProxFrames, 80);                 // 4 and 5: 2 frames in 11
    EXPECT_EQ(C.TouchFrames, 0);
    EXPECT_DOUBLE_EQ(C.MeanReference, 500);
    // Prox switched at 4 and not at 3: the threshold is 4.
    EXPECT_EQ(Result.Switches[static_cast<size_t>(c)].Prox.Threshold(), 4.0);
  }
  EXPECT_EQ(Result.Channels[80].Frames, 0) << "an inactive channel is not measured";
}

TEST(TuningCapture, AFingerOnTheIdlePadDisturbsTheCaptureNotTheNoise) {
  for (const bool Finger : {false, true}) {
    TTuningCapture Capture;
    Capture.StartIdle(400, FirstRows(8));
    TLiveData Live;
    for (int f = 0; f < 400; ++f) {
      const bool Down = Finger && f >= 200 && f < 230;
      Fill(Live, [&](int c) { return Noise(f, c) + (Down && (c == 34 || c == 35 || c == 44) ? 150 : 0); }, 1000, 1000);
      Capture.TakeFrame(Live);
    }
    const TIdleResult Result = Capture.IdleResult();
    EXPECT_EQ(Result.Disturbed, Finger);
    if (Finger) EXPECT_TRUE(Result.DisturbedChannel == 34 || Result.DisturbedChannel == 35) << Result.DisturbedChannel;
  }
}

TEST(TuningCapture, ASlidingFingerGivesEachChannelOfItsRowASignalAWeakOneToo) {
  TTuningCapture Capture;
  const TChannelFlags Active = FirstRows(3);
  TIdleResult Idle;
  for (auto& C : Idle.Channels) C.MinDelta = -3, C.MaxDelta = 3;
  TTuningRules Rules;
  Capture.StartTouch(100000, Active, Idle, Rules, TTuningCapture::TTouchEnd::EverySignal);
  constexpr int kWeak = 14;  // row 1, column 4
  TLiveData Live;
  // The finger slides along row 1 from column -1 to 10, a twentieth of a pitch per frame, then
  // along rows 0 and 2.
  int Frames = 0;
  for (int Pass = 0; Pass < 3 && !Capture.Complete(); ++Pass)
    for (int Step = 0; Step <= 220 && !Capture.Complete(); ++Step) {
      const double Column = -1 + Step / 20.0, Row = Pass == 1 ? 0 : Pass == 2 ? 2 : 1;
      Fill(Live, [&](int c) {
        const double dr = c / 10 - Row, dc = c % 10 - Column;
        const double Signal = 250 * std::exp(-(dr * dr + dc * dc) / 0.845);
        return static_cast<int>(std::lround(Signal * (c == kWeak ? 0.15 : 1.0)));
      }, 20, 94);
      Capture.TakeFrame(Live);
      ++Frames;
    }
  std::string Missing;
  for (int c = 0; c < 30; ++c)
    if (!Capture.ChannelDone(c)) Missing += " " + std::to_string(c);
  ASSERT_TRUE(Capture.Complete()) << Capture.ChannelsDone() << " of 30 channels after " << Frames << " frames; not:" << Missing;
  const TTouchResult Result = Capture.TouchResult();
  for (int c = 0; c < 30; ++c) {
    const TTouchChannel& C = Result.Channels[static_cast<size_t>(c)];
    ASSERT_TRUE(C.Signal.has_value()) << c;
    if (c == kWeak) {
      EXPECT_NEAR(*C.Signal, 0.15 * 250, 4);
      EXPECT_EQ(C.TouchBitFrames, 0);
    } else {
      EXPECT_NEAR(*C.Signal, 245, 12) << c;
      EXPECT_GT(C.TouchBitFrames, 0) << c;
    }
  }
  // The touch bit went on from 94 and off below it: both brackets close around 94.
  const TChannelSwitches& S = Result.Switches[15];
  ASSERT_TRUE(S.TouchOn.Threshold() && S.TouchOff.Threshold());
  EXPECT_NEAR(*S.TouchOn.Threshold(), 94, 12);
  EXPECT_NEAR(*S.TouchOff.Threshold(), 94, 12);
  EXPECT_LT(S.TouchOn.Below, 94);
  EXPECT_GE(S.TouchOn.AtOrAbove, 94);
}

TEST(TuningCapture, AProofSweepEndsOnceEveryChannelShowedItsTouchBit) {
  TTuningCapture Capture;
  const TChannelFlags Active = FirstRows(1);
  Capture.StartTouch(1000, Active, TIdleResult{}, TTuningRules{}, TTuningCapture::TTouchEnd::EveryTouchBit);
  TLiveData Live;
  for (int c = 0; c < 10; ++c) {
    EXPECT_FALSE(Capture.Complete());
    Fill(Live, [c](int k) { return k == c ? 200 : 0; }, 20, 100);
    Capture.TakeFrame(Live);
  }
  EXPECT_TRUE(Capture.Complete());
  EXPECT_EQ(Capture.Frames(), 10);
}

}  // namespace
