// The headless analysis against the simulated trackpad with a chosen noise per channel: the
// figures printed match the noise that was set, and the signal of touched channels gives the SNR.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "session/SessionFixture.h"
#include "app/HeadlessSession.h"

namespace sessiontest {
namespace {

constexpr int kFrames = 300;

class HeadlessAnalyse : public SessionFixture {
protected:
  std::vector<QJsonObject> Analyse(const std::array<int, kSimChannels>& PeakToPeak, bool Touching) {
    WithChip([&](TSimTrackpad& Chip) { Chip.SetNoise(PeakToPeak); });
    TOptions Options;
    Options.Headless = true;
    Options.Json = true;
    Options.Analyse = kFrames;
    Form.reset();
    TSimBus::Instance().SetManualClock(Ct, false);
    THeadlessSession Session(*Controller, Options, Out, Err);
    // The chip's power-on brings the fingers back; they stay away from the first frame on, which
    // the script starts with a rest.
    TFrameSubscription Fingers;
    if (!Touching)
      Fingers = Session.Form().Session.Frames.Subscribe([&](const TDecodedFrame&) {
        WithChip([](TSimTrackpad& Chip) { Chip.SetTouching(false); });
        Fingers.Reset();
      });
    EXPECT_EQ(Session.Run(), kExitOk) << Err.str();
    std::vector<QJsonObject> Channels;
    std::istringstream In(Out.str());
    std::string Line;
    std::getline(In, Line);  // the device
    while (std::getline(In, Line)) Channels.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(Line)).object());
    return Channels;
  }

  std::ostringstream Out, Err;
};

TEST_F(HeadlessAnalyse, TheNoiseOfAnUntouchedTrackpadIsTheOneSetPerChannel) {
  std::array<int, kSimChannels> PeakToPeak{};
  for (int i = 0; i < kSimChannels; ++i) PeakToPeak[i] = 1 + (i * 7) % 11;  // 1 to 11 counts
  const std::vector<QJsonObject> Channels = Analyse(PeakToPeak, false);
  ASSERT_EQ(Channels.size(), 80u) << Out.str();  // the 10 Rx by 8 Tx in use
  for (const QJsonObject& C : Channels) {
    const int Channel = C["channel"].toInt();
    const int A = PeakToPeak[Channel];
    SCOPED_TRACE("channel " + std::to_string(Channel));
    EXPECT_EQ(C["tx"].toInt() * 10 + C["rx"].toInt(), Channel);
    EXPECT_EQ(C["noise_frames"].toInt(), kFrames);
    EXPECT_EQ(C["peak_to_peak"].toInt(), A);
    // Even over A + 1 values: the standard deviation of a uniform spread.
    const double Expected = std::sqrt(((A + 1) * (A + 1) - 1) / 12.0);
    EXPECT_NEAR(C["std_dev"].toDouble(), Expected, 0.12 * Expected);
    EXPECT_GT(C["mean_count"].toDouble(), 300);
    EXPECT_EQ(C["signal_frames"].toInt(), 0);
    EXPECT_TRUE(C["snr"].isNull());
  }
}

TEST_F(HeadlessAnalyse, TouchedChannelsGiveTheirSignalAndSNRAgainstTheNoise) {
  std::array<int, kSimChannels> PeakToPeak{};
  PeakToPeak.fill(6);
  const std::vector<QJsonObject> Channels = Analyse(PeakToPeak, true);
  ASSERT_EQ(Channels.size(), 80u) << Out.str();
  int Touched = 0;
  for (const QJsonObject& C : Channels) {
    SCOPED_TRACE("channel " + std::to_string(C["channel"].toInt()));
    EXPECT_GE(C["peak_to_peak"].toInt(), 6);
    if (C["signal_frames"].toInt() == 0) {
      EXPECT_TRUE(C["snr"].isNull());
      continue;
    }
    ++Touched;
    EXPECT_GT(C["mean_delta"].toDouble(), 20);
    ASSERT_TRUE(C["snr"].isDouble());
    EXPECT_NEAR(C["snr"].toDouble(), C["mean_delta"].toDouble() / C["peak_to_peak"].toInt(), 0.01);
  }
  EXPECT_GT(Touched, 3) << "the fingers of the simulated gestures touch channels";
}

}  // namespace
}  // namespace sessiontest
