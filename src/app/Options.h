#pragma once
// The program's command-line options and their parsing (Qt's parser, which needs no application
// object, so that it runs before one exists).

#include <optional>
#include <string>
#include <vector>

#include "common/Forms.h"
#include "files/HexImage.h"
#include "link/CtIds.h"
#include "logging/DataLogger.h"
#include "sim/SimChipConfig.h"
#include "sim/SimFaults.h"

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// Ends of a headless session.
inline constexpr int kExitNoCT = 3;           // no Configuration Tool found
inline constexpr int kExitSessionFailed = 4;  // the session could not start, or ended by itself
inline constexpr int kExitUnsupported = 5;    // the device is not supported
// The update check could not fetch or read the version list.
inline constexpr int kExitUpdateCheckFailed = 6;
inline constexpr int kExitLogFailed = 7;      // the log file could not be created or written
inline constexpr int kExitSettingsFile = 8;   // --load-settings or --save-settings failed
inline constexpr int kExitExportFailed = 9;   // the hex export could not read, merge or write
inline constexpr int kExitRecordFailed = 10;   // the recording could not be created or written
inline constexpr int kExitReplayFailed = 11;  // the recording was refused, or its replay stopped at a fault

// The end-of-line check (--check, --learn-limits).
inline constexpr int kExitUnitFailed = 12;   // at least one unit failed
inline constexpr int kExitCannotTest = 13;   // no CT, a communication error, or limits that do not fit
inline constexpr int kExitResultsNotStored = 14;  // the verdicts stand, but the results could not be stored
inline constexpr int kExitNotLearnt = 15;  // --learn-limits: a unit failed the hard limits; nothing was learnt
inline constexpr int kExitLineReportFailed = 16;  // --line-report: the results or the page could not be read or written
inline constexpr int kExitDriftAlarm = 17;        // --line-report: printed, with a drift alarm

// Tuning (--tune); 15 to 17 belong to other commands.
inline constexpr int kExitCannotTune = 18;       // the captures could not measure what the tuning needs
inline constexpr int kExitTuneNotApplied = 19;   // the write, its read-back or the settings file failed
inline constexpr int kExitTuneNeedsAttention = 20;  // weak or untouched channels, or the proof failed
inline constexpr int kExitTuneReportFailed = 21;    // --report: the folder or its files could not be written

inline constexpr int kMaxSimulatedCTs = 16;

// How the headless session answers the program's questions: OK or Yes, or Cancel or No. A
// question with only an OK button is always answered OK.
enum class THeadlessAnswer { Decline, Accept };

// A simulated CT of --sim-cts: its model and firmware.
struct TSimCtChoice {
  TCtModel Model = TCtModel::UB40;
  uint32_t Version = 0;  // 0x0106 is 01.06
  uint8_t Build = 0;
  uint8_t Release = 0;
  friend bool operator==(const TSimCtChoice&, const TSimCtChoice&) = default;
};

// The --sim-cts list: MODEL[:VV.vv[:BUILD[:RELEASE]]] entries separated by commas; MODEL is ub40,
// ub40a, ud10 or ub50 (any case), the version as the setup window shows it (hexadecimal digits),
// build and release decimal 0 to 255. What is left out is the model's current firmware. False for
// a list that is not one.
bool ParseSimulatedCtList(const std::string& Text, std::vector<TSimCtChoice>& CTs);

struct TOptions {
  bool Simulate = false;  // use the simulated HID layer instead of the system's hidapi
  int SimulatedCTs = 0;   // CTs plugged on the simulated bus at start
  std::vector<TSimCtChoice> SimulatedCtList;  // --sim-cts: the simulated CTs instead of SimulatedCTs default ones
  std::optional<TSimDevice> SimulatedChip;    // --sim-chip: the controller behind each simulated CT
  bool Headless = false;  // no windows
  // --sim-fault [N@]LIST: faults of the N-th simulated CT's module (1-based; without N every one).
  std::vector<std::pair<int, TSimFaults>> SimulatedFaults;
  // --sim-touch script|sweep|none: what the simulated user does on the pad.
  std::optional<TSimTouchMode> SimulatedTouch;
  bool SimulatedUntouched = false;  // --sim-touch none
  // --sim-threshold-scale reference|counts: how the simulated firmware scales its thresholds.
  std::optional<TSimThresholdScale> SimulatedThresholdScale;

  // Tuning without windows: idle and touch captures, the proposal, and on request its write and proof.
  bool Tune = false;             // --tune
  bool TuneApply = false;        // --apply: write the accepted proposal (every row) and read it back
  bool TuneProve = false;        // --prove: after --apply, an idle run and a sweep again
  double IdleSeconds = 10;       // --idle-seconds S
  double TouchSeconds = 120;     // --touch-seconds S: the most the sweep may take
  std::string TuneRules;         // --rules FILE: the proposal's rules (default: the built-in ones)
  std::string TunedSettings;     // --tuned-settings FILE: the settings after --apply saved as a settings file
  std::string IdleFrom;          // --idle-from REC: a recording stands in for the idle capture
  std::string TouchFrom;         // --touch-from REC: ... for the touch capture
  // Both recordings and no --apply: the tuning needs no CT.
  bool TuneWithoutCt() const { return !IdleFrom.empty() && !TouchFrom.empty() && !TuneApply; }

  // The end-of-line check, without windows: every connected CT at once.
  std::string CheckLimits;  // --check FILE: test every unit against the limits in FILE
  std::string LearnLimits;  // --learn-limits FILE: add the units to FILE's statistics, learn its limits
  std::string UnitId;       // --unit-id ID: the unit's identity (barcode) in the results
  std::string ReportDir;    // --report DIR: an HTML page and a TSV file per unit (with --tune: of the tuning)
  std::string ResultsDb;    // --results-db FILE|URL: SQLite file or postgresql:// URL; default SQLite in the data folder
  // The line report, without windows, from the results database.
  bool LineReport = false;  // --line-report
  std::string Since;        // --since YYYY-MM-DD (UTC)
  std::string Until;        // --until YYYY-MM-DD (UTC, inclusive)
  std::string Station;      // --station NAME
  std::string HtmlDir;      // --html DIR: the report as an HTML page in DIR

  // The headless session.
  int Every = 0;          // a status line every N decoded frames; 0: one per second
  bool Json = false;      // JSON lines instead of text
  int Frames = 0;         // end after N decoded frames; 0: no limit
  double Seconds = 0;     // end after S seconds of streaming; 0: no limit
  THeadlessAnswer Answer = THeadlessAnswer::Decline;
  // The headless session's log.
  std::string LogFile;          // --log FILE; empty: no log
  TLogColumns LogColumns;       // --log-columns LIST (the channels follow --log-channels)
  bool LogAllChannels = false;  // --log-channels all; active: the channels in use on the chip
  int LogEvery = 0;             // --log-every N: every N-th frame; 0: every frame
  // The headless hex export: once the settings are read, FILE is written and the session ends.
  std::string ExportHex;                    // --export-hex FILE
  THexType HexType = THexType::Bootloader;  // --hex-type bootloader|flash
  std::string HexAddress = "74";            // --address HH: the DUT address to embed
  // Settings files of the headless session.
  std::string LoadSettings;  // --load-settings FILE: written to the chip at the start instead of reading it
  std::string SaveSettings;  // --save-settings FILE: the image layout saved once the start has the settings
  // Recording and replay of the headless session.
  std::string RecordFile;  // --record FILE: the streaming CT's input reports with their context
  std::string ReplayFile;  // --replay FILE: the frames come from this recording, not from a CT
  double ReplaySpeed = 0;  // --replay-speed X: times scaled by X; 0: as fast as possible
  int Analyse = 0;         // --analyse N: noise and signal per channel over N decoded frames, then the end

  // A window run without the user: Start is pressed, the preset chosen once the stream flows.
  std::string Screenshot;  // --screenshot FILE: the main window saved as a PNG, then the program ends
  double After = 2;        // --after SECONDS of streaming before the picture
  std::string Preset;      // --preset NAME (2d-minimum, ..., 3d-advanced)
  double MeasureCpu = 0;   // --measure-cpu SECONDS: the GUI thread's load over this time, then the end
  int ReportRate = 0;      // --report-rate N: frames per second of the simulated CTs; 0: the chip's rate
  // --show WINDOW: that window opens once the main window's start-up step has run; with
  // --screenshot the picture is of that window, taken without starting a session. The analysis
  // windows (plot, noise) show a session: Start is pressed and they open once the frames flow.
  // --show gesture-demo: Start is pressed and the gesture demo launched once the stream flows;
  // the picture is of the main window with the demo running.
  std::string Show;

  // --check-updates: one update check without windows, one JSON line per program, then the end.
  bool CheckUpdates = false;
  std::string UpdateServer;  // --update-server URL; empty: the application-state file's or the vendor's
};

// The windows that --show opens, by the name given on the command line ("updates", "ctsetup", ...).
inline constexpr const char* kShowWindowNames =
    "updates, ctsetup, log, alp, sendcommands, settings or settings:PAGE (PAGE setup, ati, filter, xy, channels, "
    "hardware, thresholds, timings, gestures, engineering or control), plot, noise, tuning, gesture-demo, production or "
    "production:line";
// The simulated controllers --sim-chip offers (ktp810, ktp820, ktp830, any case), each with the
// firmware shipped for it.
std::optional<TSimDevice> SimulatedChipByName(std::string Name);
std::optional<TFormId> ShowWindowForm(const std::string& Name);
// The settings page of "settings:PAGE" (the page index), nothing for any other name.
std::optional<int> ShowSettingsPage(const std::string& Name);
// The analysis windows of --show, which show a running session: "plot", "noise" and "tuning".
enum class TAnalysisWindow { ChannelPlot, NoiseTable, Tuning };
std::optional<TAnalysisWindow> ShowAnalysisWindow(const std::string& Name);
// --show's name of the gesture demo, which is no window of its own.
inline constexpr const char* kShowGestureDemo = "gesture-demo";
// --show's name of the "Production Test" window, and of its "Line" page.
inline constexpr const char* kShowProduction = "production";
inline constexpr const char* kShowProductionLine = "production:line";
// Whether --show names the "Production Test" window, on any of its pages.
inline bool ShowsProduction(const std::string& Show) { return Show == kShowProduction || Show == kShowProductionLine; }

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
