#pragma once
// The program's command-line options and their parsing, free of Qt so that it runs before any
// application object exists.

#include <string>
#include <vector>

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr int kMaxSimulatedCTs = 16;

struct TOptions {
  bool Simulate = false;  // use the simulated HID layer instead of the system's hidapi
  int SimulatedCTs = 0;   // CTs plugged on the simulated bus at start
  bool Headless = false;  // no windows
};

struct TOptionsResult {
  TOptions Options;
  // -1: go on and run the program; otherwise end at once with this code after printing Message
  // (to standard output for kExitOk, to standard error otherwise).
  int ExitCode = -1;
  std::string Message;
};

// Parses the arguments after the program name.
TOptionsResult ParseOptions(const std::vector<std::string>& Args);

// The text of --help: every option and every exit code.
std::string OptionsHelpText(const std::string& ProgramName);
