// --tune on the simulated module, end to end: the headless session measures, proposes, applies
// through the settings transfer and proves, while the module's simulated user keeps off the pad
// or sweeps a finger as the tuning asks. A noisy module shows bits at rest with the firmware's
// thresholds and none once tuned, while every channel still touches; a weak channel is flagged
// and its neighbours tuned; a firmware that scales its thresholds otherwise is tuned right.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <utility>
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
    std::vector<uint8_t> Thresholds;  // the chip's Thresholds bytes when the tuning ended (powered off since)
  };

  ~HeadlessTune() override {
    for (const std::string& File : Files) std::filesystem::remove_all(File);
  }

  // A file of this test's own (tests run side by side).
  std::string TempFile(const std::string& Name) {
    Files.push_back((std::filesystem::temp_directory_path() /
                     ("ktp_tune_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + Name))
                        .string());
    return Files.back();
  }

  static TOptions TuneOptions(bool Apply) {
    TOptions Options;
    Options.Headless = true;
    Options.Json = true;
    Options.Tune = true;
    Options.TuneApply = Apply;
    Options.TuneProve = Apply;
    Options.IdleSeconds = 4;
    Options.TouchSeconds = 60;
    return Options;
  }

  TRun Tune(const TSimChipConfig& Chip, bool Apply) {
    UseChip(Chip);
    return Tune(TuneOptions(Apply));
  }

  // Records Frames frames of the module as it is (with the deltas and bits the tuning needs, as
  // --analyse streams them) into File; the module's user sweeps the pad or keeps off it.
  void Record(const std::string& File, bool Sweep, int Frames) {
    TOptions Options;
    Options.Headless = true;
    Options.RecordFile = File;
    Options.Analyse = Frames;
    Form.reset();
    TSimBus::Instance().SetManualClock(Ct, false);
    TSimBus::Instance().SetReportRate(Ct, 1000);
    std::ostringstream Out, Err;
    THeadlessSession Session(*Controller, Options, Out, Err);
    // The user's finger starts once the module streams (its start would put it back).
    bool Started = false;
    const TFrameSubscription User = Session.Form().Session.Frames.Subscribe([&](const TDecodedFrame&) {
      if (std::exchange(Started, true)) return;
      WithChip([&](TSimTrackpad& Chip) {
        Chip.SetTouchMode(TSimTouchMode::Sweep);
        Chip.RestartSweep();
        Chip.SetTouching(Sweep);
      });
    });
    ASSERT_EQ(Session.Run(), kExitOk) << Err.str();
  }

  TRun Tune(TOptions Options) {
    Out.str("");
    Err.str("");
    Form.reset();
    TSimBus::Instance().SetManualClock(Ct, false);
    TSimBus::Instance().SetReportRate(Ct, 1000);
    THeadlessSession Session(*Controller, Options, Out, Err);
    const TSubscription User = FollowTuningAsSimulatedUser(Session.Tuner(), {Ct});
    TRun Run;
    const TSubscription Ended = Session.Tuner().StepChanged.Subscribe([&](TTuneStep Step) {
      if (!Detached && (Step == TTuneStep::Proposed || Step == TTuneStep::Proven || Step == TTuneStep::ProofFailed))
        Run.Thresholds = ChipBytes(TSimRegister::SnapThreshold, 6);
    });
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
  std::vector<std::string> Files;
  bool Detached = false;  // the CT is off the bus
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
  const std::vector<uint8_t>& Thr = Run.Thresholds;
  ASSERT_EQ(Thr.size(), 6u);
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
  ASSERT_EQ(Run.Thresholds.size(), 6u);
  EXPECT_EQ(Run.Thresholds[4], 48) << "nothing is written without --apply";
}

TEST_F(HeadlessTune, AFirmwareThatScalesItsThresholdsOtherwiseIsTunedFromWhatItsBitsShow) {
  const TRun Run = Tune(Module(40, TSimThresholdScale::Counts), true);
  ASSERT_EQ(Run.ExitCode, kExitOk) << Err.str() << Out.str();
  EXPECT_EQ(Run.Summary["verdict"].toString(), "proven");
  const std::vector<uint8_t>& Thr = Run.Thresholds;
  ASSERT_EQ(Thr.size(), 6u);
  int Weakest = 0;
  std::vector<double> MeasuredOn;
  for (const auto& [Channel, C] : Run.Channels) {
    SCOPED_TRACE(Channel);
    // Under the firmware's own thresholds touch went on at 4 x 48 counts, measured to within the
    // step of the delta from one frame to the next (more where frames were lost at the switch).
    MeasuredOn.push_back(C["measured_touch_on"].toDouble());
    EXPECT_NEAR(MeasuredOn.back(), 192, 0.15 * 192);
    const int Signal = C["signal"].toInt();
    Weakest = Weakest == 0 ? Signal : std::min(Weakest, Signal);
    // The bytes written give the rules' deltas under this scaling, 4 x (set + adjustment): touch
    // set at the rules' 75 % of the signal, to within what the frames resolve (the delta moves by
    // some 8 counts from one frame to the next where the bit switches) and a step of the byte.
    const int Adjust = C["adjust"].toInt();
    EXPECT_GE(4 * (Thr[4] + Adjust), 0.65 * Signal);
    EXPECT_LE(4 * (Thr[4] + Adjust), 0.85 * Signal);
    EXPECT_LT(4 * (Thr[5] + Adjust), 4 * (Thr[4] + Adjust));
  }
  std::sort(MeasuredOn.begin(), MeasuredOn.end());
  EXPECT_NEAR(MeasuredOn[MeasuredOn.size() / 2], 192, 8);
  EXPECT_GE(2 * Thr[2], 0.40 * Weakest * 0.95);
  EXPECT_LE(2 * Thr[2], 0.40 * Weakest * 1.08);
}

// Recordings stand in for the captures: made on the module with a weak channel, they give what
// the live captures give in substance, and with both no CT is asked anything.
TEST_F(HeadlessTune, RecordingsOfTheIdlePadAndOfASweepStandInForTheCaptures) {
  TSimChipConfig Chip = Module(16);
  Chip.Faults.Channels[34] = TSimChannelFault::Weak;  // t3r4
  const TRun Live = Tune(Chip, false);
  ASSERT_EQ(Live.ExitCode, kExitTuneNeedsAttention) << Err.str();
  const std::string Idle = TempFile("idle.txt"), Sweep = TempFile("sweep.txt");
  Record(Idle, false, 600);
  Record(Sweep, true, 4000);

  TOptions Options = TuneOptions(false);
  Options.IdleFrom = Idle;
  Options.TouchFrom = Sweep;
  Options.ReportDir = TempFile("report");
  ASSERT_TRUE(Detached = TSimBus::Instance().Detach(Ct));  // no CT is needed without --apply
  const TRun Run = Tune(Options);
  Detached = !TSimBus::Instance().Reattach(Ct);
  UseChip(Chip);  // the CT is back as after a reset
  ASSERT_EQ(Run.ExitCode, kExitTuneNeedsAttention) << Err.str() << Out.str();
  EXPECT_EQ(Run.Summary["verdict"].toString(), "needs_attention");
  EXPECT_EQ(Names(Run.Summary["weak_channels"]), std::vector<std::string>{"t3r4"});
  EXPECT_TRUE(Names(Run.Summary["untouched_channels"]).empty());
  ASSERT_EQ(Run.Channels.size(), Live.Channels.size());
  for (const auto& [Channel, C] : Run.Channels) {
    SCOPED_TRACE(Channel);
    const QJsonObject& L = Live.Channels.at(Channel);
    EXPECT_EQ(C["status"].toString(), L["status"].toString());
    EXPECT_GT(C["noise_pp"].toInt(), 0);
    EXPECT_NEAR(C["noise_pp"].toInt(), L["noise_pp"].toInt(), 0.5 * L["noise_pp"].toInt() + 2);
    EXPECT_NEAR(C["signal"].toInt(), L["signal"].toInt(), 0.15 * L["signal"].toInt());
    if (Channel != 34) EXPECT_NEAR(C["touch_on"].toDouble(), 0.75 * C["signal"].toInt(), 0.05 * C["signal"].toInt());
  }
  const QJsonObject Settings = Run.Summary["settings"].toObject(), LiveSettings = Live.Summary["settings"].toObject();
  ASSERT_TRUE(Settings.contains("Touch Set Threshold")) << Out.str();
  const int Set = Settings["Touch Set Threshold"].toObject()["to"].toInt();
  const int LiveSet = LiveSettings["Touch Set Threshold"].toObject()["to"].toInt();
  EXPECT_NEAR(Set, LiveSet, 0.1 * LiveSet);

  // --report: the page and a row per channel beside it.
  std::ifstream Tsv(Options.ReportDir + "/tuning.tsv");
  int Rows = 0;
  for (std::string Line; std::getline(Tsv, Line);) ++Rows;
  EXPECT_EQ(Rows, 81);
  EXPECT_TRUE(std::filesystem::exists(Options.ReportDir + "/tuning.html"));
  EXPECT_NE(Err.str().find("info: the report is " + Options.ReportDir + "/tuning.html"), std::string::npos) << Err.str();
  // A folder that cannot be made is said before anything is measured.
  const std::string Blocker = TempFile("blocker");
  std::ofstream(Blocker) << "x";
  Options.ReportDir = Blocker + "/report";
  const TRun Refused = Tune(Options);
  EXPECT_EQ(Refused.ExitCode, kExitTuneReportFailed);
  EXPECT_NE(Err.str().find("error: The report folder " + Options.ReportDir + " cannot be created."), std::string::npos)
      << Err.str();
  EXPECT_TRUE(Refused.Channels.empty());

  // The idle recording with a live sweep: the frames come from the recording, then from the CT.
  TOptions Mixed = TuneOptions(false);
  Mixed.IdleFrom = Idle;
  const TRun Half = Tune(Mixed);
  ASSERT_EQ(Half.ExitCode, kExitTuneNeedsAttention) << Err.str();
  EXPECT_EQ(Names(Half.Summary["weak_channels"]), std::vector<std::string>{"t3r4"});
  EXPECT_TRUE(Names(Half.Summary["untouched_channels"]).empty());
  for (const auto& [Channel, C] : Half.Channels) {
    EXPECT_EQ(C["noise_pp"].toInt(), Run.Channels.at(Channel)["noise_pp"].toInt()) << Channel << ": the same idle frames";
    EXPECT_EQ(C["status"].toString(), Run.Channels.at(Channel)["status"].toString()) << Channel;
  }
}

// With --apply the recordings' proposal is written to the CT's module they were made on, and the
// proof measures it live.
TEST_F(HeadlessTune, AProposalFromRecordingsIsAppliedAndProvenOnTheModule) {
  UseChip(Module(40));
  const std::string Idle = TempFile("idle.txt"), Sweep = TempFile("sweep.txt");
  Record(Idle, false, 600);
  Record(Sweep, true, 4000);
  TOptions Options = TuneOptions(true);
  Options.IdleFrom = Idle;
  Options.TouchFrom = Sweep;
  const TRun Run = Tune(Options);
  ASSERT_EQ(Run.ExitCode, kExitOk) << Err.str() << Out.str();
  EXPECT_EQ(Run.Summary["verdict"].toString(), "proven");
  EXPECT_TRUE(Run.Summary["applied"].toBool());
  const QJsonObject Settings = Run.Summary["settings"].toObject();
  ASSERT_TRUE(Settings.contains("Touch Set Threshold"));
  ASSERT_EQ(Run.Thresholds.size(), 6u);
  EXPECT_EQ(Run.Thresholds[4], Settings["Touch Set Threshold"].toObject()["to"].toInt());
  for (const auto& [Channel, C] : Run.Channels) EXPECT_GT(C["threshold_margin"].toDouble(), 0) << Channel;
}

TEST_F(HeadlessTune, ARecordingThatCannotStandInForACaptureIsRefusedWithItsReason) {
  UseChip(Module(16));
  const std::string Plain = TempFile("plain.txt"), Wide = TempFile("wide.txt"), Idle = TempFile("idle.txt");
  Record(Idle, false, 300);
  {  // a recording of the status lines alone: no deltas
    TOptions Options;
    Options.Headless = true;
    Options.RecordFile = Plain;
    Options.Frames = 50;
    Form.reset();
    std::ostringstream O, E;
    THeadlessSession Session(*Controller, Options, O, E);
    ASSERT_EQ(Session.Run(), kExitOk) << E.str();
  }
  UseChip([] {
    TSimChipConfig Chip = Module(16);
    Chip = TSimChipConfig::For(TSimDevice::KTP830);
    Chip.Touching = false;
    return Chip;
  }());
  Record(Wide, false, 300);  // a 15 x 10 module
  UseChip(Module(16));
  const struct {
    std::string IdleFrom, TouchFrom;
    bool Apply;
    std::string Message;
  } Cases[] = {
      {"/nonexistent/idle.txt", "", false, "error: the recording /nonexistent/idle.txt cannot be used"},
      {Plain, "", false, "does not stream the deltas, prox and touch bits that the tuning needs"},
      {Wide, "", false, "is of another channel matrix (15 x 10 channels in use) than the module tuned (10 x 8)"},
      {Idle, Wide, false, "is of another channel matrix (10 x 8 channels in use) than the module tuned (15 x 10)"},
      {Idle, "/nonexistent/sweep.txt", false, "error: the recording /nonexistent/sweep.txt cannot be used"},
      {Idle, Wide, true, "is of another channel matrix (15 x 10 channels in use) than the module tuned (10 x 8)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Message);
    TOptions Options = TuneOptions(Case.Apply);
    Options.IdleFrom = Case.IdleFrom;
    Options.TouchFrom = Case.TouchFrom;
    const TRun Run = Tune(Options);
    EXPECT_EQ(Run.ExitCode, kExitReplayFailed) << Err.str();
    EXPECT_NE(Err.str().find(Case.Message), std::string::npos) << Err.str();
    EXPECT_FALSE(Run.Summary.contains("verdict"));
  }
}

}  // namespace
}  // namespace sessiontest
