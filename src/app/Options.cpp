/*
 * Turns the command line into a TOptions value, or into a usage error with its exit code and
 * message, and builds the help text. ParseOptions hands the arguments to a QCommandLineParser and
 * reads the switches and --simulate. It then gives each value option to its entry in
 * kValueOptions, whose Apply parses the value and stores it. A fixed chain of checks then refuses
 * options that do not belong together, and the first failing check supplies the message. The line
 * report, production check and tune checks also switch Headless on, and the later headless test
 * relies on that. The functions outside the anonymous namespaces have external linkage for use by
 * other code.
 */
#include "app/Options.h"

#include <QCommandLineParser>
#include <QDate>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>

#include "common/Virelo.h"
#include "liveview/DisplayPresets.h"
#include "settings/SettingsUnit.h"

namespace {

// Only this exact argument is rewritten to "--simulate=1" before parsing; every other spelling
// reaches the parser unchanged.
constexpr const char* kSimulateOption = "--simulate";

// A whole decimal number in Min..Max; nothing when the text is not one.
std::optional<int> ParseInteger(const std::string& Text, int Min, int Max) {
  int Value = 0;
  const char* End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  // from_chars takes no '+' and no leading spaces, and the ptr test refuses trailing text. So "12"
  // in 1..100 gives 12, "12x" stops at 'x' and gives nothing, and "0" with Min 1 gives nothing. A
  // number beyond int's range sets ec to result_out_of_range and also gives nothing.
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End || Value < Min || Value > Max) return std::nullopt;
  return Value;
}

// A positive decimal number of seconds ("2", "0.5").
std::optional<double> ParseSeconds(const std::string& Text) {
  double Value = 0;
  const char* End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  // The floating-point from_chars also reads "inf" and "nan", so isfinite is needed. "1e3" is
  // accepted as 1000, "0.5" as half a second, and "0" and "-1" fail the Value <= 0 test.
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End || !std::isfinite(Value) || Value <= 0)
    return std::nullopt;
  return Value;
}

// The --answer words are compared case-sensitively: "OK" or "Yes" give nothing and so end in a
// usage error.
std::optional<THeadlessAnswer> ParseAnswer(const std::string& Text) {
  if (Text == "ok" || Text == "yes") return THeadlessAnswer::Accept;
  if (Text == "cancel" || Text == "no") return THeadlessAnswer::Decline;
  return std::nullopt;
}

bool IsDate(const std::string& Text) {
  // The length test demands YYYY-MM-DD with a zero-padded month and day, and isValid then refuses
  // days the calendar lacks. Equal-length text lets LineReportError compare two dates as plain
  // strings.
  return Text.size() == 10 && QDate::fromString(QString::fromStdString(Text), Qt::ISODate).isValid();
}

}  // namespace

std::optional<TSimDevice> SimulatedChipByName(std::string Name) {
  // The by-value parameter is lower-cased in place, so --sim-chip takes any letter case; an
  // unknown name gives nothing.
  std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
  if (Name == "ktp810") return TSimDevice::KTP810;
  if (Name == "ktp820") return TSimDevice::KTP820;
  if (Name == "ktp830") return TSimDevice::KTP830;
  return std::nullopt;
}

namespace {

// Every refused command line ends here with kExitUsage and a hint to --help. The Options of this
// fresh result is default-constructed, so nothing parsed before the error is passed on.
TOptionsResult UsageError(const std::string& Text) {
  TOptionsResult Result;
  Result.ExitCode = kExitUsage;
  Result.Message = Text + "\nTry --help for the list of options.\n";
  return Result;
}

// The options that take a value, as "--name VALUE" or "--name=VALUE".
struct TValueOption {
  // Written without dashes: it is the name registered with the parser, the key for Parser.isSet
  // and value, and the "--Name" of the usage error.
  const char* Name;
  const char* Expected;  // for the usage error
  // Parses the value and stores it into Options, returning false when it is invalid. Several
  // entries store before they validate; a false return ends ParseOptions through UsageError, whose
  // fresh result drops that partly filled Options.
  bool (*Apply)(const std::string& Value, TOptions& Options);
};

// Frame counts stop below int's limit: "1500000000" fits in an int but is above this bound, so
// ParseInteger refuses it.
constexpr int kMaxCount = 1'000'000'000;

// Each entry is registered as an option that takes a value, and is applied in this order after
// parsing. Its Expected text follows "Invalid value 'V' of --Name: " in the usage error.
const TValueOption kValueOptions[] = {
    {"every", "a number of frames from 1", [](const std::string& V, TOptions& O) {
       // --every: a status line every N decoded frames instead of the one-per-second default.
       const auto N = ParseInteger(V, 1, kMaxCount);
       if (N) O.Every = *N;
       return N.has_value();
     }},
    {"frames", "a number of frames from 1", [](const std::string& V, TOptions& O) {
       // --frames also gives the idle frame count of --check, which is why ProductionCheckError
       // does not refuse it.
       const auto N = ParseInteger(V, 1, kMaxCount);
       if (N) O.Frames = *N;
       return N.has_value();
     }},
    {"seconds", "a number of seconds above 0", [](const std::string& V, TOptions& O) {
       // Decimal seconds are allowed, so "--seconds 0.5" ends the stream after half a second.
       const auto S = ParseSeconds(V);
       if (S) O.Seconds = *S;
       return S.has_value();
     }},
    {"answer", "ok, yes, cancel or no", [](const std::string& V, TOptions& O) {
       const auto A = ParseAnswer(V);
       if (A) O.Answer = *A;
       return A.has_value();
     }},
    {"log", "a file name", [](const std::string& V, TOptions& O) {
       O.LogFile = V;
       // An empty name such as "--log=" is refused. The same non-empty test guards the file,
       // folder and name options below, and it is the only test they get here.
       return !V.empty();
     }},
    {"log-columns", "a comma list of xs, ys, strength, area, gestures, relx, rely, counts, refs, deltas, prox, "
                    "touch, snap, alpcounts, alplta, alpprox",
     [](const std::string& V, TOptions& O) {
       // ParseLogOptions writes the columns straight into Options. The bad entry it names in Bad
       // is not passed on, so the usage error lists every allowed column.
       std::string Bad;
       return ParseLogOptions(V, O.LogColumns, Bad);
     }},
    {"log-channels", "all or active", [](const std::string& V, TOptions& O) {
       // Any word but "all" keeps the active channels, so the return is what refuses words other
       // than all and active.
       O.LogAllChannels = V == "all";
       return V == "all" || V == "active";
     }},
    {"log-every", "a number of frames from 1 to 100", [](const std::string& V, TOptions& O) {
       // The bounds are the sample-rate constants, which the Expected text gives as 1 to 100.
       const auto N = ParseInteger(V, kMinSampleRate, kMaxSampleRate);
       if (N) O.LogEvery = *N;
       return N.has_value();
     }},
    {"export-hex", "a file name", [](const std::string& V, TOptions& O) {
       O.ExportHex = V;
       return !V.empty();
     }},
    {"hex-type", "bootloader or flash", [](const std::string& V, TOptions& O) {
       // Any word but "flash" maps to Bootloader, so only the returned test refuses a misspelling.
       O.HexType = V == "flash" ? THexType::Flash : THexType::Bootloader;
       return V == "bootloader" || V == "flash";
     }},
    {"address", "two hexadecimal digits from 08 to 77", [](const std::string& V, TOptions& O) {
       O.HexAddress = V;
       // The address is kept as written; ParseDutAddress only decides whether it is valid.
       return ParseDutAddress(V).has_value();
     }},
    {"load-settings", "a file name", [](const std::string& V, TOptions& O) {
       O.LoadSettings = V;
       return !V.empty();
     }},
    {"save-settings", "a file name", [](const std::string& V, TOptions& O) {
       O.SaveSettings = V;
       return !V.empty();
     }},
    {"record", "a file name", [](const std::string& V, TOptions& O) {
       O.RecordFile = V;
       return !V.empty();
     }},
    {"replay", "a file name", [](const std::string& V, TOptions& O) {
       O.ReplayFile = V;
       return !V.empty();
     }},
    {"replay-speed", "a speed factor above 0, or 0 for as fast as possible", [](const std::string& V, TOptions& O) {
       // ParseSeconds refuses zero, so "0" (as fast as possible) is accepted first and ReplaySpeed
       // is not touched. "2" gives twice the recorded pace, and "1001" is stored but refused by
       // the cap of 1000.
       if (V == "0") return true;
       const auto S = ParseSeconds(V);
       if (S) O.ReplaySpeed = *S;
       return S.has_value() && *S <= 1000;
     }},
    {"analyse", "a number of frames from 1", [](const std::string& V, TOptions& O) {
       const auto N = ParseInteger(V, 1, kMaxCount);
       // --analyse counts decoded frames like --frames, with the same bounds.
       if (N) O.Analyse = *N;
       return N.has_value();
     }},
    {"screenshot", "a file name", [](const std::string& V, TOptions& O) {
       O.Screenshot = V;
       return !V.empty();
     }},
    {"after", "a number of seconds above 0", [](const std::string& V, TOptions& O) {
       const auto S = ParseSeconds(V);
       // --after is accepted here in any case; WindowRunError refuses it unless --screenshot or
       // --measure-cpu starts a window run.
       if (S) O.After = *S;
       return S.has_value();
     }},
    {"preset", "2d-minimum, 2d-basic, 2d-advanced, 2d-xy, 3d-minimum, 3d-basic or 3d-advanced",
     [](const std::string& V, TOptions& O) {
       O.Preset = V;
       // PresetByName only validates; the name is stored as written.
       return PresetByName(V).has_value();
     }},
    {"measure-cpu", "a number of seconds above 0", [](const std::string& V, TOptions& O) {
       const auto S = ParseSeconds(V);
       // MeasureCpu above 0 marks a window run in WindowRunError, together with a non-empty
       // Screenshot.
       if (S) O.MeasureCpu = *S;
       return S.has_value();
     }},
    {"report-rate", "a number of frames per second from 1 to 1000", [](const std::string& V, TOptions& O) {
       // A fixed range of 1 to 1000 frames per second. ReportRate stays 0 when the option is
       // absent, and WindowRunError relies on that.
       const auto N = ParseInteger(V, 1, 1000);
       if (N) O.ReportRate = *N;
       return N.has_value();
     }},
    {"show", kShowWindowNames, [](const std::string& V, TOptions& O) {
       O.Show = V;
       // --show takes a settings or dialog window, an analysis window, the gesture demo or a
       // production name. WindowRunError and ProductionCheckError later work out again which kind
       // it is from the stored text.
       return ShowWindowForm(V).has_value() || ShowAnalysisWindow(V).has_value() || V == kShowGestureDemo ||
              ShowsProduction(V);
     }},
    {"update-server", "an http or https address", [](const std::string& V, TOptions& O) {
       O.UpdateServer = V;
       return !V.empty();
     }},
    {"sim-cts", "a comma list of MODEL[:VV.vv[:BUILD[:RELEASE]]], MODEL ub40, ub40a, ud10 or ub50",
     [](const std::string& V, TOptions& O) { return ParseSimulatedCtList(V, O.SimulatedCtList); }},
    {"check", "a limits file", [](const std::string& V, TOptions& O) {
       O.CheckLimits = V;
       return !V.empty();
     }},
    {"learn-limits", "a limits file", [](const std::string& V, TOptions& O) {
       O.LearnLimits = V;
       return !V.empty();
     }},
    {"unit-id", "the unit's identity", [](const std::string& V, TOptions& O) {
       O.UnitId = V;
       return !V.empty();
     }},
    {"report", "a folder", [](const std::string& V, TOptions& O) {
       O.ReportDir = V;
       return !V.empty();
     }},
    {"results-db", "a file name or a postgresql:// address", [](const std::string& V, TOptions& O) {
       O.ResultsDb = V;
       return !V.empty();
     }},
    {"since", "a date YYYY-MM-DD", [](const std::string& V, TOptions& O) {
       O.Since = V;
       return IsDate(V);
     }},
    {"until", "a date YYYY-MM-DD", [](const std::string& V, TOptions& O) {
       O.Until = V;
       return IsDate(V);
     }},
    {"station", "a station's name", [](const std::string& V, TOptions& O) {
       O.Station = V;
       return !V.empty();
     }},
    {"html", "a folder", [](const std::string& V, TOptions& O) {
       O.HtmlDir = V;
       return !V.empty();
     }},
    {"sim-chip", "ktp810, ktp820 or ktp830", [](const std::string& V, TOptions& O) {
       // The optional itself is stored, so a bad name leaves it empty and the return refuses it.
       O.SimulatedChip = SimulatedChipByName(V);
       return O.SimulatedChip.has_value();
     }},
    {"sim-touch", "script, sweep or none", [](const std::string& V, TOptions& O) {
       // "none" keeps the scripted mode and sets SimulatedUntouched instead. Any other word leaves
       // SimulatedTouch empty, which the return reports as invalid.
       if (V == "script") O.SimulatedTouch = TSimTouchMode::Script;
       if (V == "sweep") O.SimulatedTouch = TSimTouchMode::Sweep;
       if (V == "none") O.SimulatedTouch = TSimTouchMode::Script;
       O.SimulatedUntouched = V == "none";
       return O.SimulatedTouch.has_value();
     }},
    {"sim-threshold-scale", "reference or counts", [](const std::string& V, TOptions& O) {
       // Only the two words set the scale; anything else leaves it empty, and the option is
       // refused.
       if (V == "reference") O.SimulatedThresholdScale = TSimThresholdScale::Reference;
       if (V == "counts") O.SimulatedThresholdScale = TSimThresholdScale::Counts;
       return O.SimulatedThresholdScale.has_value();
     }},
    {"idle-seconds", "a number of seconds above 0", [](const std::string& V, TOptions& O) {
       const auto S = ParseSeconds(V);
       // --idle-seconds and --touch-seconds are refused later by TuneError unless --tune is given.
       if (S) O.IdleSeconds = *S;
       return S.has_value();
     }},
    {"touch-seconds", "a number of seconds above 0", [](const std::string& V, TOptions& O) {
       const auto S = ParseSeconds(V);
       if (S) O.TouchSeconds = *S;
       return S.has_value();
     }},
    {"rules", "a file name", [](const std::string& V, TOptions& O) {
       O.TuneRules = V;
       return !V.empty();
     }},
    {"tuned-settings", "a file name", [](const std::string& V, TOptions& O) {
       O.TunedSettings = V;
       return !V.empty();
     }},
    {"idle-from", "a recording's file name", [](const std::string& V, TOptions& O) {
       O.IdleFrom = V;
       return !V.empty();
     }},
    {"touch-from", "a recording's file name", [](const std::string& V, TOptions& O) {
       O.TouchFrom = V;
       return !V.empty();
     }},
};

// --tune runs without windows; its details need it, --prove needs --apply.
std::optional<std::string> TuneError(TOptions& Options, const QCommandLineParser& Parser) {
  // Without --tune, each tuning detail is refused by name, the first set one in this list's order.
  if (!Options.Tune) {
    for (const char* Detail :
         {"apply", "prove", "idle-seconds", "touch-seconds", "rules", "tuned-settings", "idle-from", "touch-from"})
      if (Parser.isSet(Detail)) return std::string("--") + Detail + " belongs to --tune.";
    return std::nullopt;
  }
  if (Options.TuneProve && !Options.TuneApply) return "--prove proves what --apply wrote: add --apply.";
  if (!Options.TunedSettings.empty() && !Options.TuneApply) return "--tuned-settings saves what --apply wrote: add --apply.";
  // Session, hex, recording, settings-file and production options are refused. --json, --answer
  // and --report are not listed, so they stay usable with --tune.
  for (const char* Other : {"screenshot", "measure-cpu", "show", "every", "frames", "seconds", "log", "export-hex",
                            "record", "replay", "analyse", "load-settings", "save-settings", "check", "learn-limits"})
    if (Parser.isSet(Other)) return std::string("--tune: --") + Other + " does not go with it.";
  // Setting Headless here lets the later UsesHeadlessOptions test accept --json and --answer with
  // --tune. ParseOptions calls this after ProductionCheckError, so the --show production test
  // there saw Headless as the user gave it.
  Options.Headless = true;
  return std::nullopt;
}

// The window run needs windows and the simulated CTs; its details need the run.
std::optional<std::string> WindowRunError(const TOptions& Options, const QCommandLineParser& Parser) {
  // A window run is --screenshot or --measure-cpu; MeasureCpu stays 0 when its option is absent,
  // because its parser refuses 0.
  const bool Run = !Options.Screenshot.empty() || Options.MeasureCpu > 0;
  if (Run && Options.Headless) return "--screenshot and --measure-cpu need the windows, not --headless.";
  if (Run && !Options.Simulate) return "--screenshot and --measure-cpu run on simulated CTs: add --simulate.";
  if (!Run && (Parser.isSet("after") || Parser.isSet("preset")))
    return "--after and --preset belong to --screenshot or --measure-cpu.";
  if (!Options.Show.empty() && Options.Headless) return "--show needs the windows, not --headless.";
  // ShowWindowForm is tested for presence only: a dialog or settings window opens without a
  // session, so there is no stream to measure or preset to choose.
  if (ShowWindowForm(Options.Show) && (Options.MeasureCpu > 0 || Parser.isSet("preset")))
    return "--show " + Options.Show + " does not start a session: --measure-cpu and --preset do not go with it.";
  if (Options.Show == kShowGestureDemo && (Options.MeasureCpu > 0 || Parser.isSet("preset")))
    return "--show gesture-demo does not go with --measure-cpu and --preset.";
  if (Options.Show == kShowGestureDemo && !Options.Simulate)
    return "--show gesture-demo runs on simulated CTs: add --simulate.";
  // ReportRate is 0 only when --report-rate is absent, because its entry accepts 1 to 1000.
  if (Options.ReportRate != 0 && !Options.Simulate) return "--report-rate sets the simulated CTs' rate: add --simulate.";
  if (!Options.SimulatedCtList.empty() && !Options.Simulate) return "--sim-cts chooses the simulated CTs: add --simulate.";
  if (Options.SimulatedChip && !Options.Simulate) return "--sim-chip chooses the simulated controller: add --simulate.";
  if ((Options.SimulatedTouch || Options.SimulatedThresholdScale) && !Options.Simulate)
    return "--sim-touch and --sim-threshold-scale choose what the simulated module does: add --simulate.";
  return std::nullopt;
}

// The update check runs alone.
std::optional<std::string> UpdateCheckError(const TOptions& Options, const QCommandLineParser& Parser) {
  if (!Options.CheckUpdates) {
    // --update-server is refused without --check-updates, even though it would do nothing
    // otherwise.
    if (Parser.isSet("update-server")) return "--update-server belongs to --check-updates.";
    return std::nullopt;
  }
  // Headless, simulation, window and session options are listed. The line report and production
  // checks refuse --check-updates themselves, from their side.
  for (const char* Other : {"headless", "simulate", "screenshot", "measure-cpu", "show", "every", "json", "frames",
                            "seconds", "answer", "after", "preset", "report-rate", "export-hex"})
    if (Parser.isSet(Other)) return std::string("--check-updates runs alone: --") + Other + " does not go with it.";
  return std::nullopt;
}

// A replay has no CT: nothing to record from it, no answer to give it.
std::optional<std::string> ReplayError(const TOptions& Options, const QCommandLineParser& Parser) {
  if (Options.ReplayFile.empty()) {
    // With no replay, --replay-speed has nothing to pace.
    if (Parser.isSet("replay-speed")) return "--replay-speed belongs to --replay.";
    return std::nullopt;
  }
  // A replay takes its frames from a file, so there is no CT input to record.
  if (!Options.RecordFile.empty()) return "--record and --replay do not go together.";
  return std::nullopt;
}

// --sim-fault [N@]LIST, as often as wanted: the faults of simulated CT N, or of every one.
std::optional<std::string> SimFaultsError(const QCommandLineParser& Parser, TOptions& Options) {
  // Each occurrence of --sim-fault is read. The kValueOptions entries, by contrast, keep only the
  // parser's last value.
  for (const QString& Value : Parser.values("sim-fault")) {
    std::string Text = Value.toStdString();
    // Number 0 stands for every simulated CT. A prefix must be 1 to kMaxSimulatedCTs, so
    // "2@noise:5" gives CT 2 the faults "noise:5", while "0@noise:5" is refused.
    int Number = 0;
    if (const size_t At = Text.find('@'); At != std::string::npos) {
      const auto N = ParseInteger(Text.substr(0, At), 1, kMaxSimulatedCTs);
      if (!N) return "Invalid CT number in '--sim-fault " + Text + "' (1 to " + std::to_string(kMaxSimulatedCTs) + ").";
      Number = *N;
      Text = Text.substr(At + 1);
    }
    TSimFaults Faults;
    std::string Error;
    if (!ParseSimFaults(Text, Faults, Error)) return "Invalid value of --sim-fault: " + Error + ".";
    // Entries keep their command-line order as (number, faults) pairs.
    Options.SimulatedFaults.emplace_back(Number, Faults);
  }
  // Parser.isSet is used because --sim-cts has not yet been applied to Options: ParseOptions calls
  // this before the kValueOptions loop.
  if (!Options.SimulatedFaults.empty() && !Parser.isSet("simulate") && !Parser.isSet("sim-cts"))
    return "--sim-fault belongs to --simulate.";
  return std::nullopt;
}

// The line report runs alone, without windows; its details need it.
std::optional<std::string> LineReportError(TOptions& Options, const QCommandLineParser& Parser) {
  if (!Options.LineReport) {
    // Without --line-report, its period, station and page options are refused by name.
    for (const char* Detail : {"since", "until", "station", "html"})
      if (Parser.isSet(Detail)) return std::string("--") + Detail + " belongs to --line-report.";
    return std::nullopt;
  }
  // --json and --results-db are not listed, so they stay usable with the line report.
  for (const char* Other : {"check", "learn-limits", "unit-id", "report", "screenshot", "measure-cpu", "show", "every",
                            "frames", "seconds", "answer", "log", "export-hex", "record", "replay", "analyse",
                            "load-settings", "save-settings", "check-updates", "simulate", "sim-cts", "sim-fault"})
    if (Parser.isSet(Other)) return std::string("--line-report runs alone: --") + Other + " does not go with it.";
  // --html writes a page, and --json would print the report instead.
  if (Options.Json && !Options.HtmlDir.empty()) return "--json and --html do not go together.";
  // Both values passed IsDate and have the same fixed length, so string order is date order. The
  // same day for both passes, because --until includes its day.
  if (!Options.Since.empty() && !Options.Until.empty() && Options.Until < Options.Since)
    return "--until " + Options.Until + " is before --since " + Options.Since + ".";
  // Headless lets the later headless test accept --json, and makes WindowRunError refuse --show.
  Options.Headless = true;
  return std::nullopt;
}

// The check and the learning run without windows, on their own; their details need them.
std::optional<std::string> ProductionCheckError(TOptions& Options, const QCommandLineParser& Parser) {
  // LineReportError has already refused --check, --learn-limits, --unit-id and --report, and
  // --results-db belongs to the line report. So the "belongs to --check" test must not run here.
  if (Options.LineReport) return std::nullopt;
  const bool Check = !Options.CheckLimits.empty(), Learn = !Options.LearnLimits.empty();
  if (Check && Learn) return "--check and --learn-limits do not go together.";
  // The window: --check names its limits file and runs a test once it is up.
  if (ShowsProduction(Options.Show)) {
    if (Learn) return "--learn-limits does not go with --show production: the window has its learn mode.";
    if (Options.Headless) return "--show production needs the windows, not --headless.";
    return std::nullopt;
  }
  if (!Check && !Learn) {
    // --report is also accepted with --tune, which writes its tuning report there. --results-db
    // and --unit-id need a check, a learning run or the production window.
    for (const std::string Detail : {"unit-id", "report", "results-db"})
      if (Parser.isSet(QString::fromStdString(Detail)) && !ShowsProduction(Options.Show) && !(Detail == "report" && Options.Tune))
        return std::string("--") + Detail + " belongs to --check, --learn-limits or --show production.";
    return std::nullopt;
  }
  // --frames, --answer and --json are not listed: the check uses them for its idle frames, the
  // stimulus question and its output.
  for (const char* Other : {"screenshot", "measure-cpu", "show", "every", "seconds", "log", "export-hex", "record",
                            "replay", "analyse", "load-settings", "save-settings", "check-updates"})
    if (Parser.isSet(Other)) return std::string("--check and --learn-limits: --") + Other + " does not go with them.";
  // Learning measures good units into the limits file, and stores no results and writes no
  // reports.
  if (Learn && (Parser.isSet("report") || Parser.isSet("results-db")))
    return "--report and --results-db belong to --check.";
  // Headless lets --frames and --answer pass the headless test that follows.
  Options.Headless = true;
  return std::nullopt;
}

bool UsesHeadlessOptions(const TOptions& Options) {
  // Each field is compared with the value it keeps when its option is absent (0, false, Decline or
  // empty). So --answer counts only when it is ok or yes.
  return Options.Every != 0 || Options.Json || Options.Frames != 0 || Options.Seconds != 0 ||
         Options.Answer != THeadlessAnswer::Decline || !Options.LogFile.empty() || !Options.ExportHex.empty() ||
         !Options.RecordFile.empty() || !Options.ReplayFile.empty() || Options.Analyse != 0;
}

// The argument as the user wrote it for an option the parser did not know.
std::string WrittenAs(const std::vector<std::string>& Args, const QString& Name) {
  // Qt names the unknown option without dashes. The first argument whose part before '=' is that
  // name with one or two dashes is returned, so "--colour=red" is reported as "--colour". With no
  // match, two dashes are put before the name.
  const std::string Plain = Name.toStdString();
  for (const std::string& Arg : Args) {
    const std::string Bare = Arg.substr(0, Arg.find('='));
    if (Bare == "--" + Plain || Bare == "-" + Plain) return Bare;
  }
  return "--" + Plain;
}

// A version as the setup window shows it: two hexadecimal digits, ".", two more.
std::optional<uint32_t> ParseFirmwareVersion(const std::string& Text) {
  // "01.06" passes both tests, and its digits "0106" read as hexadecimal give 0x0106, which is
  // 262. "1.6" fails the length test.
  if (Text.size() != 5 || Text[2] != '.') return std::nullopt;
  const std::string Digits = Text.substr(0, 2) + Text.substr(3);
  if (!std::all_of(Digits.begin(), Digits.end(), [](unsigned char C) { return std::isxdigit(C) != 0; })) return std::nullopt;
  uint32_t Value = 0;
  // The from_chars result is not checked: all four characters are already hexadecimal digits, and
  // four of them always fit in uint32_t.
  std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value, 16);
  return Value;
}

std::optional<TSimCtChoice> ParseSimulatedCt(const std::string& Text) {
  const std::vector<std::string> Parts = SplitString(Text, ':');
  // MODEL[:VV.vv[:BUILD[:RELEASE]]] has at most four parts, so more colons refuse the entry.
  if (Parts.size() > 4) return std::nullopt;
  std::string Name = Parts[0];
  // The name is upper-cased before the comparison, so only upper-case names in kCtModels can
  // match, whatever case the user typed.
  std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::toupper(C); });
  const auto Model = std::find_if(std::begin(kCtModels), std::end(kCtModels),
                                  [&](const TCtModelInfo& Info) { return Name == Info.Name; });
  if (Model == std::end(kCtModels)) return std::nullopt;
  // The model's firmware, build and release are the starting values, and parts that are given
  // replace them in order. "ub40:01.06:18" sets version 0x0106 and build 18, and keeps the model's
  // release.
  TSimCtChoice Choice{Model->Model, Model->Firmware, Model->Build, Model->Release};
  if (Parts.size() > 1) {
    const auto Version = ParseFirmwareVersion(Parts[1]);
    if (!Version) return std::nullopt;
    Choice.Version = *Version;
  }
  // Part 2 is the build and part 3 the release, each decimal 0 to 255 so the uint8_t cast keeps
  // the value.
  for (size_t i = 2; i < Parts.size(); ++i) {
    const auto Number = ParseInteger(Parts[i], 0, 255);
    if (!Number) return std::nullopt;
    (i == 2 ? Choice.Build : Choice.Release) = static_cast<uint8_t>(*Number);
  }
  return Choice;
}

}  // namespace

// Entries are parsed into a local list, so CTs is replaced only when every entry is valid and
// there are no more than kMaxSimulatedCTs of them. On failure CTs keeps what it had.
bool ParseSimulatedCtList(const std::string& Text, std::vector<TSimCtChoice>& CTs) {
  std::vector<TSimCtChoice> List;
  for (const std::string& Entry : SplitString(Text, ',')) {
    const auto Choice = ParseSimulatedCt(Entry);
    if (!Choice) return false;
    List.push_back(*Choice);
  }
  if (List.size() > static_cast<size_t>(kMaxSimulatedCTs)) return false;
  CTs = std::move(List);
  return true;
}

std::optional<TFormId> ShowWindowForm(const std::string& Name) {
  if (Name == "updates") return TFormId::WebUpdaterDialog;
  if (Name == "ctsetup") return TFormId::CtSetupForm;
  if (Name == "log") return TFormId::LogForm;
  if (Name == "alp") return TFormId::ALPCompDlg;
  if (Name == "sendcommands") return TFormId::SendCommands;
  // A "settings:PAGE" name opens the settings form as well; the page to show comes from
  // ShowSettingsPage.
  if (Name == "settings" || ShowSettingsPage(Name)) return TFormId::SettingsForm;
  return std::nullopt;
}

std::optional<TAnalysisWindow> ShowAnalysisWindow(const std::string& Name) {
  if (Name == "plot") return TAnalysisWindow::ChannelPlot;
  if (Name == "noise") return TAnalysisWindow::NoiseTable;
  if (Name == "tuning") return TAnalysisWindow::Tuning;
  return std::nullopt;
}

std::optional<int> ShowSettingsPage(const std::string& Name) {
  constexpr std::string_view kPrefix = "settings:";
  // "settings" alone has no colon and gives nothing here; ShowWindowForm accepts it separately.
  // The returned int is the TSettingsPage value of the key after the prefix.
  if (!Name.starts_with(kPrefix)) return std::nullopt;
  const std::optional<TSettingsPage> Page = SettingsPageByKey(Name.substr(kPrefix.size()));
  // Data logging has its own window; its page is never shown.
  if (!Page || *Page == TSettingsPage::DataLog) return std::nullopt;
  return static_cast<int>(*Page);
}

TOptionsResult ParseOptions(const std::vector<std::string>& Args) {
  QCommandLineParser Parser;
  // The switches exist as objects so they can be tested directly. The value options are registered
  // by name in the loop below and looked up by name later.
  const QCommandLineOption Help(QStringList{"h", "help"});
  const QCommandLineOption Headless("headless");
  const QCommandLineOption Json("json");
  // --simulate takes a value named N. A bare --simulate is rewritten below, because the parser
  // would otherwise report a missing value.
  const QCommandLineOption Simulate("simulate", QString(), "N");
  const QCommandLineOption CheckUpdates("check-updates");
  const QCommandLineOption LineReport("line-report");
  const QCommandLineOption Tune("tune");
  const QCommandLineOption Apply("apply");
  const QCommandLineOption Prove("prove");
  Parser.addOptions({Help, Headless, Json, Simulate, CheckUpdates, LineReport, Tune, Apply, Prove});
  for (const TValueOption& Option : kValueOptions) Parser.addOption(QCommandLineOption(Option.Name, QString(), "value"));
  Parser.addOption(QCommandLineOption("sim-fault", QString(), "value"));

  // "--simulate" alone means one simulated CT: the parser wants a value for it.
  QStringList List{"ktp8xx-r200"};
  // The list's first entry is taken by parse as the program name and is not read as an option.
  // Only the exact "--simulate" is rewritten: "--simulate 3" becomes "--simulate=1" plus a
  // positional "3", which is refused below, so a count must be joined with '='.
  for (const std::string& Arg : Args) List << QString::fromStdString(Arg == kSimulateOption ? Arg + "=1" : Arg);
  // parse fails on an unknown option or on a value option without a value. An unknown name is
  // reported as the user wrote it, and other failures use Qt's own error text.
  if (!Parser.parse(List)) {
    if (!Parser.unknownOptionNames().isEmpty())
      return UsageError("Unknown option '" + WrittenAs(Args, Parser.unknownOptionNames().first()) + "'.");
    return UsageError(Parser.errorText().toStdString());
  }
  TOptionsResult Result;
  // --help is tested before every other check, so it wins even over values that would be refused.
  if (Parser.isSet(Help)) {
    Result.ExitCode = kExitOk;
    Result.Message = OptionsHelpText("ktp8xx-r200");
    return Result;
  }
  // A bare word such as "frames" typed without dashes lands here and is reported as an unknown
  // option.
  if (!Parser.positionalArguments().isEmpty())
    return UsageError("Unknown option '" + Parser.positionalArguments().first().toStdString() + "'.");
  TOptions& Options = Result.Options;
  Options.Headless = Parser.isSet(Headless);
  Options.Json = Parser.isSet(Json);
  Options.CheckUpdates = Parser.isSet(CheckUpdates);
  Options.LineReport = Parser.isSet(LineReport);
  Options.Tune = Parser.isSet(Tune);
  Options.TuneApply = Parser.isSet(Apply);
  Options.TuneProve = Parser.isSet(Prove);
  if (Parser.isSet(Simulate)) {
    const std::string Value = Parser.value(Simulate).toStdString();
    // A count of 0 is accepted: simulation is on with no simulated CTs.
    const auto Count = ParseInteger(Value, 0, kMaxSimulatedCTs);
    if (!Count)
      return UsageError("Invalid number of simulated CTs in '--simulate=" + Value + "' (0 to " +
                        std::to_string(kMaxSimulatedCTs) + ").");
    Options.Simulate = true;
    Options.SimulatedCTs = *Count;
  }
  // --sim-fault runs before the value options because it is repeatable and reads every occurrence
  // itself.
  if (const auto Error = SimFaultsError(Parser, Options)) return UsageError(*Error);
  for (const TValueOption& Option : kValueOptions) {
    if (!Parser.isSet(Option.Name)) continue;
    // For an option given more than once, Parser.value returns the last value, so only that one is
    // applied.
    const std::string Value = Parser.value(Option.Name).toStdString();
    if (!Option.Apply(Value, Options))
      return UsageError("Invalid value '" + Value + "' of --" + Option.Name + ": " + Option.Expected + ".");
  }
  // The order of these checks decides which message a bad combination gets. The line report,
  // production check and tune checks must come before the headless test, because they switch
  // Headless on.
  if (const auto Error = UpdateCheckError(Options, Parser)) return UsageError(*Error);
  if (const auto Error = LineReportError(Options, Parser)) return UsageError(*Error);
  if (const auto Error = ProductionCheckError(Options, Parser)) return UsageError(*Error);
  if (const auto Error = TuneError(Options, Parser)) return UsageError(*Error);
  if (!Options.Headless && UsesHeadlessOptions(Options))
    return UsageError("--every, --json, --frames, --seconds, --answer, --log, --export-hex, --record, --replay and --analyse "
                      "belong to --headless.");
  // --hex-type and --address only shape the exported image.
  if (Options.ExportHex.empty() && (Parser.isSet("hex-type") || Parser.isSet("address")))
    return UsageError("--hex-type and --address belong to --export-hex.");
  // The hex export ends the session once the file is written, so a frame or time limit would
  // compete with it.
  if (!Options.ExportHex.empty() && (Options.Frames != 0 || Options.Seconds != 0))
    return UsageError("--export-hex ends the session itself: --frames and --seconds do not go with it.");
  // --check, --learn-limits and --tune refuse these options earlier, so only an explicit
  // --headless allows them here.
  if (!Options.Headless && (!Options.LoadSettings.empty() || !Options.SaveSettings.empty()))
    return UsageError("--load-settings and --save-settings belong to --headless.");
  if (const auto Error = ReplayError(Options, Parser)) return UsageError(*Error);
  // The log details are refused without --log even when each value is valid.
  if (Options.LogFile.empty() && (Parser.isSet("log-columns") || Parser.isSet("log-channels") || Parser.isSet("log-every")))
    return UsageError("--log-columns, --log-channels and --log-every belong to --log.");
  // WindowRunError sees Headless as the earlier checks left it, so --show and --screenshot are
  // refused with an explicit --headless as well.
  if (const auto Error = WindowRunError(Options, Parser)) return UsageError(*Error);
  return Result;
}

std::string OptionsHelpText(const std::string& ProgramName) {
  // The text is built from adjacent string literals. The program name and kMaxSimulatedCTs are its
  // only values worked out at run time, and blank source lines between literals add nothing to the
  // output.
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
         "  --log FILE      write a tab-separated log of every decoded frame to FILE (created or replaced)\n"
         "                  while the session streams; the stream carries what the log needs\n"
         "  --log-columns LIST\n"
         "                    what to log, a comma list of: xs, ys, strength, area, gestures, relx,\n"
         "                    rely, counts, refs, deltas, prox, touch, snap, alpcounts, alplta, alpprox\n"
         "                    (default xs,ys); the ALP values are written only while the chip's ALP\n"
         "                    channel is enabled\n"
         "  --log-channels all|active\n"
         "                    the channels of counts, refs, deltas, prox, touch and snap: all\n"
         "                    150, or those in use on the chip (default active)\n"
         "  --log-every N   log every N-th decoded frame only (1 to 100)\n"
         "  --export-hex FILE\n"
         "                    once the chip's settings are read, merge them into the device's firmware\n"
         "                    image and write it to FILE as Intel HEX, then end the session; an existing\n"
         "                    FILE is replaced only with --answer=yes\n"
         "  --hex-type T    the image: bootloader (default) or flash\n"
         "  --address HH    the DUT address to embed, two hexadecimal digits 08 to 77 (default 74)\n"
         "  --load-settings FILE\n"
         "                    write the settings file FILE (either layout) to the device during the\n"
         "                    start instead of reading the device's settings; a file that is not a valid\n"
         "                    settings file for this device is refused before anything is written\n"
         "  --save-settings FILE\n"
         "                    save the device's settings image to FILE (created or replaced) once the\n"
         "                    start has them; the session then goes on\n"
         "  --record FILE   record every input report of the CT with its time, after a context block\n"
         "                  (CT, controller, settings image, stream definition), from the first frame\n"
         "                  once the settings are read; FILE is created or replaced, each line flushed\n"
         "  --replay FILE   take the frames from a recording instead of a CT; they are decoded and printed\n"
         "                  as a CT's would be, and the session ends at the end of the recording\n"
         "  --replay-speed X  replay at X times the recorded pace (default 0: as fast as possible)\n"
         "  --analyse N     noise and signal per channel in use over N decoded frames, printed instead\n"
         "                  of the status lines, then the end: mean count, peak-to-peak noise and\n"
         "                  standard deviation over the frames without touch or prox on the channel and\n"
         "                  without touch points, mean delta over the frames in touch, and SNR = mean\n"
         "                  delta / peak-to-peak noise; a tab-separated table, or one JSON object per\n"
         "                  channel with --json; the stream carries counts, deltas, touch and prox\n"
         "\n"
         "Window run (with --simulate):\n"
         "  --screenshot FILE  press Start, stream, save the main window as a PNG picture and exit\n"
         "  --after S          seconds of streaming before the picture (default 2)\n"
         "  --preset NAME      choose a display preset once the stream flows: 2d-minimum, 2d-basic,\n"
         "                     2d-advanced, 2d-xy, 3d-minimum, 3d-basic or 3d-advanced\n"
         "  --measure-cpu S    measure the GUI thread's CPU load over S seconds of streaming, print it\n"
         "                     and exit (after the picture, when both are asked for)\n"
         "  --report-rate N    the simulated CTs stream N frames per second\n"
         "  --sim-cts LIST     the simulated CTs, in place of the N of --simulate: a comma list of\n"
         "                     MODEL[:VV.vv[:BUILD[:RELEASE]]], MODEL ub40, ub40a, ud10 or ub50, the\n"
         "                     firmware version as the setup window shows it, build and release\n"
         "                     decimal; what is left out is the model's current firmware\n"
         "                     (e.g. ub40,ub40:01.06:18,ud10:01.20,ub50)\n"
         "  --sim-chip MODEL   the controller behind each simulated CT, with the firmware shipped for\n"
         "                     it: ktp810 (8 Rx by 10 Tx channels, the default), ktp820 (10 by 13) or\n"
         "                     ktp830 (10 by 15)\n"
         "  --show WINDOW      open a window once the main window is up: updates (\"Virelo Web Updates\"),\n"
         "                     ctsetup (\"Configuration Tool Setup\"), log, alp (\"ALP Compensation\"),\n"
         "                     sendcommands, settings, or settings:PAGE for the settings window on PAGE:\n"
         "                     setup, ati, filter, xy, channels, hardware, thresholds, timings, gestures,\n"
         "                     engineering (switches the engineering mode on) or control; with\n"
         "                     --screenshot the picture is of that window, taken after --after seconds\n"
         "                     without starting a session;\n"
         "                     plot (\"Channel Plot\") or noise (\"Noise and SNR\") press Start and open\n"
         "                     once the frames flow, the plot with a few channels in use; the picture\n"
         "                     follows --after seconds later, once a finger is on the pad (plot) or a\n"
         "                     full window of frames has SNR figures (noise), or 15 s after that at most\n"
         "  --show gesture-demo  (with --simulate) press Start and, once the stream flows, launch the\n"
         "                     gesture demo with its gesture settings and the gestures streamed; with\n"
         "                     --screenshot the picture is of the main window --after seconds later\n"
         "  The OpenGL view needs an X display: run under xvfb-run -a with QT_QPA_PLATFORM=xcb.\n"
         "\n"
         "  --show tuning      (with --simulate) the \"Tuning\" window (also Analysis > Tuning...): Start is\n"
         "                     pressed and, once the frames flow, a tuning is measured (the simulated\n"
         "                     module's user keeps off the pad, then sweeps it); the picture shows the\n"
         "                     maps and the proposal's diff\n"
         "  --show production  the \"Production Test\" window: limits file, unit ID (a barcode scanner types\n"
         "                     it, Enter starts the test), verdict with its unit and attempt, failing\n"
         "                     channels, the tests and today's counts from the results database (the\n"
         "                     central server's when one is given; also Analysis > Production\n"
         "                     Test...); --check LIMITS, --unit-id, --report and --results-db fill it in,\n"
         "                     and with --check a test runs once the window is up (the picture of\n"
         "                     --screenshot shows its result). With several CTs each is a socket\n"
         "                     with a tile of its own (unit, progress, verdict, attempt, reason): a\n"
         "                     scan starts the next free socket while the others measure, a scan\n"
         "                     when all are busy is refused naming the unit, and each result stays\n"
         "                     until its socket's next scan; with --check one unit is scanned per\n"
         "                     socket, named <unit-id>-1, -2, ... (UNIT-1, ... without --unit-id)\n"
         "  --show production:line  the same window on its \"Line\" page: the line report's yield,\n"
         "                     failures, capability map and drift from the results database\n"
         "  --sim-fault [N@]LIST\n"
         "                     faults of the simulated modules (of CT N, 1-based, or of every one):\n"
         "                     a comma list of open:CH, noisy:CH, short:CH:CH, ati:CH (ATI error),\n"
         "                     compmax:CH (the target reached only with the compensation at the top\n"
         "                     of its range, no ATI error) and noise:N (peak-to-peak counts of every\n"
         "                     channel), CH written tTrR (Tx row and Rx column, e.g. t3r4); may be\n"
         "                     given more than once\n"
         "\n"
         "  --sim-touch MODE   what the user of the simulated modules does: script (gestures, the\n"
         "                     default), sweep (a finger over every channel, row by row) or none\n"
         "  --sim-threshold-scale SCALE\n"
         "                     how the simulated firmware turns threshold bytes into deltas: reference\n"
         "                     (touch = reference x threshold / 256, the default) or counts (touch =\n"
         "                     4 x threshold, prox = 2 x threshold)\n"
         "\n"
         "Tuning (no windows; the first CT):\n"
         "  --tune             measure the module and propose its thresholds: an idle capture (noise,\n"
         "                     reference, prox and touch bits noise sets; repeated once when a finger\n"
         "                     disturbs it), then a touch capture while a finger sweeps every channel\n"
         "                     (signal per channel), the delta at which prox and touch switch measured\n"
         "                     from the bits, and a proposal from the rules: a table per channel and the\n"
         "                     settings diff (with --json one object per channel and a summary with the\n"
         "                     verdict tuned, proven, needs_attention or cannot_tune)\n"
         "  --apply            write the proposal through the settings transfer and read it back\n"
         "  --prove            after --apply: an idle run must show no prox or touch bit, and a sweep must\n"
         "                     see every channel touch\n"
         "  --idle-seconds S   length of the idle captures (default 10, in the chip's report periods)\n"
         "  --touch-seconds S  the most the touch capture may take (default 120)\n"
         "  --rules FILE       the proposal's rules (key = value lines: touch_set_share 0.75,\n"
         "                     touch_clear_hysteresis 0.125, prox_share 0.40, prox_noise_factor 2,\n"
         "                     min_snr 5, signal_percentile 0.90, min_touched_frames 8)\n"
         "  --tuned-settings FILE\n"
         "                     save the settings after --apply as a settings file\n"
         "  --idle-from REC    a recording (of --record) stands in for the idle capture: every frame of\n"
         "                     it, taken as the chip's would be; it must stream deltas, prox and touch\n"
         "                     and be of the module's channel matrix and thresholds\n"
         "  --touch-from REC   a recording of a finger sweeping the pad stands in for the touch capture;\n"
         "                     with both, no CT is needed (but --apply and --prove need one)\n"
         "  --report DIR       write the tuning's report into DIR: tuning.html (maps of noise, signal,\n"
         "                     SNR and thresholds, the settings diff, the proof), tuning.tsv (one row\n"
         "                     per channel) and the rules used\n"
         "\n"
         "End-of-line check (no windows; every connected CT at once, each in its own session):\n"
         "  --check LIMITS     test the unit behind every CT against the limits file LIMITS: identity,\n"
         "                     electrical, uniformity, noise over the idle frames (and stimulus when\n"
         "                     the limits ask for it), stopping at the first class that fails; one\n"
         "                     JSON object per CT on standard output: verdict (pass, fail or\n"
         "                     cannot_test), unit_id, ct_serial, failures (test, channel, tx, rx, value,\n"
         "                     limit), failed_test, run_id; nothing is written to the chip; with a\n"
         "                     stimulus test in the limits each unit is to be touched after its idle\n"
         "                     frames: --answer=ok stands for the fixture that does it (the question\n"
         "                     goes to standard error), otherwise the unit cannot be tested\n"
         "  --frames N         idle frames of the noise test (default: the limits file's, 500)\n"
         "  --unit-id ID       the unit's identity in the results (several CTs: ID-<CT serial>)\n"
         "  --report DIR       per unit an HTML page (verdict, channel matrix with the failing channels\n"
         "                     and the margin to each limit) and a TSV file of every measurement\n"
         "  --results-db FILE|URL\n"
         "                     store every run: an SQLite file (default: results.sqlite in the\n"
         "                     application data folder) or postgresql://USER@HOST[:PORT]/DB with TLS\n"
         "                     options as a query (?sslmode=verify-full&sslrootcert=FILE; also sslcert,\n"
         "                     sslkey, sslcrl, connect_timeout); runs wait in the local SQLite queue\n"
         "                     while the server is unreachable and are forwarded with the next run, each\n"
         "                     run stored once; the password comes only from the PostgreSQL password\n"
         "                     file (~/.pgpass, PGPASSFILE) or PGPASSWORD: an address with a password is\n"
         "                     refused, and none is printed or stored\n"
         "                     A run without a unit ID is not stored; each run of a unit ID is an\n"
         "                     attempt (\"attempt\" in the JSON line); the limits file's max_attempts=N\n"
         "                     makes the N-th failing attempt a reject (\"reject\": true) and refuses a\n"
         "                     further test in the window; its guard_band=P (percent of the limits'\n"
         "                     width) lists passing values that near a limit as \"marginal\"\n"
         "  --learn-limits FILE\n"
         "                     measure the good unit behind every CT, add it to FILE's statistics\n"
         "                     (FILE is created when missing) and work the limits out again: per channel\n"
         "                     median +- k x MAD over the units, k = 3 + 6 / units, with floors while\n"
         "                     there are few units; a unit that fails the hard limits (a quantity\n"
         "                     beyond its hard.min or hard.max, the compensation at 0 or 255, the ATI\n"
         "                     error flag, a channel in touch or prox) is no golden unit: nothing is\n"
         "                     learnt, FILE is left as it was, and the units and their failures are\n"
         "                     named (exit code 15)\n"
         "\n"
         "Line report (alone, no windows; from the results database):\n"
         "  --line-report      first-pass and final yield, retest rate per day, station, CT and limits\n"
         "                     version; failures by test class and by channel; Cpk per channel and\n"
         "                     quantity; drift alarms. Counting rules: units are distinct unit IDs,\n"
         "                     counted by their judged runs (pass or fail) in time order; first-pass\n"
         "                     yield: units whose first run in the period passed; final yield: units\n"
         "                     whose last run passed; retest rate: units run more than once; a unit\n"
         "                     counts under the day (UTC), station, CT and limits of its first run;\n"
         "                     cannot-test runs, learn runs and runs without a unit ID are left out\n"
         "                     and counted on their own line. Cpk over every judged run of the newest\n"
         "                     limits, once 30 runs have the value: >= 1.33 capable, 1.0 to 1.33\n"
         "                     marginal, below 1.0 not capable. Drift: an alarm when a channel's median\n"
         "                     over the last 50 runs has moved by more than 3 MAD of the units the\n"
         "                     limits were learnt from (the limits file's learn units)\n"
         "  --results-db FILE|URL  the database to read (default: the local results file)\n"
         "  --since DATE       the first day of the period, YYYY-MM-DD in UTC\n"
         "  --until DATE       the last day of the period (included), YYYY-MM-DD in UTC\n"
         "  --station NAME     only that station's runs\n"
         "  --json             the report as one JSON object (default: text)\n"
         "  --html DIR         the report as DIR/line-report.html\n"
         "\n"
         "Update check (alone, no windows):\n"
         "  --check-updates       fetch the version list once and print one JSON object per program:\n"
         "                        name, installed, offered, downloaded and offer (none, download, install)\n"
         "  --update-server URL   the server to ask (http or https; default: the one named in the\n"
         "                        application-state file, else the vendor's)\n"
         "\n"
         "Qt takes its own settings from the environment, e.g. QT_QPA_PLATFORM=offscreen.\n"
         "\n"
         "Exit codes:\n"
         "  0  normal end (also after --help)\n"
         "  1  the program could not start (no display, no memory map)\n"
         "  2  wrong command line\n"
         "  3  headless: no Configuration Tool found\n"
         "  4  headless: the session could not start, or ended by itself (for example the CT was unplugged)\n"
         "  5  headless: the device is not supported\n"
         "  6  --check-updates: the version list could not be fetched or read\n"
         "  7  headless: the log file could not be created or written (the session is ended)\n"
         "  8  headless: the settings file of --load-settings could not be loaded or written to the device,\n"
         "     or the one of --save-settings could not be saved\n"
         "  9  headless: --export-hex could not read the settings, merge them or write the file\n"
         "  10  headless: the recording could not be created or written (the session is ended)\n"
         "  11  headless: the recording cannot be replayed (no context block), or its replay stopped at\n"
         "      a fault (a line that does not parse, a report of the wrong size, a time that goes back,\n"
         "      a last line cut off); the message names the line; --tune: a recording of --idle-from or\n"
         "      --touch-from cannot be read, lacks the deltas, prox or touch bits, or is of another\n"
         "      channel matrix or other thresholds than the module (or the other recording)\n"
         "  12  --check: at least one unit failed (and none could not be tested)\n"
         "  13  --check, --learn-limits: cannot test: no CT, a communication error with a CT, or limits\n"
         "      that do not fit the device or cannot be read (never counted as a failed unit)\n"
         "  14  --check: the verdicts were printed but the results could not be stored\n"
         "  15  --learn-limits: a unit failed the hard limits, so nothing was learnt and the limits\n"
         "      file was left as it was; the units and their failures are named\n"
         "  16  --line-report: the results database could not be read, or the page not written\n"
         "  17  --line-report: the report was given, and a channel raised a drift alarm\n"

         "  18  --tune: cannot tune: the idle capture stayed disturbed, no channel was touched, or the\n"
         "      delta at which the thresholds switch could not be measured\n"
         "  19  --tune --apply: the write, its read-back or --tuned-settings failed (what was written is\n"
         "      undone)\n"
         "  20  --tune: weak or untouched channels need attention, or --prove found prox or touch bits at\n"
         "      rest or channels that did not touch\n"
         "  21  --tune --report: the report folder could not be created or its files written\n";
}
