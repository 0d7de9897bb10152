// The results store: runs and measurements in the local SQLite file, read back with SQLite's own
// library; today's counts and first-pass yield; and the central PostgreSQL server (a real one,
// started by the test) with runs waiting locally while it is stopped and forwarded, each once,
// when it is back.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PostgresServer.h"
#include "common/TestApplication.h"
#include "production/ResultsStore.h"

namespace {

// A judged run of a made-up unit: Failing makes its channel 12 fail the count test.
TUnitResult MadeUpResult(const std::string& UnitId, bool Failing) {
  TLimits L;
  L.Binding = {40, 15, 2, 2, 2, 10};
  L[TQuantity::Count].Default = {400, 600};
  TUnitRun Run;
  Run.CtSerial = "SIM0042";
  Run.Chip = {40, 15, 2, 2, 2, 10};
  for (int c = 0; c < 20; ++c) {
    Run.Chip.Active[static_cast<size_t>(c)] = true;
    Run.Chip.Compensation[static_cast<size_t>(c)] = 100;
    Run.Figures.At(TQuantity::Count, c) = 500;
    Run.Figures.At(TQuantity::Compensation, c) = 100;
  }
  if (Failing) Run.Figures.At(TQuantity::Count, 12) = 20;
  Run.Figures.Frames = 500;
  return JudgeRun(L, "", UnitId, Run);
}

// Reads the local file with SQLite's library: one text per row, columns joined by "|".
std::vector<std::string> SqliteRows(const std::string& File, const std::string& Sql) {
  std::vector<std::string> Rows;
  sqlite3* Db = nullptr;
  if (sqlite3_open_v2(File.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(Db);
    return {"cannot open"};
  }
  sqlite3_stmt* Statement = nullptr;
  if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &Statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(Statement) == SQLITE_ROW) {
      std::string Row;
      for (int i = 0; i < sqlite3_column_count(Statement); ++i) {
        const auto* Text = sqlite3_column_text(Statement, i);
        Row += (i ? "|" : "") + std::string(Text ? reinterpret_cast<const char*>(Text) : "NULL");
      }
      Rows.push_back(Row);
    }
  } else {
    Rows.push_back(std::string("error: ") + sqlite3_errmsg(Db));
  }
  sqlite3_finalize(Statement);
  sqlite3_close(Db);
  return Rows;
}

class ResultsStore : public testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }
  void SetUp() override {
    std::string Pattern = (std::filesystem::temp_directory_path() / "ktp-results-XXXXXX").string();
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Folder = Pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }
  std::string File() const { return (Folder / "data" / "results.sqlite").string(); }
  std::filesystem::path Folder;
};

TEST_F(ResultsStore, SqliteKeepsEveryRunAndMeasurementInWalMode) {
  TResultsStore Store;
  std::string Error;
  ASSERT_TRUE(Store.Open(File(), "", Error)) << Error;
  const TUnitResult Good = MadeUpResult("A-1", false), Bad = MadeUpResult("A-2", true);
  ASSERT_TRUE(Store.Store(Good, Error)) << Error;
  ASSERT_TRUE(Store.Store(Bad, Error)) << Error;

  EXPECT_EQ(SqliteRows(File(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(SqliteRows(File(),
                       "SELECT unit_id, ct_serial, product, project, firmware, matrix, verdict, failed_test, "
                       "waiting FROM runs ORDER BY unit_id"),
            (std::vector<std::string>{"A-1|SIM0042|40|15|2.2|2x10|pass|NULL|0",
                                      "A-2|SIM0042|40|15|2.2|2x10|fail|electrical|0"}));
  EXPECT_EQ(SqliteRows(File(), "SELECT run_id FROM runs WHERE unit_id = 'A-1'"), std::vector<std::string>{Good.RunId});
  // Every measurement of the classes that ran: the failing unit stopped after electrical.
  EXPECT_EQ(SqliteRows(File(), "SELECT COUNT(*) FROM measurements WHERE run_id = '" + Good.RunId + "'"),
            std::vector<std::string>{std::to_string(Good.Verdict.Measurements.size())});
  EXPECT_EQ(SqliteRows(File(),
                       "SELECT test, quantity, channel, tx, rx, value, min_limit, max_limit FROM measurements "
                       "WHERE run_id = '" +
                           Bad.RunId + "' AND pass = 0"),
            std::vector<std::string>{"electrical|count|12|1|2|20.0|400.0|600.0"});
}

TEST_F(ResultsStore, TodaysCountsAndFirstPassYield) {
  TResultsStore Store;
  std::string Error;
  ASSERT_TRUE(Store.Open(File(), "", Error)) << Error;
  // A-1 passes; A-2 fails and passes on its second run; A-3 fails.
  for (const auto& [Unit, Failing] :
       std::vector<std::pair<std::string, bool>>{{"A-1", false}, {"A-2", true}, {"A-2", false}, {"A-3", true}})
    ASSERT_TRUE(Store.Store(MadeUpResult(Unit, Failing), Error)) << Error;
  const TResultsStore::TDayCounts Today = Store.Today();
  EXPECT_EQ(Today.Runs, 4);
  EXPECT_EQ(Today.Passed, 2);
  EXPECT_EQ(Today.Failed, 2);
  EXPECT_EQ(Today.Units, 3);
  EXPECT_EQ(Today.FirstPass, 1);
  EXPECT_NEAR(Today.FirstPassYield(), 1.0 / 3, 1e-12);
}

TEST_F(ResultsStore, RunsWaitWhileTheServerIsDownAndReachItOnceWhenItIsBack) {
  if (TPostgresServer::BinFolder().empty())
    GTEST_SKIP() << "PostgreSQL is not installed (scripts/setup.sh installs it)";
  TPostgresServer Server;
  ASSERT_TRUE(Server.Ready()) << "the test's PostgreSQL server did not start";
  TResultsStore Store;
  std::string Error;
  ASSERT_TRUE(Store.Open(Server.Url(), File(), Error)) << Error;
  const TUnitResult First = MadeUpResult("B-1", false);
  ASSERT_TRUE(Store.Store(First, Error)) << Error;
  EXPECT_EQ(Store.Waiting(), 0);
  EXPECT_EQ(Server.Query("SELECT unit_id, verdict FROM runs"), "B-1|pass\n");
  // Today's counts come from the server it is connected to.
  const TResultsStore::TDayCounts Today = Store.Today();
  EXPECT_TRUE(Today.FromServer);
  EXPECT_EQ(Today.Units, 1);
  EXPECT_EQ(Today.FirstPass, 1);

  ASSERT_TRUE(Server.Stop());
  const TUnitResult Second = MadeUpResult("B-2", true), Third = MadeUpResult("B-3", false);
  ASSERT_TRUE(Store.Store(Second, Error)) << Error;  // kept locally
  ASSERT_TRUE(Store.Store(Third, Error)) << Error;
  EXPECT_EQ(Store.Waiting(), 2);
  EXPECT_EQ(Store.Forward(Error), -1);

  ASSERT_TRUE(Server.Start());
  EXPECT_EQ(Store.Forward(Error), 2) << Error;
  EXPECT_EQ(Store.Waiting(), 0);
  EXPECT_EQ(Server.Query("SELECT unit_id, verdict FROM runs ORDER BY unit_id"), "B-1|pass\nB-2|fail\nB-3|pass\n");
  EXPECT_EQ(Server.Query("SELECT COUNT(*) FROM measurements WHERE run_id = '" + Second.RunId + "'"),
            std::to_string(Second.Verdict.Measurements.size()) + "\n");

  // A run whose mark was lost after it reached the server (a crash between the two) is sent
  // again and not stored twice.
  {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db, ("UPDATE runs SET waiting = 1 WHERE run_id = '" + Third.RunId + "'").c_str(), nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(Db);
  }
  EXPECT_EQ(Store.Forward(Error), 1) << Error;
  EXPECT_EQ(Store.Waiting(), 0);
  EXPECT_EQ(Server.Query("SELECT COUNT(*) FROM runs"), "3\n");
  EXPECT_EQ(Server.Query("SELECT COUNT(*) FROM measurements WHERE run_id = '" + Third.RunId + "'"),
            std::to_string(Third.Verdict.Measurements.size()) + "\n");
}

// The server's address: TLS options reach the connection, a password in it is refused and
// never repeated in the message.
TEST_F(ResultsStore, ServerAddressTakesTlsOptionsAndNoPassword) {
  std::string Error;
  {
    TResultsStore Store;
    EXPECT_FALSE(Store.Open("postgresql://line:s3cr3t@127.0.0.1:1/results", File(), Error));
    EXPECT_NE(Error.find("password"), std::string::npos) << Error;
    EXPECT_EQ(Error.find("s3cr3t"), std::string::npos) << Error;
  }
  {
    TResultsStore Store;
    EXPECT_FALSE(Store.Open("postgresql://line@127.0.0.1/results?sslmode=require&host=evil", File(), Error));
    EXPECT_NE(Error.find("host"), std::string::npos) << Error;
  }
  if (TPostgresServer::BinFolder().empty()) GTEST_SKIP() << "PostgreSQL is not installed (scripts/setup.sh installs it)";
  TPostgresServer Server;
  ASSERT_TRUE(Server.Ready()) << "the test's PostgreSQL server did not start";
  {
    // The test's server speaks no TLS: asking for it keeps the run waiting locally.
    TResultsStore Store;
    ASSERT_TRUE(Store.Open(Server.Url() + "?sslmode=require&connect_timeout=5", File(), Error)) << Error;
    ASSERT_TRUE(Store.Store(MadeUpResult("T-1", false), Error)) << Error;
    EXPECT_EQ(Store.Waiting(), 1);
    EXPECT_EQ(Store.Forward(Error), -1);
    EXPECT_NE(Error.find("SSL"), std::string::npos) << Error;
  }
  {
    TResultsStore Store;
    ASSERT_TRUE(Store.Open(Server.Url() + "?sslmode=disable", File(), Error)) << Error;
    EXPECT_EQ(Store.Forward(Error), 1) << Error;
    EXPECT_EQ(Server.Query("SELECT unit_id FROM runs"), "T-1\n");
  }
}

}  // namespace
