/*
 * Keeps every judged unit run in a local SQLite file and, when the target is a PostgreSQL address,
 * forwards those runs to the server, using the file as a queue. Open sets up the file and its
 * tables and tries the server once. Store writes the run row, its measurement rows and its channel
 * statistics in one local transaction and marks the run as waiting when a server is set. Forward
 * then copies each waiting run to the server in its own transaction and clears the mark. Each
 * store has two connection names of its own in Qt's connection registry. FServerUp decides whether
 * NextAttempt and Today read from the server or from the local file.
 */
#include "production/ResultsStore.h"

#include <QDateTime>
#include <QSysInfo>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kDefaultFileName = "results.sqlite";
// Used as the connection timeout unless the address sets connect_timeout itself.
constexpr int kServerTimeoutSeconds = 3;

// The tables, in the dialect both SQLite and PostgreSQL take; Waiting only in the local file.
// attempt: the how-manieth judged run of its unit ID; marginal: its passing values within the
// guard band. channel_stats keeps, per day (UTC), station, limits and channel, the count, sum and
// sum of squares of each quantity over the judged runs, so that capability is worked out from a
// few rows and not from every measurement.
constexpr const char* kRunsTable =
    "CREATE TABLE IF NOT EXISTS runs ("
    " run_id VARCHAR(36) PRIMARY KEY, time VARCHAR(32) NOT NULL, station TEXT, ct_serial TEXT, unit_id TEXT,"
    " product INTEGER, project INTEGER, firmware TEXT, matrix TEXT, limits_file TEXT, limits_hash TEXT,"
    " verdict TEXT NOT NULL, failed_test TEXT, reason TEXT, attempt INTEGER, marginal INTEGER%1)";
// channel, tx and rx are NULL for a unit-wide row; value and limits are NULL where they are not
// finite.
constexpr const char* kMeasurementsTable =
    "CREATE TABLE IF NOT EXISTS measurements ("
    " run_id VARCHAR(36) NOT NULL REFERENCES runs(run_id), test TEXT NOT NULL, quantity TEXT NOT NULL,"
    " channel INTEGER, tx INTEGER, rx INTEGER, value DOUBLE PRECISION, min_limit DOUBLE PRECISION,"
    " max_limit DOUBLE PRECISION, pass INTEGER NOT NULL)";
// The mean and the spread follow from n, total and squares: values 1, 2, 3 and 4 give n 4, total
// 10 and squares 30, so the mean is 2.5 and the variance is 30/4 - 2.5² = 1.25.
constexpr const char* kStatsTable =
    "CREATE TABLE IF NOT EXISTS channel_stats ("
    " day VARCHAR(10) NOT NULL, station TEXT NOT NULL, limits_hash TEXT NOT NULL, quantity TEXT NOT NULL,"
    " channel INTEGER NOT NULL, n INTEGER NOT NULL, total DOUBLE PRECISION NOT NULL,"
    " squares DOUBLE PRECISION NOT NULL, min_limit DOUBLE PRECISION, max_limit DOUBLE PRECISION,"
    " PRIMARY KEY (day, station, limits_hash, quantity, channel))";
constexpr const char* kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS measurements_run ON measurements(run_id)",
    // The failures alone, for their Pareto.
    "CREATE INDEX IF NOT EXISTS measurements_failing ON measurements(run_id) WHERE pass = 0",
    "CREATE INDEX IF NOT EXISTS runs_time ON runs(time)",
    "CREATE INDEX IF NOT EXISTS runs_unit ON runs(unit_id)",
};
// The statistics of one limits version in channel order, for capability.
constexpr const char* kStatsIndex =
    "CREATE INDEX IF NOT EXISTS channel_stats_limits ON channel_stats(limits_hash, quantity, channel)";
// Columns added since the first files: added to an older file when it is opened.
constexpr const char* kAddedRunColumns[] = {"attempt", "marginal"};
// The order must match RunRow's array and the runs reads in Forward, which bind by position.
constexpr const char* kRunColumns =
    "run_id, time, station, ct_serial, unit_id, product, project, firmware, matrix, limits_file, limits_hash, "
    "verdict, failed_test, reason, attempt, marginal";
// The number of names in kRunColumns and of entries in RunRow.
constexpr int kRunColumnCount = 16;
// Ten columns, in the order of TRow.
constexpr const char* kMeasurementColumns =
    "run_id, test, quantity, channel, tx, rx, value, min_limit, max_limit, pass";
// The measured quantities of the judged runs (SELECT_RUNS: the runs to add) into channel_stats.
constexpr const char* kAddStats =
    "INSERT INTO channel_stats (day, station, limits_hash, quantity, channel, n, total, squares, min_limit, "
    "max_limit) SELECT SUBSTR(r.time, 1, 10), COALESCE(r.station, ''), COALESCE(r.limits_hash, ''), m.quantity, "
    "m.channel, COUNT(*), SUM(m.value), SUM(m.value * m.value), MIN(m.min_limit), MAX(m.max_limit) "
    "FROM measurements m JOIN runs r ON r.run_id = m.run_id WHERE %1 AND r.verdict IN ('pass', 'fail') "
    "AND m.channel IS NOT NULL AND m.value IS NOT NULL AND m.quantity IN ('count', 'reference', 'compensation', "
    "'ratio', 'peak_to_peak', 'std_dev', 'drift', 'delta', 'snr') "
    "GROUP BY SUBSTR(r.time, 1, 10), COALESCE(r.station, ''), COALESCE(r.limits_hash, ''), m.quantity, m.channel "
    // One order of the rows for every writer: two stations adding at once wait, never deadlock.
    "ORDER BY 1, 2, 3, 4, 5 "
    "ON CONFLICT (day, station, limits_hash, quantity, channel) DO UPDATE SET n = channel_stats.n + excluded.n, "
    "total = channel_stats.total + excluded.total, squares = channel_stats.squares + excluded.squares";

// Non-finite values are stored as a typed NULL, which the statistics skip.
QVariant Finite(double Value) {
  return std::isfinite(Value) ? QVariant(Value) : QVariant(QMetaType(QMetaType::Double));
}
// A negative channel gives NULL. Otherwise Row gives the matrix row and the rest gives the column:
// with a Divisor of 12, channel 25 is row 2, column 1.
QVariant Channel(int Channel, int Divisor, bool Row) {
  if (Channel < 0) return QVariant(QMetaType(QMetaType::Int));
  return Row ? Channel / Divisor : Channel % Divisor;
}

bool Exec(QSqlQuery& Query, std::string& Error) {
  if (Query.exec()) return true;
  Error = Query.lastError().text().toStdString();
  return false;
}

bool ExecText(const QSqlDatabase& Db, const QString& Text, std::string& Error) {
  QSqlQuery Query(Db);
  if (Query.exec(Text)) return true;
  Error = Query.lastError().text().toStdString();
  return false;
}

// Local adds the waiting column, which only the queue file has. Every statement is idempotent
// except the first creation of the statistics.
bool CreateTables(QSqlDatabase& Db, bool Local, std::string& Error) {
  if (!ExecText(Db, QString(kRunsTable).arg(Local ? ", waiting INTEGER NOT NULL DEFAULT 0" : ""), Error) ||
      !ExecText(Db, kMeasurementsTable, Error))
    return false;
  // Files made before attempt and marginal existed get those columns here.
  const QSqlRecord Runs = Db.record("runs");
  for (const char* Column : kAddedRunColumns)
    if (!Runs.contains(Column) && !ExecText(Db, QString("ALTER TABLE runs ADD COLUMN %1 INTEGER").arg(Column), Error))
      return false;
  for (const char* Index : kIndexes)
    if (!ExecText(Db, Index, Error)) return false;
  // Statistics already exist, so only their index is ensured and no runs are counted again.
  if (Db.tables().contains("channel_stats")) return ExecText(Db, kStatsIndex, Error);
  // A new file, or one from before the statistics: they are made from its runs once, in one
  // transaction with the table, so that a second program opening the same database at the
  // same moment fails (and connects again later) instead of counting the runs twice.
  if (!Db.transaction()) {
    Error = Db.lastError().text().toStdString();
    return false;
  }
  // The condition "1 = 1" makes kAddStats take every run already in the database. Any failure,
  // including a failed commit, rolls back both the table and its rows.
  if (!ExecText(Db, QString(kStatsTable).replace("IF NOT EXISTS ", ""), Error) ||
      !ExecText(Db, QString(kAddStats).arg("1 = 1"), Error) || !ExecText(Db, kStatsIndex, Error) || !Db.commit()) {
    Db.rollback();
    return false;
  }
  return true;
}

// A count of 3 gives "?,?,?", and 0 gives an empty string.
QString Placeholders(int Count) {
  QString Text;
  for (int i = 0; i < Count; ++i) Text += i ? ",?" : "?";
  return Text;
}

// One measurement row: run, test, quantity, channel, tx, rx, value, min, max, pass.
using TRow = std::array<QVariant, 10>;

// One row per measurement of every class that ran, followed by rows for failures that name no
// measured quantity.
std::vector<TRow> MeasurementRows(const TUnitResult& R) {
  std::vector<TRow> Rows;
  const QString Run = QString::fromStdString(R.RunId);
  for (const TMeasurement& M : R.Verdict.Measurements)
    Rows.push_back({Run, TestClassName(QuantityTest(M.Quantity)), QuantityName(M.Quantity), M.Channel,
                    Channel(M.Channel, kLiveColumns, true), Channel(M.Channel, kLiveColumns, false), Finite(M.Value),
                    Finite(M.Limit.Min), Finite(M.Limit.Max), M.Pass ? 1 : 0});
  // The failures that are no measured quantity (the quantities' failures are rows above).
  for (const TFailure& F : R.Verdict.Failures) {
    // A failure that names a quantity already has its measurement row above.
    if (QuantityByName(F.What)) continue;
    // These rows carry only the crossed bound, stored as max_limit with min_limit NULL, and always
    // fail.
    Rows.push_back({Run, TestClassName(F.Test), QString::fromStdString(F.What),
                    F.Channel >= 0 ? QVariant(F.Channel) : QVariant(QMetaType(QMetaType::Int)),
                    Channel(F.Channel, kLiveColumns, true), Channel(F.Channel, kLiveColumns, false), Finite(F.Value),
                    QVariant(QMetaType(QMetaType::Double)), Finite(F.Limit), 0});
  }
  return Rows;
}

// If the run reports an error, the chip's identity is unknown and product, project, firmware and
// matrix are NULL. An attempt of 0 or less is also stored as NULL.
std::array<QVariant, kRunColumnCount> RunRow(const TUnitResult& R) {
  const TChipSnapshot& C = R.Run.Chip;
  const bool Known = R.Run.Error.empty();
  return {
      QString::fromStdString(R.RunId),
      QString::fromStdString(R.Time),
      QString::fromStdString(R.Station),
      QString::fromStdString(R.Run.CtSerial),
      QString::fromStdString(R.UnitId),
      Known ? QVariant(C.Product) : QVariant(QMetaType(QMetaType::Int)),
      Known ? QVariant(C.Project) : QVariant(QMetaType(QMetaType::Int)),
      Known ? QVariant(QString("%1.%2").arg(C.Major).arg(C.Minor)) : QVariant(QMetaType(QMetaType::QString)),
      Known ? QVariant(QString("%1x%2").arg(C.Tx).arg(C.Rx)) : QVariant(QMetaType(QMetaType::QString)),
      QString::fromStdString(R.LimitsFile),
      QString::fromStdString(R.LimitsHash),
      OutcomeName(R.Verdict.Outcome),
      R.Verdict.FailedTest ? QVariant(TestClassName(*R.Verdict.FailedTest)) : QVariant(QMetaType(QMetaType::QString)),
      QString::fromStdString(R.Verdict.Reason),
      R.Attempt > 0 ? QVariant(R.Attempt) : QVariant(QMetaType(QMetaType::Int)),
      R.Verdict.Marginal};
}

// Adds only this run's measurements to the statistics, so it must follow their insertion in the
// same transaction for them to be counted.
bool AddStats(const QSqlDatabase& Db, const QString& Run, std::string& Error) {
  QSqlQuery Add(Db);
  Add.prepare(QString(kAddStats).arg("r.run_id = ?"));
  Add.bindValue(0, Run);
  return Exec(Add, Error);
}

// Rows go in batches: one statement each instead of one per row. SQLite's driver looks each
// placeholder up by a walk over all of them, so its statements are kept short; a server's are
// long, to save round trips.
bool InsertMeasurements(const QSqlDatabase& Db, const std::vector<TRow>& Rows, std::string& Error) {
  const size_t kBatch = Db.driverName() == "QSQLITE" ? 20 : 100;
  const auto Statement = [](size_t Count) {
    QString Values;
    for (size_t i = 0; i < Count; ++i) Values += (i ? ",(" : "(") + Placeholders(10) + ")";
    return QString("INSERT INTO measurements (%1) VALUES %2").arg(kMeasurementColumns, Values);
  };
  QSqlQuery Full(Db);
  // Full is prepared only when at least one full batch exists. It is then reused for every full
  // batch, and only a short last batch is prepared afresh.
  if (Rows.size() >= kBatch) Full.prepare(Statement(kBatch));
  for (size_t First = 0; First < Rows.size(); First += kBatch) {
    // 45 rows on SQLite go as 20, 20 and then 5.
    const size_t Count = std::min(kBatch, Rows.size() - First);
    QSqlQuery Rest(Db);
    QSqlQuery& Insert = Count == kBatch ? Full : Rest;
    if (Count != kBatch) Insert.prepare(Statement(Count));
    for (size_t r = 0; r < Count; ++r)
      for (size_t i = 0; i < 10; ++i) Insert.bindValue(static_cast<int>(r * 10 + i), Rows[First + r][i]);
    if (!Exec(Insert, Error)) return false;
  }
  return true;
}

// The options of a server address's query that go to the connection: TLS and its certificates.
constexpr const char* kServerOptions[] = {"sslmode", "sslrootcert", "sslcert", "sslkey", "sslcrl", "connect_timeout"};

}  // namespace

// Connection names carry a fresh UUID, so several stores in one program never share a connection.
TResultsStore::TResultsStore() {
  const QString Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  FLocalName = ("results-local-" + Id).toStdString();
  FServerName = ("results-server-" + Id).toStdString();
}

// The server connection is closed first, then the local one is closed and removed from Qt's
// registry.
TResultsStore::~TResultsStore() {
  DisconnectServer();
  if (QSqlDatabase::contains(QString::fromStdString(FLocalName))) {
    QSqlDatabase::database(QString::fromStdString(FLocalName), false).close();
    QSqlDatabase::removeDatabase(QString::fromStdString(FLocalName));
  }
}

std::string TResultsStore::DefaultFile(const std::string& DataFolder) {
  return QDir(QString::fromStdString(DataFolder)).filePath(kDefaultFileName).toStdString();
}

bool TResultsStore::IsServerAddress(const std::string& Target) {
  return Target.starts_with("postgresql://") || Target.starts_with("postgres://");
}

// A server address is checked before any file is touched. With a server, the local file is only
// the queue given by QueueFile.
bool TResultsStore::Open(const std::string& Target, const std::string& QueueFile, std::string& Error) {
  const bool Server = IsServerAddress(Target);
  if (Server) {
    if (const std::string Wrong = ServerAddressError(Target); !Wrong.empty()) {
      Error = "The results store cannot be opened: " + Wrong + ".";
      return false;
    }
  }
  FLocalFile = Server ? QueueFile : Target;
  FServerAddress = Server ? Target : std::string();
  // The folder of the local file is created if it is missing.
  QDir().mkpath(QFileInfo(QString::fromStdString(FLocalFile)).absolutePath());
  QSqlDatabase Db = QSqlDatabase::addDatabase("QSQLITE", QString::fromStdString(FLocalName));
  if (!Db.isValid()) {
    Error = "Qt's SQLite driver is not installed";
    return false;
  }
  Db.setDatabaseName(QString::fromStdString(FLocalFile));
  // Another writer holding the file makes statements wait up to 5000 ms instead of failing at
  // once.
  Db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
  if (!Db.open()) {
    Error = "The results file " + FLocalFile + " cannot be opened: " + Db.lastError().text().toStdString();
    return false;
  }
  // WAL lets readers go on while one connection writes, and foreign_keys makes SQLite enforce the
  // measurements' reference to runs.
  if (!ExecText(Db, "PRAGMA journal_mode=WAL", Error) || !ExecText(Db, "PRAGMA foreign_keys=ON", Error) ||
      !CreateTables(Db, true, Error)) {
    Error = "The results file " + FLocalFile + " cannot be set up: " + Error;
    return false;
  }
  FOpen = true;
  if (Server) {
    std::string Ignored;
    // An unreachable server does not fail Open: runs wait in the local file until Forward reaches
    // it.
    ConnectServer(Ignored);
  }
  return true;
}

std::string TResultsStore::ServerAddressError(const std::string& Address) {
  const QUrl Url(QString::fromStdString(Address));
  // The path must hold at least one character after the slash, the database name.
  if (!Url.isValid() || Url.host().isEmpty() || Url.path().size() < 2)
    return "the results server's address is no postgresql://USER@HOST[:PORT]/DB[?sslmode=...] address";
  if (!Url.password().isEmpty())
    return "the results server's address holds a password: keep it in the PostgreSQL password file (~/.pgpass or "
           "PGPASSFILE) or in PGPASSWORD, never in the address";
  for (const auto& [Key, Value] : QUrlQuery(Url).queryItems()) {
    if (std::find(std::begin(kServerOptions), std::end(kServerOptions), Key.toStdString()) == std::end(kServerOptions))
      return "the results server's address has an option this program does not pass on: " + Key.toStdString() +
             " (known: sslmode, sslrootcert, sslcert, sslkey, sslcrl, connect_timeout)";
    // A ';' is refused because ConnectServer joins the options with ';'.
    if (Value.contains(';')) return "the results server's address has a ';' in its option " + Key.toStdString();
  }
  return {};
}

bool TResultsStore::ConnectServer(std::string& Error) {
  // Already connected: no new connection is made.
  if (FServerUp) return true;
  if (const std::string Wrong = ServerAddressError(FServerAddress); !Wrong.empty()) {
    Error = "The results server cannot be reached: " + Wrong;
    return false;
  }
  const QUrl Url(QString::fromStdString(FServerAddress));
  const QString Name = QString::fromStdString(FServerName);
  // A connection left registered by a failed attempt is reused rather than added a second time
  // under the same name.
  QSqlDatabase Db =
      QSqlDatabase::contains(Name) ? QSqlDatabase::database(Name, false) : QSqlDatabase::addDatabase("QPSQL", Name);
  if (!Db.isValid()) {
    Error = "Qt's PostgreSQL driver is not installed";
    return false;
  }
  Db.setHostName(Url.host());
  Db.setPort(Url.port(5432));
  // The database name is the path without its leading slash.
  Db.setDatabaseName(Url.path().mid(1));
  Db.setUserName(Url.userName());
  // No password is given: the client library takes it from its password file or environment.
  QStringList Options;
  bool Timeout = false;
  // Only the options that ServerAddressError allows reach this point; they are passed on decoded.
  for (const auto& [Key, Value] : QUrlQuery(Url).queryItems(QUrl::FullyDecoded)) {
    Options << Key + "=" + Value;
    Timeout = Timeout || Key == "connect_timeout";
  }
  if (!Timeout) Options << QString("connect_timeout=%1").arg(kServerTimeoutSeconds);
  Db.setConnectOptions(Options.join(';'));
  if (!Db.open()) {
    Error = "The results server cannot be reached: " + Db.lastError().text().toStdString();
    return false;
  }
  // If the tables cannot be created, the connection is closed and FServerUp stays false, so the
  // next call tries again.
  if (!CreateTables(Db, false, Error)) {
    Db.close();
    return false;
  }
  FServerUp = true;
  return true;
}

// FServerUp is cleared first, so reads fall back to the local file even if no connection was
// registered.
void TResultsStore::DisconnectServer() {
  FServerUp = false;
  const QString Name = QString::fromStdString(FServerName);
  if (!QSqlDatabase::contains(Name)) return;
  QSqlDatabase::database(Name, false).close();
  QSqlDatabase::removeDatabase(Name);
}

bool TResultsStore::Store(const TUnitResult& R, std::string& Error) {
  if (!FOpen) {
    Error = "The results store is not open";
    return false;
  }
  // Uses the connection Open set up, without opening it again.
  QSqlDatabase Db = QSqlDatabase::database(QString::fromStdString(FLocalName), false);
  if (!Db.transaction()) {
    Error = Db.lastError().text().toStdString();
    return false;
  }
  {
    QSqlQuery Insert(Db);
    Insert.prepare(
        QString("INSERT INTO runs (%1, waiting) VALUES (%2)").arg(kRunColumns, Placeholders(kRunColumnCount + 1)));
    const auto Row = RunRow(R);
    for (size_t i = 0; i < Row.size(); ++i) Insert.bindValue(static_cast<int>(i), Row[i]);
    Insert.bindValue(kRunColumnCount, FServerAddress.empty() ? 0 : 1);
    // Any failing step rolls back the whole run, so the file never holds a run without its
    // measurements or statistics.
    if (!Exec(Insert, Error) || !InsertMeasurements(Db, MeasurementRows(R), Error) ||
        !AddStats(Db, QString::fromStdString(R.RunId), Error)) {
      Db.rollback();
      Error = "The run cannot be stored in " + FLocalFile + ": " + Error;
      return false;
    }
  }
  if (!Db.commit()) {
    Error = "The run cannot be stored in " + FLocalFile + ": " + Db.lastError().text().toStdString();
    return false;
  }
  if (!FServerAddress.empty()) {
    std::string Ignored;  // the run waits; it is kept
    Forward(Ignored);
  }
  return true;
}

// Returns the number of runs forwarded: 0 without a server, and -1 on the first error. Runs
// forwarded before that error have already had their marks cleared.
int TResultsStore::Forward(std::string& Error) {
  if (FServerAddress.empty()) return 0;
  if (!ConnectServer(Error)) return -1;
  QSqlDatabase Local = QSqlDatabase::database(QString::fromStdString(FLocalName), false);
  QSqlDatabase Server = QSqlDatabase::database(QString::fromStdString(FServerName), false);
  std::vector<QString> Waiting;
  {
    QSqlQuery Query(Local);
    // Oldest first, so the server receives runs in the order they were judged.
    if (!Query.exec("SELECT run_id FROM runs WHERE waiting = 1 ORDER BY time")) {
      Error = Query.lastError().text().toStdString();
      return -1;
    }
    while (Query.next()) Waiting.push_back(Query.value(0).toString());
  }
  int Forwarded = 0;
  for (const QString& Run : Waiting) {
    // If the transaction cannot be started, Ok is false and the run is not sent.
    bool Ok = Server.transaction();
    {
      QSqlQuery Read(Local);
      Read.prepare(QString("SELECT %1 FROM runs WHERE run_id = ?").arg(kRunColumns));
      Read.bindValue(0, Run);
      Ok = Ok && Exec(Read, Error) && Read.next();
      QSqlQuery Insert(Server);
      // A run that reached the server before (its mark was not cleared) is left as it is.
      Insert.prepare(QString("INSERT INTO runs (%1) VALUES (%2) ON CONFLICT (run_id) DO NOTHING")
                         .arg(kRunColumns, Placeholders(kRunColumnCount)));
      for (int i = 0; Ok && i < kRunColumnCount; ++i) Insert.bindValue(i, Read.value(i));
      Ok = Ok && Exec(Insert, Error);
      // Measurements and statistics are copied only when the run row was new, so a run sent twice
      // is never counted twice on the server.
      if (Ok && Insert.numRowsAffected() == 1) {
        QSqlQuery Rows(Local);
        Rows.prepare(QString("SELECT %1 FROM measurements WHERE run_id = ?").arg(kMeasurementColumns));
        Rows.bindValue(0, Run);
        Ok = Exec(Rows, Error);
        std::vector<TRow> Copy;
        while (Ok && Rows.next()) {
          TRow Row;
          for (int i = 0; i < 10; ++i) Row[static_cast<size_t>(i)] = Rows.value(i);
          Copy.push_back(std::move(Row));
        }
        Ok = Ok && InsertMeasurements(Server, Copy, Error) && AddStats(Server, Run, Error);
      }
    }
    if (!Ok || !Server.commit()) {
      if (Error.empty()) Error = Server.lastError().text().toStdString();
      Server.rollback();
      // This run and every later one stay waiting for the next call.
      DisconnectServer();  // the next attempt connects again
      return -1;
    }
    // The mark is cleared only after the server has committed. If it is not cleared, the run is
    // sent again later and skipped there by ON CONFLICT.
    QSqlQuery Mark(Local);
    Mark.prepare("UPDATE runs SET waiting = 0 WHERE run_id = ?");
    Mark.bindValue(0, Run);
    if (!Exec(Mark, Error)) return -1;
    ++Forwarded;
  }
  return Forwarded;
}

int TResultsStore::Waiting() const {
  if (!FOpen) return 0;
  QSqlQuery Query(QSqlDatabase::database(QString::fromStdString(FLocalName), false));
  // 0 is also returned when the query fails.
  if (!Query.exec("SELECT COUNT(*) FROM runs WHERE waiting = 1") || !Query.next()) return 0;
  return Query.value(0).toInt();
}

// Only judged runs (pass or fail) count. The result is one more than the larger of their number
// and their highest attempt: 3 runs with a highest attempt of 2 give 4. A failed query, or a store
// with no unit ID, gives 1.
int TResultsStore::NextAttempt(const std::string& UnitId) {
  if (!FOpen || UnitId.empty()) return 1;
  // The server when it is connected; no wait for one that is down.
  const std::string Name = FServerUp ? FServerName : FLocalName;
  QSqlQuery Query(QSqlDatabase::database(QString::fromStdString(Name), false));
  Query.prepare("SELECT COUNT(*), MAX(attempt) FROM runs WHERE unit_id = ? AND verdict IN ('pass', 'fail')");
  Query.bindValue(0, QString::fromStdString(UnitId));
  if (!Query.exec() || !Query.next()) return 1;
  // Runs stored before attempts were numbered count too.
  return std::max(Query.value(0).toInt(), Query.value(1).toInt()) + 1;
}

// Returns a connection name for the caller to look up in Qt's registry: the local one without a
// server, the server's when it can be reached, and an empty string with Error set otherwise.
std::string TResultsStore::ReadConnection(std::string& Error) {
  if (!FOpen) {
    Error = "The results store is not open";
    return {};
  }
  if (FServerAddress.empty()) return FLocalName;
  return ConnectServer(Error) ? FServerName : std::string();
}

TResultsStore::TDayCounts TResultsStore::Today() {
  TDayCounts Counts;
  if (!FOpen) return Counts;
  // Local midnight is converted to UTC and compared as text against each run's stored time.
  const QDateTime Midnight(QDate::currentDate(), QTime(0, 0));
  const QString Since = Midnight.toUTC().toString(Qt::ISODateWithMs);
  // The station is this machine's host name, so only its own runs are counted.
  const QString Station = QSysInfo::machineHostName();
  // The central server knows every run of the station; the local file while it is not connected
  // (the next run's forwarding tries it again; no wait here).
  const bool Server = FServerUp;
  Counts.FromServer = Server;
  QSqlDatabase Db = QSqlDatabase::database(QString::fromStdString(Server ? FServerName : FLocalName), false);
  QSqlQuery Query(Db);
  // Per unit its runs and whether its first one today passed: counted in the database.
  Query.prepare(
      "SELECT COUNT(*), SUM(runs), SUM(passed), SUM(first_pass) FROM (SELECT unit_id, COUNT(*) AS runs, "
      "SUM(CASE WHEN verdict = 'pass' THEN 1 ELSE 0 END) AS passed, MAX(CASE WHEN k = 1 AND verdict = 'pass' THEN 1 "
      "ELSE 0 END) AS first_pass FROM (SELECT unit_id, verdict, ROW_NUMBER() OVER (PARTITION BY unit_id ORDER BY "
      "time, run_id) AS k FROM runs WHERE time >= ? AND verdict IN ('pass', 'fail') AND station = ? AND unit_id <> '') "
      "AS judged GROUP BY unit_id) AS units");
  Query.bindValue(0, Since);
  Query.bindValue(1, Station);
  // A failed query leaves every count at 0. When no row matches, the sums are NULL and read as 0.
  if (!Query.exec() || !Query.next()) return Counts;
  Counts.Units = Query.value(0).toInt();
  Counts.Runs = Query.value(1).toInt();
  Counts.Passed = Query.value(2).toInt();
  // Unit A failing and then passing, plus unit B passing, give 2 units, 3 runs, 2 passed, 1 failed
  // and 1 first pass.
  Counts.Failed = Counts.Runs - Counts.Passed;
  Counts.FirstPass = Query.value(3).toInt();
  return Counts;
}
