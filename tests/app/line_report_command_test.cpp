// --line-report on a results file: the report as text, as JSON and as an HTML page; the exit code
// of a drift alarm, and of a database that cannot be read.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/LineReportCommand.h"
#include "common/TestApplication.h"
#include "production/ResultsStore.h"

namespace {

// Each test gets its own temporary folder for the limits file and the results database, removed
// again after the test.
class LineReportCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder, so tests
    // running side by side never share one.
    std::string Pattern = (std::filesystem::temp_directory_path() / "ktp-linecmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Folder = Pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  // Runs of 12 units against limits learnt from 5 units around 500 (MAD 1): channel 3 at
  // Channel3 has moved by (Channel3 - 500) MADs.
  std::string Results(double Channel3) {
    // The five learnt values on channel 3 are 500, 502, 498, 501 and 499. Their median is 500 and
    // their absolute deviations are 0, 2, 2, 1 and 1, whose median gives the MAD of 1. Every other
    // learnt value is NaN.
    TLimits L;
    L.Binding = {40, 15, 2, 2, 1, 10};
    L[TQuantity::Count].Default = {400, 600};
    for (double Offset : {0.0, 2.0, -2.0, 1.0, -1.0}) {
      TLearntUnit Unit;
      for (auto& Values : Unit.Values) Values.fill(std::nan(""));
      Unit.Spread.fill(std::nan(""));
      Unit.Values[static_cast<size_t>(TQuantity::Count)][3] = 500 + Offset;
      L.Units.push_back(Unit);
    }
    const std::string Limits = (Folder / "limits.ini").string(), File = (Folder / "results.sqlite").string();
    std::string Error;
    EXPECT_TRUE(SaveLimits(Limits, L, Error)) << Error;
    TResultsStore Store;
    EXPECT_TRUE(Store.Open(File, "", Error)) << Error;
    for (int i = 0; i < 12; ++i) {
      TUnitRun Run;
      Run.Chip = {40, 15, 2, 2, 1, 10};
      for (int c = 0; c < 10; ++c) {
        Run.Chip.Active[static_cast<size_t>(c)] = true;
        Run.Chip.Compensation[static_cast<size_t>(c)] = 100;
        // Every count used here, channel 3 included, stays inside the default limits of 400 to
        // 600, so all 12 units pass first time.
        Run.Figures.At(TQuantity::Count, c) = c == 3 ? Channel3 : 500;
      }
      EXPECT_TRUE(Store.Store(JudgeRun(L, Limits, "L-" + std::to_string(i), Run), Error)) << Error;
    }
    return File;
  }

  std::filesystem::path Folder;
};

TEST_F(LineReportCommand, JsonTextAndPageWithTheExitCodeOfADriftAlarm) {
  TOptions Options;
  Options.LineReport = true;
  // 510 lies (510 - 500) / 1 = 10 MADs from the learnt median, and the test expects that to give
  // the single alarm on channel 3.
  Options.ResultsDb = Results(510);
  Options.Json = true;
  std::ostringstream Out, Err;
  EXPECT_EQ(RunLineReport(Options, Out, Err), kExitDriftAlarm) << Err.str();
  const QJsonObject Report = QJsonDocument::fromJson(QByteArray::fromStdString(Out.str())).object();
  EXPECT_EQ(Report["yield"].toObject()["units"].toInt(), 12);
  EXPECT_EQ(Report["yield"].toObject()["first_pass_yield"].toDouble(), 1.0);
  const QJsonArray Alarms = Report["drift"].toObject()["alarms"].toArray();
  ASSERT_EQ(Alarms.size(), 1);
  EXPECT_EQ(Alarms[0].toObject()["channel"].toInt(), 3);
  EXPECT_EQ(Alarms[0].toObject()["shift_mad"].toDouble(), 10.0);

  Options.Json = false;
  std::ostringstream Text;
  EXPECT_EQ(RunLineReport(Options, Text, Err), kExitDriftAlarm);
  EXPECT_NE(Text.str().find("12 units: first-pass yield 100.0 %, final yield 100.0 %"), std::string::npos)
      << Text.str();

  // With HtmlDir set, nothing goes to the output stream; the report is written as line-report.html
  // inside that folder.
  Options.HtmlDir = (Folder / "page").string();
  std::ostringstream None;
  EXPECT_EQ(RunLineReport(Options, None, Err), kExitDriftAlarm);
  EXPECT_EQ(None.str(), "");
  std::ifstream Page(Folder / "page" / "line-report.html");
  std::stringstream Html;
  Html << Page.rdbuf();
  EXPECT_NE(Html.str().find("<h1>Line report</h1>"), std::string::npos);
}

TEST_F(LineReportCommand, NoAlarmIsExitCodeZeroAndAnUnreadableDatabaseIsSixteen) {
  TOptions Options;
  Options.LineReport = true;
  // 501 is a shift of only 1 MAD, which the test expects to raise no alarm.
  Options.ResultsDb = Results(501);
  std::ostringstream Out, Err;
  EXPECT_EQ(RunLineReport(Options, Out, Err), kExitOk) << Err.str();
  EXPECT_NE(Out.str().find("0 alarms"), std::string::npos) << Out.str();

  // Opening a folder as the database fails; the error must go to Err with nothing on Out.
  Options.ResultsDb = Folder.string();  // a folder is no database file
  std::ostringstream Nothing, Why;
  EXPECT_EQ(RunLineReport(Options, Nothing, Why), kExitLineReportFailed);
  EXPECT_NE(Why.str().find("error: "), std::string::npos);
  EXPECT_EQ(Nothing.str(), "");
}

}  // namespace
