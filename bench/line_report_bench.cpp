// The results database at line scale. (1) Storing one judged run of a 15 x 10 module (every
// measurement of every class: 1050 rows, and its statistics) into the local SQLite file.
// (2) The line report over 100 000 stored runs of a 15 x 10 module, every measurement kept
// (105 million rows), on SQLite and on a PostgreSQL server the benchmark starts itself: the
// time of one whole report (yield groups, left-out runs, Pareto, capability, drift).
// The seeded databases are kept under $TMPDIR/ktp-line-bench-* and reused by the next run (the
// seeding takes minutes); KTP_LINE_BENCH_RUNS sets another number of runs.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "PostgresServer.h"
#include "production/LineReport.h"
#include "production/ResultsStore.h"

namespace {

constexpr int kTx = 15, kRx = 10;
constexpr TQuantity kMeasured[] = {TQuantity::Count,      TQuantity::Reference, TQuantity::Compensation,
                                   TQuantity::Ratio,      TQuantity::PeakToPeak, TQuantity::StdDev,
                                   TQuantity::Drift};

int SeededRuns() {
  const char* Runs = std::getenv("KTP_LINE_BENCH_RUNS");
  return Runs ? std::max(100, std::atoi(Runs)) : 100000;
}

TLimits Module() {
  TLimits L;
  L.Binding = {40, 15, 2, 2, kTx, kRx};
  L[TQuantity::Count].Default = {400, 600};
  L[TQuantity::Reference].Default = {400, 600};
  L[TQuantity::Compensation].Default = {20, 230};
  L[TQuantity::Ratio].Default = {0.85, 1.15};
  L[TQuantity::PeakToPeak].Default = {kNoLowLimit, 12};
  L[TQuantity::StdDev].Default = {kNoLowLimit, 3};
  L[TQuantity::Drift].Default = {kNoLowLimit, 8};
  return L;
}

// A passing 15 x 10 unit with every quantity measured on every channel.
TUnitResult GoodRun(const TLimits& L, int Serial) {
  TUnitRun Run;
  Run.CtSerial = "SIM0001";
  Run.Chip = {40, 15, 2, 2, kTx, kRx};
  for (int t = 0; t < kTx; ++t)
    for (int r = 0; r < kRx; ++r) {
      const int c = t * kLiveColumns + r;
      Run.Chip.Active[static_cast<size_t>(c)] = true;
      Run.Chip.Compensation[static_cast<size_t>(c)] = 100;
      Run.Figures.At(TQuantity::Count, c) = 500 + (c * 7 + Serial) % 11;
      Run.Figures.At(TQuantity::Reference, c) = 500 + (c * 3 + Serial) % 7;
      Run.Figures.At(TQuantity::Compensation, c) = 100;
      Run.Figures.At(TQuantity::PeakToPeak, c) = 4 + (c + Serial) % 3;
      Run.Figures.At(TQuantity::StdDev, c) = 1;
      Run.Figures.At(TQuantity::Drift, c) = 2;
    }
  Run.Figures.Frames = 500;
  return JudgeRun(L, "", "B-" + std::to_string(Serial), Run);
}

bool Exec(QSqlDatabase& Db, const QString& Sql) {
  QSqlQuery Query(Db);
  if (Query.exec(Sql)) return true;
  std::cerr << "seeding: " << Query.lastError().text().toStdString() << "\n" << Sql.left(200).toStdString() << "\n";
  return false;
}

// Fills an empty results database with Runs runs of the 15 x 10 module over 30 days, 4 stations
// and 16 CTs: about 4 % fail their first attempt (one channel's count) and are retested, every
// run keeps its 1050 measurements. The runs come from the program; the measurements and their
// statistics are made by the database from small helper tables (the same SQL on both).
bool Seed(QSqlDatabase& Db, int Runs) {
  if (!Exec(Db, "CREATE TABLE bench_q (qi INTEGER, test TEXT, quantity TEXT, base DOUBLE PRECISION, "
                "step DOUBLE PRECISION, min_limit DOUBLE PRECISION, max_limit DOUBLE PRECISION)") ||
      !Exec(Db, "CREATE TABLE bench_c (ch INTEGER)") ||
      !Exec(Db, "CREATE TABLE bench_r (run_id VARCHAR(36), k INTEGER, failing INTEGER, day VARCHAR(10), station TEXT)"))
    return false;
  const TLimits L = Module();
  int qi = 0;
  for (TQuantity Q : kMeasured) {
    const TRange R = L[Q].Default;
    const double Base = Q == TQuantity::Ratio ? 1 : Q == TQuantity::Compensation ? 100 : Q == TQuantity::PeakToPeak ? 5
                      : Q == TQuantity::StdDev ? 1.2 : Q == TQuantity::Drift ? 3 : 500;
    const double Step = Q == TQuantity::Ratio ? 0.002 : Q == TQuantity::StdDev ? 0.02 : 0.5;
    if (!Exec(Db, QString("INSERT INTO bench_q VALUES (%1, '%2', '%3', %4, %5, %6, %7)")
                      .arg(qi++)
                      .arg(TestClassName(QuantityTest(Q)), QuantityName(Q))
                      .arg(Base)
                      .arg(Step)
                      .arg(std::isfinite(R.Min) ? QString::number(R.Min) : QString("NULL"),
                           std::isfinite(R.Max) ? QString::number(R.Max) : QString("NULL"))))
      return false;
  }
  QString Channels;
  for (int t = 0; t < kTx; ++t)
    for (int r = 0; r < kRx; ++r) Channels += QString(Channels.isEmpty() ? "(%1)" : ",(%1)").arg(t * kLiveColumns + r);
  if (!Exec(Db, "INSERT INTO bench_c VALUES " + Channels)) return false;
  constexpr int kBatch = 500;
  int Unit = 0;
  if (!Db.transaction()) return false;
  for (int First = 0; First < Runs; First += kBatch) {
    std::string RunRows, Keys;
    for (int k = First; k < std::min(Runs, First + kBatch); ++k) {
      // Every 25th unit fails its first attempt; its retest (the next run) passes.
      const bool Retest = k > 0 && (k - 1) % 25 == 0;
      const bool Failing = k % 25 == 0;
      if (!Retest) ++Unit;
      const qint64 Seconds = static_cast<qint64>(k) * 30 * 86400 / Runs;
      const std::string Time = QDateTime(QDate(2026, 1, 1), QTime(6, 0), Qt::UTC)
                                   .addSecs(Seconds)
                                   .toString("yyyy-MM-ddTHH:mm:ss.zzzZ")
                                   .toStdString();
      char Id[32], Ct[16];
      std::snprintf(Id, sizeof Id, "bench-%08d", k);
      std::snprintf(Ct, sizeof Ct, "SIM%04d", k % 16);
      RunRows += std::string(RunRows.empty() ? "" : ",") + "('" + Id + "','" + Time + "','EOL-" +
                 std::to_string(k % 4) + "','" + Ct + "','U" + std::to_string(Unit) +
                 "',40,15,'2.2','15x10','bench.ini','benchhash','" + (Failing ? "fail','electrical'" : "pass',NULL") +
                 ",''," + (Retest ? "2" : "1") + ",0)";
      Keys += std::string(Keys.empty() ? "" : ",") + "('" + Id + "'," + std::to_string(k) + "," +
              (Failing ? "1" : "0") + ",'" + Time.substr(0, 10) + "','EOL-" + std::to_string(k % 4) + "')";
    }
    if (!Exec(Db, QString::fromStdString("INSERT INTO runs (run_id, time, station, ct_serial, unit_id, product, "
                                         "project, firmware, matrix, limits_file, limits_hash, verdict, failed_test, "
                                         "reason, attempt, marginal) VALUES " +
                                         RunRows)) ||
        !Exec(Db, QString::fromStdString("INSERT INTO bench_r VALUES " + Keys)))
      return false;
  }
  if (!Db.commit()) return false;
  // Each value: its quantity's base plus a spread made of the run and channel numbers; a failing
  // run's count fails on one channel. In slices of runs, each its own transaction with the
  // statistics of its values (as storing each run would have added them).
  const QString Value =
      "CASE WHEN r.failing = 1 AND q.qi = 0 AND c.ch = (r.k % 15) * 10 + r.k % 10 THEN 20 "
      "ELSE q.base + q.step * ((r.k * 7919 + c.ch * 104729 + q.qi * 31) % 41 - 20) END";
  const QString Generated = "FROM bench_r r CROSS JOIN bench_q q CROSS JOIN bench_c c WHERE r.k >= %1 AND r.k < %2";
  constexpr int kSlice = 5000;
  for (int First = 0; First < Runs; First += kSlice) {
    const QString Slice = Generated.arg(First).arg(First + kSlice);
    if (!Db.transaction() ||
        !Exec(Db, "INSERT INTO measurements (run_id, test, quantity, channel, tx, rx, value, min_limit, max_limit, pass) "
                  "SELECT r.run_id, q.test, q.quantity, c.ch, c.ch / 10, c.ch % 10, " +
                      Value +
                      ", q.min_limit, q.max_limit, "
                      "CASE WHEN r.failing = 1 AND q.qi = 0 AND c.ch = (r.k % 15) * 10 + r.k % 10 THEN 0 ELSE 1 END " +
                      Slice) ||
        !Exec(Db, "INSERT INTO channel_stats (day, station, limits_hash, quantity, channel, n, total, squares, "
                  "min_limit, max_limit) SELECT day, station, 'benchhash', quantity, ch, COUNT(*), SUM(v), SUM(v * v), "
                  "MIN(min_limit), MAX(max_limit) FROM (SELECT r.day, r.station, q.quantity, c.ch, " +
                      Value + " AS v, q.min_limit, q.max_limit " + Slice +
                      ") AS generated WHERE 1 = 1 GROUP BY day, station, quantity, ch "
                      "ON CONFLICT (day, station, limits_hash, quantity, channel) DO UPDATE SET "
                      "n = channel_stats.n + excluded.n, total = channel_stats.total + excluded.total, "
                      "squares = channel_stats.squares + excluded.squares") ||
        !Db.commit())
      return false;
  }
  return Exec(Db, "DROP TABLE bench_q") && Exec(Db, "DROP TABLE bench_c") && Exec(Db, "DROP TABLE bench_r");
}

// Opens the store on Target, seeding it first when it holds no runs.
bool OpenSeeded(TResultsStore& Store, const std::string& Target, const std::string& Queue, int Runs, std::string& Error) {
  {
    TResultsStore First;
    if (!First.Open(Target, Queue, Error)) return false;
    const std::string Name = First.ReadConnection(Error);
    if (Name.empty()) return false;
    QSqlDatabase Db = QSqlDatabase::database(QString::fromStdString(Name), false);
    QSqlQuery Count(Db);
    if (!Count.exec("SELECT COUNT(*) FROM runs") || !Count.next()) {
      Error = "cannot count the runs";
      return false;
    }
    const int Stored = Count.value(0).toInt();
    Count.finish();
    if (Stored == 0) {
      std::cerr << "seeding " << Runs << " runs into " << (TResultsStore::IsServerAddress(Target) ? "PostgreSQL" : Target)
                << " (once; minutes)..." << std::endl;
      const auto Start = std::chrono::steady_clock::now();
      if (!Seed(Db, Runs)) {
        Error = "seeding failed";
        return false;
      }
      std::cerr << "seeded in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count()
                << " s" << std::endl;
    }
  }
  return Store.Open(Target, Queue, Error);
}

std::filesystem::path BenchFolder(const std::string& Name) {
  const std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("ktp-line-bench-" + Name);
  std::filesystem::create_directories(Folder);
  return Folder;
}

void Report(benchmark::State& State, TResultsStore& Store, int Runs) {
  TLineReport R;
  std::string Error;
  for (auto _ : State) {
    if (!BuildLineReport(Store, {}, R, Error)) {
      State.SkipWithError(Error.c_str());
      return;
    }
  }
  State.counters["runs"] = Runs;
  State.counters["units"] = R.Total.Units;
  State.counters["first_pass_percent"] = 100 * R.Total.FirstPassYield();
  State.counters["final_percent"] = 100 * R.Total.FinalYield();
  State.counters["cpk_rows"] = static_cast<double>(R.Capability.size());
  State.counters["failing_channels"] = static_cast<double>(R.FailedChannels.size());
}

void BM_LineReportSqlite(benchmark::State& State) {
  ktpbench::EnsureApplication();
  const int Runs = SeededRuns();
  const std::filesystem::path Folder = BenchFolder("sqlite-" + std::to_string(Runs));
  TResultsStore Store;
  std::string Error;
  if (!OpenSeeded(Store, (Folder / "results.sqlite").string(), "", Runs, Error)) {
    State.SkipWithError(Error.c_str());
    return;
  }
  Report(State, Store, Runs);
}
BENCHMARK(BM_LineReportSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LineReportPostgres(benchmark::State& State) {
  ktpbench::EnsureApplication();
  if (TPostgresServer::BinFolder().empty()) {
    State.SkipWithError("PostgreSQL is not installed");
    return;
  }
  const int Runs = SeededRuns();
  // The server's cluster is the benchmark's own; it is made again for every run of the program.
  TPostgresServer Server;
  if (!Server.Ready()) {
    State.SkipWithError("the benchmark's PostgreSQL server did not start");
    return;
  }
  const std::filesystem::path Folder = BenchFolder("pg-queue");
  TResultsStore Store;
  std::string Error;
  if (!OpenSeeded(Store, Server.Url(), (Folder / "queue.sqlite").string(), Runs, Error)) {
    State.SkipWithError(Error.c_str());
    return;
  }
  Server.Query("ANALYZE");
  Report(State, Store, Runs);
}
BENCHMARK(BM_LineReportPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One run of a 15 x 10 module into the local file: the run, its 1050 measurements and its
// statistics in one transaction.
void BM_StoreRun15x10(benchmark::State& State) {
  ktpbench::EnsureApplication();
  const std::filesystem::path Folder = BenchFolder("store");
  std::filesystem::remove(Folder / "store.sqlite");
  std::filesystem::remove(Folder / "store.sqlite-wal");
  std::filesystem::remove(Folder / "store.sqlite-shm");
  TResultsStore Store;
  std::string Error;
  if (!Store.Open((Folder / "store.sqlite").string(), "", Error)) {
    State.SkipWithError(Error.c_str());
    return;
  }
  const TLimits L = Module();
  int Serial = 0;
  size_t Rows = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TUnitResult R = GoodRun(L, ++Serial);
    R.Attempt = Store.NextAttempt(R.UnitId);
    Rows = R.Verdict.Measurements.size();
    State.ResumeTiming();
    if (!Store.Store(R, Error)) {
      State.SkipWithError(Error.c_str());
      return;
    }
  }
  State.counters["measurements_per_run"] = static_cast<double>(Rows);
}
BENCHMARK(BM_StoreRun15x10)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
