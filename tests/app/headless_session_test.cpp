// The headless session in process, over the simulated CT streaming at its chip's own rate: the
// device line, the status lines in text and JSON, the frame limit, the answers to questions, the
// exit codes, and the device powered off at the end.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>
#include <string>
#include <vector>

#include "session/SessionFixture.h"
#include "app/HeadlessSession.h"

namespace sessiontest {
namespace {

class HeadlessSession : public SessionFixture {
protected:
  // The session keeps its own main window on the fixture's HID layer; the CT streams by its clock.
  int Run(TOptions Options) {
    // Headless is set here, so callers only fill in the options they test.
    Options.Headless = true;
    Form.reset();
    TSimBus::Instance().SetManualClock(Ct, false);
    THeadlessSession Session(*Controller, Options, Out, Err);
    return Session.Run();
  }

  static std::vector<std::string> LinesOf(const std::ostringstream& Stream) {
    std::vector<std::string> Lines;
    std::istringstream In(Stream.str());
    for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
    return Lines;
  }

  // Every line on the output stream must parse as a JSON object. A line that fails is still
  // pushed, so the line count stays comparable.
  std::vector<QJsonObject> JsonLines() const {
    std::vector<QJsonObject> Objects;
    for (const std::string& Line : LinesOf(Out)) {
      QJsonParseError Error;
      const QJsonDocument Document = QJsonDocument::fromJson(QByteArray::fromStdString(Line), &Error);
      EXPECT_EQ(Error.error, QJsonParseError::NoError) << Line;
      EXPECT_TRUE(Document.isObject()) << Line;
      Objects.push_back(Document.object());
    }
    return Objects;
  }

  bool ErrorStreamHas(const std::string& Text) const { return Err.str().find(Text) != std::string::npos; }

  std::ostringstream Out;
  std::ostringstream Err;
};

// 300 frames with a status line every 50 frames give the device line plus 6 status lines, which is
// 7 lines in all.
TEST_F(HeadlessSession, JsonLinesShowTheDeviceThenMovingTouchesAndGesturesUpToTheFrameLimit) {
  TOptions Options;
  Options.Json = true;
  Options.Frames = 300;
  Options.Every = 50;
  ASSERT_EQ(Run(Options), kExitOk) << Err.str();

  const std::vector<QJsonObject> Lines = JsonLines();
  ASSERT_EQ(Lines.size(), 7u) << Out.str();
  EXPECT_EQ(Lines[0]["device"].toString(), "KTP810");
  EXPECT_EQ(Lines[0]["product"].toInt(), 40);
  EXPECT_EQ(Lines[0]["project"].toInt(), 15);
  EXPECT_EQ(Lines[0]["major"].toInt(), 2);
  EXPECT_EQ(Lines[0]["minor"].toInt(), 2);

  std::vector<std::pair<int, int>> Positions;
  int Gestures = 0;
  for (size_t i = 1; i < Lines.size(); ++i) {
    const QJsonObject& Line = Lines[i];
    EXPECT_EQ(Line["decoded"].toInt(), static_cast<int>(50 * i));
    EXPECT_EQ(Line["missed"].toInt(), 0);
    EXPECT_FALSE(Line["mode"].toString().isEmpty());
    EXPECT_GT(Line["cycle_ms"].toInt(), 0);
    for (const QJsonValue Touch : Line["touches"].toArray()) {
      const QJsonObject Point = Touch.toObject();
      EXPECT_LT(Point["x"].toInt(), 65535);
      EXPECT_LT(Point["y"].toInt(), 65535);
      EXPECT_GT(Point["strength"].toInt(), 0);
      Positions.emplace_back(Point["x"].toInt(), Point["y"].toInt());
    }
    // A line counts toward Gestures when its gesture is anything other than "None".
    Gestures += Line["gesture"].toString() != "None";
  }
  ASSERT_GE(Positions.size(), 2u) << Out.str();
  EXPECT_NE(Positions.front(), Positions.back()) << "the touches move";
  EXPECT_GE(Gestures, 1) << Out.str();

  EXPECT_TRUE(ErrorStreamHas("info: KTP810 - 40.15.2.2"));
  EXPECT_TRUE(ErrorStreamHas("info: Device Startup completed!"));
  EXPECT_FALSE(Link().PowerOn) << "the DUT is powered off at the end";
  bool Streaming = true;
  // WithCT reads the simulated CT's state, so the test can check that streaming stopped at the
  // end.
  WithCT([&](TSimCT& C) { Streaming = C.IsStreaming(); });
  EXPECT_FALSE(Streaming);
}

// 200 frames with a status line every 100 frames give the device line and two status lines.
TEST_F(HeadlessSession, TextLinesNameTheDeviceAndCountTheFrames) {
  TOptions Options;
  Options.Frames = 200;
  Options.Every = 100;
  ASSERT_EQ(Run(Options), kExitOk) << Err.str();
  const std::vector<std::string> Lines = LinesOf(Out);
  ASSERT_EQ(Lines.size(), 3u) << Out.str();
  EXPECT_EQ(Lines[0], "Device: KTP810 (product 40, project 15, firmware 2.2)");
  EXPECT_NE(Lines[1].find("decoded 100  missed 0  dropped 0  stream errors 0"), std::string::npos) << Lines[1];
  EXPECT_NE(Lines[2].find("decoded 200  missed 0  dropped 0  stream errors 0"), std::string::npos) << Lines[2];
}

// Reports dropped before the GUI thread and the CT's stream errors are counted in the status lines;
// the code's text goes to the error stream once.
TEST_F(HeadlessSession, StatusLinesCountDroppedReportsAndStreamErrors) {
  // The Run helper is bypassed so that the session can be built over TDroppingController. Headless
  // is therefore set here, by hand.
  TOptions Options;
  Options.Headless = true;
  Options.Json = true;
  Options.Frames = 100;
  Options.Every = 50;
  Form.reset();
  TSimBus::Instance().SetManualClock(Ct, false);
  TDroppingController Dropping(*Controller);
  THeadlessSession Session(Dropping, Options, Out, Err);
  bool Injected = false;
  // The Injected flag confines the faults to the first decoded frame: 7 extra dropped reports, and
  // the same stream error code sent twice. Both status lines, at frames 50 and 100, must then show
  // dropped 7 and stream_errors 2.
  TFrameSubscription Faults = Session.Form().Session.Frames.Subscribe([&](const TDecodedFrame&) {
    if (Injected) return;
    Injected = true;
    Dropping.Extra = 7;
    WithCT([](TSimCT& C) {
      C.SendStreamError(0x0F);
      C.SendStreamError(0x0F);
    });
  });
  ASSERT_EQ(Session.Run(), kExitOk) << Err.str();

  const std::vector<QJsonObject> Lines = JsonLines();
  ASSERT_EQ(Lines.size(), 3u) << Out.str();
  for (size_t i = 1; i < Lines.size(); ++i) {
    EXPECT_EQ(Lines[i]["dropped"].toInt(), 7) << Out.str();
    EXPECT_EQ(Lines[i]["stream_errors"].toInt(), 2) << Out.str();
  }
  const std::string Item = "error: " + ErrorCodeToText(0x0F) + "\n";
  const std::string Errors = Err.str();
  EXPECT_NE(Errors.find(Item), std::string::npos) << Errors;
  // The code's text appears once on the error stream, even though the error was sent twice.
  EXPECT_EQ(Errors.find(Item), Errors.rfind(Item)) << "the code is reported once";
}

TEST_F(HeadlessSession, QuestionsAreAnsweredFromTheOptionsAndShown) {
  // Firmware 1.5 raises both the update question and the version notice. The default Decline
  // answers Cancel to the OK/Cancel question and OK to the OK-only notice, and the session still
  // goes on to print the device line.
  UseChip(TSimChipConfig::For(TSimDevice::KTP810, 1, 5));
  TOptions Options;
  Options.Frames = 20;
  Options.Every = 20;
  ASSERT_EQ(Run(Options), kExitOk) << Err.str();
  EXPECT_TRUE(ErrorStreamHas("question: The connected KTP810's firmware outdated and an update is recommended. "
                             "Click 'Ok' to update the firmware now. -> Cancel"))
      << Err.str();
  EXPECT_TRUE(ErrorStreamHas("question: The GUI is designed for a newer version of the KTP8xx-R200 trackpad "
                             "firmware. Some of the functionality could be affected by this. -> OK"))
      << Err.str();
  EXPECT_EQ(LinesOf(Out).front(), "Device: KTP810 (product 40, project 15, firmware 1.5)");
}

TEST_F(HeadlessSession, UnsupportedDeviceEndsWithItsExitCode) {
  // A KTP830 with project number 16 is refused. Nothing reaches the output stream, and the device
  // is powered off.
  TSimChipConfig Chip = TSimChipConfig::For(TSimDevice::KTP830);
  Chip.ProjectNumber = 16;
  UseChip(Chip);
  EXPECT_EQ(Run(TOptions{}), kExitUnsupported);
  EXPECT_TRUE(Out.str().empty());
  EXPECT_TRUE(ErrorStreamHas("error: Device Version : 58.16.2.2")) << Err.str();
  EXPECT_FALSE(Link().PowerOn);
}

TEST_F(HeadlessSession, NoCTEndsWithItsExitCode) {
  // With the CT unplugged, the run ends with kExitNoCT before any device is reached.
  TSimBus::Instance().Unplug(Ct);
  Form.reset();
  THeadlessSession Session(*Controller, TOptions{}, Out, Err);
  EXPECT_EQ(Session.Run(), kExitNoCT);
  EXPECT_TRUE(ErrorStreamHas("No Configuration Tool found.")) << Err.str();
}

}  // namespace
}  // namespace sessiontest
