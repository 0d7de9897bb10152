// The tuner on a running session against the simulated module: its proposal goes to the chip
// through the settings transfer and is read back, the settings window's model follows, and Undo
// puts every byte of the chip's settings back as it was before the first write.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "session/SessionFixture.h"
#include "tuning/Tuner.h"

namespace sessiontest {
namespace {

// Runs every test against a started session whose settings transfer is idle, with a tuner built on
// that session and a subscriber that moves the simulated finger as each step asks.
class TunerSession : public SessionFixture {
protected:
  TSimChipConfig InitialChip() const override {
    // The pad starts untouched, with noise of 30 peak to peak.
    TSimChipConfig Chip = TSimChipConfig::For(TSimDevice::KTP810);
    Chip.Touching = false;
    Chip.Faults.NoisePeakToPeak = 30;
    return Chip;
  }

  void SetUp() override {
    SessionFixture::SetUp();
    TSimBus::Instance().SetManualClock(Ct, false);
    TSimBus::Instance().SetReportRate(Ct, 1000);
    Form->SessionHost.StartButtonClick();
    // The tuner is built only once the session runs and no read or startup transfer is pending, so
    // its first capture and writes meet an idle transfer.
    ASSERT_TRUE(PumpUntil([&] {
      const TSettingsTransfer& T = Form->Session.Transfer;
      return Form->Session.State() == TSessionState::Running && !T.Reading() && !T.StartupPending();
    }, 2000));
    TunerPtr = std::make_unique<TTuner>(Form->Session);
    // The module's user does what the tuner asks.
    User = Tuner().StepChanged.Subscribe([this](TTuneStep Step) {
      // The finger sweeps only in the two touch steps; every other step leaves the pad untouched.
      const bool Sweep = Step == TTuneStep::Touch || Step == TTuneStep::ProveTouch;
      WithChip([Sweep](TSimTrackpad& Chip) {
        Chip.SetTouchMode(TSimTouchMode::Sweep);
        // Restarting makes every touch step begin from the start of the sweep.
        if (Sweep) Chip.RestartSweep();
        Chip.SetTouching(Sweep);
      });
    });
    // Short idle and long touch captures keep the tests within the pump limit while the sweep
    // still reaches every channel.
    Tuner().IdleSeconds = 3;
    Tuner().TouchSeconds = 60;
  }

  // Releases in reverse order of SetUp: the subscription first, so no step change reaches its
  // handler after the tuner is gone.
  void TearDown() override {
    User.Reset();
    TunerPtr.reset();
    SessionFixture::TearDown();
  }

  // Stops waiting at CannotTune as well, and is true only if the wanted step was reached within
  // 20000.
  bool RunUntil(TTuneStep Step) {
    return PumpUntil([&] { return Tuner().Step() == Step || Tuner().Step() == TTuneStep::CannotTune; }, 20000) &&
           Tuner().Step() == Step;
  }

  // The settings image on the chip: every settings byte from SystemControl0 on.
  std::vector<uint8_t> ChipImage() {
    // kSimSettingsImageLength bytes starting at SystemControl0, read through WithChip.
    std::vector<uint8_t> Bytes(kSimSettingsImageLength);
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Chip.Map()[TSimRegister::SystemControl0], Bytes.size(), Bytes.data()); });
    return Bytes;
  }

  TTuner& Tuner() { return *TunerPtr; }
  std::unique_ptr<TTuner> TunerPtr;
  TSubscription User;
};

TEST_F(TunerSession, ApplyWritesTheAcceptedRowsAndUndoPutsEveryByteBack) {
  const std::vector<uint8_t> Before = ChipImage();
  std::string Error;
  ASSERT_TRUE(Tuner().Start(Error)) << Error;
  ASSERT_TRUE(RunUntil(TTuneStep::Proposed)) << Tuner().Message();
  const TTuningProposal& P = Tuner().Proposal();
  ASSERT_GE(P.Diff.size(), 3u);
  // Leave the clear threshold as it is.
  size_t ClearRow = P.Diff.size();
  for (size_t i = 0; i < P.Diff.size(); ++i)
    if (P.Diff[i].Setting == "Touch Clear Threshold") ClearRow = i;
  ASSERT_LT(ClearRow, P.Diff.size());
  Tuner().SetAccepted(ClearRow, false);

  ASSERT_TRUE(Tuner().Apply(Error)) << Error;
  const std::vector<uint8_t> Applied = ChipImage();
  EXPECT_NE(Applied, Before);
  WithChip([&](TSimTrackpad& Chip) {
    const uint16_t Base = Chip.Map()[TSimRegister::SystemControl0];
    // Offsets into the image: snap threshold + 2 is prox, + 4 touch set and + 5 touch clear.
    const size_t Thr = Chip.Map()[TSimRegister::SnapThreshold] - Base;
    const size_t Adjust = Chip.Map()[TSimRegister::TTAdjustStart] - Base;
    EXPECT_EQ(Applied[Thr + 2], P.Proposed.Prox);
    EXPECT_EQ(Applied[Thr + 4], P.Proposed.TouchSet);
    EXPECT_EQ(Applied[Thr + 5], Before[Thr + 5]) << "the row left out is not written";
    // Only tuned channels are checked; the adjust byte is read as signed.
    for (int c = 0; c < kLiveChannels; ++c)
      if (P.Channels[static_cast<size_t>(c)].Status == TChannelStatus::Tuned)
        EXPECT_EQ(static_cast<int8_t>(Applied[Adjust + static_cast<size_t>(c)]), P.Channels[static_cast<size_t>(c)].Adjust) << c;
  });
  // The settings window shows what the chip holds, with nothing pending.
  TSettingsModel& Model = Form->SettingsForm.Model;
  EXPECT_EQ(Model.FThrValues[4], P.Proposed.TouchSet);
  EXPECT_FALSE(Model.IsChanged(TSettingsGroup::Thresholds));
  EXPECT_FALSE(Model.IsChanged(TSettingsGroup::TouchThr));

  ASSERT_TRUE(Tuner().Undo(Error)) << Error;
  EXPECT_EQ(ChipImage(), Before);
  // Back to the touch set byte the chip held before Apply.
  EXPECT_EQ(Model.FThrValues[4], 48);
  // Undo has one level; after it there is nothing left to undo.
  EXPECT_FALSE(Tuner().CanUndo());
}

TEST_F(TunerSession, AProofAfterApplyFindsNoBitsAtRestAndEveryChannelTouching) {
  std::string Error;
  ASSERT_TRUE(Tuner().Start(Error)) << Error;
  ASSERT_TRUE(RunUntil(TTuneStep::Proposed)) << Tuner().Message();
  // Proving needs applied settings.
  EXPECT_FALSE(Tuner().Prove(Error)) << "nothing applied yet";
  ASSERT_TRUE(Tuner().Apply(Error)) << Error;
  ASSERT_TRUE(Tuner().Prove(Error)) << Error;
  ASSERT_TRUE(RunUntil(TTuneStep::Proven)) << Tuner().Message();
  EXPECT_TRUE(Tuner().Proof().FalseTouches.empty());
  EXPECT_TRUE(Tuner().Proof().Missed.empty());
  // Folder comes from the session fixture.
  const std::string File = (Folder / "tuned.ini").string();
  ASSERT_TRUE(Tuner().Save(File, Error)) << Error;
  EXPECT_TRUE(std::filesystem::exists(File));
}

}  // namespace
}  // namespace sessiontest
