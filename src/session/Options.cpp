/*
 * Turns the arguments into TOptions, or into an exit code and a message that end the program at
 * once. Arguments are read left to right: --help or -h stops with kExitOk, and the first unknown
 * or malformed argument stops with kExitUsage. Otherwise ExitCode stays -1. A later --simulate
 * form overwrites the count set by an earlier one, and --headless may come anywhere.
 */
#include "session/Options.h"

#include <charconv>

namespace {

constexpr const char* kSimulateOption = "--simulate";

// N of "--simulate=N": a decimal number of CTs in 0..kMaxSimulatedCTs; -1 when it is not one.
int ParseCTCount(const std::string& Text) {
  int Count = -1;
  const char* End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Count);
  // from_chars takes no spaces or leading '+', so "+3" and " 3" fail; "3x" stops short of End and
  // fails; a value beyond int fails with result_out_of_range.
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End) return -1;
  // "-1" parses but fails the range check; with kMaxSimulatedCTs at 16, "16" gives 16 and "17"
  // gives -1.
  return Count >= 0 && Count <= kMaxSimulatedCTs ? Count : -1;
}

TOptionsResult UsageError(const std::string& Text) {
  TOptionsResult Result;
  Result.ExitCode = kExitUsage;
  Result.Message = Text + "\nTry --help for the list of options.\n";
  return Result;
}

}  // namespace

TOptionsResult ParseOptions(const std::vector<std::string>& Args) {
  TOptionsResult Result;
  const std::string SimulatePrefix = std::string(kSimulateOption) + "=";
  for (const std::string& Arg : Args) {
    // Help ends parsing only when no earlier argument has already failed.
    if (Arg == "--help" || Arg == "-h") {
      Result.ExitCode = kExitOk;
      Result.Message = OptionsHelpText("ktp8xx-r200");
      return Result;
    }
    if (Arg == "--headless") {
      Result.Options.Headless = true;
    } else if (Arg == kSimulateOption) {
      Result.Options.Simulate = true;
      // The bare option means one CT.
      Result.Options.SimulatedCTs = 1;
    } else if (Arg.rfind(SimulatePrefix, 0) == 0) {
      const int Count = ParseCTCount(Arg.substr(SimulatePrefix.size()));
      if (Count < 0)
        return UsageError("Invalid number of simulated CTs in '" + Arg + "' (0 to " + std::to_string(kMaxSimulatedCTs) + ").");
      Result.Options.Simulate = true;
      // "--simulate=0" selects simulation with no CT plugged at start.
      Result.Options.SimulatedCTs = Count;
    } else {
      return UsageError("Unknown option '" + Arg + "'.");
    }
  }
  return Result;
}

std::string OptionsHelpText(const std::string& ProgramName) {
  return "Usage: " + ProgramName + " [options]\n"
         "\n"
         "Debug and display tool for KTP8XX-R200 trackpad controllers behind a Configuration Tool (CT).\n"
         "\n"
         "Options:\n"
         "  --simulate[=N]  use N simulated CTs (default 1, 0 to " + std::to_string(kMaxSimulatedCTs) + ") instead of USB devices\n"
         "  --headless      run without windows\n"
         "  --help, -h      show this text and exit\n"
         "\n"
         "Qt takes its own settings from the environment, e.g. QT_QPA_PLATFORM=offscreen.\n"
         "\n"
         "Exit codes:\n"
         "  0  normal end (also after --help)\n"
         "  1  the program could not start (no display)\n"
         "  2  wrong command line\n";
}
