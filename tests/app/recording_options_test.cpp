// The command-line options of recording, replay and the noise analysis in headless runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace {

// Each row is one command line and what ParseOptions should make of it. Rows refused with
// kExitUsage only need Error to appear in the message; their Record, Replay, Speed and Analyse are
// never compared.
struct TRecordingOptionsCase {
  std::vector<std::string> Args;
  int ExitCode;  // -1: the program runs
  std::string Record, Replay;
  // The defaults are the values expected when an option is absent, so a row without --replay-speed
  // expects ReplaySpeed 0, the same value as the row that gives "--replay-speed 0".
  double Speed = 0;
  int Analyse = 0;
  const char* Error = "";  // the usage message holds this
};

// The table covers these rules: --record and --replay exclude each other, --replay-speed needs
// --replay and refuses -1 but takes 0, --analyse refuses 0, --record= with no file is refused, and
// all three options need --headless.
TEST(RecordingOptions, ParsesRecordReplayAndAnalyseAndRefusesWhatDoesNotGoTogether) {
  const TRecordingOptionsCase Cases[] = {
      {{"--headless", "--record", "s.rec"}, -1, "s.rec"},
      {{"--headless", "--replay=s.rec"}, -1, "", "s.rec"},
      {{"--headless", "--replay", "s.rec", "--replay-speed", "2.5"}, -1, "", "s.rec", 2.5},
      {{"--headless", "--replay", "s.rec", "--replay-speed", "0"}, -1, "", "s.rec", 0},
      {{"--headless", "--analyse", "500", "--json"}, -1, "", "", 0, 500},
      {{"--headless", "--replay", "s.rec", "--analyse=200"}, -1, "", "s.rec", 0, 200},
      {{"--headless", "--record", "a.rec", "--replay", "b.rec"}, kExitUsage, "", "", 0, 0, "do not go together"},
      {{"--headless", "--replay-speed", "2"}, kExitUsage, "", "", 0, 0, "belongs to --replay"},
      {{"--headless", "--replay", "s.rec", "--replay-speed", "-1"}, kExitUsage, "", "", 0, 0, "--replay-speed"},
      {{"--headless", "--analyse", "0"}, kExitUsage, "", "", 0, 0, "--analyse"},
      {{"--headless", "--record="}, kExitUsage, "", "", 0, 0, "--record"},
      {{"--record", "s.rec"}, kExitUsage, "", "", 0, 0, "belong to --headless"},
      {{"--replay", "s.rec"}, kExitUsage, "", "", 0, 0, "belong to --headless"},
      {{"--analyse", "10"}, kExitUsage, "", "", 0, 0, "belong to --headless"},
  };
  for (const TRecordingOptionsCase& c : Cases) {
    std::string Line;
    // The joined line, such as "--headless --record s.rec ", goes to SCOPED_TRACE so that a
    // failure names its row.
    for (const std::string& Arg : c.Args) Line += Arg + " ";
    SCOPED_TRACE(Line);
    const TOptionsResult r = ParseOptions(c.Args);
    // ASSERT_EQ returns from the whole test, so the first row with a wrong exit code ends the
    // checks of every later row.
    ASSERT_EQ(r.ExitCode, c.ExitCode) << r.Message;
    if (c.ExitCode != -1) {
      // A plain substring search, so Error can be any part of the usage message.
      EXPECT_NE(r.Message.find(c.Error), std::string::npos) << r.Message;
      // A refused line yields no options worth comparing, so the field checks below are skipped.
      continue;
    }
    EXPECT_EQ(r.Options.RecordFile, c.Record);
    EXPECT_EQ(r.Options.ReplayFile, c.Replay);
    EXPECT_DOUBLE_EQ(r.Options.ReplaySpeed, c.Speed);
    EXPECT_EQ(r.Options.Analyse, c.Analyse);
  }
}

TEST(RecordingOptions, HelpListsTheOptionsAndTheirExitCodes) {
  // --help puts the help text in Message; the checks need both the option names and the lines of
  // headless exit codes 10 and 11.
  const std::string Help = ParseOptions({"--help"}).Message;
  for (const char* Text : {"--record FILE", "--replay FILE", "--replay-speed X", "--analyse N",
                           "  10  headless: the recording could not be created or written",
                           "  11  headless: the recording cannot be replayed"})
    EXPECT_NE(Help.find(Text), std::string::npos) << Text;
}

}  // namespace
