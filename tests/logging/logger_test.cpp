// The data logger: the header for each choice of columns, the values of data lines, the two log
// modes, start and stop, and a log whose lines can no longer be written.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "logging/DataLogger.h"
#include "logging/LogFileReader.h"

namespace {

using logtest::ReadLogFile;
using logtest::TLogFile;

// Titles written out by hand, in the order the columns must come.
std::vector<std::string> Titles(std::initializer_list<std::vector<std::string>> Groups) {
  // Joins the groups in the order given. For example, Titles({kTime, kXsYs}) gives 11 titles:
  // "Time Stamp" followed by X1, Y1 through X5, Y5.
  std::vector<std::string> All;
  for (const auto& Group : Groups) All.insert(All.end(), Group.begin(), Group.end());
  return All;
}
const std::vector<std::string> kTime{"Time Stamp"};
// These five status titles come after the time stamp whenever any touch column is chosen (Xs, Ys,
// strength, area, gestures or relative). They are absent when only ALP or only channel columns are
// chosen.
const std::vector<std::string> kXYStatus{"XY Max Touch Location", "XY Prev Cycle Time", "XY Info 0", "XY Info 1",
                                         "XY Number of Touches"};
const std::vector<std::string> kXsYs{"X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4", "X5", "Y5"};
// Ten per-Rx counts followed by the total "ALP Count", so eleven titles in all. This is why the
// ALP test adds 11 to the header size.
const std::vector<std::string> kALPCounts{"ALP Count0", "ALP Count1", "ALP Count2", "ALP Count3",
                                          "ALP Count4", "ALP Count5", "ALP Count6", "ALP Count7",
                                          "ALP Count8", "ALP Count9", "ALP Count"};

// A default TLogColumns has Xs and Ys set. Clearing both gives a set of columns whose header is
// the time stamp alone, as the "no option" case expects.
TLogColumns NoOptions() {
  TLogColumns c;
  c.Xs = c.Ys = false;
  return c;
}

class LogDir : public ::testing::Test {
protected:
  // The directory name joins the process id and the test name, so each test gets a folder of its
  // own. The remove_all before creating it clears anything left by an earlier run with the same
  // name.
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("ktp_log_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::string PathOf(const std::string& Name) const { return (Dir / Name).string(); }

  // A logger on its own stream with a clock that reads 09:05:07 and the frame count in ms.
  TFrameStream Frames;
  // Tick is raised before each frame is sent, so the first frame carries 1 and is stamped "(001)".
  // The clock takes Tick % 1000, so frame 1000 would read "(000)".
  int Tick = 0;
  // Frames and Tick are declared above this line, so both already exist when the logger is built
  // and its clock lambda reads Tick.
  TDataLogger Logger{Frames, [this] { return TWallTime{9, 5, 7, Tick % 1000}; }};
  TLiveData Live;
  std::filesystem::path Dir;

  // Each frame carries the current Live values and the next Tick as its count, so the frame number
  // can be read back from the time stamp of its line.
  void Publish(int Count) {
    for (int i = 0; i < Count; ++i) {
      ++Tick;
      Frames.Publish({Live, static_cast<uint64_t>(Tick), 0});
    }
  }
  // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
  // returning void. A failed start still prints the logger's Error text.
  TLogFile StartAndLog(const TLogColumns& Columns, int FrameCount, TLogMode Mode = TLogMode::AllSamples, int Rate = 5) {
    std::string Error;
    const std::string Path = PathOf("log.txt");
    EXPECT_TRUE(Logger.Start(Path, Columns, Mode, Rate, Error)) << Error;
    Publish(FrameCount);
    Logger.Stop();
    return ReadLogFile(Path);
  }
};

// ---- Header ---------------------------------------------------------------------------------

struct THeaderCase {
  const char* Name;
  TLogColumns Columns;
  std::vector<std::string> Expected;
};

TEST_F(LogDir, HeaderHasTheColumnsOfTheChosenOptionsInTableOrder) {
  TLogColumns Initial;  // Xs and Ys, as the window starts
  TLogColumns None = NoOptions();
  TLogColumns ALPOnly = NoOptions();
  ALPOnly.ALPCounts = true;
  TLogColumns GesturesOnly = NoOptions();
  GesturesOnly.Gestures = true;
  TLogColumns Everything;
  // Every option is switched on through the member pointers of LogOptionNames, so an option added
  // to that table is covered here too.
  for (const TLogOptionName& Option : LogOptionNames()) Everything.*Option.Option = true;
  // A channel index is Tx*10 + Rx. So 0 is Tx0Rx0, 123 is Tx12Rx3 and 149 is Tx14Rx9, matching the
  // names in Ch.
  Everything.Channels[0] = Everything.Channels[123] = Everything.Channels[149] = true;
  TLogColumns ChannelsNoData = NoOptions();
  // All 150 channels are ticked but no channel-data option is set. Channels alone add no column,
  // so the header is only the time stamp.
  ChannelsNoData.Channels.fill(true);
  TLogColumns StrengthArea = NoOptions();
  StrengthArea.Strength = StrengthArea.Area = true;
  TLogColumns RelY = NoOptions();
  RelY.RelY = true;
  RelY.Snap = true;
  // Channel 10 is Tx1Rx0, so with Snap set the header gains "Snap Tx1Rx0" after "Relative Y".
  RelY.Channels[10] = true;

  const std::vector<std::string> Ch{"Tx0Rx0", "Tx12Rx3", "Tx14Rx9"};
  std::vector<std::string> EverythingTitles = Titles({kTime, kXYStatus, {"XY Gesture Events 0", "XY Gesture Events 1"},
                                                      {"Relative X", "Relative Y"}});
  // Columns are grouped by touch point, not by kind: X1, Y1, Strength1, Area1, then X2 and so on.
  for (int k = 1; k <= 5; ++k)
    for (const char* Title : {"X", "Y", "Strength", "Area"}) EverythingTitles.push_back(Title + std::to_string(k));
  // Each data group lists every ticked channel before the next group starts: Count Tx0Rx0, Count
  // Tx12Rx3, Count Tx14Rx9, then LTA Tx0Rx0, and so on.
  for (const char* Group : {"Count ", "LTA ", "Delta ", "Prox ", "Touch ", "Snap "})
    for (const std::string& c : Ch) EverythingTitles.push_back(Group + c);
  EverythingTitles.insert(EverythingTitles.end(), kALPCounts.begin(), kALPCounts.end());
  EverythingTitles.push_back("ALP LTA");
  EverythingTitles.push_back("ALP Prox");

  const THeaderCase Cases[] = {
      {"Xs and Ys", Initial, Titles({kTime, kXYStatus, kXsYs})},
      {"no option", None, kTime},
      {"ALP counts only", ALPOnly, Titles({kTime, kALPCounts})},
      {"gestures only", GesturesOnly, Titles({kTime, kXYStatus, {"XY Gesture Events 0", "XY Gesture Events 1"}})},
      {"every option, three channels", Everything, EverythingTitles},
      {"channels without channel data", ChannelsNoData, kTime},
      {"strength and area", StrengthArea,
       Titles({kTime, kXYStatus, {"Strength1", "Area1", "Strength2", "Area2", "Strength3", "Area3", "Strength4", "Area4",
                                  "Strength5", "Area5"}})},
      {"relative Y and snap", RelY, Titles({kTime, kXYStatus, {"Relative Y", "Snap Tx1Rx0"}})},
  };
  // Every case reuses log.txt with zero frames. Records[0] is the header, and no data record
  // follows it.
  for (const THeaderCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TLogFile File = StartAndLog(Case.Columns, 0);
    ASSERT_TRUE(File.Opened);
    EXPECT_TRUE(File.WellFormed);
    ASSERT_EQ(File.Records.size(), 1u) << "start and stop without frames gives the header only";
    EXPECT_EQ(File.Header(), Case.Expected);
  }
}

// ---- Data lines ------------------------------------------------------------------------------

TEST_F(LogDir, DataLinesHoldTheLiveValuesUnderTheirTitles) {
  TLogColumns c;
  for (const TLogOptionName& Option : LogOptionNames()) c.*Option.Option = true;
  c.Channels[0] = c.Channels[57] = c.Channels[149] = true;
  // Values are written in decimal: 0x35 appears as "53" and 0x80 as "128".
  Live.MaxTouchLocation = 0x35;
  Live.PrevCycleTime = 11;
  Live.InfoByte0 = 0x80;
  Live.InfoByte1 = 7;
  Live.NoOfTouches = 1;
  Live.GestureEvents0 = 2;
  Live.GestureEvents1 = 3;
  Live.RelXPos = -17;
  Live.RelYPos = 300;
  Live.XPos[0] = 512;
  Live.YPos[0] = 1023;
  Live.TouchStrength[0] = 1400;
  Live.Area[0] = 9;  // points 2 to 5 untouched: 65535 as the live data start
  // 65534 checks that counts are written unsigned. The deltas -2 and 32767 check that deltas are
  // signed, up to the largest int16.
  Live.FCurrentChs[57] = 65534;
  Live.FCurrentLTAs[57] = 1200;
  Live.FCurrentDeltas[57] = -2;
  Live.FCurrentDeltas[149] = 32767;
  Live.FProxBools[57] = true;
  Live.FTouchBools[149] = true;
  Live.FSnapBools[0] = true;
  // The ten individual counts land under ALP Count0 to ALP Count9, so Count0 reads 10 and Count9
  // reads 19.
  Live.ALPIndividualCounts = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  Live.ALPCount = 999;
  Live.ALPLTAs[0] = 880;
  Live.ALPProxBits = 0x03;
  // ALP values reach the line only while this callback returns true; the next test shows the other
  // case.
  Logger.ALPEnabled = [] { return true; };

  const TLogFile File = StartAndLog(c, 1);
  ASSERT_EQ(File.DataLines(), 1u);
  // The single data line has as many fields as the header, so each value sits under its own title.
  ASSERT_EQ(File.Records[1].size(), File.Header().size());
  const std::pair<const char*, const char*> Expected[] = {
      {"Time Stamp", "09:05:07.(001)"},
      {"XY Max Touch Location", "53"}, {"XY Prev Cycle Time", "11"}, {"XY Info 0", "128"}, {"XY Info 1", "7"},
      {"XY Number of Touches", "1"}, {"XY Gesture Events 0", "2"}, {"XY Gesture Events 1", "3"},
      {"Relative X", "-17"}, {"Relative Y", "300"},
      {"X1", "512"}, {"Y1", "1023"}, {"Strength1", "1400"}, {"Area1", "9"},
      {"X2", "65535"}, {"Y2", "65535"}, {"X5", "65535"}, {"Y5", "65535"}, {"Strength5", "0"},
      {"Count Tx5Rx7", "65534"}, {"LTA Tx5Rx7", "1200"}, {"Delta Tx5Rx7", "-2"}, {"Delta Tx14Rx9", "32767"},
      {"Count Tx0Rx0", "0"},
      {"Prox Tx5Rx7", "1"}, {"Prox Tx0Rx0", "0"}, {"Touch Tx14Rx9", "1"}, {"Snap Tx0Rx0", "1"}, {"Snap Tx5Rx7", "0"},
      {"ALP Count0", "10"}, {"ALP Count9", "19"}, {"ALP Count", "999"}, {"ALP LTA", "880"}, {"ALP Prox", "1"},
  };
  // Field looks up record 1 by header title. Untouched points read 65535 for X and Y but 0 for
  // strength.
  for (const auto& [Title, Value] : Expected) EXPECT_EQ(File.Field(1, Title), Value) << Title;
}

TEST_F(LogDir, ALPValuesAreWrittenOnlyWhileTheALPChannelIsEnabled) {
  TLogColumns c;  // Xs, Ys and the ALP counts
  c.ALPCounts = true;
  Live.ALPCount = 4321;
  // Enabled is captured by reference, so flipping it between the two frames changes what the
  // logger sees for each frame.
  bool Enabled = false;
  Logger.ALPEnabled = [&Enabled] { return Enabled; };
  std::string Error;
  ASSERT_TRUE(Logger.Start(PathOf("alp.txt"), c, TLogMode::AllSamples, 1, Error));
  Publish(1);
  Enabled = true;
  Publish(1);
  Logger.Stop();

  const TLogFile File = ReadLogFile(PathOf("alp.txt"));
  ASSERT_TRUE(File.WellFormed);
  ASSERT_EQ(File.DataLines(), 2u);
  // 1 + 5 + 10 = 16 columns come before the ALP group.
  const size_t WithoutALP = kTime.size() + kXYStatus.size() + kXsYs.size();
  // The header always carries the 11 ALP titles, whether or not the channel is enabled when a
  // frame arrives.
  EXPECT_EQ(File.Header().size(), WithoutALP + 11);
  EXPECT_EQ(std::vector<std::string>(File.Header().end() - 11, File.Header().end()), kALPCounts);
  // A line written while ALP is disabled is not padded: it ends after field 16.
  EXPECT_EQ(File.Records[1].size(), WithoutALP) << "disabled: the line ends after the touch columns";
  EXPECT_EQ(File.Records[2].size(), WithoutALP + 11);
  // The last field is the total "ALP Count", so it reads 4321.
  EXPECT_EQ(File.Records[2].back(), "4321");
}

TEST_F(LogDir, WithoutOptionsEveryLineIsATimeStamp) {
  const TLogFile File = StartAndLog(NoOptions(), 3);
  ASSERT_TRUE(File.WellFormed);
  ASSERT_EQ(File.DataLines(), 3u);
  // Building the stamp as "(00" + i + ")" only works for single-digit frame numbers; three frames
  // keep i at 3 or below.
  for (size_t i = 1; i <= 3; ++i)
    EXPECT_EQ(File.Records[i], std::vector<std::string>{"09:05:07.(00" + std::to_string(i) + ")"});
}

TEST(LogLine, TimeStampIsTwoDigitFieldsAndThreeDigitMillisecondsInParentheses) {
  const std::pair<TWallTime, const char*> Cases[] = {
      {{0, 0, 0, 0}, "00:00:00.(000)"},
      {{23, 59, 59, 999}, "23:59:59.(999)"},
      {{7, 8, 9, 45}, "07:08:09.(045)"},
      {{12, 30, 5, 100}, "12:30:05.(100)"},
  };
  TLogColumns None;
  None.Xs = None.Ys = false;
  TLiveData Live;
  std::vector<char> Buffer(MaxLogLineLength(None));
  for (const auto& [Time, Text] : Cases) {
    // FormatLogLine writes into a buffer sized by MaxLogLineLength and returns the byte count,
    // including the line end.
    const size_t Length = FormatLogLine(None, Live, false, Time, Buffer.data());
    // For example, {7, 8, 9, 45} gives "07:08:09.(045)" followed by CR LF.
    EXPECT_EQ(std::string(Buffer.data(), Length), std::string(Text) + "\r\n");
  }
}

TEST(LogLine, TheLongestValuesFitTheBuffer) {
  TLogColumns c;
  for (const TLogOptionName& Option : LogOptionNames()) c.*Option.Option = true;
  c.Channels.fill(true);
  TLiveData Live;
  // -2147483647 - 1 is INT_MIN, eleven characters as text. It is written this way because the
  // literal 2147483648 does not fit in an int.
  Live.TouchStrength.fill(-2147483647 - 1);
  Live.Area.fill(-2147483647 - 1);
  Live.ALPIndividualCounts.fill(-2147483647 - 1);
  Live.ALPCount = Live.ALPLTAs[0] = -2147483647 - 1;
  Live.FCurrentDeltas.fill(-32768);
  Live.XPos.fill(-1e30f);
  const size_t Max = MaxLogLineLength(c);
  std::vector<char> Buffer(Max);
  const size_t Length = FormatLogLine(c, Live, true, {23, 59, 59, 999}, Buffer.data());
  EXPECT_LE(Length, Max);
  // Length - 2 drops the CR LF. The line must split into exactly as many tab-separated fields as
  // the header, so no value was cut off or merged with its neighbour.
  EXPECT_EQ(logtest::SplitTabs(std::string(Buffer.data(), Length - 2)).size(), logtest::SplitTabs(LogHeader(c)).size());
}

// ---- Log modes ----------------------------------------------------------------------------

TEST_F(LogDir, DecimatedModeLogsTheNthFrameAndEveryNthAfter) {
  struct TCase {
    int Rate, Frames;
    std::vector<int> Logged;  // frame numbers (1-based) that give a line
  };
  // For rate 5 over 16 frames, frames 5, 10 and 15 are logged. With only 4 frames, no line appears
  // at all.
  const TCase Cases[] = {
      {1, 4, {1, 2, 3, 4}}, {5, 4, {}}, {5, 5, {5}}, {5, 16, {5, 10, 15}}, {3, 7, {3, 6}}, {100, 250, {100, 200}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE("rate " + std::to_string(Case.Rate) + ", frames " + std::to_string(Case.Frames));
    // Tick restarts for every case, so frame numbers begin at 1 again while the same logger and
    // log.txt are reused.
    Tick = 0;
    const TLogFile File = StartAndLog(NoOptions(), Case.Frames, TLogMode::EverySample, Case.Rate);
    ASSERT_EQ(File.DataLines(), Case.Logged.size());
    for (size_t i = 0; i < Case.Logged.size(); ++i) {
      char Stamp[32];
      // %03d pads to three digits: frame 5 gives "(005)" and frame 100 gives "(100)".
      std::snprintf(Stamp, sizeof Stamp, "09:05:07.(%03d)", Case.Logged[i]);
      EXPECT_EQ(File.Records[i + 1].at(0), Stamp);
    }
  }
}

TEST_F(LogDir, RateOneLogsTheSameFileAsAllSamples) {
  TLogColumns c;
  c.Deltas = true;
  c.Channels[3] = true;
  const auto Run = [&](TLogMode Mode) {
    Tick = 0;
    std::string Error;
    EXPECT_TRUE(Logger.Start(PathOf("rate.txt"), c, Mode, 1, Error));
    for (int i = 0; i < 6; ++i) {
      // The delta takes the values -20, -13, -6, 1, 8 and 15, one per frame. A dropped or shifted
      // frame would therefore change the records.
      Live.FCurrentDeltas[3] = static_cast<int16_t>(i * 7 - 20);
      Publish(1);
    }
    Logger.Stop();
    return ReadLogFile(PathOf("rate.txt")).Records;
  };
  const auto All = Run(TLogMode::AllSamples);
  const auto Every = Run(TLogMode::EverySample);
  // One header record plus six data lines.
  EXPECT_EQ(All.size(), 7u);
  EXPECT_EQ(All, Every);
}

TEST_F(LogDir, LinesStopWithStopAndAStartTruncatesTheFile) {
  std::string Error;
  ASSERT_TRUE(Logger.Start(PathOf("again.txt"), NoOptions(), TLogMode::AllSamples, 1, Error));
  Publish(4);
  Logger.Stop();
  // After Stop the logger leaves the stream, so the three later frames add nothing and the file
  // keeps 4 lines.
  EXPECT_FALSE(Logger.DoLog());
  EXPECT_EQ(Frames.ListenerCount(), 0);
  Publish(3);
  EXPECT_EQ(ReadLogFile(PathOf("again.txt")).DataLines(), 4u);
  ASSERT_TRUE(Logger.Start(PathOf("again.txt"), NoOptions(), TLogMode::AllSamples, 1, Error));
  Publish(1);
  // The file is read before Stop. Starting again on the same path truncated it, since 1 line
  // remains rather than 5.
  EXPECT_EQ(ReadLogFile(PathOf("again.txt")).DataLines(), 1u) << "every line is in the file while the log is open";
  Logger.Stop();
}

// ---- Failures -------------------------------------------------------------------------------

TEST_F(LogDir, AFileThatCannotBeCreatedGivesAnErrorAndNoLog) {
  std::string Error;
  // The folder does not exist, so the file cannot be created. Start returns false with a message
  // naming the file and never joins the stream.
  EXPECT_FALSE(Logger.Start(PathOf("missing/folder/log.txt"), TLogColumns{}, TLogMode::AllSamples, 1, Error));
  EXPECT_NE(Error.find("log.txt"), std::string::npos) << Error;
  EXPECT_FALSE(Logger.DoLog());
  EXPECT_EQ(Frames.ListenerCount(), 0);
}

TEST_F(LogDir, AHeaderThatCannotBeWrittenGivesAnErrorAndNoLog) {
  std::string Error;
  // /dev/full opens, but every write to it fails with ENOSPC. Here it is the header write that
  // fails.
  EXPECT_FALSE(Logger.Start("/dev/full", TLogColumns{}, TLogMode::AllSamples, 1, Error));
  EXPECT_FALSE(Error.empty());
  EXPECT_FALSE(Logger.DoLog());
  EXPECT_EQ(Frames.ListenerCount(), 0);
}

// Two ways a line stops reaching the disk: the device fills up under the open file, and the file
// size limit is reached part-way through a line.
TEST_F(LogDir, ALineThatCannotBeWrittenStopsTheLogWithOneMessage) {
  // Apply breaks the logger's writes after two lines have been written. Undo, when set, restores
  // any process-wide state the fault changed.
  struct TFault {
    const char* Name;
    std::function<void(TDataLogger&, const std::string& Path, std::function<void()>& Undo)> Apply;
  };
  const TFault Faults[] = {
      {"device full",
       [](TDataLogger&, const std::string& Path, std::function<void()>& Undo) {
         // The logger's own descriptor is the newest one open on Path; /dev/full takes its place.
         for (int Fd = 3; Fd < 1024; ++Fd) {
           char Link[64], Target[4096];
           std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
           // Each /proc/self/fd entry is a link to the file its descriptor has open. readlink does
           // not add a terminator, so only n bytes are compared against Path.
           const ssize_t n = ::readlink(Link, Target, sizeof Target - 1);
           if (n <= 0 || std::string(Target, static_cast<size_t>(n)) != Path) continue;
           const int Full = ::open("/dev/full", O_WRONLY);
           ASSERT_GE(Full, 0);
           // dup2 puts /dev/full under the logger's own descriptor number, so its next write
           // fails. The extra descriptor Full is no longer needed once Fd holds the device.
           ASSERT_EQ(::dup2(Full, Fd), Fd);
           ::close(Full);
           return;
         }
         FAIL() << "the log file is not open";
         Undo = [] {};
       }},
      {"file size limit",
       [](TDataLogger&, const std::string& Path, std::function<void()>& Undo) {
         rlimit Old{};
         ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
         // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring
         // it makes the write fail with EFBIG instead.
         const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
         rlimit Limit = Old;
         // A line is 16 bytes ("09:05:07.(001)" plus CR LF), so 20 bytes of room fit one more line
         // and the first 4 bytes of the next.
         Limit.rlim_cur = std::filesystem::file_size(Path) + 20;  // a line and a half more
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Limit), 0);
         // The limit and the handler apply to the whole process, so both are saved by value and
         // put back after the frames.
         Undo = [Old, OldHandler] {
           ::setrlimit(RLIMIT_FSIZE, &Old);
           std::signal(SIGXFSZ, OldHandler);
         };
       }},
  };
  for (const TFault& Fault : Faults) {
    SCOPED_TRACE(Fault.Name);
    Tick = 0;
    // weakly_canonical resolves links in the temp path, so Path matches the text readlink returns
    // for the logger's descriptor.
    const std::string Path = std::filesystem::weakly_canonical(PathOf("fail.txt")).string();
    std::vector<std::string> Messages;
    Logger.WriteFailed = [&Messages](const std::string& Error) { Messages.push_back(Error); };
    std::string Error;
    ASSERT_TRUE(Logger.Start(Path, NoOptions(), TLogMode::AllSamples, 1, Error)) << Error;
    Publish(2);  // two whole lines of 16 bytes
    std::function<void()> Undo = [] {};
    Fault.Apply(Logger, Path, Undo);
    // Five frames after the fault: the first failing write must stop the log, and the other four
    // must not add more messages.
    Publish(5);
    // Undo runs before the ASSERTs, so a failed check cannot return with the size limit still in
    // place.
    Undo();

    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("fail.txt"), std::string::npos) << Messages[0];
    EXPECT_FALSE(Logger.DoLog());
    EXPECT_EQ(Frames.ListenerCount(), 0) << "the logger no longer listens";
    const TLogFile File = ReadLogFile(Path);
    EXPECT_TRUE(File.WellFormed) << "no half line is left at the end";
    // The two lines written before the fault remain, plus at most the one extra line the size
    // limit has room for.
    EXPECT_GE(File.DataLines(), 2u);
    EXPECT_LE(File.DataLines(), 3u);
    EXPECT_EQ(File.Records.at(1), std::vector<std::string>{"09:05:07.(001)"});
  }
}

// ---- Option names ----------------------------------------------------------------------------

TEST(LogOptions, CommaListsTickExactlyTheNamedOptions) {
  TLogColumns c;
  c.Channels[7] = true;
  std::string Bad;
  // Only the named options end up set; Xs and Ys are cleared. The channel ticks are left alone, so
  // Channels[7] stays true.
  ASSERT_TRUE(ParseLogOptions("counts,alpprox,relx", c, Bad));
  TLogColumns Expected = NoOptions();
  Expected.Counts = Expected.ALPProx = Expected.RelX = true;
  Expected.Channels[7] = true;
  EXPECT_EQ(c, Expected);

  // Each list is rejected as a whole: empty, an empty item, "Y" in upper case, a trailing comma,
  // or the word "all".
  for (const char* Wrong : {"", "xs,,ys", "xs,Y", "counts,", "deltas,all"}) {
    SCOPED_TRACE(Wrong);
    TLogColumns Kept = Expected;
    EXPECT_FALSE(ParseLogOptions(Wrong, Kept, Bad));
    EXPECT_EQ(Kept, Expected) << "a wrong list changes nothing";
  }
  EXPECT_FALSE(ParseLogOptions("xs,Y", c, Bad));
  // Bad receives the first item that names no option.
  EXPECT_EQ(Bad, "Y");

  std::string All;
  // All joins every option name with commas, which switches on every option.
  for (const TLogOptionName& Option : LogOptionNames()) All += (All.empty() ? "" : ",") + std::string(Option.Name);
  ASSERT_TRUE(ParseLogOptions(All, c, Bad));
  for (const TLogOptionName& Option : LogOptionNames()) EXPECT_TRUE(c.*Option.Option) << Option.Name;
}

}  // namespace
