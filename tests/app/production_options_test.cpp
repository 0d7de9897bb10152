// The options of the end-of-line check, the learning of limits, the window and the simulated
// modules' faults; and the exit codes --help lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace {

// One command line for ParseOptions, and the verdict the parameterised test expects for it.
struct TCase {
  std::vector<std::string> Args;
  std::string Refused;  // a part of the usage error; empty: accepted
};

// Accepted cases cover check, learn, line report and simulated faults; refused cases mix modes or
// use an option outside the mode it belongs to, each with the fragment of its usage error.
const TCase kCases[] = {
    {{"--simulate=2", "--check", "l.ini"}, ""},
    {{"--check", "l.ini", "--frames", "200", "--unit-id", "PCB-1", "--report", "out", "--results-db",
      "postgresql://line@db/results"},
     ""},
    {{"--learn-limits", "l.ini", "--frames", "300", "--unit-id", "G1"}, ""},
    {{"--simulate", "--show", "production", "--check", "l.ini", "--unit-id", "U"}, ""},
    {{"--simulate=2", "--sim-fault", "2@open:t3r4,noisy:t0r0", "--sim-fault", "noise:6", "--check", "l.ini"}, ""},
    {{"--simulate", "--sim-fault", "compmax:t0r7", "--learn-limits", "l.ini"}, ""},
    {{"--check", "l.ini", "--learn-limits", "m.ini"}, "do not go together"},
    {{"--check", "l.ini", "--log", "x.tsv"}, "--log does not go with them"},
    {{"--learn-limits", "l.ini", "--report", "out"}, "belong to --check"},
    {{"--unit-id", "U"}, "belongs to --check"},
    {{"--simulate", "--show", "production", "--learn-limits", "l.ini"}, "learn mode"},
    {{"--check", "l.ini", "--sim-fault", "open:t3r4"}, "belongs to --simulate"},
    {{"--simulate", "--sim-fault", "open:t15r0", "--check", "l.ini"}, "'open:t15r0' is not a fault"},
    {{"--simulate", "--sim-fault", "short:t1r1", "--check", "l.ini"}, "is not a fault"},
    {{"--simulate", "--sim-fault", "17@open:t1r1", "--check", "l.ini"}, "Invalid CT number"},
    {{"--line-report"}, ""},
    {{"--line-report", "--results-db", "postgresql://line@db/results?sslmode=verify-full", "--since", "2026-03-01",
      "--until", "2026-03-31", "--station", "EOL-2", "--json"},
     ""},
    {{"--line-report", "--html", "out"}, ""},
    {{"--simulate", "--show", "production:line"}, ""},
    {{"--line-report", "--json", "--html", "out"}, "do not go together"},
    {{"--line-report", "--since", "2026-02-30"}, "Invalid value '2026-02-30' of --since"},
    {{"--line-report", "--since", "2026-03-02", "--until", "2026-03-01"}, "is before --since"},
    {{"--line-report", "--check", "l.ini"}, "--check does not go with it"},
    {{"--since", "2026-03-01"}, "belongs to --line-report"},
    {{"--check", "l.ini", "--html", "out"}, "belongs to --line-report"},
};

class ProductionOptions : public testing::TestWithParam<TCase> {};

TEST_P(ProductionOptions, AcceptedOrRefusedWithTheReason) {
  const TCase& Case = GetParam();
  const TOptionsResult R = ParseOptions(Case.Args);
  if (Case.Refused.empty()) {
    // ExitCode -1 means the arguments were accepted and the program carries on; the message
    // streams into the failure output so a wrongly refused case shows its reason.
    EXPECT_EQ(R.ExitCode, -1) << R.Message;
  } else {
    // A refused case must exit with kExitUsage and contain its fragment anywhere in the message,
    // so wording around the fragment can change freely.
    EXPECT_EQ(R.ExitCode, kExitUsage);
    EXPECT_NE(R.Message.find(Case.Refused), std::string::npos) << R.Message;
  }
}

// ValuesIn runs the parameterised test once for each entry of kCases.
INSTANTIATE_TEST_SUITE_P(Production, ProductionOptions, testing::ValuesIn(kCases));

// Check mode sets Headless without being asked; the other values come back as given, with --frames
// parsed to an int.
TEST(ProductionOptions, CheckRunsWithoutWindowsAndKeepsItsDetails) {
  const TOptionsResult R = ParseOptions(
      {"--check", "l.ini", "--frames", "250", "--unit-id", "PCB-9", "--report", "out", "--results-db", "r.sqlite"});
  ASSERT_EQ(R.ExitCode, -1) << R.Message;
  EXPECT_TRUE(R.Options.Headless);
  EXPECT_EQ(R.Options.CheckLimits, "l.ini");
  EXPECT_EQ(R.Options.Frames, 250);
  EXPECT_EQ(R.Options.UnitId, "PCB-9");
  EXPECT_EQ(R.Options.ReportDir, "out");
  EXPECT_EQ(R.Options.ResultsDb, "r.sqlite");
}

// A "2@" prefix ties that fault list to CT 2, and a list without a prefix lands at CT 0. The
// expected channel indices are Tx times ten plus Rx: t3r4 gives 34, and t1r1:t1r2 gives 11 and 12.
// A short names two channels, so both are Shorted, while 13 stays None.
TEST(ProductionOptions, FaultsBelongToTheirCt) {
  const TOptionsResult R = ParseOptions(
      {"--simulate=2", "--sim-fault", "2@open:t3r4,short:t1r1:t1r2", "--sim-fault", "noise:6", "--check", "l"});
  ASSERT_EQ(R.ExitCode, -1) << R.Message;
  ASSERT_EQ(R.Options.SimulatedFaults.size(), 2u);
  const auto& [Ct, Faults] = R.Options.SimulatedFaults[0];
  EXPECT_EQ(Ct, 2);
  EXPECT_EQ(Faults.At(34), TSimChannelFault::Open);
  EXPECT_EQ(Faults.At(11), TSimChannelFault::Shorted);
  EXPECT_EQ(Faults.At(12), TSimChannelFault::Shorted);
  EXPECT_EQ(Faults.At(13), TSimChannelFault::None);
  // The second --sim-fault forms its own entry, so noise:6 does not merge into CT 2's faults.
  EXPECT_EQ(R.Options.SimulatedFaults[1].first, 0);
  EXPECT_EQ(R.Options.SimulatedFaults[1].second.NoisePeakToPeak, 6);
}

// The line report is headless too; its dates and station come back as the strings given.
TEST(ProductionOptions, LineReportRunsAloneWithItsPeriod) {
  const TOptionsResult R =
      ParseOptions({"--line-report", "--since", "2026-03-01", "--until", "2026-03-02", "--station", "EOL-2"});
  ASSERT_EQ(R.ExitCode, -1) << R.Message;
  EXPECT_TRUE(R.Options.LineReport);
  EXPECT_TRUE(R.Options.Headless);
  EXPECT_EQ(R.Options.Since, "2026-03-01");
  EXPECT_EQ(R.Options.Until, "2026-03-02");
  EXPECT_EQ(R.Options.Station, "EOL-2");
}

// The help text is searched by substring. The exit-code lines carry two leading spaces, so
// changing their indentation fails this test.
TEST(ProductionOptions, HelpListsTheCheckAndItsExitCodes) {
  const std::string Help = OptionsHelpText("ktp8xx-r200");
  for (const char* Text :
       {"--check LIMITS", "--learn-limits FILE", "--results-db FILE|URL", "--sim-fault", "--show production",
        "  12  --check: at least one unit failed", "  13  --check, --learn-limits: cannot test",
        "  15  --learn-limits: a unit failed the hard limits", "--line-report",
        "cannot-test runs, learn runs and runs without a unit ID are left out", "  16  --line-report",
        "  17  --line-report", "--show production:line", "sslmode"})
    EXPECT_NE(Help.find(Text), std::string::npos) << Text;
}

}  // namespace
