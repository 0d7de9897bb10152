#include "app/Options.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "liveview/DisplayPresets.h"

namespace {

constexpr const char* kSimulateOption = "--simulate";

// A whole decimal number in Min..Max; nothing when the text is not one.
std::optional<int> ParseInteger(const std::string& Text, int Min, int Max) {
  int Value = 0;
  const char* End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End || Value < Min || Value > Max) return std::nullopt;
  return Value;
}

// A positive decimal number of seconds ("2", "0.5").
std::optional<double> ParseSeconds(const std::string& Text) {
  double Value = 0;
  const char* End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End || !std::isfinite(Value) || Value <= 0)
    return std::nullopt;
  return Value;
}

std::optional<THeadlessAnswer> ParseAnswer(const std::string& Text) {
  if (Text == "ok" || Text == "yes") return THeadlessAnswer::Accept;
  if (Text == "cancel" || Text == "no") return THeadlessAnswer::Decline;
  return std::nullopt;
}

TOptionsResult UsageError(const std::string& Text) {
  TOptionsResult Result;
  Result.ExitCode = kExitUsage;
  Result.Message = Text + "\nTry --help for the list of options.\n";
  return Result;
}

// The options that take a value, as "--name VALUE" or "--name=VALUE".
struct TValueOption {
  const char* Name;
  const char* Expected;  // for the usage error
  bool (*Apply)(const std::string& Value, TOptions& Options);
};

constexpr int kMaxCount = 1'000'000'000;

const TValueOption kValueOptions[] = {
    {"--every", "a number of frames from 1", [](const std::string& V, TOptions& O) {
       const auto N = ParseInteger(V, 1, kMaxCount);
       if (N) O.Every = *N;
       return N.has_value();
     }},
    {"--frames", "a number of frames from 1", [](const std::string& V, TOptions& O) {
       const auto N = ParseInteger(V, 1, kMaxCount);
       if (N) O.Frames = *N;
       return N.has_value();
     }},
    {"--seconds", "a number of seconds above 0", [](const std::string& V, TOptions& O) {
       const auto S = ParseSeconds(V);
       if (S) O.Seconds = *S;
       return S.has_value();
     }},
    {"--answer", "ok, yes, cancel or no", [](const std::string& V, TOptions& O) {
       const auto A = ParseAnswer(V);
       if (A) O.Answer = *A;
       return A.has_value();
     }},
    // --- Display presets and view controls ---
    {"--screenshot", "a file name", [](const std::string& V, TOptions& O) {
       O.Screenshot = V;
       return !V.empty();
     }},
    {"--after", "a number of seconds above 0", [](const std::string& V, TOptions& O) {
       const auto S = ParseSeconds(V);
       if (S) O.After = *S;
       return S.has_value();
     }},
    {"--preset", "2d-minimum, 2d-basic, 2d-advanced, 2d-xy, 3d-minimum, 3d-basic or 3d-advanced",
     [](const std::string& V, TOptions& O) {
       O.Preset = V;
       return PresetByName(V).has_value();
     }},
    {"--measure-cpu", "a number of seconds above 0", [](const std::string& V, TOptions& O) {
       const auto S = ParseSeconds(V);
       if (S) O.MeasureCpu = *S;
       return S.has_value();
     }},
    {"--report-rate", "a number of frames per second from 1 to 1000", [](const std::string& V, TOptions& O) {
       const auto N = ParseInteger(V, 1, 1000);
       if (N) O.ReportRate = *N;
       return N.has_value();
     }},
};

// --- Display presets and view controls ---
// The window run needs windows and the simulated CTs; its details need the run.
std::optional<std::string> WindowRunError(const TOptions& Options, const std::vector<std::string>& Args) {
  const bool Run = !Options.Screenshot.empty() || Options.MeasureCpu > 0;
  const auto Given = [&Args](const std::string& Name) {
    for (const std::string& Arg : Args)
      if (Arg == Name || Arg.rfind(Name + "=", 0) == 0) return true;
    return false;
  };
  if (Run && Options.Headless) return "--screenshot and --measure-cpu need the windows, not --headless.";
  if (Run && !Options.Simulate) return "--screenshot and --measure-cpu run on simulated CTs: add --simulate.";
  if (!Run && (Given("--after") || Given("--preset"))) return "--after and --preset belong to --screenshot or --measure-cpu.";
  if (Options.ReportRate != 0 && !Options.Simulate) return "--report-rate sets the simulated CTs' rate: add --simulate.";
  return std::nullopt;
}

const TValueOption* FindValueOption(const std::string& Arg, std::optional<std::string>& InlineValue) {
  for (const TValueOption& Option : kValueOptions) {
    const std::string Name = Option.Name;
    if (Arg == Name) return &Option;
    if (Arg.rfind(Name + "=", 0) == 0) {
      InlineValue = Arg.substr(Name.size() + 1);
      return &Option;
    }
  }
  return nullptr;
}

bool UsesHeadlessOptions(const TOptions& Options) {
  return Options.Every != 0 || Options.Json || Options.Frames != 0 || Options.Seconds != 0 ||
         Options.Answer != THeadlessAnswer::Decline;
}

}  // namespace

TOptionsResult ParseOptions(const std::vector<std::string>& Args) {
  TOptionsResult Result;
  const std::string SimulatePrefix = std::string(kSimulateOption) + "=";
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& Arg = Args[i];
    std::optional<std::string> InlineValue;
    if (Arg == "--help" || Arg == "-h") {
      Result.ExitCode = kExitOk;
      Result.Message = OptionsHelpText("ktp8xx-r200");
      return Result;
    }
    if (Arg == "--headless") {
      Result.Options.Headless = true;
    } else if (Arg == "--json") {
      Result.Options.Json = true;
    } else if (Arg == kSimulateOption) {
      Result.Options.Simulate = true;
      Result.Options.SimulatedCTs = 1;
    } else if (Arg.rfind(SimulatePrefix, 0) == 0) {
      const auto Count = ParseInteger(Arg.substr(SimulatePrefix.size()), 0, kMaxSimulatedCTs);
      if (!Count)
        return UsageError("Invalid number of simulated CTs in '" + Arg + "' (0 to " + std::to_string(kMaxSimulatedCTs) + ").");
      Result.Options.Simulate = true;
      Result.Options.SimulatedCTs = *Count;
    } else if (const TValueOption* Option = FindValueOption(Arg, InlineValue)) {
      if (!InlineValue && i + 1 >= Args.size()) return UsageError(std::string("Missing value of ") + Option->Name + ".");
      const std::string Value = InlineValue ? *InlineValue : Args[++i];
      if (!Option->Apply(Value, Result.Options))
        return UsageError(std::string("Invalid value '") + Value + "' of " + Option->Name + ": " + Option->Expected + ".");
    } else {
      return UsageError("Unknown option '" + Arg + "'.");
    }
  }
  if (!Result.Options.Headless && UsesHeadlessOptions(Result.Options))
    return UsageError("--every, --json, --frames, --seconds and --answer belong to --headless.");
  // --- Display presets and view controls ---
  if (const auto Error = WindowRunError(Result.Options, Args)) return UsageError(*Error);
  return Result;
}

std::string OptionsHelpText(const std::string& ProgramName) {
  return "Usage: " + ProgramName + " [options]\n"
         "\n"
         "Debug and display tool for KTP8XX-R200 trackpad controllers behind a Configuration Tool (CT).\n"
         "\n"
         "Options:\n"
         "  --simulate[=N]  use N simulated CTs (default 1, 0 to " + std::to_string(kMaxSimulatedCTs) + ") instead of USB devices\n"
         "  --headless      run without windows: start a session on the first CT, stream, and print the\n"
         "                  device line and then status lines on standard output; message-list items go\n"
         "                  to standard error\n"
         "  --help, -h      show this text and exit\n"
         "\n"
         "Headless session:\n"
         "  --every N       a status line every N decoded frames (default: one line per second)\n"
         "  --json          one JSON object per line; the first names the device\n"
         "  --frames N      stop after N decoded frames\n"
         "  --seconds S     stop after S seconds of streaming (decimals allowed)\n"
         "                  Without --frames and --seconds the session runs until interrupted (Ctrl+C).\n"
         "                  At the end the stream stops and the device is powered off.\n"
         "  --answer=A      how questions are answered: ok or yes accept (OK, Yes), cancel or no\n"
         "                  decline (Cancel, No); default: cancel. A notice with only OK gets OK.\n"
         "                  Declining keeps the firmware as it is; every question is shown on standard\n"
         "                  error with the answer given.\n"
         "\n"
         // --- Display presets and view controls ---
         "Window run (with --simulate):\n"
         "  --screenshot FILE  press Start, stream, save the main window as a PNG picture and exit\n"
         "  --after S          seconds of streaming before the picture (default 2)\n"
         "  --preset NAME      choose a display preset once the stream flows: 2d-minimum, 2d-basic,\n"
         "                     2d-advanced, 2d-xy, 3d-minimum, 3d-basic or 3d-advanced\n"
         "  --measure-cpu S    measure the GUI thread's CPU load over S seconds of streaming, print it\n"
         "                     and exit (after the picture, when both are asked for)\n"
         "  --report-rate N    the simulated CTs stream N frames per second\n"
         "  The OpenGL view needs an X display: run under xvfb-run -a with QT_QPA_PLATFORM=xcb.\n"
         "\n"
         "Qt takes its own settings from the environment, e.g. QT_QPA_PLATFORM=offscreen.\n"
         "\n"
         "Exit codes:\n"
         "  0  normal end (also after --help)\n"
         "  1  the program could not start (no display, no memory map)\n"
         "  2  wrong command line\n"
         "  3  headless: no Configuration Tool found\n"
         "  4  headless: the session could not start, or ended by itself (for example the CT was unplugged)\n"
         "  5  headless: the device is not supported\n";
}
