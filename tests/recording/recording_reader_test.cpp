// The recording text: what the writer writes reads back the same, and a recording with a fault
// stops at the faulty line (or is refused when its context is missing or broken).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RecordingSupport.h"
#include "recording/Recording.h"

namespace {

using namespace recordingtest;

const std::string kContext =
    "# ktp8xx-r200 session recording\n"
    "N: Virelo CT210\n"
    "I: 3 2e5a 0a01\n"
    "# ct: 0 4\n"
    "# device: 40 15 2 2 KTP830 Vandor\n"
    "# memory-map: memorymapFinal.csv\n"
    "# settings: 01a2ff\n"
    "# stream: 0x0011 2 26 2\n";
// A time is seconds then six-digit microseconds: 000001.002000 is 1 s + 2000 µs = 1002000 µs, as
// checked below.
const std::string kLine9 = "E: 000000.000000 4 0f 00 00 01\n";
const std::string kLine10 = "E: 000000.001000 4 0f 01 00 02\n";
const std::string kLine11 = "E: 000001.002000 4 0f 02 00 03\n";

TEST(RecordingReader, ReadsTheContextTheReportsAndTheChangesBetweenThem) {
  TRecording R;
  std::string Error;
  // Three reports plus the restart and stream change between the first two make five events. The
  // changes sit at indices 1 and 2, and the last report at 4.
  const std::string Text = kContext + kLine9 + "# restart\n" + "# stream: 0x00f1 3 300 4\n" + kLine10 + kLine11;
  ASSERT_TRUE(ParseRecording(Text, R, Error)) << Error;
  EXPECT_TRUE(R.StopMessage.empty()) << R.StopMessage;
  EXPECT_EQ(R.Context.CtName, "Virelo CT210");
  EXPECT_EQ(R.Context.VendorID, 0x2E5A);
  EXPECT_EQ(R.Context.ProductID, 0x0A01);
  EXPECT_EQ(R.Context.ReportSize, 4);
  EXPECT_EQ(R.Context.DeviceName, "KTP830 Vandor");
  EXPECT_EQ(R.Context.MajorVersion, 2);
  EXPECT_EQ(R.Context.Settings, (std::vector<uint8_t>{0x01, 0xA2, 0xFF}));
  EXPECT_EQ(R.Context.Stream, (TRecordedStream{0x11, 2, 26, 2}));
  ASSERT_EQ(R.Reports, 3u);
  ASSERT_EQ(R.Events.size(), 5u);
  EXPECT_EQ(R.Events[1].Kind, TRecordedEvent::TKind::Restart);
  EXPECT_EQ(R.Events[2].Kind, TRecordedEvent::TKind::Stream);
  // A stream-change event's Offset indexes R.Streams.
  EXPECT_EQ(R.Streams.at(R.Events[2].Offset), (TRecordedStream{0xF1, 3, 300, 4}));
  EXPECT_EQ(R.Events[4].TimeUs, 1002000u);
  // The duration is the last event's time, here the third report's 1002000 µs.
  EXPECT_EQ(R.DurationUs(), 1002000u);
  const TRecordedEvent& Last = R.Events[4];
  // A report event's Offset and Size delimit its bytes in the shared store R.Bytes.
  EXPECT_EQ(std::vector<uint8_t>(R.Bytes.begin() + Last.Offset, R.Bytes.begin() + Last.Offset + Last.Size),
            (std::vector<uint8_t>{0x0F, 0x02, 0x00, 0x03}));
}

TEST(RecordingReader, WindowsLineEndsAndBlankLinesAreRead) {
  TRecording R;
  std::string Error;
  std::string Text = kContext + "\n" + kLine9 + kLine10;
  // Inserts "\r" before each "\n". The search resumes at At + 2 to step over the inserted "\r" and
  // the "\n" it shifted, so no newline is handled twice.
  for (size_t At = Text.find('\n'); At != std::string::npos; At = Text.find('\n', At + 2)) Text.insert(At, "\r");
  ASSERT_TRUE(ParseRecording(Text, R, Error)) << Error;
  EXPECT_EQ(R.Reports, 2u);
  EXPECT_TRUE(R.StopMessage.empty());
  EXPECT_EQ(R.Context.DeviceName, "KTP830 Vandor");
}

TEST(RecordingReader, WhatTheWriterWritesReadsBackTheSame) {
  const std::string File = TempFileName("ktp_roundtrip");
  // CT 3 and a frame length of 70 give packets of 32, 32 and 6 bytes. The seed 7 and the period of
  // 12345 µs are used again below.
  TRecordingContext Context = MadeUpContext({0x0F1, 2, 70, 5}, 3);
  Context.Settings = {0, 1, 2, 254, 255};
  WriteMadeUpRecording(File, Context, 10, 7, 12345);
  TRecording R;
  std::string Error;
  ASSERT_TRUE(ReadRecordingFile(File, R, Error)) << Error;
  EXPECT_TRUE(R.StopMessage.empty()) << R.StopMessage;
  EXPECT_EQ(R.Context.Stream, Context.Stream);
  EXPECT_EQ(R.Context.CtID, 3);
  EXPECT_EQ(R.Context.Settings, Context.Settings);
  EXPECT_EQ(R.Reports, 30u);  // three packets a frame
  // The same seed rebuilds the writer's payloads, because the writer and FrameReports each draw
  // one value per payload byte in frame order.
  std::mt19937 Rng(7);
  size_t Event = 0;
  for (int f = 0; f < 10; ++f)
    for (const auto& Report : FrameReports(3, static_cast<uint8_t>(f), 70, Rng)) {
      const TRecordedEvent& E = R.Events.at(Event++);
      // All three reports of frame f carry the frame's time f * 12345 µs.
      EXPECT_EQ(E.TimeUs, static_cast<uint64_t>(f) * 12345);
      ASSERT_EQ(E.Size, Report.size());
      EXPECT_TRUE(std::equal(Report.begin(), Report.end(), R.Bytes.begin() + E.Offset));
    }
  std::filesystem::remove(File);
}

// A fault after the context: the text is still accepted, keeping only what came before the faulty
// line.
struct TFaultCase {
  const char* Name;
  std::string Text;
  uint64_t Reports;   // kept up to the fault
  const char* Stop;   // the stop message starts with this
};

TEST(RecordingReader, AFaultAfterTheContextStopsTheRecordingAtItsLine) {
  const TFaultCase Cases[] = {
      {"line that does not parse", kContext + kLine9 + "hello\n" + kLine11, 1, "Line 10 of the recording does not parse"},
      {"report larger than the CT's", kContext + kLine9 + "E: 000000.001000 5 0f 01 00 02 03\n" + kLine11, 1,
       "Line 10 of the recording holds a report of 5 bytes"},
      {"fewer bytes than declared", kContext + kLine9 + "E: 000000.001000 4 0f 01 00\n" + kLine11, 1,
       "Line 10 of the recording holds 3 report bytes where it declares 4"},
      {"more bytes than declared", kContext + kLine9 + "E: 000000.001000 3 0f 01 00 02\n" + kLine11, 1,
       "Line 10 of the recording holds 4 report bytes where it declares 3"},
      {"empty report", kContext + kLine9 + "E: 000000.001000 0\n", 1, "Line 10 of the recording holds a report of 0"},
      {"byte that is not hexadecimal", kContext + kLine9 + "E: 000000.001000 4 0f 01 00 zz\n", 1,
       "Line 10 of the recording does not parse"},
      {"one-digit byte", kContext + kLine9 + "E: 000000.001000 4 0f 1 00 02\n", 1, "Line 10 of the recording does not parse"},
      {"microseconds of seven digits", kContext + kLine9 + "E: 000000.0010000 4 0f 01 00 02\n", 1,
       "Line 10 of the recording does not parse"},
      {"time that goes back", kContext + kLine9 + kLine11 + kLine10, 2, "Line 11 of the recording goes back in time"},
      {"stream change that is not valid", kContext + kLine9 + "# stream: 0x0011 9 26 2\n" + kLine10, 1,
       "Line 10 of the recording does not parse: the stream definition"},
      {"last line cut off", kContext + kLine9 + kLine10 + "E: 000001.002000 4 0f 0", 2, "Line 11 of the recording is cut off"},
  };
  for (const TFaultCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRecording R;
    std::string Error;
    ASSERT_TRUE(ParseRecording(Case.Text, R, Error)) << Error;
    EXPECT_EQ(R.Reports, Case.Reports);
    EXPECT_TRUE(R.StopMessage.starts_with(Case.Stop)) << R.StopMessage;
    // Each kept report is four bytes, so bytes of a faulty line left in the store would show as
    // more than four bytes per kept report.
    EXPECT_LE(R.Bytes.size(), R.Reports * 4);
  }
}

// A missing ct or stream line, or a fault inside the context, refuses the whole text instead of
// stopping it at a line.
TEST(RecordingReader, ARecordingWithoutItsContextIsRefused) {
  const std::string NoStream = "N: CT\n# ct: 0 4\n" + kLine9;
  const std::string NoCt = "N: CT\n# stream: 0x0011 2 26 2\n" + kLine9;
  const struct {
    const char* Name;
    std::string Text;
    const char* Error;
  } Cases[] = {
      {"empty file", "", "The file is not a session recording"},
      {"reports only", kLine9 + kLine10, "The file is not a session recording"},
      {"no stream definition", NoStream, "The file is not a session recording"},
      {"no CT line", NoCt, "The file is not a session recording"},
      {"CT ID out of range", "# ct: 16 4\n# stream: 0x0011 2 26 2\n" + kLine9, "Line 1 of the recording does not parse"},
      {"settings not hexadecimal", kContext + "# settings: 0g\n" + kLine9, "Line 9 of the recording does not parse"},
      {"context cut off", "# ct: 0 4\n# stream: 0x0011 2", "Line 2 of the recording is cut off"},
      {"some other text", "hello world\n", "Line 1 of the recording does not parse"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRecording R;
    std::string Error;
    EXPECT_FALSE(ParseRecording(Case.Text, R, Error));
    EXPECT_TRUE(Error.starts_with(Case.Error)) << Error;
  }
}

// The error text must contain the path that was given.
TEST(RecordingReader, AFileThatCannotBeOpenedIsRefusedWithItsName) {
  TRecording R;
  std::string Error;
  EXPECT_FALSE(ReadRecordingFile("/nonexistent/folder/rec.txt", R, Error));
  EXPECT_NE(Error.find("/nonexistent/folder/rec.txt"), std::string::npos);
}

}  // namespace
