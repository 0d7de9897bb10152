// The tuning's options: recordings in place of its captures, its report, and what does not go
// with it; --help lists them and their exit codes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace {

// Refused is matched as a substring of the message; an empty one means the line must be accepted.
struct TTuneOptionCase {
  std::vector<std::string> Args;
  std::string Refused;  // a part of the usage error; empty: accepted
};

// The rows show that --idle-from and --touch-from are refused without --tune, --report without
// --tune is refused as belonging to --check, an empty --idle-from is an invalid value, --prove
// needs --apply, --tune refuses --replay, and --tune is accepted together with --simulate.
const TTuneOptionCase kTuneOptionCases[] = {
    {{"--tune", "--idle-from", "idle.rec", "--touch-from", "sweep.rec", "--json", "--report", "out"}, ""},
    {{"--tune", "--idle-from", "idle.rec"}, ""},
    {{"--tune", "--touch-from", "sweep.rec", "--apply", "--prove"}, ""},
    {{"--simulate", "--tune", "--apply", "--prove", "--report", "out"}, ""},
    {{"--idle-from", "idle.rec"}, "--idle-from belongs to --tune"},
    {{"--headless", "--touch-from", "sweep.rec"}, "--touch-from belongs to --tune"},
    {{"--report", "out"}, "belongs to --check"},
    {{"--tune", "--idle-from", ""}, "Invalid value '' of --idle-from"},
    {{"--tune", "--prove"}, "add --apply"},
    {{"--tune", "--replay", "run.rec"}, "--tune: --replay does not go with it"},
};

class TuneOptions : public testing::TestWithParam<TTuneOptionCase> {};

TEST_P(TuneOptions, AcceptedOrRefusedWithTheReason) {
  const TTuneOptionCase& Case = GetParam();
  const TOptionsResult R = ParseOptions(Case.Args);
  if (Case.Refused.empty()) {
    EXPECT_EQ(R.ExitCode, -1) << R.Message;
    // Every accepted row expects Headless, even rows that never give --headless, so the parser
    // must set it for --tune.
    EXPECT_TRUE(R.Options.Headless);
  } else {
    EXPECT_EQ(R.ExitCode, kExitUsage);
    EXPECT_NE(R.Message.find(Case.Refused), std::string::npos) << R.Message;
  }
}

INSTANTIATE_TEST_SUITE_P(Tuning, TuneOptions, testing::ValuesIn(kTuneOptionCases));

// TuneWithoutCt is true with both recordings and no --apply, false once --apply is added, and
// false with only --idle-from.
TEST(TuneOptionValues, RecordingsAndReportAreKeptAndBothRecordingsNeedNoCt) {
  TOptionsResult R = ParseOptions({"--tune", "--idle-from", "i.rec", "--touch-from", "t.rec", "--report", "out"});
  ASSERT_EQ(R.ExitCode, -1) << R.Message;
  EXPECT_EQ(R.Options.IdleFrom, "i.rec");
  EXPECT_EQ(R.Options.TouchFrom, "t.rec");
  EXPECT_EQ(R.Options.ReportDir, "out");
  EXPECT_TRUE(R.Options.TuneWithoutCt());
  R = ParseOptions({"--tune", "--idle-from", "i.rec", "--touch-from", "t.rec", "--apply"});
  ASSERT_EQ(R.ExitCode, -1) << R.Message;
  EXPECT_FALSE(R.Options.TuneWithoutCt()) << "--apply writes to a chip";
  R = ParseOptions({"--tune", "--idle-from", "i.rec"});
  EXPECT_FALSE(R.Options.TuneWithoutCt());
}

TEST(TuneOptionValues, HelpListsTheOptionsAndTheirExitCodes) {
  // The help from OptionsHelpText must name the three options and the exit code 21 line for --tune
  // --report.
  const std::string Help = OptionsHelpText("ktp8xx-r200");
  for (const char* Text : {"--idle-from REC", "--touch-from REC", "--report DIR", "  21  --tune --report"})
    EXPECT_NE(Help.find(Text), std::string::npos) << Text;
}

}  // namespace
