// The headless session's log: its options, a log of the simulated CT's stream that holds one line
// per decoded frame with the values the session decoded, and a log file that cannot be made.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessSession.h"
#include "app/Options.h"
#include "logging/LogFileReader.h"
#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

// ---- Options --------------------------------------------------------------------------------

TEST(HeadlessLogOptions, ParsesTheLogOptions) {
  // Ticked lists the column names expected to be set, in LogOptionNames order. The first case
  // shows that --log alone ticks xs and ys, with active channels and LogEvery 0. Of the
  // --log-every values, 100 is accepted while 0 and 101 are refused. An empty or unknown column
  // list, an unknown channel choice, log options without --log, --log without --headless, and
  // --log without a file name are refused too.
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;  // -1: the program runs
    std::vector<std::string> Ticked;
    bool All = false;
    int Every = 0;
  };
  const TCase Cases[] = {
      {{"--headless", "--log", "a.txt"}, -1, {"xs", "ys"}},
      {{"--headless", "--log=a.txt", "--log-columns=counts,deltas,alpprox", "--log-channels=all"}, -1,
       {"counts", "deltas", "alpprox"}, true},
      {{"--headless", "--log", "a.txt", "--log-channels", "active", "--log-every", "100"}, -1, {"xs", "ys"}, false, 100},
      {{"--headless", "--log", "a.txt", "--log-columns", ""}, kExitUsage, {}},
      {{"--headless", "--log", "a.txt", "--log-columns", "xs,zs"}, kExitUsage, {}},
      {{"--headless", "--log", "a.txt", "--log-channels", "some"}, kExitUsage, {}},
      {{"--headless", "--log", "a.txt", "--log-every", "0"}, kExitUsage, {}},
      {{"--headless", "--log", "a.txt", "--log-every", "101"}, kExitUsage, {}},
      {{"--headless", "--log-columns", "xs"}, kExitUsage, {}},
      {{"--headless", "--log-every", "2"}, kExitUsage, {}},
      {{"--log", "a.txt"}, kExitUsage, {}},
      {{"--headless", "--log"}, kExitUsage, {}},
  };
  for (const TCase& c : Cases) {
    std::string Line;
    for (const std::string& Arg : c.Args) Line += Arg + " ";
    SCOPED_TRACE(Line);
    const TOptionsResult r = ParseOptions(c.Args);
    ASSERT_EQ(r.ExitCode, c.ExitCode) << r.Message;
    if (c.ExitCode != -1) continue;
    EXPECT_EQ(r.Options.LogFile, "a.txt");
    std::vector<std::string> Ticked;
    // Each entry of LogOptionNames pairs a name with a pointer to a bool member of LogColumns, and
    // ".*" reads that flag. The collected names therefore follow the table's order, not the order
    // on the command line.
    for (const TLogOptionName& Option : LogOptionNames())
      if (r.Options.LogColumns.*Option.Option) Ticked.emplace_back(Option.Name);
    EXPECT_EQ(Ticked, c.Ticked);
    EXPECT_EQ(r.Options.LogAllChannels, c.All);
    EXPECT_EQ(r.Options.LogEvery, c.Every);
  }
}

TEST(HeadlessLogOptions, HelpListsTheLogOptionsAndItsExitCode) {
  // Code 7 must be listed for the log, and codes 0 to 6 must all still appear, each with two
  // spaces on both sides.
  const std::string Help = OptionsHelpText("ktp8xx-r200");
  for (const char* Text : {"--log FILE", "--log-columns LIST", "--log-channels all|active", "--log-every N",
                           "alpcounts", "  7  headless: the log file could not be created or written"})
    EXPECT_NE(Help.find(Text), std::string::npos) << Text;
  for (int Code = 0; Code <= 6; ++Code)
    EXPECT_NE(Help.find("  " + std::to_string(Code) + "  "), std::string::npos) << "the earlier codes stay";
}

// ---- Sessions -------------------------------------------------------------------------------

class HeadlessLog : public SessionFixture {
protected:
  std::string LogPath() const { return (Folder / "headless.txt").string(); }

  std::ostringstream Out;
  std::ostringstream Err;
};

// What the decoded frame held, written out here under the log's titles.
std::map<std::string, std::string> Expected(const TLiveData& Live) {
  // Point titles are numbered from 1, so k = 0 gives X1, Y1, Strength1 and Area1. The channel
  // arrays are flat with a stride of 10 per Tx row: Tx2Rx3 reads index 23. Positions are cast to
  // long so they print as integers.
  std::map<std::string, std::string> Values;
  for (int k = 0; k < kLivePoints; ++k) {
    const std::string n = std::to_string(k + 1);
    Values["X" + n] = std::to_string(static_cast<long>(Live.XPos[k]));
    Values["Y" + n] = std::to_string(static_cast<long>(Live.YPos[k]));
    Values["Strength" + n] = std::to_string(Live.TouchStrength[k]);
    Values["Area" + n] = std::to_string(Live.Area[k]);
  }
  Values["XY Prev Cycle Time"] = std::to_string(Live.PrevCycleTime);
  Values["XY Number of Touches"] = std::to_string(Live.NoOfTouches);
  Values["Relative X"] = std::to_string(Live.RelXPos);
  Values["XY Gesture Events 1"] = std::to_string(Live.GestureEvents1);
  for (int t = 0; t < kLiveRows; ++t)
    for (int r = 0; r < kLiveColumns; ++r) {
      const std::string Ch = "Tx" + std::to_string(t) + "Rx" + std::to_string(r);
      Values["Count " + Ch] = std::to_string(Live.FCurrentChs[t * 10 + r]);
      Values["Touch " + Ch] = Live.FTouchBools[t * 10 + r] ? "1" : "0";
    }
  return Values;
}

TEST_F(HeadlessLog, LogsEveryDecodedFrameWithTheDecodedValues) {
  // The session uses all eight columns on every channel and stops after 120 frames. Every is 1000,
  // so no status line falls in the run.
  Form.reset();
  TSimBus::Instance().SetManualClock(Ct, false);
  TOptions Options;
  Options.Headless = true;
  Options.Frames = 120;
  Options.Every = 1000;
  Options.LogFile = LogPath();
  std::string Bad;
  ASSERT_TRUE(ParseLogOptions("xs,ys,strength,area,gestures,relx,counts,touch", Options.LogColumns, Bad));
  Options.LogAllChannels = true;
  THeadlessSession Session(*Controller, Options, Out, Err);
  std::vector<std::map<std::string, std::string>> Decoded;
  // The subscription is made before Run, so every decoded frame is recorded. Recorder must stay
  // alive for the whole run.
  TFrameSubscription Recorder =
      Session.Form().Session.Frames.Subscribe([&](const TDecodedFrame& Frame) { Decoded.push_back(Expected(Frame.Live)); });
  ASSERT_EQ(Session.Run(), kExitOk) << Err.str();

  const logtest::TLogFile File = logtest::ReadLogFile(LogPath());
  ASSERT_TRUE(File.Opened);
  EXPECT_TRUE(File.WellFormed);
  ASSERT_FALSE(File.Records.empty());
  // All channels are logged, which is why each of the count and touch column sets adds 150 titles
  // to the fixed total.
  EXPECT_EQ(File.Header().size(), 1u + 5 + 2 + 1 + 20 + 150 + 150);
  ASSERT_GE(File.DataLines(), 120u) << "one line per frame of the session";
  ASSERT_LE(File.DataLines(), Decoded.size());
  // The log starts with the streaming session: its lines are the last frames decoded.
  const size_t First = Decoded.size() - File.DataLines();
  int Touched = 0, Counted = 0;
  for (size_t Line = 1; Line <= File.DataLines(); ++Line) {
    const auto& Values = Decoded[First + Line - 1];
    ASSERT_EQ(File.Records[Line].size(), File.Header().size()) << "line " << Line;
    // Column 0 is never compared. A title without an entry in Values is skipped as well.
    for (size_t Column = 1; Column < File.Header().size(); ++Column) {
      const std::string& Title = File.Header()[Column];
      const auto It = Values.find(Title);
      if (It == Values.end()) continue;
      ASSERT_EQ(File.Records[Line][Column], It->second) << Title << " in line " << Line;
    }
    // Lines where X1 is not 65535, or Count Tx0Rx0 is not 0, prove that the finger and the counts
    // reached the file.
    Touched += File.Field(Line, "X1") != "65535";
    Counted += File.Field(Line, "Count Tx0Rx0") != "0";
  }
  EXPECT_GT(Touched, 0) << "the simulated finger shows in the log";
  EXPECT_GT(Counted, 0) << "the counts are streamed for the log";
  EXPECT_FALSE(Link().PowerOn);
}

TEST_F(HeadlessLog, ActiveChannelsAreTheChannelsInUseOnTheChip) {
  Form.reset();
  TSimBus::Instance().SetManualClock(Ct, false);
  TOptions Options;
  Options.Headless = true;
  Options.Frames = 10;
  Options.Every = 1000;
  Options.LogFile = LogPath();
  // Deltas are added to the default xs and ys columns. LogAllChannels stays false, so only active
  // channels are logged.
  Options.LogColumns.Deltas = true;
  THeadlessSession Session(*Controller, Options, Out, Err);
  ASSERT_EQ(Session.Run(), kExitOk) << Err.str();

  const TChannelGridCells& Grid = Session.Form().SettingsForm.Model.Grid;
  std::vector<std::string> InUse;
  // A channel counts as in use when the settings grid has it in GridTotal and marks it neither
  // disabled nor AC-disabled. The channels are taken row by row, Tx first.
  for (int t = 0; t < kLiveRows; ++t)
    for (int r = 0; r < kLiveColumns; ++r)
      if (Grid.GridTotal[t][r] && !Grid.GridDisabled[t][r] && !Grid.GridAcChDisabled[t][r])
        InUse.push_back("Delta Tx" + std::to_string(t) + "Rx" + std::to_string(r));
  ASSERT_FALSE(InUse.empty());
  ASSERT_LT(InUse.size(), 150u) << "the simulated trackpad leaves channels unused";
  const logtest::TLogFile File = logtest::ReadLogFile(LogPath());
  ASSERT_FALSE(File.Records.empty());
  const std::vector<std::string> Header = File.Header();
  // The header must end with exactly these delta titles, in the same Tx-then-Rx order. The cast to
  // long is for the iterator arithmetic.
  EXPECT_EQ(std::vector<std::string>(Header.end() - static_cast<long>(InUse.size()), Header.end()), InUse);
  EXPECT_EQ(Header.size(), 1 + 5 + 10 + InUse.size());
}

TEST_F(HeadlessLog, ALogFileThatCannotBeMadeEndsTheSessionWithItsExitCode) {
  // One path has no parent folder, so the file cannot be opened. Writes to /dev/full fail with "no
  // space left on device". Both must end with kExitLogFailed.
  for (const std::string& Path : {(Folder / "no" / "folder" / "x.txt").string(), std::string("/dev/full")}) {
    SCOPED_TRACE(Path);
    Form.reset();
    // Err and the window are reset on each pass, so each path is judged only by its own messages.
    Err.str("");
    TSimBus::Instance().SetManualClock(Ct, false);
    TOptions Options;
    Options.Headless = true;
    Options.Frames = 50;
    Options.LogFile = Path;
    THeadlessSession Session(*Controller, Options, Out, Err);
    EXPECT_EQ(Session.Run(), kExitLogFailed);
    EXPECT_NE(Err.str().find("error: Cannot "), std::string::npos) << Err.str();
    EXPECT_FALSE(Link().PowerOn) << "the session is ended cleanly";
  }
}

}  // namespace
}  // namespace sessiontest
