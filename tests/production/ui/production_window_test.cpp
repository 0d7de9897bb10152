// The "Production Test" window on its real widgets against simulated CTs: a unit ID typed as a
// barcode scanner types it, Enter starts the test of every CT, the verdict, the units, the tests
// and the channel map show the result, the runs are on disk in the results file (read with the
// sqlite3 program), today's counts follow; learn mode writes the limits file from a golden unit.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/ProductionStation.h"
#include "common/RecordingPrompt.h"
#include "link/HidApiController.h"
#include "link/HidPump.h"
#include "production/ProductionLine.h"
#include "production/ui/ProductionWindow.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

constexpr int kRateHz = 1000;
constexpr int kWaitMs = 30000;

// The window with its station over the simulated CTs plugged now.
struct TDesk {
  explicit TDesk(const QString& ResultsFile)
      : Layer(SimHidApi()), Pump(Layer), Station(Layer, Operator, Log), Line(Station, Store) {
    std::string Error;
    Open = Store.Open(ResultsFile.toStdString(), "", Error);
    Line.Frames = 200;
  }
  std::ostringstream Log;
  TRecordingPrompt Operator;  // no stimulus: never asked
  THidApiController Layer;
  THidPump Pump;
  TProductionStation Station;
  TResultsStore Store;
  TProductionLine Line;
  bool Open = false;
};

int PlugUntouched(uint64_t Seed, const char* Faults) {
  TSimCtOptions Options;
  Options.Chip.Seed = Seed;
  Options.Chip.Touching = false;
  std::string Error;
  ParseSimFaults(Faults, Options.Chip.Faults, Error);
  const int Ct = TSimBus::Instance().PlugCT(Options);
  TSimBus::Instance().SetReportRate(Ct, kRateHz);
  return Ct;
}

QString Sqlite(const QString& File, const QString& Sql) {
  QProcess Process;
  Process.start("sqlite3", {File, Sql});
  Process.waitForFinished(kWaitMs);
  return QString::fromUtf8(Process.readAllStandardOutput()).trimmed();
}

}  // namespace

class ProductionWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(Folder.isValid()); }

  void EveryInputHasAnAccessibleName() {
    TDesk Desk(Folder.filePath("names.sqlite"));
    TProductionWindow Window(Desk.Line);
    for (QWidget* Input :
         std::initializer_list<QWidget*>{Window.LimitsEdit(), Window.UnitEdit(), Window.LearnCheck(),
                                         Window.StartButton(), Window.UnitsTable(), Window.TestsTable()})
      QVERIFY2(!Input->accessibleName().isEmpty(), Input->metaObject()->className());
    QCOMPARE(Window.LimitsEdit()->accessibleName(), QString("Limits file:"));
    QCOMPARE(Window.UnitEdit()->accessibleName(), QString("Unit ID:"));
  }

  void ScannedUnitIdWithEnterTestsEveryCtAndStoresTheRuns() {
    const QString Limits = Folder.filePath("limits.ini");
    std::ofstream(Limits.toStdString()) << "; by hand\n[limits]\nversion=1\nproduct=40\nproject=15\nfirmware=2.2\n"
                                           "tx=10\nrx=8\n[count]\nmin=300\nmax=700\n[ratio]\nmin=0.85\nmax=1.15\n"
                                           "[peak_to_peak]\nmax=12\n";
    const int Good = PlugUntouched(1, ""), Noisy = PlugUntouched(2, "noisy:t6r2");
    const QString Results = Folder.filePath("results.sqlite");
    {
      TDesk Desk(Results);
      QVERIFY(Desk.Open);
      TProductionWindow Window(Desk.Line);
      Window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&Window));
      QTest::keyClicks(Window.LimitsEdit(), Limits);
      QTest::keyClicks(Window.UnitEdit(), "PCB-0815");
      QTest::keyClick(Window.UnitEdit(), Qt::Key_Return);
      QCOMPARE(Window.VerdictLabel()->text(), QString("TESTING..."));
      QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("FAIL"), kWaitMs);

      QTableWidget* Units = Window.UnitsTable();
      QCOMPARE(Units->rowCount(), 2);
      QCOMPARE(Units->item(0, 2)->text(), QString("pass"));
      QCOMPARE(Units->item(1, 2)->text(), QString("fail"));
      QCOMPARE(Units->item(1, 3)->text(), QString("noise"));
      QCOMPARE(Units->item(1, 1)->text(), "PCB-0815-" + Units->item(1, 0)->text());
      // The unit that failed is shown: its tests and its channel map.
      QCOMPARE(Units->currentRow(), 1);
      QTableWidget* Tests = Window.TestsTable();
      QCOMPARE(Tests->item(static_cast<int>(TTestClass::Electrical), 1)->text(), QString("pass"));
      QCOMPARE(Tests->item(static_cast<int>(TTestClass::Noise), 1)->text(), QString("FAIL"));
      QVERIFY(Tests->item(static_cast<int>(TTestClass::Noise), 3)->text().contains("Tx 6 Rx 2"));
      QCOMPARE(Tests->item(static_cast<int>(TTestClass::Stimulus), 1)->text(), QString("not run"));
      // Ready for the next scan.
      QCOMPARE(Window.UnitEdit()->text(), QString());
      QVERIFY(Window.TodayLabel()->text().startsWith("Today: 2 tested, 1 passed, 1 failed; 2 units"));

      // Choosing the good unit shows its tests.
      Units->setCurrentCell(0, 0);
      QCOMPARE(Tests->item(static_cast<int>(TTestClass::Noise), 1)->text(), QString("pass"));
    }
    QCOMPARE(Sqlite(Results,
                    "SELECT unit_id || ' ' || verdict || ' ' || IFNULL(failed_test, '-') FROM runs ORDER BY unit_id"),
             QString("PCB-0815-SIM%1 pass -\nPCB-0815-SIM%2 fail noise")
                 .arg(Good, 4, 10, QChar('0'))
                 .arg(Noisy, 4, 10, QChar('0')));
    QCOMPARE(Sqlite(Results, "SELECT tx || ' ' || rx FROM measurements WHERE pass = 0 AND quantity = 'peak_to_peak'"),
             QString("6 2"));
    TSimBus::Instance().Unplug(Good);
    TSimBus::Instance().Unplug(Noisy);
  }

  void LearnModeWritesTheLimitsFromAGoldenUnit() {
    const int Golden = PlugUntouched(3, "");
    const QString Limits = Folder.filePath("learnt.ini");
    TDesk Desk(Folder.filePath("learn.sqlite"));
    TProductionWindow Window(Desk.Line);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QTest::keyClicks(Window.LimitsEdit(), Limits);
    QTest::mouseClick(Window.LearnCheck(), Qt::LeftButton, {}, QPoint(4, Window.LearnCheck()->height() / 2));
    QVERIFY(Window.LearnCheck()->isChecked());
    QCOMPARE(Window.StartButton()->text(), QString("Learn"));
    QTest::keyClicks(Window.UnitEdit(), "GOLD-1");
    QTest::keyClick(Window.UnitEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("LEARNT"), kWaitMs);
    TLimits L;
    std::string Error;
    QVERIFY2(LoadLimits(Limits.toStdString(), L, Error), Error.c_str());
    QCOMPARE(L.Units.size(), size_t{1});
    QCOMPARE(L.Units[0].Serial, std::string("GOLD-1"));

    // The same unit then passes the limits it made.
    QTest::mouseClick(Window.LearnCheck(), Qt::LeftButton, {}, QPoint(4, Window.LearnCheck()->height() / 2));
    QTest::mouseClick(Window.StartButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("PASS"), kWaitMs);
    TSimBus::Instance().Unplug(Golden);
  }

 private:
  QTemporaryDir Folder;
};

QTEST_MAIN(ProductionWindowTest)
#include "production_window_test.moc"
