// The main window's handling of streamed frames against the simulated CT: the frames dropped
// after a restart, the CT filter, missed data, the gesture prompt, display pacing and the hand-over
// to frame processing and logging.

#include <gtest/gtest.h>

#include "SessionFixture.h"

namespace sessiontest {
namespace {

constexpr int kSettledFrames = kStreamingRestartCount + 1;

class StreamHandler : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_TRUE(OpenSession());
    Form->Session.TickCount = [this] { return Now; };
    ResetRedraws();
    LogSubscription = Form->Session.Frames.Subscribe([this](const TDecodedFrame&) { ++Logged; });
  }

  // Frames stream frames, handed to the handler; each advances the clock by StepMs.
  void Frames(int Count, uint32_t StepMs = 10) {
    for (int i = 0; i < Count; ++i) {
      const int Before = Handled;
      ASSERT_EQ(EmitFrames(1), 1);
      ASSERT_TRUE(PumpUntil([&] { return Handled > Before; }));
      Now += StepMs;
    }
  }

  // Counts every frame that reaches the handler, dropped or decoded.
  void CountHandledFrames() {
    Form->Session.KTP640Device1.OnStreaming = [this](uint16_t Size, uint8_t ID, const uint8_t* Data) {
      ++Handled;
      Form->Session.KTP640Device1Streaming(Size, ID, Data);
    };
  }

  uint32_t Now = 1000;
  int Logged = 0;
  int Handled = 0;
  TFrameSubscription LogSubscription;
};

TEST_F(StreamHandler, SixFramesAfterARestartAreDroppedAndTheSeventhDecoded) {
  CountHandledFrames();
  ASSERT_TRUE(StartStream());
  Frames(kSettledFrames);
  EXPECT_EQ(Form->Session.FramesDecoded(), 0u);
  EXPECT_EQ(Logged, 0);
  Frames(1);
  EXPECT_EQ(Form->Session.FramesDecoded(), 1u);
  EXPECT_EQ(Logged, 1);
  EXPECT_EQ(Form->Controls["ModePanel"].Caption, "Active Mode") << "frame processing ran";
}

// Two more listeners beside the window's own: each sees every decoded frame once, in order, with
// the live data of that frame.
TEST_F(StreamHandler, EveryListenerOfTheSessionSeesEveryDecodedFrame) {
  struct TSeen {
    std::vector<uint64_t> Numbers;
    std::vector<uint16_t> X;
  };
  TSeen A, B;
  const auto Listener = [](TSeen& Seen) {
    return [&Seen](const TDecodedFrame& Frame) {
      Seen.Numbers.push_back(Frame.Number);
      Seen.X.push_back(Frame.Live.XPos[0]);
    };
  };
  auto SubA = Form->Session.Frames.Subscribe(Listener(A));
  auto SubB = Form->Session.Frames.Subscribe(Listener(B));
  CountHandledFrames();
  ASSERT_TRUE(StartStream());
  Frames(kSettledFrames + 40);
  ASSERT_EQ(Form->Session.FramesDecoded(), 40u);
  ASSERT_EQ(A.Numbers.size(), 40u);
  EXPECT_EQ(A.Numbers, B.Numbers);
  EXPECT_EQ(A.X, B.X);
  for (size_t i = 0; i < A.Numbers.size(); ++i) EXPECT_EQ(A.Numbers[i], i + 1);
  EXPECT_EQ(A.X.back(), Form->Session.LiveData.XPos[0]);
  EXPECT_EQ(Logged, 40) << "the fixture's own listener too";
}

TEST_F(StreamHandler, FramesOfAnotherCTAreDropped) {
  CountHandledFrames();
  Form->Session.CTIDSpin = 4;
  ASSERT_TRUE(StartStream());
  Frames(kSettledFrames + 3);
  EXPECT_EQ(Form->Session.FramesDecoded(), 0u);
}

TEST_F(StreamHandler, MissedFramesShowTheDataMissedLabel) {
  CountHandledFrames();
  ASSERT_TRUE(StartStream());
  Frames(kSettledFrames + 1);
  EXPECT_FALSE(Form->SettingsForm.Controls["DataMissLabel"].Visible);
  WithCT([](TSimCT& C) { C.DropFrames(2); });
  Frames(2);
  EXPECT_TRUE(Form->SettingsForm.Controls["DataMissLabel"].Visible);
  EXPECT_EQ(Form->Session.FramesMissed(), 1u);
  EXPECT_EQ(Form->Session.FramesDecoded(), 3u) << "decoding goes on";
}

TEST_F(StreamHandler, GesturePromptAcceptedStreamsTheGesturesAndKeepsDecoding) {
  CountHandledFrames();
  ASSERT_TRUE(StartStream());
  Frames(kSettledFrames);
  ASSERT_FALSE(Form->SettingsForm.Stream.GesturesActive);
  Form->Session.RequireGesturesInStream(true);
  Prompt.Answer({TModalResult::mrOk});
  ClearWire();
  Frames(1);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text,
            "The gestures are currently disable in the streaming setup.\n\nClick 'Ok' to enable the gestures now.");
  EXPECT_EQ(Prompt.Asked[0].Buttons, TMsgDlgButtons::mbOKCancel);
  EXPECT_FALSE(Form->Session.GesturesCheckPending());
  EXPECT_TRUE(Form->SettingsForm.Controls["StrGestureCheck"].Checked);
  EXPECT_TRUE(Form->SettingsForm.Stream.GesturesActive);
  EXPECT_EQ(Form->SettingsForm.Model.FPrevSetup, kStrXY | kStrGesture);
  EXPECT_FALSE(Form->SettingsForm.Model.FStreamSetupChanged);
  EXPECT_FALSE(Form->SettingsForm.FChanged);
  EXPECT_EQ(Form->Session.FramesDecoded(), 1u) << "the frame that asked is decoded";
  const std::vector<int> Commands = WireCommands();
  EXPECT_NE(std::find(Commands.begin(), Commands.end(), ctcmd::StopStreaming), Commands.end());
  EXPECT_EQ(Commands.back(), ctcmd::StartLongStreaming);
}

TEST_F(StreamHandler, GesturePromptDeclinedIsNotAskedAgain) {
  CountHandledFrames();
  ASSERT_TRUE(StartStream());
  Frames(kSettledFrames);
  Form->Session.RequireGesturesInStream(true);
  Prompt.Answer({TModalResult::mrCancel});
  ClearWire();
  Frames(3);
  EXPECT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_FALSE(Form->SettingsForm.Stream.GesturesActive);
  EXPECT_FALSE(Form->SettingsForm.Controls["StrGestureCheck"].Checked);
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Form->Session.FramesDecoded(), 3u);
}

// Outside real time a frame redraws once the processing interval has passed since the last
// redraw; the gesture demo's scene timer takes the redraws over while it runs.
TEST_F(StreamHandler, DisplayIsPacedByTheProcessingInterval) {
  CountHandledFrames();
  ASSERT_TRUE(StartStream());
  Frames(kSettledFrames);
  Form->Pacing.SelectProcessingSpeed(TProcessingSpeed::Medium);  // 30 ms, counted from now
  Frames(10);  // at 0, 10, ... 90 ms
  EXPECT_EQ(Redraws(), 3);
  EXPECT_EQ(Form->Controls["Label5"].Caption, "30ms");

  Form->Pacing.SelectProcessingSpeed(TProcessingSpeed::Realtime);
  Frames(4);
  EXPECT_EQ(Redraws(), 7);

  Form->Pacing.StartSceneRefresh();
  Frames(4);
  Form->Pacing.StopSceneRefresh();
  EXPECT_EQ(Redraws(), 7);
  EXPECT_EQ(Logged, 18);
}

}  // namespace
}  // namespace sessiontest
