// The "Tuning" window on the real widgets against the simulated CT: Measure runs the captures
// while the module's simulated user keeps off the pad and then sweeps it, the maps and the diff
// fill in over the module's own matrix, a row left unticked is not written, Apply puts the rest on
// the chip, Undo puts every byte back; Prove shows each channel's margins and Report writes the
// page and table where the file dialog says; every control has an accessible name.

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

#include "common/ScriptedServices.h"

#include "common/ui/SimulatedMainWindow.h"
#include "sim/SimTrackpad.h"
#include "tuning/Tuner.h"
#include "tuning/ui/TuningWindow.h"

class TuningWindowTest : public QObject {
  Q_OBJECT

  TSimulatedMainWindow FMain;
  // Made in init only once the session runs, because it is built over the main form's session.
  std::unique_ptr<TTuner> FTuner;
  std::unique_ptr<TTuningWindow> FWindow;
  // Plays the module's user: it keeps off the pad or sweeps it as each tuning step begins.
  TSubscription FUser;
  TScriptedServices FServices;  // the file dialogs' answers

  // Runs Action on the simulated CT's device; the reference dynamic_cast throws std::bad_cast if
  // that device is not a TSimTrackpad.
  void WithChip(const std::function<void(TSimTrackpad&)>& Action) {
    TSimBus::Instance().WithCT(FMain.Ct, [&](TSimCT& Ct) { Action(dynamic_cast<TSimTrackpad&>(Ct.Dut())); });
  }
  // Snapshot of kSimSettingsImageLength bytes from SystemControl0 on, compared before Apply and
  // after Undo.
  std::vector<uint8_t> ChipImage() {
    std::vector<uint8_t> Bytes(kSimSettingsImageLength);
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Chip.Map()[TSimRegister::SystemControl0], Bytes.size(), Bytes.data()); });
    return Bytes;
  }
  // Reads the single byte Entry places past the SnapThreshold register.
  uint8_t ChipThreshold(int Entry) {
    uint8_t Byte = 0;
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(static_cast<uint16_t>(Chip.Map()[TSimRegister::SnapThreshold] + Entry), 1, &Byte); });
    return Byte;
  }
  static void Click(QAbstractButton* Button) { QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center()); }

private slots:
  // Noise is raised to 30 p-p and the finger lifted before the reset. The session must be running,
  // idle and past start-up before the tuner is made, and 20 s is the ceiling.
  void init() {
    FMain.Open();
    WithChip([](TSimTrackpad& Chip) {
      TSimFaults Faults;
      Faults.NoisePeakToPeak = 30;
      Chip.SetFaults(Faults);
      Chip.SetTouching(false);
      Chip.RequestReset();
    });
    TSimBus::Instance().SetManualClock(FMain.Ct, false);
    TSimBus::Instance().SetReportRate(FMain.Ct, 1000);
    FMain.Window->show();
    TMainForm& Form = FMain.Window->Form();
    Form.SessionHost.StartButtonClick();
    QVERIFY(QTest::qWaitFor([&] {
      return Form.Session.State() == TSessionState::Running && !Form.Session.Transfer.Reading() &&
             !Form.Session.Transfer.StartupPending();
    }, 20000));
    FTuner = std::make_unique<TTuner>(Form.Session);
    FTuner->IdleSeconds = 3;
    FTuner->TouchSeconds = 60;
    FUser = FTuner->StepChanged.Subscribe([this](TTuneStep Step) {
      // Only the touch and proof-touch captures get a finger. The sweep restarts at each one, so
      // every capture starts the pass over the pad afresh. Every other step lifts the finger.
      const bool Sweep = Step == TTuneStep::Touch || Step == TTuneStep::ProveTouch;
      WithChip([Sweep](TSimTrackpad& Chip) {
        Chip.SetTouchMode(TSimTouchMode::Sweep);
        if (Sweep) Chip.RestartSweep();
        Chip.SetTouching(Sweep);
      });
    });
    FWindow = std::make_unique<TTuningWindow>(*FTuner, FServices);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
  }

  // Torn down in reverse of init's order: the window was built over the tuner, and the tuner over
  // the main form's session.
  void cleanup() {
    FWindow.reset();
    FUser.Reset();
    FTuner.reset();
    FMain.Close();
  }

  // A failure names the class of the widget without a name. Apply and Undo start disabled because
  // nothing has been measured yet.
  void everyControlHasAnAccessibleName() {
    for (QWidget* W : FWindow->findChildren<QWidget*>())
      if (qobject_cast<QPushButton*>(W) || qobject_cast<QTableWidget*>(W))
        QVERIFY2(!W->accessibleName().isEmpty(), qPrintable(W->metaObject()->className()));
    QVERIFY(!FWindow->ApplyButton()->isEnabled());
    QVERIFY(!FWindow->UndoButton()->isEnabled());
  }

  void measureApplyWithoutARowAndUndo() {
    const std::vector<uint8_t> Before = ChipImage();
    Click(FWindow->MeasureButton());
    QVERIFY(!FWindow->MeasureButton()->isEnabled());
    // Waits for either end step, up to 120 s, so a failed tuning shows up as CannotTune instead of
    // a time-out.
    QVERIFY(QTest::qWaitFor([&] { return FTuner->Step() == TTuneStep::Proposed || FTuner->Step() == TTuneStep::CannotTune; },
                            120000));
    QCOMPARE(FTuner->Step(), TTuneStep::Proposed);
    // The maps show the module's 10 Tx x 8 Rx channels, no more; the SNR map passes them.
    QTableWidget* Snr = FWindow->Map(TTuningWindow::TMap::Snr);
    for (int m = 0; m < TTuningWindow::kMaps; ++m) {
      QCOMPARE(FWindow->Map(static_cast<TTuningWindow::TMap>(m))->rowCount(), 10);
      QCOMPARE(FWindow->Map(static_cast<TTuningWindow::TMap>(m))->columnCount(), 8);
    }
    QVERIFY(!Snr->item(0, 0)->text().isEmpty());
    QVERIFY(!Snr->item(9, 7)->text().isEmpty());
    // Row 3, column 4 is t3r4; its SNR must reach 5.
    QVERIFY(Snr->item(3, 4)->text().toDouble() >= 5);
    QVERIFY(!FWindow->Map(TTuningWindow::TMap::Threshold)->item(3, 4)->text().isEmpty());
    // The threshold in effect, measured, beside the proposed one.
    const double Effective = *FTuner->Proposal().Channels[34].TouchOn;
    QVERIFY2(FWindow->Map(TTuningWindow::TMap::Threshold)->item(3, 4)->toolTip().startsWith(
                 QString("t3r4: touch on at %1 counts now").arg(Effective, 0, 'f', 1)),
             qPrintable(FWindow->Map(TTuningWindow::TMap::Threshold)->item(3, 4)->toolTip()));
    // Leave the clear threshold: untick its row with the mouse.
    QTableWidget* Diff = FWindow->Diff();
    QVERIFY(Diff->rowCount() >= 3);
    // -1 means the row was not found; both rows are needed before either is touched.
    int ClearRow = -1, SetRow = -1;
    for (int r = 0; r < Diff->rowCount(); ++r) {
      if (Diff->item(r, 1)->text() == "Touch Clear Threshold") ClearRow = r;
      if (Diff->item(r, 1)->text() == "Touch Set Threshold") SetRow = r;
    }
    QVERIFY(ClearRow >= 0 && SetRow >= 0);
    // Scrolled into view first so the click lands on a visible cell. The widget's check state and
    // the tuner's Diff entry at the same index must both turn off.
    Diff->scrollToItem(Diff->item(ClearRow, 0));
    const QRect Cell = Diff->visualItemRect(Diff->item(ClearRow, 0));
    QTest::mouseClick(Diff->viewport(), Qt::LeftButton, {}, QPoint(Cell.left() + 10, Cell.center().y()));
    QCOMPARE(Diff->item(ClearRow, 0)->checkState(), Qt::Unchecked);
    QVERIFY(!FTuner->Proposal().Diff[static_cast<size_t>(ClearRow)].Accepted);

    // Column 3 holds the proposed value that Apply must write for the set threshold.
    const int Set = Diff->item(SetRow, 3)->text().toInt();
    QVERIFY(FWindow->ApplyButton()->isEnabled());
    Click(FWindow->ApplyButton());
    QVERIFY2(FTuner->Applied(), qPrintable(FWindow->Status()->text()));
    // Entry 4 must now hold the accepted set value. Entry 5, whose row was unticked, keeps the
    // byte it had in the snapshot.
    QCOMPARE(int(ChipThreshold(4)), Set);
    QCOMPARE(int(ChipThreshold(5)), int(ChipThresholdBefore(Before, 5)));
    QVERIFY(FWindow->UndoButton()->isEnabled());
    Click(FWindow->UndoButton());
    // Undo must restore the whole settings image, not just the bytes Apply changed.
    QVERIFY(ChipImage() == Before);
    QVERIFY(!FWindow->UndoButton()->isEnabled());
  }

  // Report stays disabled until there is something to report, and the margins table stays empty
  // until a proof has run.
  void proveShowsTheMarginsAndReportWritesThem() {
    QVERIFY(!FWindow->ReportButton()->isEnabled());
    Click(FWindow->MeasureButton());
    QVERIFY(QTest::qWaitFor([&] { return FTuner->Step() == TTuneStep::Proposed || FTuner->Step() == TTuneStep::CannotTune; },
                            120000));
    QCOMPARE(FTuner->Step(), TTuneStep::Proposed);
    QCOMPARE(FWindow->Margins()->rowCount(), 0);
    Click(FWindow->ApplyButton());
    QVERIFY2(FTuner->Applied(), qPrintable(FWindow->Status()->text()));
    Click(FWindow->ProveButton());
    QVERIFY(QTest::qWaitFor([&] { return FTuner->Step() == TTuneStep::Proven || FTuner->Step() == TTuneStep::ProofFailed; },
                            120000));
    QCOMPARE(FTuner->Step(), TTuneStep::Proven);
    // A row per channel in use, every margin above 0 and as the proof measured it.
    QTableWidget* Margins = FWindow->Margins();
    // Every channel of the 10 x 8 matrix is in use, so there are 80 rows.
    QCOMPARE(Margins->rowCount(), 80);
    for (int r = 0; r < Margins->rowCount(); ++r) {
      QVERIFY(Margins->item(r, 1)->text().toDouble() > 0);
      QVERIFY(Margins->item(r, 2)->text().toDouble() > 0);
    }
    QCOMPARE(Margins->item(0, 0)->text(), QString("t0r0"));
    // The table shows margins with one decimal, matching the proof's value for channel 0.
    QCOMPARE(Margins->item(0, 2)->text(), QString::number(*FTuner->Proof().SignalMargin[0], 'f', 1));

    QTemporaryDir Temp;
    QVERIFY(Temp.isValid());
    const QString Page = Temp.filePath("module 7.html");
    // The next file dialog answers with this path; the space in the name is deliberate.
    FServices.Files.push_back(Page.toStdString());
    QVERIFY(FWindow->ReportButton()->isEnabled());
    Click(FWindow->ReportButton());
    QCOMPARE(FServices.FileDialogs.back().Suffix, std::string("html"));
    QVERIFY2(FWindow->Status()->text().contains("module 7.html"), qPrintable(FWindow->Status()->text()));
    std::ifstream Html(Page.toStdString());
    std::string Text((std::istreambuf_iterator<char>(Html)), std::istreambuf_iterator<char>());
    QVERIFY(Text.find("PROVEN") != std::string::npos);
    QVERIFY(Text.find("Proof margins") != std::string::npos);
    // The table and rules file are named after the page: "module 7.tsv" and "module 7-rules.txt"
    // sit beside "module 7.html".
    std::ifstream Tsv(Temp.filePath("module 7.tsv").toStdString());
    std::string Header;
    std::getline(Tsv, Header);
    QVERIFY(Header.find("\tthreshold_margin\tsignal_margin") != std::string::npos);
    int Rows = 0;
    for (std::string Line; std::getline(Tsv, Line);) ++Rows;
    QCOMPARE(Rows, 80);
    QVERIFY(QFile::exists(Temp.filePath("module 7-rules.txt")));
    // Puts the applied thresholds back on the chip.
    Click(FWindow->UndoButton());
  }

private:
  // Finds the SnapThreshold offset inside an image read from SystemControl0 by ChipImage; Offset +
  // Entry must lie within that image.
  uint8_t ChipThresholdBefore(const std::vector<uint8_t>& Image, int Entry) {
    size_t Offset = 0;
    WithChip([&](TSimTrackpad& Chip) {
      Offset = Chip.Map()[TSimRegister::SnapThreshold] - Chip.Map()[TSimRegister::SystemControl0];
    });
    return Image[Offset + static_cast<size_t>(Entry)];
  }
};

// Each private slot runs as a test, with init before it and cleanup after it.
QTEST_MAIN(TuningWindowTest)
#include "tuning_window_test.moc"
