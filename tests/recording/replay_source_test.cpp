// The replay as a frame source: recorded reports come out as the frames a CT's receive path
// assembles from them, with lost frames, restarts and stream changes passed on; seek, pause and
// the end of the recording (whole or stopped at a fault).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
#include <string>
#include <vector>

#include "RecordingSupport.h"
#include "recording/ReplayFrameSource.h"

namespace {

using namespace recordingtest;

// 70 bytes go out as packets of 32, 32 and 6 bytes.
constexpr int kFrameLength = 70;  // three packets

// Collects what each of the four handlers gets, in THandlers order: copied frames, missed-frame
// count, error codes and restart count.
struct TSink {
  std::vector<std::vector<uint8_t>> Frames;
  int Missed = 0;
  int Restarts = 0;
  std::vector<uint16_t> Errors;
  IFrameSource::THandlers Handlers() {
    return {[this](uint16_t Size, const uint8_t* Data) { Frames.emplace_back(Data, Data + Size); },
            [this] { ++Missed; }, [this](uint16_t Code) { Errors.push_back(Code); }, [this] { ++Restarts; }};
  }
};

class ReplaySource : public ::testing::Test {
protected:
  // A recording of Frames frames, 1 ms apart, parsed; Edit may change its text first.
  TRecording Made(int Frames, const std::function<void(std::string&)>& Edit = {}) {
    const std::string File = TempFileName("ktp_replay_source");
    // Uses CT 5, seed 9 and the default period of 1000 µs. ExpectedFrames rebuilds the payloads
    // from the same CT and seed.
    WriteMadeUpRecording(File, MadeUpContext({0x0011, 2, kFrameLength, 2}, 5), Frames, 9);
    std::string Text = FileText(File);
    std::filesystem::remove(File);
    if (Edit) Edit(Text);
    TRecording R;
    std::string Error;
    // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a helper that returns a
    // value.
    EXPECT_TRUE(ParseRecording(Text, R, Error)) << Error;
    return R;
  }

  // The frames as the receive path hands them on: header of the first packet with 0xFF, then the bytes.
  static std::vector<std::vector<uint8_t>> ExpectedFrames(int Frames) {
    std::mt19937 Rng(9);
    std::vector<std::vector<uint8_t>> Expected;
    for (int f = 0; f < Frames; ++f) {
      const auto Reports = FrameReports(5, static_cast<uint8_t>(f), kFrameLength, Rng);
      // For frame 3 of CT 5 the frame starts 0x5F, 0x03, 0xFF, then the 70 payload bytes follow,
      // 73 bytes in all.
      std::vector<uint8_t> Frame{Reports[0][0], Reports[0][1], 0xFF};
      for (size_t p = 0; p < Reports.size(); ++p) {
        // Packets 0 and 1 add 32 bytes each, and packet 2 adds 70 - 64 = 6.
        const int Bytes = p + 1 < Reports.size() ? 32 : kFrameLength - 32 * static_cast<int>(p);
        Frame.insert(Frame.end(), Reports[p].begin() + 3, Reports[p].begin() + 3 + Bytes);
      }
      Expected.push_back(Frame);
    }
    return Expected;
  }

  TReplayFrameSource Source;
  TSink Sink;
};

TEST_F(ReplaySource, HandsOnTheFramesAssembledFromTheRecordedReports) {
  Source.Open(Made(40));
  Source.Connect(Sink.Handlers());
  std::vector<TRecordedStream> Streams;
  Source.OnStream = [&](const TRecordedStream& S) { Streams.push_back(S); };
  std::string End = "not ended";
  Source.OnEnd = [&](const std::string& Message) { End = Message; };
  Source.RunToEnd();
  EXPECT_EQ(Sink.Frames, ExpectedFrames(40));
  EXPECT_EQ(Sink.Missed, 0);
  EXPECT_EQ(End, "");
  EXPECT_TRUE(Source.Finished());
  // Only the context's stream is announced, since this recording has no stream change.
  ASSERT_EQ(Streams.size(), 1u);
  EXPECT_EQ(Streams[0].FrameLength, kFrameLength);
}

TEST_F(ReplaySource, AFrameLostFromTheRecordingCountsAsMissedOnce) {
  // The three reports of frame 10 (counter 0a) are cut out.
  Source.Open(Made(20, [](std::string& Text) {
    for (int p = 0; p < 3; ++p) {
      // Frame 10 is at 10 × 1000 µs. Each find hits the next of its three reports because the one
      // before was just erased.
      const size_t At = Text.find("E: 000000.010000");
      Text.erase(At, Text.find('\n', At) + 1 - At);
    }
  }));
  Source.Connect(Sink.Handlers());
  Source.RunToEnd();
  // Nineteen frames arrive, and the lost frame counts once, not once per lost report.
  EXPECT_EQ(Sink.Frames.size(), 19u);
  EXPECT_EQ(Sink.Missed, 1);
}

TEST_F(ReplaySource, RestartsAndStreamChangesGoOnToTheSessionAndTheOwner) {
  Source.Open(Made(10, [](std::string& Text) {
    const size_t At = Text.find("E: 000000.005000");
    // The change goes in before frame 5. It keeps the frame length of 70, so all ten frames still
    // assemble the same way.
    Text.insert(At, "# restart\n# stream: 0x0031 2 70 3\n");
  }));
  Source.Connect(Sink.Handlers());
  std::vector<TRecordedStream> Streams;
  Source.OnStream = [&](const TRecordedStream& S) { Streams.push_back(S); };
  Source.RunToEnd();
  EXPECT_EQ(Sink.Restarts, 1);
  // One for the context's stream and one for the inserted change.
  ASSERT_EQ(Streams.size(), 2u);
  EXPECT_EQ(Streams[1], (TRecordedStream{0x31, 2, 70, 3}));
  EXPECT_EQ(Sink.Frames, ExpectedFrames(10));
  EXPECT_EQ(Sink.Missed, 0);
}

TEST_F(ReplaySource, SeekGoesOnFromTheFirstFrameAtOrAfterTheTime) {
  Source.Open(Made(50));
  Source.Connect(Sink.Handlers());
  std::vector<TRecordedStream> Streams;
  Source.OnStream = [&](const TRecordedStream& S) { Streams.push_back(S); };
  // 0.0305 s lies between frame 30 (30 ms) and frame 31 (31 ms). Play goes on from frame 31, so
  // Position is 0.031 and frames 31 to 49 follow.
  Source.Seek(0.0305);
  EXPECT_DOUBLE_EQ(Source.Position(), 0.031);
  Source.RunToEnd();
  const auto All = ExpectedFrames(50);
  EXPECT_EQ(Sink.Frames, std::vector<std::vector<uint8_t>>(All.begin() + 31, All.end()));
  EXPECT_EQ(Sink.Missed, 0);
  EXPECT_FALSE(Streams.empty());
  // Back to the start: everything again.
  Sink.Frames.clear();
  Source.Seek(0);
  Source.RunToEnd();
  EXPECT_EQ(Sink.Frames, All);
}

TEST_F(ReplaySource, APauseFromAFrameHandlerStopsTheFramesThere) {
  Source.Open(Made(30));
  IFrameSource::THandlers Handlers = Sink.Handlers();
  Handlers.Frame = [&](uint16_t Size, const uint8_t* Data) {
    Sink.Frames.emplace_back(Data, Data + Size);
    // Pausing from inside the handler must end this RunToEnd right after the twelfth frame.
    if (Sink.Frames.size() == 12) Source.Pause();
  };
  Source.Connect(Handlers);
  Source.RunToEnd();
  EXPECT_EQ(Sink.Frames.size(), 12u);
  EXPECT_FALSE(Source.Finished());
  // The second run resumes at frame 12, so the two runs together give all 30 frames in order.
  Source.RunToEnd();
  EXPECT_EQ(Sink.Frames, ExpectedFrames(30));
}

TEST_F(ReplaySource, ARecordingWithAFaultEndsWithTheMessageNamingItsLine) {
  Source.Open(Made(10, [](std::string& Text) {
    const size_t At = Text.find("E: 000000.004000");
    // This line declares 64 bytes but holds one. It goes in before frame 4's first report, so only
    // frames 0 to 3 arrive before the stop.
    Text.insert(At, "E: 000000.004000 64 00\n");
  }));
  Source.Connect(Sink.Handlers());
  std::string End;
  Source.OnEnd = [&](const std::string& Message) { End = Message; };
  Source.RunToEnd();
  EXPECT_EQ(Sink.Frames, ExpectedFrames(4));
  EXPECT_TRUE(End.starts_with("Line 21 of the recording holds 1 report bytes where it declares 64")) << End;
}

TEST_F(ReplaySource, PlayingAsFastAsPossibleOnTheEventLoopReachesTheEnd) {
  int Argc = 1;
  char Name[] = "test";
  char* Argv[] = {Name, nullptr};
  // QEventLoop and the replay's timed play need an application object.
  QCoreApplication App(Argc, Argv);
  Source.Open(Made(3000));
  Source.Connect(Sink.Handlers());
  QEventLoop Loop;
  // Quitting on the end callback lets Loop.exec return once all 3000 frames have played.
  Source.OnEnd = [&](const std::string&) { Loop.quit(); };
  // Speed 0 plays with no waits between events.
  Source.SetSpeed(0);
  Source.Play();
  EXPECT_TRUE(Source.Playing());
  Loop.exec();
  EXPECT_FALSE(Source.Playing());
  EXPECT_EQ(Sink.Frames, ExpectedFrames(3000));
}

}  // namespace
