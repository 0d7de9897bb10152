// Command-line options of the program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace {

// One command line and what parsing must give for it. The last three fields are checked only when
// ExitCode is -1.
struct TOptionsCase {
  std::vector<std::string> Args;
  int ExitCode;  // -1: the program runs
  bool Simulate;
  int SimulatedCTs;
  bool Headless;
};

class OptionsTest : public testing::TestWithParam<TOptionsCase> {};

TEST_P(OptionsTest, ParsesTheCommandLine) {
  const TOptionsCase& c = GetParam();
  const TOptionsResult r = ParseOptions(c.Args);
  EXPECT_EQ(r.ExitCode, c.ExitCode);
  // A refused or help command line stops here, so the Simulate, SimulatedCTs and Headless values
  // in its table row are never checked.
  if (c.ExitCode != -1) return;
  EXPECT_EQ(r.Options.Simulate, c.Simulate);
  EXPECT_EQ(r.Options.SimulatedCTs, c.SimulatedCTs);
  EXPECT_EQ(r.Options.Headless, c.Headless);
  EXPECT_TRUE(r.Message.empty());
}

// --simulate alone means one CT. "=N" accepts 0 to 16 and refuses 17, -1 or anything not wholly
// digits. A later --simulate overrides an earlier one, and --help wins over --headless.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsTest,
    testing::Values(TOptionsCase{{}, -1, false, 0, false},
                    TOptionsCase{{"--simulate"}, -1, true, 1, false},
                    TOptionsCase{{"--simulate=3"}, -1, true, 3, false},
                    TOptionsCase{{"--simulate=0"}, -1, true, 0, false},
                    TOptionsCase{{"--simulate=16"}, -1, true, 16, false},
                    TOptionsCase{{"--headless"}, -1, false, 0, true},
                    TOptionsCase{{"--headless", "--simulate=2"}, -1, true, 2, true},
                    TOptionsCase{{"--simulate=2", "--simulate"}, -1, true, 1, false},
                    TOptionsCase{{"--help"}, kExitOk, false, 0, false},
                    TOptionsCase{{"-h"}, kExitOk, false, 0, false},
                    TOptionsCase{{"--bogus"}, kExitUsage, false, 0, false},
                    TOptionsCase{{"--simulate", "extra"}, kExitUsage, false, 0, false},
                    TOptionsCase{{"--simulate="}, kExitUsage, false, 0, false},
                    TOptionsCase{{"--simulate=x"}, kExitUsage, false, 0, false},
                    TOptionsCase{{"--simulate=2x"}, kExitUsage, false, 0, false},
                    TOptionsCase{{"--simulate=-1"}, kExitUsage, false, 0, false},
                    TOptionsCase{{"--simulate=17"}, kExitUsage, false, 0, false},
                    TOptionsCase{{"--simulated"}, kExitUsage, false, 0, false},
                    TOptionsCase{{"--headless", "--help"}, kExitOk, false, 0, false}));

TEST(OptionsHelp, ListsEveryOptionAndExitCode) {
  const TOptionsResult r = ParseOptions({"--help"});
  // The "0 ", "1 " and "2 " probes only check that exit codes 0 to 2 appear somewhere in the help.
  for (const char* Text : {"--simulate[=N]", "--headless", "--help", "0 ", "1 ", "2 "})
    EXPECT_NE(r.Message.find(Text), std::string::npos) << Text;
}

TEST(OptionsHelp, UnknownOptionIsNamedInTheMessage) {
  // A valid option before the unknown one does not stop the parse. The unknown name is quoted in
  // the message, which also points to --help.
  const TOptionsResult r = ParseOptions({"--simulate", "--frobnicate"});
  EXPECT_EQ(r.ExitCode, kExitUsage);
  EXPECT_NE(r.Message.find("'--frobnicate'"), std::string::npos);
  EXPECT_NE(r.Message.find("--help"), std::string::npos);
}

}  // namespace
