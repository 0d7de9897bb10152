// The command-line options of the window run: --screenshot, --after, --preset, --measure-cpu,
// --report-rate, the simulated CTs' models of --sim-cts and their controller of --sim-chip.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace {

// The defaults are the values expected when an option is not given: After 2, MeasureCpu 0 and
// ReportRate 0.
struct TRunOptionsCase {
  std::vector<std::string> Args;
  int ExitCode;  // -1: the program runs
  std::string Screenshot;
  double After = 2;
  std::string Preset;
  double MeasureCpu = 0;
  int ReportRate = 0;
};

class WindowRunOptions : public testing::TestWithParam<TRunOptionsCase> {};

// An accepted line must carry every run option as given and must never be headless.
TEST_P(WindowRunOptions, ParsesTheRunAndRefusesWhatCannotRun) {
  const TRunOptionsCase& C = GetParam();
  const TOptionsResult R = ParseOptions(C.Args);
  ASSERT_EQ(R.ExitCode, C.ExitCode) << R.Message;
  if (C.ExitCode != -1) {
    EXPECT_NE(R.Message.find("Try --help"), std::string::npos);
    return;
  }
  EXPECT_EQ(R.Options.Screenshot, C.Screenshot);
  EXPECT_DOUBLE_EQ(R.Options.After, C.After);
  EXPECT_EQ(R.Options.Preset, C.Preset);
  EXPECT_DOUBLE_EQ(R.Options.MeasureCpu, C.MeasureCpu);
  EXPECT_EQ(R.Options.ReportRate, C.ReportRate);
  EXPECT_FALSE(R.Options.Headless);
}

// The refused rows show what each option needs: --screenshot needs --simulate and no --headless,
// "2d" is not a preset, a preset needs something to run, --after needs --screenshot and refuses 0,
// --measure-cpu refuses -1, --report-rate refuses 0 and needs --simulate, and --screenshot needs a
// file.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowRunOptions,
    testing::Values(
        TRunOptionsCase{{"--simulate", "--screenshot", "a.png"}, -1, "a.png"},
        TRunOptionsCase{{"--simulate", "--screenshot=b.png", "--after", "0.5", "--preset", "3d-advanced"}, -1, "b.png",
                        0.5, "3d-advanced"},
        TRunOptionsCase{{"--simulate", "--report-rate", "200", "--measure-cpu", "60"}, -1, "", 2, "", 60, 200},
        TRunOptionsCase{{"--simulate", "--measure-cpu=5", "--preset=2d-xy"}, -1, "", 2, "2d-xy", 5},
        TRunOptionsCase{{"--simulate", "--report-rate=50"}, -1, "", 2, "", 0, 50},
        // Refused.
        TRunOptionsCase{{"--screenshot", "a.png"}, kExitUsage},                              // no simulated CT
        TRunOptionsCase{{"--simulate", "--headless", "--screenshot", "a.png"}, kExitUsage},  // no windows
        TRunOptionsCase{{"--simulate", "--screenshot", "a.png", "--preset", "2d"}, kExitUsage},
        TRunOptionsCase{{"--simulate", "--preset", "2d-basic"}, kExitUsage},                 // nothing to run
        TRunOptionsCase{{"--simulate", "--after", "3"}, kExitUsage},
        TRunOptionsCase{{"--simulate", "--screenshot", "a.png", "--after", "0"}, kExitUsage},
        TRunOptionsCase{{"--simulate", "--measure-cpu", "-1"}, kExitUsage},
        TRunOptionsCase{{"--simulate", "--report-rate", "0"}, kExitUsage},
        TRunOptionsCase{{"--report-rate", "200"}, kExitUsage},                               // no simulated CT
        TRunOptionsCase{{"--simulate", "--screenshot"}, kExitUsage}));                        // no file

// Model names ignore case, and a firmware such as 01.2f becomes two hex bytes, 0x012F. Without a
// firmware, UB40 gets 0x0106, 19, 12 and UB50 gets 0x0100, 1, 12. The third and fourth fields,
// when given, replace the model's values, as ub40's 19 becomes 18 and ub40a gets 2 and 11.
TEST(SimulatedCtOptions, ModelsWithTheirCurrentFirmwareOrTheOneGiven) {
  const TOptionsResult R = ParseOptions({"--simulate", "--sim-cts", "ub40,UB40:01.06:18,ud10:01.2f,ub40a:00.99:2:11,Ub50"});
  ASSERT_EQ(R.ExitCode, -1) << R.Message;
  EXPECT_EQ(R.Options.SimulatedCtList,
            (std::vector<TSimCtChoice>{{TCtModel::UB40, 0x0106, 19, 12},
                                       {TCtModel::UB40, 0x0106, 18, 12},
                                       {TCtModel::UD10, 0x012F, 1, 10},
                                       {TCtModel::UB40A, 0x0099, 2, 11},
                                       {TCtModel::UB50, 0x0100, 1, 12}}));
}

// Refused lists include an empty list, an unknown model, a firmware without a dot, with one digit
// or with a non-hex digit, a third field of 256 or -1, too many fields, a trailing comma, and a
// list of 17 models.
TEST(SimulatedCtOptions, ListsThatAreNotOneAreRefused) {
  for (const char* List : {"", "ub41", "ub40:0106", "ub40:01.6", "ub40:01.0g", "ub40:01.06:256", "ub40:01.06:1:2:3",
                           "ub40,", "ub40:01.06:-1", "ub40,ub40,ub40,ub40,ub40,ub40,ub40,ub40,ub40,ub40,ub40,ub40,ub40,"
                                                     "ub40,ub40,ub40,ub40"})
    EXPECT_EQ(ParseOptions({"--simulate", "--sim-cts", List}).ExitCode, kExitUsage) << List;
  EXPECT_EQ(ParseOptions({"--sim-cts", "ub40"}).ExitCode, kExitUsage) << "needs --simulate";
}

// Chip names ignore case, an unknown name is refused, and without --sim-chip the value stays
// empty.
TEST(SimulatedCtOptions, TheControllerBehindTheCTs) {
  for (const auto& [Name, Chip] : {std::pair{"ktp810", TSimDevice::KTP810}, std::pair{"KTP820", TSimDevice::KTP820},
                                   std::pair{"ktp830", TSimDevice::KTP830}}) {
    const TOptionsResult R = ParseOptions({"--simulate", "--sim-chip", Name});
    ASSERT_EQ(R.ExitCode, -1) << R.Message;
    EXPECT_EQ(R.Options.SimulatedChip, Chip) << Name;
  }
  EXPECT_FALSE(ParseOptions({"--simulate"}).Options.SimulatedChip.has_value()) << "the CT's own default";
  EXPECT_EQ(ParseOptions({"--simulate", "--sim-chip", "ktp840"}).ExitCode, kExitUsage);
  EXPECT_EQ(ParseOptions({"--sim-chip", "ktp830"}).ExitCode, kExitUsage) << "needs --simulate";
}

// The gesture demo is accepted on simulated CTs with a screenshot, but it has no window form. It
// is refused without --simulate, with a preset, with --headless, or under the partial name
// "gesture".
TEST(GestureDemoRunOptions, ShowsTheDemoOnSimulatedCTsOnly) {
  const TOptionsResult R = ParseOptions({"--simulate", "--show", "gesture-demo", "--screenshot", "d.png", "--after", "4"});
  ASSERT_EQ(R.ExitCode, -1) << R.Message;
  EXPECT_EQ(R.Options.Show, kShowGestureDemo);
  EXPECT_FALSE(ShowWindowForm(R.Options.Show).has_value()) << "no window of its own";
  EXPECT_DOUBLE_EQ(R.Options.After, 4);
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"--show", "gesture-demo"}, {"--simulate", "--show", "gesture-demo", "--preset", "2d-basic"},
        {"--simulate", "--headless", "--show", "gesture-demo"}, {"--simulate", "--show", "gesture"}})
    EXPECT_EQ(ParseOptions(Args).ExitCode, kExitUsage) << testing::PrintToString(Args);
}

struct TShowCase {
  std::vector<std::string> Args;
  int ExitCode;  // -1: the program runs
};

class ShowOptions : public testing::TestWithParam<TShowCase> {};

// The analysis windows show a running session; the others open without one.
TEST_P(ShowOptions, TakesTheWindowsByNameAndTheSessionOptionsOnlyForTheAnalysisWindows) {
  const TShowCase& C = GetParam();
  const TOptionsResult R = ParseOptions(C.Args);
  ASSERT_EQ(R.ExitCode, C.ExitCode) << R.Message;
  if (C.ExitCode != -1) return;
  const std::string& Name = R.Options.Show;
  EXPECT_NE(ShowWindowForm(Name).has_value(), ShowAnalysisWindow(Name).has_value()) << Name;
}

// --measure-cpu is taken with plot but refused with log, and a preset is refused with ctsetup.
// Names must match exactly and in case, so "plots" and "Noise" are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ShowOptions,
    testing::Values(TShowCase{{"--show", "plot"}, -1}, TShowCase{{"--show=noise"}, -1},
                    TShowCase{{"--simulate", "--show", "plot", "--screenshot", "p.png", "--after", "3"}, -1},
                    TShowCase{{"--simulate", "--show", "noise", "--screenshot", "n.png", "--preset", "2d-basic"}, -1},
                    TShowCase{{"--simulate", "--show", "plot", "--measure-cpu", "5"}, -1},
                    TShowCase{{"--simulate", "--show", "log", "--screenshot", "l.png"}, -1},
                    // Refused.
                    TShowCase{{"--simulate", "--show", "log", "--measure-cpu", "5"}, kExitUsage},
                    TShowCase{{"--simulate", "--show", "ctsetup", "--screenshot", "c.png", "--preset", "2d-basic"},
                              kExitUsage},
                    TShowCase{{"--simulate", "--headless", "--show", "plot"}, kExitUsage},
                    TShowCase{{"--show", "plot", "--screenshot", "p.png"}, kExitUsage},  // no simulated CT
                    TShowCase{{"--show", "plots"}, kExitUsage}, TShowCase{{"--show", "Noise"}, kExitUsage}));

// Besides the options, the help must name the presets, xvfb-run, the analysis windows with their
// titles, and the gesture demo.
TEST(WindowRunOptionsHelp, NamesTheRunOptionsAndThePresets) {
  const std::string Help = OptionsHelpText("ktp8xx-r200");
  for (const char* Text : {"--screenshot FILE", "--after S", "--preset NAME", "--measure-cpu S", "--report-rate N",
                           "--sim-cts LIST", "--sim-chip MODEL", "2d-minimum", "3d-advanced", "xvfb-run", "plot (\"Channel Plot\")",
                           "noise (\"Noise and SNR\")", "--show gesture-demo"})
    EXPECT_NE(Help.find(Text), std::string::npos) << Text;
}

}  // namespace
