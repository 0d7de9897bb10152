// Recording a headless session against the simulated CT and replaying it headless: the replay
// prints the same decoded frames; a recording that stops short, one without context, and a
// recording that cannot be created end with their exit codes and one message.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/SessionFixture.h"
#include "app/HeadlessSession.h"

namespace sessiontest {
namespace {

class HeadlessReplay : public SessionFixture {
protected:
  // Tests run side by side: each has a file of its own.
  HeadlessReplay() {
    File = (std::filesystem::temp_directory_path() /
            ("ktp_replay_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt"))
               .string();
  }
  ~HeadlessReplay() override { std::filesystem::remove(File); }

  int Run(TOptions Options, std::ostringstream& Out, std::ostringstream& Err) {
    Options.Headless = true;
    Form.reset();
    TSimBus::Instance().SetManualClock(Ct, false);
    THeadlessSession Session(*Controller, Options, Out, Err);
    return Session.Run();
  }

  // The printed lines without the time, which is the wall clock's.
  static std::vector<std::string> Frames(const std::ostringstream& Out) {
    std::vector<std::string> Lines;
    std::istringstream In(Out.str());
    for (std::string Line; std::getline(In, Line);) {
      QJsonObject Object = QJsonDocument::fromJson(QByteArray::fromStdString(Line)).object();
      EXPECT_FALSE(Object.isEmpty()) << Line;
      Object.remove("time");
      Lines.push_back(QJsonDocument(Object).toJson(QJsonDocument::Compact).toStdString());
    }
    return Lines;
  }

  // A session of 240 frames recorded, with a status line every 10 frames.
  std::vector<std::string> Record() {
    TOptions Options;
    Options.Json = true;
    Options.Every = 10;
    Options.Frames = 240;
    Options.RecordFile = File;
    std::ostringstream Out, Err;
    EXPECT_EQ(Run(Options, Out, Err), kExitOk) << Err.str();
    return Frames(Out);
  }

  int Replay(std::vector<std::string>& Lines, std::string& Errors) {
    TOptions Options;
    Options.Json = true;
    Options.Every = 10;
    Options.ReplayFile = File;
    std::ostringstream Out, Err;
    const int Code = Run(Options, Out, Err);
    Lines = Frames(Out);
    Errors = Err.str();
    return Code;
  }

  std::string FileText() const {
    std::ifstream In(File, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
  }
  void WriteFile(const std::string& Text) const { std::ofstream(File, std::ios::binary) << Text; }

  std::string File;
};

TEST_F(HeadlessReplay, AReplayedRecordingPrintsTheSameDecodedFrames) {
  const std::vector<std::string> Live = Record();
  ASSERT_EQ(Live.size(), 25u);  // the device line and 24 status lines
  std::vector<std::string> Replayed;
  std::string Errors;
  ASSERT_EQ(Replay(Replayed, Errors), kExitOk) << Errors;
  EXPECT_EQ(Replayed, Live);
  // The frames moved: touches came and went, as the simulated gestures have them.
  std::set<std::string> Distinct(Live.begin() + 1, Live.end());
  EXPECT_GT(Distinct.size(), 10u);
}

TEST_F(HeadlessReplay, ARecordingCutOffReplaysUpToItsLastWholeLineThenStopsNamingIt) {
  const std::vector<std::string> Live = Record();
  std::string Text = FileText();
  // Cut in the middle of a report line somewhat past half of the file.
  const size_t Cut = Text.find("\nE: ", Text.size() * 6 / 10) + 10;
  Text.resize(Cut);
  WriteFile(Text);
  const size_t CutLine = static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')) + 1;
  std::vector<std::string> Replayed;
  std::string Errors;
  EXPECT_EQ(Replay(Replayed, Errors), kExitReplayFailed);
  EXPECT_NE(Errors.find("error: Line " + std::to_string(CutLine) + " of the recording is cut off"), std::string::npos)
      << Errors;
  ASSERT_GT(Replayed.size(), 5u);
  ASSERT_LT(Replayed.size(), Live.size());
  // The whole status lines are those of the live run; the last one sums up the frames up to the cut.
  EXPECT_EQ(std::vector<std::string>(Replayed.begin(), Replayed.end() - 1),
            std::vector<std::string>(Live.begin(), Live.begin() + static_cast<long>(Replayed.size()) - 1));
}

TEST_F(HeadlessReplay, AFileWithoutContextIsRefused) {
  WriteFile("E: 000000.000000 4 0f 00 00 01\n");
  std::vector<std::string> Replayed;
  std::string Errors;
  EXPECT_EQ(Replay(Replayed, Errors), kExitReplayFailed);
  EXPECT_TRUE(Replayed.empty());
  EXPECT_NE(Errors.find("error: The file is not a session recording"), std::string::npos) << Errors;
}

TEST_F(HeadlessReplay, ARecordingThatCannotBeCreatedEndsTheSession) {
  TOptions Options;
  Options.Frames = 50;
  Options.RecordFile = "/nonexistent/folder/rec.txt";
  std::ostringstream Out, Err;
  EXPECT_EQ(Run(Options, Out, Err), kExitRecordFailed);
  EXPECT_NE(Err.str().find("error: The recording /nonexistent/folder/rec.txt cannot be created"), std::string::npos)
      << Err.str();
  // The session ended as after its limits: the stream stopped and the device powered off.
  EXPECT_FALSE(Link().PowerOn) << "the DUT is powered off at the end";
}

}  // namespace
}  // namespace sessiontest
