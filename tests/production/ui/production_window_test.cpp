// The "Production Test" window on its real widgets against simulated CTs: a unit ID typed as a
// barcode scanner types it, Enter starts the test of every CT, the verdict, the units, the tests
// and the channel map show the result, the runs are on disk in the results file (read with the
// sqlite3 program), today's counts follow; learn mode writes the limits file from a golden unit,
// and refuses to learn anything when a unit fails the hard limits, naming it.
// A scan while a test runs and an empty scan are refused aloud and never lost or stored without
// an ID; the operator reads words, counts of failing channels and the reason under the verdict;
// attempts are numbered and the last allowed failing one is a reject; screen readers find the
// window by its role and each failing channel in the map.

#include <QAccessible>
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
#include <iterator>
#include <sstream>

#include "app/ProductionStation.h"
#include "common/RecordingPrompt.h"
#include "link/HidApiController.h"
#include "link/HidPump.h"
#include "production/ProductionLine.h"
#include "production/ProductionReport.h"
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

// The CTs a test plugged; each test's end unplugs what is left of them.
std::vector<int>& Plugged() {
  static std::vector<int> Cts;
  return Cts;
}

int PlugUntouched(uint64_t Seed, const char* Faults) {
  TSimCtOptions Options;
  Options.Chip.Seed = Seed;
  Options.Chip.Touching = false;
  std::string Error;
  ParseSimFaults(Faults, Options.Chip.Faults, Error);
  const int Ct = TSimBus::Instance().PlugCT(Options);
  TSimBus::Instance().SetReportRate(Ct, kRateHz);
  Plugged().push_back(Ct);
  return Ct;
}

constexpr const char* kByHand =
    "; by hand\n[limits]\nversion=1\nproduct=40\nproject=15\nfirmware=2.2\ntx=10\nrx=8\n%1[count]\nmin=300\n"
    "max=700\n[ratio]\nmin=0.85\nmax=1.15\n[peak_to_peak]\nmax=12\n";

// Types Text and Enter into the unit field as a barcode scanner does.
void Scan(TProductionWindow& Window, const QString& Text) {
  QTest::keyClicks(Window.UnitEdit(), Text);
  QTest::keyClick(Window.UnitEdit(), Qt::Key_Return);
}

std::string FileBytes(const QString& File) {
  std::ifstream In(File.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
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
  void cleanup() {
    for (int Ct : Plugged()) TSimBus::Instance().Unplug(Ct);  // false for one unplugged already
    Plugged().clear();
  }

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
    std::ofstream(Limits.toStdString()) << QString(kByHand).arg("").toStdString();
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
      QCOMPARE(Units->item(1, 3)->text(), QString("Noise"));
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
      QCOMPARE(Window.TodayLabel()->text(), QString("Today: 2 units, first-pass yield 50.0 %; 2 runs: 1 passed, 1 failed"));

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
    QTest::keyClicks(Window.UnitEdit(), "GOLD-1");
    QTest::mouseClick(Window.StartButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("PASS"), kWaitMs);
    TSimBus::Instance().Unplug(Golden);
  }

  // Two golden units, one of them with a channel at the end of its compensation range: nothing is
  // learnt, the limits file stays as it was, and the window names the unit, the channel and why.
  void LearnModeRefusesAUnitThatFailsTheHardLimits() {
    const QString Limits = Folder.filePath("refused.ini");
    std::ofstream(Limits.toStdString()) << "; by hand\n[limits]\nversion=1\nproduct=40\nproject=15\nfirmware=2.2\n"
                                           "tx=10\nrx=8\n[count]\nhard.min=100\nhard.max=900\n";
    const std::string Before = FileBytes(Limits);
    const int Good = PlugUntouched(4, ""), Bad = PlugUntouched(5, "compmax:t0r7");
    const QString BadSerial = QString("SIM%1").arg(Bad, 4, 10, QChar('0'));
    TDesk Desk(Folder.filePath("refused.sqlite"));
    TProductionWindow Window(Desk.Line);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QTest::keyClicks(Window.LimitsEdit(), Limits);
    QTest::mouseClick(Window.LearnCheck(), Qt::LeftButton, {}, QPoint(4, Window.LearnCheck()->height() / 2));
    QCOMPARE(Window.StartButton()->text(), QString("Learn"));
    QTest::keyClicks(Window.UnitEdit(), "GOLD");
    QTest::keyClick(Window.UnitEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("NOT LEARNT"), kWaitMs);

    const QString Message = Window.MessageLabel()->text();
    QVERIFY2(Message.startsWith("Nothing is learnt: a golden unit must pass the hard limits, and 1 of 2 units"),
             qPrintable(Message));
    QVERIFY2(Message.contains(BadSerial + ", unit GOLD-" + BadSerial +
                              ": electrical: compensation 255, limit 254 at Tx 0 Rx 7"),
             qPrintable(Message));
    QVERIFY2(!Message.contains(QString("SIM%1").arg(Good, 4, 10, QChar('0'))), qPrintable(Message));
    QCOMPARE(FileBytes(Limits), Before);
    // The refused unit in the tables, its channel crossed out on the map.
    QTableWidget* Units = Window.UnitsTable();
    QCOMPARE(Units->rowCount(), 1);
    QCOMPARE(Units->item(0, 0)->text(), BadSerial);
    QCOMPARE(Units->item(0, 3)->text(), QString("Electrical"));
    QTableWidget* Tests = Window.TestsTable();
    QCOMPARE(Tests->item(static_cast<int>(TTestClass::Electrical), 1)->text(), QString("FAIL"));
    const QString First = Tests->item(static_cast<int>(TTestClass::Electrical), 3)->text();
    QVERIFY2(First.contains("compensation") && First.contains("255") && First.contains("Tx 0 Rx 7"), qPrintable(First));
    QCOMPARE(FailingChannels(Desk.Line.Results()[0])[7], true);
    // Nothing was stored as a test run.
    QCOMPARE(Window.TodayLabel()->text(), QString("Today: no unit tested yet"));

    // Without the bad unit the same window learns.
    TSimBus::Instance().Unplug(Bad);
    QTest::keyClicks(Window.UnitEdit(), "GOLD");
    QTest::keyClick(Window.UnitEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("LEARNT"), kWaitMs);
    QCOMPARE(Window.UnitsTable()->rowCount(), 0);
    QVERIFY(FileBytes(Limits) != Before);
    TSimBus::Instance().Unplug(Good);
  }

  // The operator scans the next unit while the first is still being tested: the second is refused
  // aloud by its ID, the verdict that follows stands beside the first unit's ID, and the second
  // is tested once scanned again. Only tested units are stored.
  void ScanDuringARunningTestIsRefusedAloudAndNeverLost() {
    const QString Limits = Folder.filePath("scan.ini");
    std::ofstream(Limits.toStdString()) << QString(kByHand).arg("").toStdString();
    const int Ct = PlugUntouched(4, "");
    const QString Results = Folder.filePath("scan.sqlite");
    TDesk Desk(Results);
    Desk.Line.Frames = 600;
    TProductionWindow Window(Desk.Line);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QTest::keyClicks(Window.LimitsEdit(), Limits);
    Scan(Window, "PCB-1");
    QCOMPARE(Window.VerdictLabel()->text(), QString("TESTING..."));
    QCOMPARE(Window.DetailLabel()->text(), QString("Unit PCB-1"));
    Scan(Window, "PCB-2");
    QVERIFY(Window.RefusalLabel()->isVisible());
    QVERIFY2(Window.RefusalLabel()->text().startsWith("Unit PCB-2 was not tested: the test of PCB-1 is still running"),
             qPrintable(Window.RefusalLabel()->text()));
    QCOMPARE(Window.UnitEdit()->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("PASS"), kWaitMs);
    QVERIFY2(Window.DetailLabel()->text().startsWith("Unit PCB-1, attempt 1"), qPrintable(Window.DetailLabel()->text()));
    QVERIFY(Window.RefusalLabel()->text().contains("PCB-2"));  // still said once the first is done
    QCOMPARE(Sqlite(Results, "SELECT unit_id FROM runs"), QString("PCB-1"));

    Scan(Window, "PCB-2");
    QVERIFY(!Window.RefusalLabel()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("PASS"), kWaitMs);
    QVERIFY(Window.DetailLabel()->text().startsWith("Unit PCB-2"));
    QCOMPARE(Sqlite(Results, "SELECT unit_id FROM runs ORDER BY time"), QString("PCB-1\nPCB-2"));
    TSimBus::Instance().Unplug(Ct);
  }

  // A stray Enter, or a scanner that sends only its CR: refused, nothing tested, nothing stored.
  void AnEmptyUnitIdIsRefusedAndNeverStored() {
    const QString Limits = Folder.filePath("empty.ini");
    std::ofstream(Limits.toStdString()) << QString(kByHand).arg("").toStdString();
    const int Ct = PlugUntouched(5, "");
    const QString Results = Folder.filePath("empty.sqlite");
    TDesk Desk(Results);
    TProductionWindow Window(Desk.Line);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QCOMPARE(Window.TodayLabel()->text(), QString("Today: no unit tested yet"));
    QTest::keyClicks(Window.LimitsEdit(), Limits);
    Scan(Window, "");
    Scan(Window, "   ");
    QCOMPARE(Window.VerdictLabel()->text(), QString("READY"));
    QVERIFY(Window.RefusalLabel()->isVisible());
    QVERIFY(Window.RefusalLabel()->text().startsWith("No unit ID"));
    QCOMPARE(Desk.Line.Phase(), TProductionLine::TPhase::Idle);
    QCOMPARE(Sqlite(Results, "SELECT COUNT(*) FROM runs"), QString("0"));
    QCOMPARE(Window.TodayLabel()->text(), QString("Today: no unit tested yet"));
    TSimBus::Instance().Unplug(Ct);
  }

  // An open channel: one failing channel, its failure in words with its value readable, the
  // reason under the verdict, each failing channel named to screen readers; the window is a window.
  void OperatorsReadWordsAndScreenReadersFindTheFailingChannels() {
    const QString Limits = Folder.filePath("words.ini");
    std::ofstream(Limits.toStdString()) << QString(kByHand).arg("").toStdString();
    const int Ct = PlugUntouched(6, "open:t3r4");
    TDesk Desk(Folder.filePath("words.sqlite"));
    TProductionWindow Window(Desk.Line);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QCOMPARE(QAccessible::queryAccessibleInterface(&Window)->role(), QAccessible::Window);
    QTest::keyClicks(Window.LimitsEdit(), Limits);
    Scan(Window, "PCB-7");
    QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("FAIL"), kWaitMs);
    const QString Detail = Window.DetailLabel()->text();
    QVERIFY2(Detail.startsWith("Unit PCB-7, attempt 1\nElectrical test failed on 1 channel: count "), qPrintable(Detail));
    QVERIFY2(Detail.contains("on Tx 3 Rx 4 (limit 300.0)"), qPrintable(Detail));
    QCOMPARE(Window.UnitsTable()->item(0, 2)->text(), QString("fail"));
    QCOMPARE(Window.UnitsTable()->item(0, 3)->text(), QString("Electrical"));
    QTableWidget* Tests = Window.TestsTable();
    const int Electrical = static_cast<int>(TTestClass::Electrical);
    QCOMPARE(Tests->item(Electrical, 0)->text(), QString("Electrical"));
    QCOMPARE(Tests->item(Electrical, 2)->text(), QString("1"));  // the count and the reference: one channel
    for (int Row = 0; Row < Tests->rowCount(); ++Row)
      for (int Column = 0; Column < Tests->columnCount(); ++Column)
        QVERIFY2(!Tests->item(Row, Column)->text().contains('_'), qPrintable(Tests->item(Row, Column)->text()));

    QAccessibleInterface* Map = QAccessible::queryAccessibleInterface(Window.ChannelMap());
    QVERIFY(Map);
    QCOMPARE(Map->text(QAccessible::Name), QString("Channel map: 1 failing channel"));
    QCOMPARE(Map->childCount(), 1);
    QAccessibleInterface* Cell = Map->child(0);
    QVERIFY(Cell);
    QCOMPARE(Cell->role(), QAccessible::ListItem);
    QVERIFY2(Cell->text(QAccessible::Name).startsWith("Tx 3 Rx 4 fails: count "), qPrintable(Cell->text(QAccessible::Name)));
    QCOMPARE(Cell->parent(), Map);
    QCOMPARE(Map->indexOfChild(Cell), 0);
    QVERIFY(Window.ChannelMap()->CellRect(34).contains(Window.ChannelMap()->mapFromGlobal(Cell->rect().center())));
    TSimBus::Instance().Unplug(Ct);
  }

  // A unit that cannot be tested: the reason stands under the verdict, not under a test's header.
  void TheReasonACannotTestStandsUnderTheVerdict() {
    const QString Limits = Folder.filePath("busy.ini");
    std::ofstream(Limits.toStdString()) << QString(kByHand).arg("").toStdString();
    const int Ct = PlugUntouched(7, "");
    TSimBus::Instance().WithCT(Ct, [](TSimCT& C) { C.Faults().Busy = true; });
    TDesk Desk(Folder.filePath("busy.sqlite"));
    TProductionWindow Window(Desk.Line);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QTest::keyClicks(Window.LimitsEdit(), Limits);
    Scan(Window, "PCB-8");
    QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("CANNOT TEST"), kWaitMs);
    QCOMPARE(Window.DetailLabel()->text(), QString("Unit PCB-8\nCannot test: the session could not start"));
    QCOMPARE(Window.UnitsTable()->item(0, 2)->text(), QString("cannot test"));
    QCOMPARE(Window.TestsTable()->item(0, 1)->text(), QString("cannot test"));
    QCOMPARE(Window.TestsTable()->item(0, 3)->text(), QString());
    TSimBus::Instance().Unplug(Ct);
  }

  // max_attempts=2: "attempt 1 of 2", then "attempt 2 of 2: reject", then the unit is refused.
  void AttemptsAreNumberedAndTheLastFailingOneIsAReject() {
    const QString Limits = Folder.filePath("attempts.ini");
    std::ofstream(Limits.toStdString()) << QString(kByHand).arg("max_attempts=2\n").toStdString();
    const int Ct = PlugUntouched(8, "noisy:t2r2");
    const QString Results = Folder.filePath("attempts.sqlite");
    TDesk Desk(Results);
    TProductionWindow Window(Desk.Line);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QTest::keyClicks(Window.LimitsEdit(), Limits);
    for (int Attempt : {1, 2}) {
      Scan(Window, "PCB-9");
      QTRY_COMPARE_WITH_TIMEOUT(Window.VerdictLabel()->text(), QString("FAIL"), kWaitMs);
      QTRY_VERIFY_WITH_TIMEOUT(Desk.Line.Phase() == TProductionLine::TPhase::Done, kWaitMs);
      QVERIFY2(Window.DetailLabel()->text().startsWith(QString("Unit PCB-9, attempt %1 of 2").arg(Attempt)),
               qPrintable(Window.DetailLabel()->text()));
      QCOMPARE(Window.DetailLabel()->text().contains("reject"), Attempt == 2);
      QCOMPARE(Window.UnitsTable()->item(0, 2)->text(), QString(Attempt == 2 ? "reject" : "fail"));
      QCOMPARE(Window.UnitsTable()->item(0, 4)->text(), QString("%1 of 2").arg(Attempt));
    }
    Scan(Window, "PCB-9");
    QVERIFY2(Window.RefusalLabel()->text().startsWith("Unit PCB-9 is a reject"), qPrintable(Window.RefusalLabel()->text()));
    QCOMPARE(Desk.Line.Phase(), TProductionLine::TPhase::Done);
    QCOMPARE(Sqlite(Results, "SELECT attempt || ' ' || verdict FROM runs ORDER BY time"), QString("1 fail\n2 fail"));
    TSimBus::Instance().Unplug(Ct);
  }

  // Four CTs used as sockets, units scanned one after another as a barcode scanner types them:
  // a scan while units are measured goes to the next free socket, a scan when all four are busy
  // is refused by its unit, each tile shows its own unit's verdict (the noisy module's a FAIL
  // with its reason) until its socket's next scan, and a click on a tile shows that unit's
  // tests and channel map. Screen readers read each tile's socket, unit and verdict.
  void FourSocketsTakeEachScanAsItsUnitArrives() {
    const QString Limits = Folder.filePath("sockets.ini");
    std::ofstream(Limits.toStdString()) << QString(kByHand).arg("").toStdString();
    for (const char* Faults : {"", "", "noisy:t6r2", ""}) PlugUntouched(20, Faults);
    const QString Results = Folder.filePath("sockets.sqlite");
    TDesk Desk(Results);
    Desk.Line.SocketMode = true;
    Desk.Line.Frames = 600;
    TProductionWindow Window(Desk.Line);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    const std::vector<TSocketTile*>& Tiles = Window.Tiles();
    QCOMPARE(Tiles.size(), size_t{4});
    QVERIFY(!Window.VerdictLabel()->isVisible());
    for (TSocketTile* Tile : Tiles) QCOMPARE(Tile->VerdictLabel()->text(), QString("READY"));
    QTest::keyClicks(Window.LimitsEdit(), Limits);

    Scan(Window, "U1");
    QCOMPARE(Tiles[0]->VerdictLabel()->text(), QString("TESTING..."));
    QCOMPARE(Tiles[0]->UnitLabel()->text(), QString("Unit U1"));
    Scan(Window, "U2");  // while U1 is measured
    QCOMPARE(Tiles[0]->VerdictLabel()->text(), QString("TESTING..."));
    QCOMPARE(Tiles[1]->VerdictLabel()->text(), QString("TESTING..."));
    QCOMPARE(Tiles[1]->UnitLabel()->text(), QString("Unit U2"));
    QVERIFY(!Window.RefusalLabel()->isVisible());
    QCOMPARE(Window.UnitEdit()->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(Tiles[0]->VerdictLabel()->text(), QString("PASS"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Tiles[1]->VerdictLabel()->text(), QString("PASS"), kWaitMs);

    for (const char* Id : {"U3", "U4", "U5", "U6"}) Scan(Window, Id);
    QCOMPARE(Tiles[2]->UnitLabel()->text(), QString("Unit U3"));
    QCOMPARE(Tiles[3]->UnitLabel()->text(), QString("Unit U4"));
    QCOMPARE(Tiles[0]->UnitLabel()->text(), QString("Unit U5"));
    QCOMPARE(Tiles[1]->UnitLabel()->text(), QString("Unit U6"));
    Scan(Window, "U7");  // every socket busy
    QVERIFY(Window.RefusalLabel()->isVisible());
    QVERIFY2(Window.RefusalLabel()->text().startsWith("Unit U7 was not tested: every socket is testing a unit"),
             qPrintable(Window.RefusalLabel()->text()));
    QCOMPARE(Window.UnitEdit()->text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!Desk.Line.SocketsMeasuring(), kWaitMs);

    const char* Words[] = {"PASS", "PASS", "FAIL", "PASS"};
    const char* Units[] = {"U5", "U6", "U3", "U4"};
    for (size_t i = 0; i < 4; ++i) {
      QCOMPARE(Tiles[i]->VerdictLabel()->text(), QString(Words[i]));
      QCOMPARE(Tiles[i]->UnitLabel()->text(), QString("Unit ") + Units[i]);
      QCOMPARE(Tiles[i]->AttemptLabel()->text(), QString("attempt 1"));
      QAccessibleInterface* Read = QAccessible::queryAccessibleInterface(Tiles[i]);
      QCOMPARE(Read->text(QAccessible::Name), QString("Socket %1, Unit %2: %3").arg(i + 1).arg(Units[i]).arg(Words[i]));
    }
    QVERIFY2(Tiles[2]->ReasonLabel()->text().startsWith("Noise test failed on 1 channel"),
             qPrintable(Tiles[2]->ReasonLabel()->text()));
    QVERIFY(QAccessible::queryAccessibleInterface(Tiles[2])->text(QAccessible::Description).contains("Tx 6 Rx 2"));

    // A click on the failing unit's tile shows its tests and its map; one on a passing one, its own.
    QTest::mouseClick(Tiles[2], Qt::LeftButton);
    QCOMPARE(Window.ShownSocket(), Tiles[2]->CtSerial());
    QVERIFY(Tiles[2]->isChecked() && !Tiles[0]->isChecked());
    const int Noise = static_cast<int>(TTestClass::Noise);
    QCOMPARE(Window.TestsTable()->item(Noise, 1)->text(), QString("FAIL"));
    QCOMPARE(Window.ChannelMap()->FailingCount(), 1);
    QVERIFY(Window.DetailLabel()->text().startsWith("Socket 3: Unit U3, attempt 1"));
    QTest::mouseClick(Tiles[0], Qt::LeftButton);
    QCOMPARE(Window.TestsTable()->item(Noise, 1)->text(), QString("pass"));
    QCOMPARE(Window.ChannelMap()->FailingCount(), 0);
    QCOMPARE(Window.focusWidget(), static_cast<QWidget*>(Window.UnitEdit()));  // the scanner's next keystrokes

    QCOMPARE(Sqlite(Results, "SELECT unit_id || ' ' || ct_serial || ' ' || verdict FROM runs ORDER BY unit_id"),
             QString("U1 %1 pass\nU2 %2 pass\nU3 %3 fail\nU4 %4 pass\nU5 %1 pass\nU6 %2 pass")
                 .arg(Text(Tiles[0]->CtSerial()), Text(Tiles[1]->CtSerial()), Text(Tiles[2]->CtSerial()),
                      Text(Tiles[3]->CtSerial())));
  }

 private:
  static QString Text(const std::string& S) { return QString::fromStdString(S); }
  QTemporaryDir Folder;
};

QTEST_MAIN(ProductionWindowTest)
#include "production_window_test.moc"
