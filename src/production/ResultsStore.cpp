#include "production/ResultsStore.h"

#include <QDateTime>
#include <QSysInfo>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kDefaultFileName = "results.sqlite";
constexpr int kServerTimeoutSeconds = 3;

// The tables, in the dialect both SQLite and PostgreSQL take; Waiting only in the local file.
constexpr const char* kRunsTable =
    "CREATE TABLE IF NOT EXISTS runs ("
    " run_id VARCHAR(36) PRIMARY KEY, time VARCHAR(32) NOT NULL, station TEXT, ct_serial TEXT, unit_id TEXT,"
    " product INTEGER, project INTEGER, firmware TEXT, matrix TEXT, limits_file TEXT, limits_hash TEXT,"
    " verdict TEXT NOT NULL, failed_test TEXT, reason TEXT%1)";
constexpr const char* kMeasurementsTable =
    "CREATE TABLE IF NOT EXISTS measurements ("
    " run_id VARCHAR(36) NOT NULL REFERENCES runs(run_id), test TEXT NOT NULL, quantity TEXT NOT NULL,"
    " channel INTEGER, tx INTEGER, rx INTEGER, value DOUBLE PRECISION, min_limit DOUBLE PRECISION,"
    " max_limit DOUBLE PRECISION, pass INTEGER NOT NULL)";
constexpr const char* kMeasurementsIndex = "CREATE INDEX IF NOT EXISTS measurements_run ON measurements(run_id)";
constexpr const char* kRunColumns =
    "run_id, time, station, ct_serial, unit_id, product, project, firmware, matrix, limits_file, limits_hash, "
    "verdict, failed_test, reason";
constexpr const char* kMeasurementColumns =
    "run_id, test, quantity, channel, tx, rx, value, min_limit, max_limit, pass";

QVariant Finite(double Value) {
  return std::isfinite(Value) ? QVariant(Value) : QVariant(QMetaType(QMetaType::Double));
}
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

bool CreateTables(const QSqlDatabase& Db, bool Local, std::string& Error) {
  return ExecText(Db, QString(kRunsTable).arg(Local ? ", waiting INTEGER NOT NULL DEFAULT 0" : ""), Error) &&
         ExecText(Db, kMeasurementsTable, Error) && ExecText(Db, kMeasurementsIndex, Error);
}

QString Placeholders(int Count) {
  QString Text;
  for (int i = 0; i < Count; ++i) Text += i ? ",?" : "?";
  return Text;
}

// One measurement row: run, test, quantity, channel, tx, rx, value, min, max, pass.
using TRow = std::array<QVariant, 10>;

std::vector<TRow> MeasurementRows(const TUnitResult& R) {
  std::vector<TRow> Rows;
  const QString Run = QString::fromStdString(R.RunId);
  for (const TMeasurement& M : R.Verdict.Measurements)
    Rows.push_back({Run, TestClassName(QuantityTest(M.Quantity)), QuantityName(M.Quantity), M.Channel,
                    Channel(M.Channel, kLiveColumns, true), Channel(M.Channel, kLiveColumns, false), Finite(M.Value),
                    Finite(M.Limit.Min), Finite(M.Limit.Max), M.Pass ? 1 : 0});
  // The failures that are no measured quantity (the quantities' failures are rows above).
  for (const TFailure& F : R.Verdict.Failures) {
    if (QuantityByName(F.What)) continue;
    Rows.push_back({Run, TestClassName(F.Test), QString::fromStdString(F.What),
                    F.Channel >= 0 ? QVariant(F.Channel) : QVariant(QMetaType(QMetaType::Int)),
                    Channel(F.Channel, kLiveColumns, true), Channel(F.Channel, kLiveColumns, false), Finite(F.Value),
                    QVariant(QMetaType(QMetaType::Double)), Finite(F.Limit), 0});
  }
  return Rows;
}

std::array<QVariant, 14> RunRow(const TUnitResult& R) {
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
      QString::fromStdString(R.Verdict.Reason)};
}

bool InsertMeasurements(const QSqlDatabase& Db, const std::vector<TRow>& Rows, std::string& Error) {
  QSqlQuery Insert(Db);
  Insert.prepare(QString("INSERT INTO measurements (%1) VALUES (%2)").arg(kMeasurementColumns, Placeholders(10)));
  for (const TRow& Row : Rows) {
    for (int i = 0; i < 10; ++i) Insert.bindValue(i, Row[static_cast<size_t>(i)]);
    if (!Exec(Insert, Error)) return false;
  }
  return true;
}

}  // namespace

TResultsStore::TResultsStore() {
  const QString Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  FLocalName = ("results-local-" + Id).toStdString();
  FServerName = ("results-server-" + Id).toStdString();
}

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

bool TResultsStore::Open(const std::string& Target, const std::string& QueueFile, std::string& Error) {
  const bool Server = IsServerAddress(Target);
  FLocalFile = Server ? QueueFile : Target;
  FServerAddress = Server ? Target : std::string();
  QDir().mkpath(QFileInfo(QString::fromStdString(FLocalFile)).absolutePath());
  QSqlDatabase Db = QSqlDatabase::addDatabase("QSQLITE", QString::fromStdString(FLocalName));
  if (!Db.isValid()) {
    Error = "Qt's SQLite driver is not installed";
    return false;
  }
  Db.setDatabaseName(QString::fromStdString(FLocalFile));
  Db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
  if (!Db.open()) {
    Error = "The results file " + FLocalFile + " cannot be opened: " + Db.lastError().text().toStdString();
    return false;
  }
  if (!ExecText(Db, "PRAGMA journal_mode=WAL", Error) || !ExecText(Db, "PRAGMA foreign_keys=ON", Error) ||
      !CreateTables(Db, true, Error)) {
    Error = "The results file " + FLocalFile + " cannot be set up: " + Error;
    return false;
  }
  FOpen = true;
  if (Server) {
    std::string Ignored;
    ConnectServer(Ignored);
  }
  return true;
}

bool TResultsStore::ConnectServer(std::string& Error) {
  if (FServerUp) return true;
  const QUrl Url(QString::fromStdString(FServerAddress));
  if (!Url.isValid() || Url.host().isEmpty() || Url.path().size() < 2) {
    Error = "'" + FServerAddress + "' is no postgresql://USER@HOST[:PORT]/DB address";
    return false;
  }
  const QString Name = QString::fromStdString(FServerName);
  QSqlDatabase Db =
      QSqlDatabase::contains(Name) ? QSqlDatabase::database(Name, false) : QSqlDatabase::addDatabase("QPSQL", Name);
  if (!Db.isValid()) {
    Error = "Qt's PostgreSQL driver is not installed";
    return false;
  }
  Db.setHostName(Url.host());
  Db.setPort(Url.port(5432));
  Db.setDatabaseName(Url.path().mid(1));
  Db.setUserName(Url.userName());
  Db.setPassword(Url.password());
  Db.setConnectOptions(QString("connect_timeout=%1").arg(kServerTimeoutSeconds));
  if (!Db.open()) {
    Error = "The results server cannot be reached: " + Db.lastError().text().toStdString();
    return false;
  }
  if (!CreateTables(Db, false, Error)) {
    Db.close();
    return false;
  }
  FServerUp = true;
  return true;
}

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
  QSqlDatabase Db = QSqlDatabase::database(QString::fromStdString(FLocalName), false);
  if (!Db.transaction()) {
    Error = Db.lastError().text().toStdString();
    return false;
  }
  {
    QSqlQuery Insert(Db);
    Insert.prepare(QString("INSERT INTO runs (%1, waiting) VALUES (%2)").arg(kRunColumns, Placeholders(15)));
    const auto Row = RunRow(R);
    for (size_t i = 0; i < Row.size(); ++i) Insert.bindValue(static_cast<int>(i), Row[i]);
    Insert.bindValue(14, FServerAddress.empty() ? 0 : 1);
    if (!Exec(Insert, Error) || !InsertMeasurements(Db, MeasurementRows(R), Error)) {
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

int TResultsStore::Forward(std::string& Error) {
  if (FServerAddress.empty()) return 0;
  if (!ConnectServer(Error)) return -1;
  QSqlDatabase Local = QSqlDatabase::database(QString::fromStdString(FLocalName), false);
  QSqlDatabase Server = QSqlDatabase::database(QString::fromStdString(FServerName), false);
  std::vector<QString> Waiting;
  {
    QSqlQuery Query(Local);
    if (!Query.exec("SELECT run_id FROM runs WHERE waiting = 1 ORDER BY time")) {
      Error = Query.lastError().text().toStdString();
      return -1;
    }
    while (Query.next()) Waiting.push_back(Query.value(0).toString());
  }
  int Forwarded = 0;
  for (const QString& Run : Waiting) {
    bool Ok = Server.transaction();
    {
      QSqlQuery Read(Local);
      Read.prepare(QString("SELECT %1 FROM runs WHERE run_id = ?").arg(kRunColumns));
      Read.bindValue(0, Run);
      Ok = Ok && Exec(Read, Error) && Read.next();
      QSqlQuery Insert(Server);
      // A run that reached the server before (its mark was not cleared) is left as it is.
      Insert.prepare(QString("INSERT INTO runs (%1) VALUES (%2) ON CONFLICT (run_id) DO NOTHING")
                         .arg(kRunColumns, Placeholders(14)));
      for (int i = 0; Ok && i < 14; ++i) Insert.bindValue(i, Read.value(i));
      Ok = Ok && Exec(Insert, Error);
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
        Ok = Ok && InsertMeasurements(Server, Copy, Error);
      }
    }
    if (!Ok || !Server.commit()) {
      if (Error.empty()) Error = Server.lastError().text().toStdString();
      Server.rollback();
      DisconnectServer();  // the next attempt connects again
      return -1;
    }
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
  if (!Query.exec("SELECT COUNT(*) FROM runs WHERE waiting = 1") || !Query.next()) return 0;
  return Query.value(0).toInt();
}

TResultsStore::TDayCounts TResultsStore::Today() const {
  TDayCounts Counts;
  if (!FOpen) return Counts;
  const QDateTime Midnight(QDate::currentDate(), QTime(0, 0));
  const QString Since = Midnight.toUTC().toString(Qt::ISODateWithMs);
  const QString Station = QSysInfo::machineHostName();
  QSqlDatabase Db = QSqlDatabase::database(QString::fromStdString(FLocalName), false);
  QSqlQuery Query(Db);
  // Runs in time order: the first run of each unit decides its first pass.
  Query.prepare(
      "SELECT unit_id, verdict, run_id FROM runs WHERE time >= ? AND verdict IN ('pass', 'fail') "
      "AND station = ? ORDER BY time");
  Query.bindValue(0, Since);
  Query.bindValue(1, Station);
  if (!Query.exec()) return Counts;
  std::vector<QString> Seen;
  while (Query.next()) {
    const bool Pass = Query.value(1).toString() == "pass";
    ++Counts.Runs;
    ++(Pass ? Counts.Passed : Counts.Failed);
    // A run without a unit ID is a unit of its own.
    const QString Unit =
        Query.value(0).toString().isEmpty() ? "#" + Query.value(2).toString() : Query.value(0).toString();
    if (std::find(Seen.begin(), Seen.end(), Unit) != Seen.end()) continue;
    Seen.push_back(Unit);
    ++Counts.Units;
    if (Pass) ++Counts.FirstPass;
  }
  return Counts;
}
