/*
 * Builds the production line report from the results database and renders it as JSON, as plain
 * text or as an HTML page. BuildLineReport checks the filter's dates, takes the store's read
 * connection and runs Yields, LeftOut, Pareto, Newest, Capability and Drift in that order, each
 * filling its part of one TLineReport. Newest must run before Capability and Drift, because they
 * use the limits hash and limits file of the newest judged run. An SQL failure ends the chain and
 * no report is handed back. The renderers only read a finished report, and WriteLineReport saves
 * the HTML form in a folder it creates.
 */
#include "production/LineReport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <limits>
#include <set>

#include "production/ProductionReport.h"
#include "common/ReportFiles.h"

namespace {

// The quantities that Drift compares with the learnt units; their order here is the order of the
// drift rows.
constexpr TQuantity kLearntQuantities[] = {TQuantity::Count,      TQuantity::Reference, TQuantity::Compensation,
                                           TQuantity::Ratio,      TQuantity::PeakToPeak, TQuantity::StdDev,
                                           TQuantity::Drift};
// With fewer distinct recent runs than this, drift is left unjudged and a note says why.
constexpr int kLeastDriftRuns = 10;

// The period and station as SQL conditions on runs (Prefix: the table's alias with its dot),
// with their values in order.
struct TWindow {
  // Always starts as "1 = 1", so each condition can be appended with " AND".
  QString Where;
  // One value per "?" in Where, in the same order, because Run binds them by position.
  QVariantList Values;
};

// The comparisons are made on text. A timestamp that begins with the Since day sorts at or after
// that bare day. Until is inclusive: it becomes "time <" the following day, so runs at any hour of
// the Until day still count. BuildLineReport has already rejected dates that do not parse.
TWindow WindowOf(const TLineFilter& F, const QString& Prefix) {
  TWindow W{"1 = 1", {}};
  if (!F.Since.empty()) {
    W.Where += " AND " + Prefix + "time >= ?";
    W.Values << QString::fromStdString(F.Since);
  }
  if (!F.Until.empty()) {
    W.Where += " AND " + Prefix + "time < ?";
    W.Values << QDate::fromString(QString::fromStdString(F.Until), Qt::ISODate).addDays(1).toString(Qt::ISODate);
  }
  if (!F.Station.empty()) {
    W.Where += " AND " + Prefix + "station = ?";
    W.Values << QString::fromStdString(F.Station);
  }
  return W;
}

// Forward-only is set before prepare because every caller reads the rows once, in order. Values
// are bound by position. A failure in prepare or in exec leaves the driver's error text in Error.
bool Run(QSqlQuery& Query, const QString& Sql, const QVariantList& Values, std::string& Error) {
  Query.setForwardOnly(true);
  if (!Query.prepare(Sql)) {
    Error = Query.lastError().text().toStdString();
    return false;
  }
  for (int i = 0; i < Values.size(); ++i) Query.bindValue(i, Values[i]);
  if (Query.exec()) return true;
  Error = Query.lastError().text().toStdString();
  return false;
}

// The map creates a row the first time a key is used; after that each call adds this row's counts
// to the group.
void Add(std::map<std::string, TYieldRow>& Groups, const std::string& Key, const TYieldRow& Row) {
  TYieldRow& G = Groups[Key];
  G.Key = Key;
  G.Units += Row.Units;
  G.FirstPass += Row.FirstPass;
  G.FinalPass += Row.FinalPass;
  G.Runs += Row.Runs;
  G.Retested += Row.Retested;
}

// The rows come out in key order, because std::map is sorted; ISO days therefore run oldest first.
std::vector<TYieldRow> Rows(const std::map<std::string, TYieldRow>& Groups) {
  std::vector<TYieldRow> List;
  for (const auto& [Key, Row] : Groups) List.push_back(Row);
  return List;
}

// Takes the vector by value so it can sort its own copy. Empty input gives NaN. An even count
// averages the two middle values: {1, 3, 5, 9} gives (3 + 5) / 2 = 4.
double Median(std::vector<double> Values) {
  if (Values.empty()) return std::nan("");
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// Median absolute deviation about Centre. For {1, 3, 5, 9} about 4, the deviations are {3, 1, 1,
// 5}, which gives a median of 2.
double Mad(const std::vector<double>& Values, double Centre) {
  std::vector<double> Deviations;
  for (double V : Values) Deviations.push_back(std::abs(V - Centre));
  return Median(std::move(Deviations));
}

// Room is the distance from the mean to the nearer finite limit, and it stays infinite when
// neither limit is finite. For a mean of 10, a StdDev of 1 and limits 4..13, Room is min(6, 3) = 3
// and Cpk is 3 / 3 = 1.0. With no spread the result is +inf when the mean is inside or on the
// limits and -inf when it is outside.
double Cpk(double Mean, double StdDev, const TRange& L) {
  const bool Low = std::isfinite(L.Min), High = std::isfinite(L.Max);
  double Room = std::numeric_limits<double>::infinity();
  if (Low) Room = std::min(Room, Mean - L.Min);
  if (High) Room = std::min(Room, L.Max - Mean);
  if (StdDev <= 0) return Room >= 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  return Room / (3 * StdDev);
}

// Only runs inside the window are numbered, so "first" means first within the period. k orders a
// unit's runs by time, then run_id; n is how many it has. A unit judged fail then pass gives n =
// 2, first_pass 0, final_pass 1, and counts once as retested. The unit is filed under the day,
// station, CT and limits of its k = 1 run.
bool Yields(QSqlDatabase& Db, const TLineFilter& F, TLineReport& R, std::string& Error) {
  const TWindow W = WindowOf(F, "");
  // Per unit its first and last judged run in the period; then the units counted per group of
  // their first run.
  const QString Sql =
      "SELECT day, station, ct, limits, COUNT(*), SUM(first_pass), SUM(final_pass), SUM(n), "
      "SUM(CASE WHEN n > 1 THEN 1 ELSE 0 END) FROM (SELECT unit_id, MAX(n) AS n, "
      "MAX(CASE WHEN k = 1 THEN SUBSTR(time, 1, 10) END) AS day, "
      "MAX(CASE WHEN k = 1 THEN COALESCE(station, '') END) AS station, "
      "MAX(CASE WHEN k = 1 THEN COALESCE(ct_serial, '') END) AS ct, "
      "MAX(CASE WHEN k = 1 THEN COALESCE(limits_hash, '') END) AS limits, "
      "MAX(CASE WHEN k = 1 AND verdict = 'pass' THEN 1 ELSE 0 END) AS first_pass, "
      "MAX(CASE WHEN k = n AND verdict = 'pass' THEN 1 ELSE 0 END) AS final_pass "
      "FROM (SELECT unit_id, time, station, ct_serial, limits_hash, verdict, "
      "ROW_NUMBER() OVER (PARTITION BY unit_id ORDER BY time, run_id) AS k, "
      "COUNT(*) OVER (PARTITION BY unit_id) AS n FROM runs WHERE " +
      W.Where +
      " AND verdict IN ('pass', 'fail') AND unit_id <> '') AS judged GROUP BY unit_id) AS units "
      "GROUP BY day, station, ct, limits";
  QSqlQuery Query(Db);
  if (!Run(Query, Sql, W.Values, Error)) return false;
  std::map<std::string, TYieldRow> Days, Stations, Cts, Limits;
  TYieldRow Total;
  Total.Key = "all";
  while (Query.next()) {
    TYieldRow Row;
    // Columns 4 to 8 follow the outer SELECT: unit count, first passes, final passes, runs,
    // retested units.
    Row.Units = Query.value(4).toInt();
    Row.FirstPass = Query.value(5).toInt();
    Row.FinalPass = Query.value(6).toInt();
    Row.Runs = Query.value(7).toInt();
    Row.Retested = Query.value(8).toInt();
    // Each result row goes into all four groupings and into the total, so every grouping sums to
    // the total. With no judged runs, every list is empty and the total holds only its key.
    Add(Days, Query.value(0).toString().toStdString(), Row);
    Add(Stations, Query.value(1).toString().toStdString(), Row);
    Add(Cts, Query.value(2).toString().toStdString(), Row);
    Add(Limits, Query.value(3).toString().toStdString(), Row);
    Total.Units += Row.Units;
    Total.FirstPass += Row.FirstPass;
    Total.FinalPass += Row.FinalPass;
    Total.Runs += Row.Runs;
    Total.Retested += Row.Retested;
  }
  R.Total = Total;
  R.ByDay = Rows(Days);
  R.ByStation = Rows(Stations);
  R.ByCt = Rows(Cts);
  R.ByLimits = Rows(Limits);
  return true;
}

// Counts every run in the window by verdict. The marginal figures and the runs without a unit ID
// come only from pass and fail rows. Cannot-test runs and verdicts beginning with "learn" are
// counted whole, and any other verdict goes to Other. The counters are added to, so R must start
// at zero, as it does in BuildLineReport.
bool LeftOut(QSqlDatabase& Db, const TLineFilter& F, TLineReport& R, std::string& Error) {
  const TWindow W = WindowOf(F, "");
  QSqlQuery Query(Db);
  if (!Run(Query,
           "SELECT verdict, COUNT(*), SUM(CASE WHEN marginal > 0 THEN 1 ELSE 0 END), SUM(COALESCE(marginal, 0)), "
           "SUM(CASE WHEN unit_id IS NULL OR unit_id = '' THEN 1 ELSE 0 END) FROM runs WHERE " +
               W.Where + " GROUP BY verdict",
           W.Values, Error))
    return false;
  while (Query.next()) {
    const QString Verdict = Query.value(0).toString();
    const int Runs = Query.value(1).toInt();
    if (Verdict == "pass" || Verdict == "fail") {
      R.MarginalRuns += Query.value(2).toInt();
      R.MarginalValues += Query.value(3).toInt();
      R.Unnamed += Query.value(4).toInt();
    } else if (Verdict == "cannot_test") {
      R.CannotTest += Runs;
    } else if (Verdict.startsWith("learn")) {
      R.Learn += Runs;
    } else {
      R.Other += Runs;
    }
  }
  return true;
}

// First list: failed runs per failed_test, with a missing test grouped as an empty name, most
// failures first and then by name. Channel -1 marks these as test rows rather than channel rows.
bool Pareto(QSqlDatabase& Db, const TLineFilter& F, TLineReport& R, std::string& Error) {
  TWindow W = WindowOf(F, "");
  QSqlQuery Tests(Db);
  if (!Run(Tests,
           "SELECT COALESCE(failed_test, ''), COUNT(*) FROM runs WHERE " + W.Where +
               " AND verdict = 'fail' GROUP BY COALESCE(failed_test, '') ORDER BY 2 DESC, 1",
           W.Values, Error))
    return false;
  while (Tests.next()) R.FailedTests.push_back({Tests.value(0).toString().toStdString(), -1, Tests.value(1).toInt()});
  // The window is rebuilt with the "r." prefix because runs and measurements are joined here and
  // share column names such as run_id.
  W = WindowOf(F, "r.");
  QSqlQuery Channels(Db);
  // Counts distinct units per failing channel. A run without a unit ID falls back to its run_id,
  // so each such run counts as one unit of its own.
  if (!Run(Channels,
           "SELECT m.channel, COUNT(DISTINCT COALESCE(NULLIF(r.unit_id, ''), r.run_id)) FROM runs r JOIN measurements m "
           "ON m.run_id = r.run_id WHERE " +
               W.Where +
               " AND r.verdict = 'fail' AND m.pass = 0 AND m.channel IS NOT NULL GROUP BY m.channel "
               "ORDER BY 2 DESC, 1",
           W.Values, Error))
    return false;
  while (Channels.next()) {
    const int Channel = Channels.value(0).toInt();
    R.FailedChannels.push_back({ChannelName(Channel), Channel, Channels.value(1).toInt()});
  }
  return true;
}

// Takes the newest judged run. With no such run, LimitsHash stays empty and BuildLineReport skips
// Capability and Drift.
bool Newest(QSqlDatabase& Db, const TLineFilter& F, TLineReport& R, std::string& Error) {
  const TWindow W = WindowOf(F, "");
  QSqlQuery Query(Db);
  if (!Run(Query,
           "SELECT COALESCE(limits_hash, ''), COALESCE(limits_file, ''), COALESCE(matrix, '') FROM runs WHERE " +
               W.Where + " AND verdict IN ('pass', 'fail') ORDER BY time DESC LIMIT 1",
           W.Values, Error))
    return false;
  if (!Query.next()) return true;
  R.LimitsHash = Query.value(0).toString().toStdString();
  R.LimitsFile = Query.value(1).toString().toStdString();
  // A matrix such as "12x20" gives Tx 12 and Rx 20. Any other shape leaves Tx and Rx unchanged,
  // which stops the HTML capability grid from being drawn.
  const QStringList Matrix = Query.value(2).toString().split('x');
  if (Matrix.size() == 2) {
    R.Tx = Matrix[0].toInt();
    R.Rx = Matrix[1].toInt();
  }
  return true;
}

// Reads channel_stats by its day column, so Until is compared inclusively with "<=" here rather
// than through WindowOf's next-day bound. Only rows of the newest limits hash are used.
bool Capability(QSqlDatabase& Db, const TLineFilter& F, TLineReport& R, std::string& Error) {
  QString Where = "limits_hash = ?";
  QVariantList Values{QString::fromStdString(R.LimitsHash)};
  if (!F.Since.empty()) {
    Where += " AND day >= ?";
    Values << QString::fromStdString(F.Since);
  }
  if (!F.Until.empty()) {
    Where += " AND day <= ?";
    Values << QString::fromStdString(F.Until);
  }
  if (!F.Station.empty()) {
    Where += " AND station = ?";
    Values << QString::fromStdString(F.Station);
  }
  // The minimum run count is bound last because its "?" in HAVING comes after every "?" in Where.
  Values << TLineReport::kCapabilityRuns;
  QSqlQuery Query(Db);
  if (!Run(Query,
           "SELECT quantity, channel, SUM(n), SUM(total), SUM(squares), MIN(min_limit), MAX(max_limit) FROM "
           "channel_stats WHERE " +
               Where + " GROUP BY quantity, channel HAVING SUM(n) >= ? ORDER BY quantity, channel",
           Values, Error))
    return false;
  while (Query.next()) {
    // Quantity names that are not recognised are skipped.
    const auto Quantity = QuantityByName(Query.value(0).toString().toStdString());
    if (!Quantity) continue;
    TCapabilityRow Row;
    Row.Quantity = *Quantity;
    Row.Channel = Query.value(1).toInt();
    Row.Runs = Query.value(2).toInt();
    const double n = Row.Runs, Sum = Query.value(3).toDouble(), Squares = Query.value(4).toDouble();
    // Mean and sample standard deviation come from the summed totals and squares. For the values
    // 2, 4, 6: n = 3, Sum = 12, Squares = 56, so the variance is (56 − 48) / 2 = 4, the StdDev is
    // 2 and the Mean is 4. The max with 0 keeps a variance that rounding pushed slightly below
    // zero out of the square root.
    Row.Mean = Sum / n;
    Row.StdDev = n > 1 ? std::sqrt(std::max(0.0, (Squares - Sum * Sum / n) / (n - 1))) : 0;
    // Values that do not vary by more than rounding are taken as constant.
    if (Row.StdDev < 1e-9 * std::max(1.0, std::abs(Row.Mean))) Row.StdDev = 0;
    // The lowest minimum and the highest maximum across the rows are used, which is the widest
    // range. A null becomes the open limit, and a channel with neither limit is dropped below.
    Row.Limit.Min = Query.value(5).isNull() ? kNoLowLimit : Query.value(5).toDouble();
    Row.Limit.Max = Query.value(6).isNull() ? kNoHighLimit : Query.value(6).toDouble();
    if (!Row.Limit.Limited()) continue;
    Row.Cpk = Cpk(Row.Mean, Row.StdDev, Row.Limit);
    Row.Class = ClassifyCpk(Row.Cpk);
    R.Capability.push_back(Row);
  }
  return true;
}

// A missing or unreadable limits file, or fewer than 2 learn units, only sets DriftNote and
// returns true. The report is still built without drift rows.
bool Drift(QSqlDatabase& Db, const TLineFilter& F, TLineReport& R, std::string& Error) {
  TLimits Limits;
  std::string Why;
  if (R.LimitsFile.empty() || !std::filesystem::exists(R.LimitsFile)) {
    R.DriftNote = "not judged: the limits file of the newest run is not here";
    return true;
  }
  if (!LoadLimits(R.LimitsFile, Limits, Why)) {
    R.DriftNote = "not judged: " + Why;
    return true;
  }
  if (Limits.Units.size() < 2) {
    R.DriftNote = "not judged: the limits were not learnt from at least 2 units";
    return true;
  }
  const TWindow W = WindowOf(F, "");
  QVariantList Values = W.Values;
  // Values must match the placeholders in order: the window's values first, then the hash and the
  // run limit used in the subquery.
  Values << QString::fromStdString(R.LimitsHash) << F.DriftUnits;
  QSqlQuery Query(Db);
  if (!Run(Query,
           "SELECT m.run_id, m.quantity, m.channel, m.value FROM measurements m WHERE m.run_id IN (SELECT run_id FROM "
           "runs WHERE " +
               W.Where +
               " AND limits_hash = ? AND verdict IN ('pass', 'fail') ORDER BY time DESC LIMIT ?) AND m.value IS NOT NULL "
               "AND m.channel IS NOT NULL",
           Values, Error))
    return false;
  // Runs collects the distinct runs with at least one known quantity, and its size is what
  // DriftRuns reports. Recent groups the values by quantity number and channel.
  std::set<QString> Runs;
  std::map<std::pair<int, int>, std::vector<double>> Recent;
  while (Query.next()) {
    const auto Quantity = QuantityByName(Query.value(1).toString().toStdString());
    if (!Quantity) continue;
    Runs.insert(Query.value(0).toString());
    Recent[{static_cast<int>(*Quantity), Query.value(2).toInt()}].push_back(Query.value(3).toDouble());
  }
  R.DriftRuns = static_cast<int>(Runs.size());
  if (R.DriftRuns < kLeastDriftRuns) {
    R.DriftNote = "not judged: " + std::to_string(R.DriftRuns) + " runs of these limits, at least " +
                  std::to_string(kLeastDriftRuns) + " needed";
    return true;
  }
  for (TQuantity Q : kLearntQuantities) {
    for (int c = 0; c < kLiveChannels; ++c) {
      const auto It = Recent.find({static_cast<int>(Q), c});
      if (It == Recent.end()) continue;
      std::vector<double> Learnt;
      for (const TLearntUnit& Unit : Limits.Units) {
        // Units store their values by quantity, then channel; NaN marks a value that was not
        // learnt and is skipped.
        const double V = Unit.Values[static_cast<size_t>(Q)][static_cast<size_t>(c)];
        if (!std::isnan(V)) Learnt.push_back(V);
      }
      if (Learnt.size() < 2) continue;
      TDriftRow Row;
      Row.Quantity = Q;
      Row.Channel = c;
      Row.LearnMedian = Median(Learnt);
      Row.LearnMad = Mad(Learnt, Row.LearnMedian);
      // A zero MAD gives no scale to measure the shift with, so that channel gets no row.
      if (Row.LearnMad <= 0) continue;
      Row.RecentMedian = Median(It->second);
      // Shift is in MADs. Learnt values {10, 12, 14} give a median of 12 and a MAD of 2, so a
      // recent median of 18 gives a Shift of 3. That raises no alarm with DriftK 3, because the
      // test is strictly greater.
      Row.Shift = std::abs(Row.RecentMedian - Row.LearnMedian) / Row.LearnMad;
      Row.Alarm = Row.Shift > F.DriftK;
      R.Drift.push_back(Row);
    }
  }
  return true;
}

QJsonValue Number(double Value, int Decimals = 4) {
  if (!std::isfinite(Value)) return QJsonValue();
  const double Scale = std::pow(10, Decimals);
  return std::round(Value * Scale) / Scale;
}

QJsonObject YieldJson(const TYieldRow& Y) {
  return QJsonObject{{"key", QString::fromStdString(Y.Key)},
                     {"units", Y.Units},
                     {"first_pass", Y.FirstPass},
                     {"final_pass", Y.FinalPass},
                     {"runs", Y.Runs},
                     {"retested", Y.Retested},
                     {"retests", Y.Retests()},
                     {"first_pass_yield", Number(Y.FirstPassYield())},
                     {"final_yield", Number(Y.FinalYield())},
                     {"retest_rate", Number(Y.RetestRate())}};
}

QJsonArray YieldsJson(const std::vector<TYieldRow>& Rows) {
  QJsonArray List;
  for (const TYieldRow& Y : Rows) List.append(YieldJson(Y));
  return List;
}

// Share is a fraction: 0.9876 prints as "98.8 %". The doubled percent sign in the format prints
// one literal percent sign.
std::string Percent(double Share) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f %%", 100 * Share);
  return Text;
}

// Infinities print as "inf" or "-inf" and NaN as "-", which is how an infinite Cpk appears in the
// text and HTML forms.
std::string Fixed(double Value, int Decimals = 2) {
  if (std::isinf(Value)) return Value > 0 ? "inf" : "-inf";
  if (!std::isfinite(Value)) return "-";
  char Text[48];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

// Long keys such as limits hashes are cut to their first 12 characters; an empty hash shows as
// "(none)".
std::string Short(const std::string& Hash) { return Hash.empty() ? std::string("(none)") : Hash.substr(0, 12); }

}  // namespace

const char* CapabilityClassName(TCapabilityClass Class) {
  switch (Class) {
    case TCapabilityClass::Capable:
      return "capable";
    case TCapabilityClass::Marginal:
      return "marginal";
    case TCapabilityClass::NotCapable:
      return "not capable";
  }
  // Reached only for a value outside the three named classes.
  return "";
}

// An infinite positive Cpk is capable. NaN fails both comparisons and is classed as not capable.
TCapabilityClass ClassifyCpk(double Cpk) {
  if (Cpk >= 1.33) return TCapabilityClass::Capable;
  if (Cpk >= 1.0) return TCapabilityClass::Marginal;
  return TCapabilityClass::NotCapable;
}

int TLineReport::DriftAlarms() const {
  return static_cast<int>(std::count_if(Drift.begin(), Drift.end(), [](const TDriftRow& D) { return D.Alarm; }));
}

// The dates are checked before any query runs. The database handle is taken with open set to
// false, so the connection ReadConnection named is used as it is. The stages fill a local report,
// so Report is replaced only on success; on failure it keeps its old contents.
bool BuildLineReport(TResultsStore& Store, const TLineFilter& Filter, TLineReport& Report, std::string& Error) {
  for (const std::string* Day : {&Filter.Since, &Filter.Until})
    if (!Day->empty() && !QDate::fromString(QString::fromStdString(*Day), Qt::ISODate).isValid()) {
      Error = "'" + *Day + "' is no date (YYYY-MM-DD)";
      return false;
    }
  const std::string Name = Store.ReadConnection(Error);
  if (Name.empty()) return false;
  QSqlDatabase Db = QSqlDatabase::database(QString::fromStdString(Name), false);
  TLineReport R;
  R.Filter = Filter;
  const bool Ok = Yields(Db, Filter, R, Error) && LeftOut(Db, Filter, R, Error) && Pareto(Db, Filter, R, Error) &&
                  Newest(Db, Filter, R, Error) && (R.LimitsHash.empty() || Capability(Db, Filter, R, Error)) &&
                  (R.LimitsHash.empty() || Drift(Db, Filter, R, Error));
  if (!Ok) {
    Error = "The results cannot be read: " + Error;
    return false;
  }
  // With no judged runs, Capability and Drift did not run, so the reason is written here.
  if (R.LimitsHash.empty()) R.DriftNote = "not judged: no judged runs";
  Report = std::move(R);
  return true;
}

// Fixed text placed in the JSON and HTML forms; its figures are not read from the filter or from
// kCapabilityRuns.
std::string LineCountingRules() {
  return "Units are distinct unit IDs; only judged runs (pass or fail) count. First-pass yield: units whose first "
         "run in the period passed. Final yield: units whose last run passed. Retest rate: units run more than "
         "once. A unit counts under the day, station, CT and limits of its first run. Cannot-test runs, learn runs "
         "and runs without a unit ID are left out and counted on their own line. Days are UTC. Cpk per channel "
         "and quantity over every judged run of the newest limits, from 30 runs: >= 1.33 capable, 1.0-1.33 "
         "marginal, < 1.0 not capable. Drift: median of the last 50 runs against the learn units' median, alarm "
         "beyond 3 MAD.";
}

std::string LineReportJson(const TLineReport& R) {
  QJsonArray Tests, Channels, Capability, Drift;
  // The channel number gives the tx row and rx column through kLiveColumns: channel 45 with 20
  // columns is tx 2, rx 5.
  for (const TParetoRow& P : R.FailedTests) Tests.append(QJsonObject{{"test", QString::fromStdString(P.Key)}, {"runs", P.Count}});
  for (const TParetoRow& P : R.FailedChannels)
    Channels.append(QJsonObject{{"channel", P.Channel},
                                {"name", QString::fromStdString(P.Key)},
                                {"tx", P.Channel / kLiveColumns},
                                {"rx", P.Channel % kLiveColumns},
                                {"units", P.Count}});
  for (const TCapabilityRow& C : R.Capability)
    Capability.append(QJsonObject{{"quantity", QuantityName(C.Quantity)},
                                  {"channel", C.Channel},
                                  {"tx", C.Channel / kLiveColumns},
                                  {"rx", C.Channel % kLiveColumns},
                                  {"runs", C.Runs},
                                  {"mean", Number(C.Mean)},
                                  {"std_dev", Number(C.StdDev)},
                                  {"min", Number(C.Limit.Min)},
                                  {"max", Number(C.Limit.Max)},
                                  {"cpk", std::isinf(C.Cpk) ? QJsonValue(C.Cpk > 0 ? "inf" : "-inf") : Number(C.Cpk, 3)},
                                  {"class", CapabilityClassName(C.Class)}});
  // Only alarming drift rows are listed. "judged" still counts every compared channel.
  for (const TDriftRow& D : R.Drift)
    if (D.Alarm)
      Drift.append(QJsonObject{{"quantity", QuantityName(D.Quantity)},
                               {"channel", D.Channel},
                               {"tx", D.Channel / kLiveColumns},
                               {"rx", D.Channel % kLiveColumns},
                               {"learnt_median", Number(D.LearnMedian)},
                               {"learnt_mad", Number(D.LearnMad)},
                               {"recent_median", Number(D.RecentMedian)},
                               {"shift_mad", Number(D.Shift, 2)}});
  // Counts is indexed by the class's enum value and read below as capable, marginal, not capable.
  int Counts[3] = {};
  for (const TCapabilityRow& C : R.Capability) ++Counts[static_cast<int>(C.Class)];
  const QJsonObject Report{
      {"period", QJsonObject{{"since", R.Filter.Since.empty() ? QJsonValue() : QString::fromStdString(R.Filter.Since)},
                             {"until", R.Filter.Until.empty() ? QJsonValue() : QString::fromStdString(R.Filter.Until)},
                             {"station", R.Filter.Station.empty() ? QJsonValue() : QString::fromStdString(R.Filter.Station)}}},
      {"rules", QString::fromStdString(LineCountingRules())},
      {"yield", YieldJson(R.Total)},
      {"by_day", YieldsJson(R.ByDay)},
      {"by_station", YieldsJson(R.ByStation)},
      {"by_ct", YieldsJson(R.ByCt)},
      {"by_limits", YieldsJson(R.ByLimits)},
      {"left_out", QJsonObject{{"cannot_test", R.CannotTest},
                               {"learn", R.Learn},
                               {"other", R.Other},
                               {"without_unit_id", R.Unnamed}}},
      {"marginal", QJsonObject{{"runs", R.MarginalRuns}, {"values", R.MarginalValues}}},
      {"pareto_tests", Tests},
      {"pareto_channels", Channels},
      {"capability", QJsonObject{{"limits_hash", QString::fromStdString(R.LimitsHash)},
                                 {"limits_file", QString::fromStdString(R.LimitsFile)},
                                 {"tx", R.Tx},
                                 {"rx", R.Rx},
                                 {"min_runs", TLineReport::kCapabilityRuns},
                                 {"capable", Counts[0]},
                                 {"marginal", Counts[1]},
                                 {"not_capable", Counts[2]},
                                 {"channels", Capability}}},
      {"drift", QJsonObject{{"units", R.Filter.DriftUnits},
                            {"k", R.Filter.DriftK},
                            {"runs", R.DriftRuns},
                            {"judged", static_cast<int>(R.Drift.size())},
                            {"note", R.DriftNote.empty() ? QJsonValue() : QString::fromStdString(R.DriftNote)},
                            {"alarms", Drift}}}};
  return QJsonDocument(Report).toJson(QJsonDocument::Compact).toStdString();
}

// The rows are tab-separated. Keys longer than 24 characters, such as limits hashes, are shortened
// to 12. Groupings with no rows are left out.
std::string LineReportText(const TLineReport& R) {
  std::string T;
  const auto Yield = [&T](const std::string& Title, const std::vector<TYieldRow>& Rows) {
    if (Rows.empty()) return;
    T += Title + "\tunits\tfirst-pass\tfinal\tretest rate\tretests\n";
    for (const TYieldRow& Y : Rows)
      T += "  " + (Y.Key.size() > 24 ? Short(Y.Key) : Y.Key) + "\t" + std::to_string(Y.Units) + "\t" +
           Percent(Y.FirstPassYield()) + "\t" + Percent(Y.FinalYield()) + "\t" + Percent(Y.RetestRate()) + "\t" +
           std::to_string(Y.Retests()) + "\n";
  };
  T += "Line report";
  if (!R.Filter.Since.empty()) T += " from " + R.Filter.Since;
  if (!R.Filter.Until.empty()) T += " until " + R.Filter.Until;
  if (!R.Filter.Station.empty()) T += ", station " + R.Filter.Station;
  T += "\n" + std::to_string(R.Total.Units) + " units: first-pass yield " + Percent(R.Total.FirstPassYield()) +
       ", final yield " + Percent(R.Total.FinalYield()) + ", retest rate " + Percent(R.Total.RetestRate()) + " (" +
       std::to_string(R.Total.Retests()) + " retests)\n";
  T += "Left out: " + std::to_string(R.CannotTest) + " cannot-test runs, " + std::to_string(R.Learn) +
       " learn runs, " + std::to_string(R.Unnamed) + " runs without a unit ID" +
       (R.Other ? ", " + std::to_string(R.Other) + " others" : std::string()) + "\n";
  T += "Marginal: " + std::to_string(R.MarginalRuns) + " runs (" + std::to_string(R.MarginalValues) +
       " values in the guard band)\n";
  Yield("Day", R.ByDay);
  Yield("Station", R.ByStation);
  Yield("CT", R.ByCt);
  Yield("Limits", R.ByLimits);
  T += "Failures by test:";
  for (const TParetoRow& P : R.FailedTests) T += " " + P.Key + " " + std::to_string(P.Count) + ";";
  T += "\nFailing channels (units):";
  // Only the first 10 channels are listed. Pareto sorted them by units, most first, so these are
  // the worst ten.
  for (size_t i = 0; i < R.FailedChannels.size() && i < 10; ++i)
    T += " " + R.FailedChannels[i].Key + " " + std::to_string(R.FailedChannels[i].Count) + ";";
  int Counts[3] = {};
  for (const TCapabilityRow& C : R.Capability) ++Counts[static_cast<int>(C.Class)];
  T += "\nCapability (limits " + Short(R.LimitsHash) + ", from " + std::to_string(TLineReport::kCapabilityRuns) +
       " runs): " + std::to_string(Counts[0]) + " capable, " + std::to_string(Counts[1]) + " marginal, " +
       std::to_string(Counts[2]) + " not capable\n";
  for (const TCapabilityRow& C : R.Capability)
    if (C.Class == TCapabilityClass::NotCapable)
      T += "  not capable: " + std::string(QuantityName(C.Quantity)) + " " + ChannelName(C.Channel) + " Cpk " +
           Fixed(C.Cpk) + "\n";
  T += "Drift (last " + std::to_string(R.Filter.DriftUnits) + " runs, k " + Fixed(R.Filter.DriftK, 1) + "): ";
  // A drift note, when there is one, replaces the alarm count.
  T += R.DriftNote.empty() ? std::to_string(R.DriftAlarms()) + " alarms\n" : R.DriftNote + "\n";
  for (const TDriftRow& D : R.Drift)
    if (D.Alarm)
      T += "  alarm: " + std::string(QuantityName(D.Quantity)) + " " + ChannelName(D.Channel) + " median " +
           Fixed(D.RecentMedian) + " (learnt " + Fixed(D.LearnMedian) + ", " + Fixed(D.Shift, 1) + " MAD)\n";
  return T;
}

// Keys and notes are HTML-escaped. Unlike the text form, every yield table is written even when it
// has no rows.
std::string LineReportHtml(const TLineReport& R) {
  std::string H =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Line report</title>\n<style>body{font-family:"
      "sans-serif;margin:24px}td,th{padding:2px 8px;text-align:left}table{border-collapse:collapse}"
      "tr:nth-child(even){background:#f3f3f3}</style></head><body>\n<h1>Line report</h1>\n";
  H += "<p>" + HtmlEscape(LineCountingRules()) + "</p>\n";
  H += "<h2>Yield</h2>\n<p>" + std::to_string(R.Total.Units) + " units: first-pass yield <b>" +
       Percent(R.Total.FirstPassYield()) + "</b>, final yield <b>" + Percent(R.Total.FinalYield()) +
       "</b>, retest rate " + Percent(R.Total.RetestRate()) + ".<br>Left out: " + std::to_string(R.CannotTest) +
       " cannot-test runs, " + std::to_string(R.Learn) + " learn runs, " + std::to_string(R.Unnamed) +
       " runs without a unit ID. Marginal: " + std::to_string(R.MarginalRuns) + " runs.</p>\n";
  const auto Table = [&H](const std::string& Title, const std::vector<TYieldRow>& Rows) {
    H += "<h3>" + Title + "</h3>\n<table><tr><th>" + Title +
         "</th><th>Units</th><th>First-pass</th><th>Final</th><th>Retest rate</th><th>Retests</th></tr>\n";
    for (const TYieldRow& Y : Rows)
      H += "<tr><td>" + HtmlEscape(Y.Key.size() > 24 ? Short(Y.Key) : Y.Key) + "</td><td>" + std::to_string(Y.Units) +
           "</td><td>" + Percent(Y.FirstPassYield()) + "</td><td>" + Percent(Y.FinalYield()) + "</td><td>" +
           Percent(Y.RetestRate()) + "</td><td>" + std::to_string(Y.Retests()) + "</td></tr>\n";
    H += "</table>\n";
  };
  Table("Day", R.ByDay);
  Table("Station", R.ByStation);
  Table("CT", R.ByCt);
  Table("Limits", R.ByLimits);
  H += "<h2>Failures</h2>\n<table><tr><th>Test</th><th>Failed runs</th></tr>\n";
  for (const TParetoRow& P : R.FailedTests)
    H += "<tr><td>" + HtmlEscape(P.Key) + "</td><td>" + std::to_string(P.Count) + "</td></tr>\n";
  H += "</table>\n<table><tr><th>Channel</th><th>Units failed on it</th></tr>\n";
  for (const TParetoRow& P : R.FailedChannels)
    H += "<tr><td>" + ChannelWords(P.Channel) + "</td><td>" + std::to_string(P.Count) + "</td></tr>\n";
  H += "</table>\n<h2>Capability</h2>\n<p>Limits " + HtmlEscape(Short(R.LimitsHash)) +
       ". Each channel's lowest Cpk over its quantities.</p>\n";
  // The grid is drawn only when the newest run's matrix was read. Each cell shows the lowest Cpk
  // across that channel's quantities, found at t * kLiveColumns + x. A grey "-" marks a channel
  // with no capability row.
  if (R.Tx > 0 && R.Rx > 0) {
    std::map<int, const TCapabilityRow*> Worst;
    for (const TCapabilityRow& C : R.Capability)
      if (!Worst.count(C.Channel) || C.Cpk < Worst[C.Channel]->Cpk) Worst[C.Channel] = &C;
    H += "<table><tr><th></th>";
    for (int x = 0; x < R.Rx; ++x) H += "<th>Rx " + std::to_string(x) + "</th>";
    H += "</tr>\n";
    for (int t = 0; t < R.Tx; ++t) {
      H += "<tr><th>Tx " + std::to_string(t) + "</th>";
      for (int x = 0; x < R.Rx; ++x) {
        const auto It = Worst.find(t * kLiveColumns + x);
        if (It == Worst.end()) {
          H += "<td style=\"background:#ddd\">-</td>";
          continue;
        }
        const TCapabilityClass Class = It->second->Class;
        const char* Colour = Class == TCapabilityClass::Capable    ? "#a5d6a7"
                             : Class == TCapabilityClass::Marginal ? "#ffe082"
                                                                   : "#ef9a9a";
        H += std::string("<td style=\"background:") + Colour + "\" title=\"" + QuantityName(It->second->Quantity) +
             "\">" + Fixed(It->second->Cpk) + "</td>";
      }
      H += "</tr>\n";
    }
    H += "</table>\n";
  }
  H += "<h2>Drift</h2>\n<p>" + (R.DriftNote.empty() ? std::to_string(R.DriftAlarms()) + " alarms over the last " +
                                                          std::to_string(R.DriftRuns) + " runs."
                                                    : HtmlEscape(R.DriftNote)) +
       "</p>\n";
  for (const TDriftRow& D : R.Drift)
    if (D.Alarm)
      H += "<p>" + std::string(QuantityName(D.Quantity)) + " " + ChannelWords(D.Channel) + ": median " +
           Fixed(D.RecentMedian) + ", learnt " + Fixed(D.LearnMedian) + " (" + Fixed(D.Shift, 1) + " MAD)</p>\n";
  return H + "</body></html>\n";
}

// mkpath also creates any missing parent folders. Page is set before writing, so the caller has
// the path even when writing fails. Success needs the open, a complete write and a flush.
bool WriteLineReport(const std::string& Folder, const TLineReport& Report, std::string& Page, std::string& Error) {
  const QDir Dir(QString::fromStdString(Folder));
  if (!QDir().mkpath(Dir.absolutePath())) {
    Error = "The report folder " + Folder + " cannot be created.";
    return false;
  }
  Page = Dir.filePath("line-report.html").toStdString();
  QFile File(QString::fromStdString(Page));
  const std::string Text = LineReportHtml(Report);
  if (File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
      File.write(Text.data(), static_cast<qint64>(Text.size())) == static_cast<qint64>(Text.size()) && File.flush())
    return true;
  Error = "The report " + Page + " cannot be written: " + File.errorString().toStdString();
  return false;
}
