#pragma once
// The line report: what the stored runs say about the line as a whole, for the test engineer and
// the line manager. Worked out by the database (the same SQL on the local SQLite file and on the
// central PostgreSQL server); only aggregates and the last N units' values come back.
//
// Counting rules (also in --help and on the "Line" page):
//   - a run counts when its time (UTC) lies in the period: --since DAY from 00:00, --until DAY to
//     24:00, both in UTC; with --station only that station's runs;
//   - the yield counts units (distinct unit IDs) by their judged runs (pass or fail), in time
//     order; cannot-test runs, learn runs and runs of any other kind are left out of it and
//     counted on their own line;
//   - first-pass yield: units whose first run in the period passed / units;
//     final yield: units whose last run in the period passed / units;
//     retest rate: units run more than once / units; retests: runs beyond each unit's first;
//   - per day, station, CT and limits version a unit counts where its first run was;
//   - marginal: judged runs with passing values within the limits' guard band (still passes);
//   - Pareto: failed runs by the test class that failed, and failing channels by the number of
//     units that failed on them;
//   - capability (Cpk) per channel and quantity over every judged run's value, for the limits
//     version of the newest run, once at least 30 runs have the value:
//     Cpk = min(USL - mean, mean - LSL) / (3 s) (one side with one limit); >= 1.33 capable,
//     1.0 to 1.33 marginal, below 1.0 not capable;
//   - drift: per channel and learnt quantity, the median of the last N (50) judged runs of that
//     limits version against the median of the units the limits were learnt from (the limits
//     file's [unit.N] figures): an alarm when it has moved by more than k (3) x their MAD
//     (the median absolute deviation); channels whose learn units agree exactly (MAD 0) and
//     limits files that are gone are not judged.

#include <optional>
#include <string>
#include <vector>

#include "production/ProductionLimits.h"
#include "production/ResultsStore.h"

struct TLineFilter {
  std::string Since;    // YYYY-MM-DD, empty: from the first run
  std::string Until;    // YYYY-MM-DD, inclusive, empty: to the last run
  std::string Station;  // empty: every station
  int DriftUnits = 50;  // N
  double DriftK = 3;    // k
};

// One group's yield (a day, a station, a CT, a limits version, or all).
struct TYieldRow {
  std::string Key;
  int Units = 0;
  int FirstPass = 0;
  int FinalPass = 0;
  int Runs = 0;
  int Retested = 0;  // units run more than once
  double FirstPassYield() const { return Units ? static_cast<double>(FirstPass) / Units : 0; }
  double FinalYield() const { return Units ? static_cast<double>(FinalPass) / Units : 0; }
  double RetestRate() const { return Units ? static_cast<double>(Retested) / Units : 0; }
  int Retests() const { return Runs - Units; }
};

struct TParetoRow {
  std::string Key;  // a test class, or a channel "t3r4"
  int Channel = -1;
  int Count = 0;
};

enum class TCapabilityClass { Capable, Marginal, NotCapable };
const char* CapabilityClassName(TCapabilityClass Class);  // "capable", "marginal", "not capable"
// The class of a Cpk: >= 1.33 capable, from 1.0 marginal, below not capable.
TCapabilityClass ClassifyCpk(double Cpk);

struct TCapabilityRow {
  TQuantity Quantity = TQuantity::Count;
  int Channel = 0;
  int Runs = 0;
  double Mean = 0;
  double StdDev = 0;
  TRange Limit;
  double Cpk = 0;  // +inf when the values do not vary and lie inside the limits
  TCapabilityClass Class = TCapabilityClass::Capable;
};

struct TDriftRow {
  TQuantity Quantity = TQuantity::Count;
  int Channel = 0;
  double LearnMedian = 0;
  double LearnMad = 0;
  double RecentMedian = 0;
  double Shift = 0;  // |recent - learnt| in MADs
  bool Alarm = false;
};

struct TLineReport {
  TLineFilter Filter;
  TYieldRow Total;
  std::vector<TYieldRow> ByDay, ByStation, ByCt, ByLimits;
  int CannotTest = 0;    // runs left out of the yield
  int Learn = 0;
  int Other = 0;         // other verdicts
  int Unnamed = 0;       // judged runs without a unit ID (left out)
  int MarginalRuns = 0;  // judged runs with values in the guard band
  int MarginalValues = 0;
  std::vector<TParetoRow> FailedTests;     // most first
  std::vector<TParetoRow> FailedChannels;  // most first
  // Capability of the newest limits version's channels with enough runs.
  std::string LimitsHash;
  std::string LimitsFile;
  int Tx = 0, Rx = 0;  // its matrix (from the newest run)
  std::vector<TCapabilityRow> Capability;
  static constexpr int kCapabilityRuns = 30;
  // Drift of the newest limits version; DriftNote says why it was not judged, if so.
  std::vector<TDriftRow> Drift;
  int DriftRuns = 0;
  std::string DriftNote;
  int DriftAlarms() const;
};

// Works the report out from the runs of the store's read connection (the server when one is
// configured); false with the reason when the database cannot be read.
bool BuildLineReport(TResultsStore& Store, const TLineFilter& Filter, TLineReport& Report, std::string& Error);

// The counting rules in a few lines of text.
std::string LineCountingRules();
// The report as one JSON object, as a text for a terminal, and as an HTML page.
std::string LineReportJson(const TLineReport& Report);
std::string LineReportText(const TLineReport& Report);
std::string LineReportHtml(const TLineReport& Report);
// Writes the HTML page to Folder/line-report.html (created when missing); false with the reason.
bool WriteLineReport(const std::string& Folder, const TLineReport& Report, std::string& Page, std::string& Error);
