// The line report on a known set of runs, worked out by the database: first-pass and final
// yield, retest rate per day, station, CT and limits, the runs left out (cannot test, learn, no
// unit ID), the failures' Pareto, Cpk per channel from seeded values and the drift alarm; the
// same on the local SQLite file and on a PostgreSQL server started by the test. And four
// processes storing into one server at once: nothing lost, nothing doubled.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PostgresServer.h"
#include "common/TestApplication.h"
#include "production/LineReport.h"
#include "production/ResultsStore.h"

namespace {

constexpr int kTx = 2, kRx = 10;

TLimits TwoByTen() {
  TLimits L;
  L.Binding = {40, 15, 2, 2, kTx, kRx};
  L[TQuantity::Count].Default = {400, 600};
  L[TQuantity::PeakToPeak].Default = {kNoLowLimit, 10};
  return L;
}

// A unit's run judged against Limits: counts from Count(channel), peak-to-peak 4.
TUnitResult Judged(const TLimits& Limits, const std::string& LimitsFile, const std::string& UnitId,
                   const std::function<double(int)>& Count, double PeakToPeak5 = 4) {
  TUnitRun Run;
  Run.CtSerial = "SIM0001";
  Run.Chip = {40, 15, 2, 2, kTx, kRx};
  for (int c = 0; c < kTx * kLiveColumns; ++c) {
    if (c % kLiveColumns >= kRx) continue;
    Run.Chip.Active[static_cast<size_t>(c)] = true;
    Run.Chip.Compensation[static_cast<size_t>(c)] = 100;
    Run.Figures.At(TQuantity::Count, c) = Count(c);
    Run.Figures.At(TQuantity::Compensation, c) = 100;
    Run.Figures.At(TQuantity::PeakToPeak, c) = c == 5 ? PeakToPeak5 : 4;
  }
  Run.Figures.Frames = 500;
  return JudgeRun(Limits, LimitsFile, UnitId, Run);
}

// The database of a test: the local SQLite file, or a PostgreSQL server of the test's own.
class LineReport : public testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }
  void SetUp() override {
    std::string Pattern = (std::filesystem::temp_directory_path() / "ktp-line-XXXXXX").string();
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Folder = Pattern;
    std::string Target = (Folder / "results.sqlite").string();
    if (GetParam()) {
      if (TPostgresServer::BinFolder().empty()) GTEST_SKIP() << "PostgreSQL is not installed (scripts/setup.sh)";
      Server = std::make_unique<TPostgresServer>();
      ASSERT_TRUE(Server->Ready()) << "the test's PostgreSQL server did not start";
      Target = Server->Url();
    }
    std::string Error;
    ASSERT_TRUE(Store.Open(Target, (Folder / "queue.sqlite").string(), Error)) << Error;
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  // Stores Result as run at Time on Station and CT; the attempt as the line numbers it.
  void Keep(TUnitResult Result, const std::string& Time, const std::string& Station, const std::string& Ct) {
    Result.Time = Time;
    Result.Station = Station;
    Result.Run.CtSerial = Ct;
    Result.Attempt = Result.Verdict.Outcome == TOutcome::CannotTest ? 0 : Store.NextAttempt(Result.UnitId);
    std::string Error;
    ASSERT_TRUE(Store.Store(Result, Error)) << Error;
    ASSERT_EQ(Store.Waiting(), 0);
  }

  // A run of another kind (a learn run), written straight into the database read.
  void KeepLearnRun(const std::string& Time) {
    std::string Error;
    const QString Name = QString::fromStdString(Store.ReadConnection(Error));
    ASSERT_FALSE(Name.isEmpty()) << Error;
    QSqlQuery Insert(QSqlDatabase::database(Name, false));
    ASSERT_TRUE(Insert.exec(QString("INSERT INTO runs (run_id, time, station, unit_id, verdict) VALUES "
                                    "('learn-1', '%1', 'EOL-1', 'GOLD-1', 'learn')")
                                .arg(QString::fromStdString(Time))));
  }

  TLineReport Report(const TLineFilter& Filter = {}) {
    TLineReport R;
    std::string Error;
    EXPECT_TRUE(BuildLineReport(Store, Filter, R, Error)) << Error;
    return R;
  }

  std::filesystem::path Folder;
  std::unique_ptr<TPostgresServer> Server;
  TResultsStore Store;
};

std::string Yield(const TYieldRow& Y) {
  return Y.Key + " " + std::to_string(Y.Units) + " units " + std::to_string(Y.FirstPass) + " first " +
         std::to_string(Y.FinalPass) + " final " + std::to_string(Y.Runs) + " runs " + std::to_string(Y.Retested) +
         " retested";
}

std::vector<std::string> Yields(const std::vector<TYieldRow>& Rows) {
  std::vector<std::string> List;
  for (const TYieldRow& Y : Rows) List.push_back(Yield(Y));
  return List;
}

// U1 passes; U2 fails and passes at its retest; U3 fails twice (electrical, then noise) over two
// days; U4 cannot be tested, then passes; a run without a unit ID and a learn run.
void KnownRuns(const std::function<void(TUnitResult, std::string, std::string, std::string)>& Keep) {
  const TLimits L = TwoByTen();
  const auto Good = [](int) { return 500.0; };
  const auto Open12 = [](int c) { return c == 12 ? 20.0 : 500.0; };
  TUnitResult CannotTest = Judged(L, "", "U4", Good);
  CannotTest.Verdict = TVerdict{};
  CannotTest.Verdict.Reason = "the session ended";
  CannotTest.Run.Error = "the session ended";
  Keep(Judged(L, "", "U1", Good), "2026-03-01T08:00:00.000Z", "EOL-1", "CT-A");
  Keep(Judged(L, "", "U2", Open12), "2026-03-01T08:01:00.000Z", "EOL-1", "CT-A");
  Keep(Judged(L, "", "U2", Good), "2026-03-01T08:05:00.000Z", "EOL-1", "CT-B");
  Keep(Judged(L, "", "U3", Open12), "2026-03-01T09:00:00.000Z", "EOL-2", "CT-C");
  Keep(Judged(L, "", "U3", Good, 25), "2026-03-02T09:00:00.000Z", "EOL-2", "CT-C");
  Keep(CannotTest, "2026-03-02T10:00:00.000Z", "EOL-1", "CT-A");
  Keep(Judged(L, "", "U4", Good), "2026-03-02T10:01:00.000Z", "EOL-1", "CT-A");
  Keep(Judged(L, "", "", Good), "2026-03-02T11:00:00.000Z", "EOL-1", "CT-A");
}

TEST_P(LineReport, YieldsRetestsAndLeftOutRunsOfAKnownSet) {
  KnownRuns([this](TUnitResult R, std::string Time, std::string Station, std::string Ct) {
    Keep(std::move(R), Time, Station, Ct);
  });
  KeepLearnRun("2026-03-01T07:00:00.000Z");
  const TLineReport R = Report();
  EXPECT_EQ(Yield(R.Total), "all 4 units 2 first 3 final 6 runs 2 retested");
  EXPECT_DOUBLE_EQ(R.Total.FirstPassYield(), 0.5);
  EXPECT_DOUBLE_EQ(R.Total.FinalYield(), 0.75);
  EXPECT_DOUBLE_EQ(R.Total.RetestRate(), 0.5);
  EXPECT_EQ(R.Total.Retests(), 2);
  // A unit counts under its first run's day, station and CT.
  EXPECT_EQ(Yields(R.ByDay), (std::vector<std::string>{"2026-03-01 3 units 1 first 2 final 5 runs 2 retested",
                                                       "2026-03-02 1 units 1 first 1 final 1 runs 0 retested"}));
  EXPECT_EQ(Yields(R.ByStation), (std::vector<std::string>{"EOL-1 3 units 2 first 3 final 4 runs 1 retested",
                                                           "EOL-2 1 units 0 first 0 final 2 runs 1 retested"}));
  EXPECT_EQ(Yields(R.ByCt), (std::vector<std::string>{"CT-A 3 units 2 first 3 final 4 runs 1 retested",
                                                      "CT-C 1 units 0 first 0 final 2 runs 1 retested"}));
  ASSERT_EQ(R.ByLimits.size(), 1u);
  EXPECT_EQ(R.CannotTest, 1);
  EXPECT_EQ(R.Learn, 1);
  EXPECT_EQ(R.Unnamed, 1);
  // Attempts are numbered per unit: U2's retest is its second.
  EXPECT_EQ(Store.NextAttempt("U2"), 3);
  EXPECT_EQ(Store.NextAttempt("U4"), 2);  // its cannot-test run is no attempt

  // Pareto: failed runs by test, failing channels by units.
  ASSERT_EQ(R.FailedTests.size(), 2u);
  EXPECT_EQ(R.FailedTests[0].Key, "electrical");
  EXPECT_EQ(R.FailedTests[0].Count, 2);
  EXPECT_EQ(R.FailedTests[1].Key, "noise");
  EXPECT_EQ(R.FailedTests[1].Count, 1);
  ASSERT_EQ(R.FailedChannels.size(), 2u);
  EXPECT_EQ(R.FailedChannels[0].Channel, 12);
  EXPECT_EQ(R.FailedChannels[0].Count, 2);
  EXPECT_EQ(R.FailedChannels[1].Channel, 5);
  EXPECT_EQ(R.FailedChannels[1].Count, 1);

  // The second day alone: U3's retest is its first run there.
  TLineFilter Day2;
  Day2.Since = Day2.Until = "2026-03-02";
  EXPECT_EQ(Yield(Report(Day2).Total), "all 2 units 1 first 1 final 2 runs 0 retested");
  TLineFilter Eol2;
  Eol2.Station = "EOL-2";
  const TLineReport Station = Report(Eol2);
  EXPECT_EQ(Yield(Station.Total), "all 1 units 0 first 0 final 2 runs 1 retested");
  EXPECT_EQ(Station.CannotTest, 0);

  const std::string Json = LineReportJson(R);
  for (const char* Part : {"\"first_pass_yield\":0.5", "\"final_yield\":0.75", "\"retest_rate\":0.5",
                           "\"cannot_test\":1", "\"learn\":1", "\"without_unit_id\":1"})
    EXPECT_NE(Json.find(Part), std::string::npos) << Part << " in " << Json;
}

// Cpk per channel from seeded counts (limits 400 to 600) against the figures worked out here,
// the classes, and nothing below 30 runs; the drift alarm against the limits file's learn units.
TEST_P(LineReport, CapabilityPerChannelAndDriftFromSeededValues) {
  TLimits L = TwoByTen();
  // Learn units: channel 3 around 500 (MAD 1), channel 4 likewise.
  for (double Offset : {0.0, 2.0, -2.0, 1.0, -1.0}) {
    TLearntUnit Unit;
    for (auto& Values : Unit.Values) Values.fill(std::nan(""));
    Unit.Spread.fill(std::nan(""));
    Unit.Values[static_cast<size_t>(TQuantity::Count)][3] = 500 + Offset;
    Unit.Values[static_cast<size_t>(TQuantity::Count)][4] = 500 + Offset;
    L.Units.push_back(Unit);
  }
  const std::string File = (Folder / "limits.ini").string();
  std::string Error;
  ASSERT_TRUE(SaveLimits(File, L, Error)) << Error;

  constexpr int kRuns = 40;
  const auto Step = [](int i) { return 10.0 * (i % 5 - 2); };  // -20 .. 20, 8 times each
  for (int i = 0; i < kRuns; ++i) {
    const auto Count = [&](int c) {
      switch (c) {
        case 0:
          return 500 + Step(i);
        case 1:
          return 560 + Step(i);
        case 2:
          return 550 + Step(i);
        case 3:
          return 510.0;  // moved by 10 MAD
        default:
          return 501.0;  // within 1 MAD
      }
    };
    char Time[32];
    std::snprintf(Time, sizeof Time, "2026-04-01T10:%02d:00.000Z", i);
    Keep(Judged(L, File, "C-" + std::to_string(i), Count), Time, "EOL-1", "CT-A");
    if (i == 28) EXPECT_TRUE(Report().Capability.empty()) << "29 runs";
  }
  const TLineReport R = Report();
  ASSERT_EQ(R.Tx, kTx);
  ASSERT_EQ(R.Rx, kRx);
  const auto Find = [&R](TQuantity Q, int Channel) -> const TCapabilityRow* {
    for (const TCapabilityRow& C : R.Capability)
      if (C.Quantity == Q && C.Channel == Channel) return &C;
    return nullptr;
  };
  // The standard deviation of the steps, worked out here: 8 x (400 + 100 + 0 + 100 + 400) / 39.
  const double s = std::sqrt(8 * 1000.0 / (kRuns - 1));
  const struct {
    int Channel;
    double Cpk;
    TCapabilityClass Class;
  } Expected[] = {{0, 100 / (3 * s), TCapabilityClass::Capable},
                  {1, 40 / (3 * s), TCapabilityClass::NotCapable},
                  {2, 50 / (3 * s), TCapabilityClass::Marginal}};
  for (const auto& E : Expected) {
    const TCapabilityRow* C = Find(TQuantity::Count, E.Channel);
    ASSERT_NE(C, nullptr) << E.Channel;
    EXPECT_EQ(C->Runs, kRuns);
    EXPECT_NEAR(C->StdDev, s, 1e-6);
    EXPECT_NEAR(C->Cpk, E.Cpk, 1e-6) << E.Channel;
    EXPECT_EQ(C->Class, E.Class) << E.Channel;
  }
  // Values that do not vary lie well inside: capable.
  ASSERT_NE(Find(TQuantity::Count, 7), nullptr);
  EXPECT_TRUE(std::isinf(Find(TQuantity::Count, 7)->Cpk));
  // One-sided limit: peak-to-peak 4 under 10, constant.
  ASSERT_NE(Find(TQuantity::PeakToPeak, 0), nullptr);
  EXPECT_EQ(Find(TQuantity::PeakToPeak, 0)->Class, TCapabilityClass::Capable);
  // Compensation has no limits: no Cpk.
  EXPECT_EQ(Find(TQuantity::Compensation, 0), nullptr);

  EXPECT_EQ(R.DriftNote, "");
  EXPECT_EQ(R.DriftRuns, kRuns);
  EXPECT_EQ(R.DriftAlarms(), 1);
  for (const TDriftRow& D : R.Drift) {
    ASSERT_EQ(D.Quantity, TQuantity::Count);
    EXPECT_DOUBLE_EQ(D.LearnMedian, 500);
    EXPECT_DOUBLE_EQ(D.LearnMad, 1);
    EXPECT_EQ(D.Alarm, D.Channel == 3) << D.Channel;
    if (D.Channel == 3) EXPECT_DOUBLE_EQ(D.Shift, 10);
  }
  const std::string Text = LineReportText(R);
  EXPECT_NE(Text.find("alarm: count t0r3 median 510.00"), std::string::npos) << Text;
  EXPECT_NE(Text.find("1 not capable"), std::string::npos) << Text;
}

INSTANTIATE_TEST_SUITE_P(Database, LineReport, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("PostgreSQL") : std::string("SQLite");
                         });

// A run of a process started by the test below: stores its runs into the server and forwards
// until none waits. Skipped when the test runs on its own.
constexpr int kRunsPerProcess = 25;

TEST(LineReportWriter, StoresItsRunsIntoTheServer) {
  const char* Url = std::getenv("KTP_WRITER_URL");
  const char* Name = std::getenv("KTP_WRITER_NAME");
  const char* Queue = std::getenv("KTP_WRITER_QUEUE");
  if (!Url || !Name || !Queue) GTEST_SKIP() << "started by FourProcessesStoreIntoOneServerAtOnce";
  EnsureCoreApplication();
  TResultsStore Store;
  std::string Error;
  ASSERT_TRUE(Store.Open(Url, Queue, Error)) << Error;
  const TLimits L = TwoByTen();
  for (int i = 0; i < kRunsPerProcess; ++i) {
    TUnitResult R = Judged(L, "", std::string(Name) + "-" + std::to_string(i), [](int) { return 500.0; });
    // One station with four CTs: every writer adds to the same statistics rows.
    R.Station = "EOL-1";
    R.Run.CtSerial = Name;
    ASSERT_TRUE(Store.Store(R, Error)) << Error;
  }
  // A run that met a busy server waits; it goes now.
  for (int Try = 0; Try < 100 && Store.Waiting() > 0; ++Try) Store.Forward(Error);
  EXPECT_EQ(Store.Waiting(), 0) << Error;
}

TEST(LineReportWriters, FourProcessesStoreIntoOneServerAtOnce) {
  if (TPostgresServer::BinFolder().empty()) GTEST_SKIP() << "PostgreSQL is not installed (scripts/setup.sh)";
  EnsureCoreApplication();
  TPostgresServer Server;
  ASSERT_TRUE(Server.Ready()) << "the test's PostgreSQL server did not start";
  std::string Pattern = (std::filesystem::temp_directory_path() / "ktp-writers-XXXXXX").string();
  ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
  const std::filesystem::path Folder = Pattern;
  std::vector<std::unique_ptr<QProcess>> Writers;
  for (int n = 1; n <= 4; ++n) {
    auto Writer = std::make_unique<QProcess>();
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("KTP_WRITER_URL", QString::fromStdString(Server.Url()));
    Env.insert("KTP_WRITER_NAME", QString("CT-%1").arg(n));
    Env.insert("KTP_WRITER_QUEUE", QString::fromStdString((Folder / ("queue" + std::to_string(n) + ".sqlite")).string()));
    Writer->setProcessEnvironment(Env);
    Writer->setProcessChannelMode(QProcess::MergedChannels);
    Writer->start("/proc/self/exe", {"--gtest_filter=LineReportWriter.StoresItsRunsIntoTheServer"});
    Writers.push_back(std::move(Writer));
  }
  for (auto& Writer : Writers) {
    ASSERT_TRUE(Writer->waitForFinished(300000));
    EXPECT_EQ(Writer->exitCode(), 0) << Writer->readAll().toStdString();
  }
  std::filesystem::remove_all(Folder);
  const int Total = 4 * kRunsPerProcess;
  EXPECT_EQ(Server.Query("SELECT COUNT(*), COUNT(DISTINCT run_id), COUNT(DISTINCT unit_id) FROM runs"),
            std::to_string(Total) + "|" + std::to_string(Total) + "|" + std::to_string(Total) + "\n");
  EXPECT_EQ(Server.Query("SELECT ct_serial, COUNT(*) FROM runs GROUP BY ct_serial ORDER BY ct_serial"),
            "CT-1|25\nCT-2|25\nCT-3|25\nCT-4|25\n");
  // Every run's measurements once, and its values once in the statistics.
  EXPECT_EQ(Server.Query("SELECT COUNT(*) FROM (SELECT run_id FROM measurements GROUP BY run_id HAVING COUNT(*) = " +
                         std::to_string(3 * kTx * kRx + kTx * kRx) + ") AS whole"),
            std::to_string(Total) + "\n");
  EXPECT_EQ(Server.Query("SELECT SUM(n) FROM channel_stats WHERE quantity = 'count' AND channel = 0"),
            std::to_string(Total) + "\n");
}

}  // namespace
