// --tune on the simulated module, end to end: the headless session measures, proposes, applies
// through the settings transfer and proves, while the module's simulated user keeps off the pad
// or sweeps a finger as the tuning asks. A noisy module shows bits at rest with the firmware's
// thresholds and none once tuned, while every channel still touches; a weak channel is flagged
// and its neighbours tuned; a firmware that scales its thresholds otherwise is tuned right.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "session/SessionFixture.h"
#include "app/HeadlessSession.h"
#include "app/SimulatedTuningUser.h"

namespace sessiontest {
namespace {

class HeadlessTune : public SessionFixture {
protected:
  struct TRun {
    int ExitCode = -1;
    std::map<int, QJsonObject> Channels;  // by channel number
    QJsonObject Summary;
  };

  TRun Tune(const TSimChipConfig& Chip, bool Apply) {
    UseChip(Chip);
    TOptions Options;
    Options.Headless = true;
    Options.Json = true;
    Options.Tune = true;
    Options.TuneApply = Apply;
    Options.TuneProve = Apply;
    Options.IdleSeconds = 4;
    Options.TouchSeconds = 60;
    Form.reset();
    TSimBus::Instance().SetManualClock(Ct, false);
    TSimBus::Instance().SetReportRate(Ct, 1000);
    THeadlessSession Session(*Controller, Options, Out, Err);
    const TSubscription User = FollowTuningAsSimulatedUser(Session.Tuner(), {Ct});
    TRun Run;
    Run.ExitCode = Session.Run();
    std::istringstream In(Out.str());
    std::string Line;
    std::getline(In, Line);  // the device
    while (std::getline(In, Line)) {
      const QJsonObject Object = QJsonDocument::fromJson(QByteArray::fromStdString(Line)).object();
      if (Object.contains("summary"))
        Run.Summary = Object["summary"].toObject();
      else
        Run.Channels[Object["channel"].toInt()] = Object;
    }
    return Run;
  }

  // The chip's bytes from register Register on.
  std::vector<uint8_t> ChipBytes(TSimRegister Register, size_t Count) {
    std::vector<uint8_t> Bytes(Count);
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Chip.Map()[Register], Count, Bytes.data()); });
    return Bytes;
  }

  static TSimChipConfig Module(int NoisePeakToPeak, TSimThresholdScale Scale = TSimThresholdScale::Reference) {
    TSimChipConfig Chip = TSimChipConfig::For(TSimDevice::KTP810);
    Chip.Touching = false;
    Chip.Faults.NoisePeakToPeak = NoisePeakToPeak;
    Chip.ThresholdScale = Scale;
    return Chip;
  }

  static std::vector<std::string> Names(const QJsonValue& Value) {
    std::vector<std::string> List;
    for (const QJsonValue& Name : Value.toArray()) List.push_back(Name.toString().toStdString());
    return List;
  }

  std::ostringstream Out, Err;
};

TEST_F(HeadlessTune, ANoisyModuleShowsBitsAtRestUntilTunedAndThenNoneWhileEveryChannelTouches) {
  const TRun Run = Tune(Module(40), true);
  ASSERT_EQ(Run.ExitCode, kExitOk) << Err.str() << Out.str();
  ASSERT_EQ(Run.Channels.size(), 80u);
  int BitsAtRest = 0;
  for (const auto& [Channel, C] : Run.Channels) {
    SCOPED_TRACE(Channel);
    BitsAtRest += C["idle_prox_frames"].toInt() + C["idle_touch_frames"].toInt();
    EXPECT_EQ(C["status"].toString(), "tuned");
    EXPECT_GE(C["noise_pp"].toInt(), 36);
    EXPECT_GE(C["snr"].toDouble(), 5);
    EXPECT_GT(C["threshold_margin"].toDouble(), 0);
    EXPECT_GT(C["signal_margin"].toDouble(), 0);
  }
  EXPECT_GT(BitsAtRest, 80) << "the firmware's prox threshold lies inside this module's noise";
  EXPECT_EQ(Run.Summary["verdict"].toString(), "proven");
  EXPECT_TRUE(Names(Run.Summary["false_touches"]).empty());
  EXPECT_TRUE(Names(Run.Summary["missed_channels"]).empty());
  // What the summary says was written is on the chip.
  const QJsonObject Settings = Run.Summary["settings"].toObject();
  ASSERT_TRUE(Settings.contains("Prox Threshold"));
  const std::vector<uint8_t> Thr = ChipBytes(TSimRegister::SnapThreshold, 6);
  EXPECT_EQ(Thr[2], Settings["Prox Threshold"].toObject()["to"].toInt());
  EXPECT_EQ(Thr[4], Settings["Touch Set Threshold"].toObject()["to"].toInt());
  EXPECT_EQ(Thr[5], Settings["Touch Clear Threshold"].toObject()["to"].toInt());
}

TEST_F(HeadlessTune, AWeakChannelIsFlaggedAndItsNeighboursAreTuned) {
  TSimChipConfig Chip = Module(16);
  Chip.Faults.Channels[34] = TSimChannelFault::Weak;  // t3r4
  const TRun Run = Tune(Chip, false);
  ASSERT_EQ(Run.ExitCode, kExitTuneNeedsAttention) << Err.str() << Out.str();
  EXPECT_EQ(Run.Summary["verdict"].toString(), "needs_attention");
  EXPECT_EQ(Names(Run.Summary["weak_channels"]), std::vector<std::string>{"t3r4"});
  ASSERT_TRUE(Run.Channels.count(34));
  const QJsonObject Weak = Run.Channels.at(34);
  EXPECT_EQ(Weak["status"].toString(), "weak");
  EXPECT_NE(Weak["reason"].toString().toStdString().find("weak channel: check the sensor or overlay"), std::string::npos);
  EXPECT_LT(Weak["snr"].toDouble(), 5);
  EXPECT_TRUE(Weak["touch_on"].isNull());
  for (int Neighbour : {24, 44, 33, 35}) {
    const QJsonObject C = Run.Channels.at(Neighbour);
    EXPECT_EQ(C["status"].toString(), "tuned") << Neighbour;
    EXPECT_NEAR(C["touch_on"].toDouble(), 0.75 * C["signal"].toInt(), 0.05 * C["signal"].toInt()) << Neighbour;
  }
  EXPECT_FALSE(Run.Summary["applied"].toBool());
  EXPECT_EQ(ChipBytes(TSimRegister::SnapThreshold, 6)[4], 48) << "nothing is written without --apply";
}

TEST_F(HeadlessTune, AFirmwareThatScalesItsThresholdsOtherwiseIsTunedFromWhatItsBitsShow) {
  const TRun Run = Tune(Module(40, TSimThresholdScale::Counts), true);
  ASSERT_EQ(Run.ExitCode, kExitOk) << Err.str() << Out.str();
  EXPECT_EQ(Run.Summary["verdict"].toString(), "proven");
  const std::vector<uint8_t> Thr = ChipBytes(TSimRegister::SnapThreshold, 6);
  int Weakest = 0;
  for (const auto& [Channel, C] : Run.Channels) {
    SCOPED_TRACE(Channel);
    // Under the firmware's own thresholds touch went on at 4 x 48 counts.
    EXPECT_NEAR(C["measured_touch_on"].toDouble(), 192, 12);
    const int Signal = C["signal"].toInt();
    Weakest = Weakest == 0 ? Signal : std::min(Weakest, Signal);
    // The bytes written give the rules' deltas under this scaling: 4 x (set + adjustment).
    const int Adjust = C["adjust"].toInt();
    EXPECT_NEAR(4 * (Thr[4] + Adjust), 0.75 * Signal, 4 + 0.02 * Signal);
    EXPECT_LT(4 * (Thr[5] + Adjust), 4 * (Thr[4] + Adjust));
  }
  EXPECT_NEAR(2 * Thr[2], 0.40 * Weakest, 3);
}

}  // namespace
}  // namespace sessiontest
