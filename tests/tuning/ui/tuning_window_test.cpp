// The "Tuning" window on the real widgets against the simulated CT: Measure runs the captures
// while the module's simulated user keeps off the pad and then sweeps it, the maps and the diff
// fill in, a row left unticked is not written, Apply puts the rest on the chip, Undo puts every
// byte back; every control has an accessible name.

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <vector>

#include "common/ui/SimulatedMainWindow.h"
#include "sim/SimTrackpad.h"
#include "tuning/Tuner.h"
#include "tuning/ui/TuningWindow.h"

class TuningWindowTest : public QObject {
  Q_OBJECT

  TSimulatedMainWindow FMain;
  std::unique_ptr<TTuner> FTuner;
  std::unique_ptr<TTuningWindow> FWindow;
  TSubscription FUser;

  void WithChip(const std::function<void(TSimTrackpad&)>& Action) {
    TSimBus::Instance().WithCT(FMain.Ct, [&](TSimCT& Ct) { Action(dynamic_cast<TSimTrackpad&>(Ct.Dut())); });
  }
  std::vector<uint8_t> ChipImage() {
    std::vector<uint8_t> Bytes(kSimSettingsImageLength);
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Chip.Map()[TSimRegister::SystemControl0], Bytes.size(), Bytes.data()); });
    return Bytes;
  }
  uint8_t ChipThreshold(int Entry) {
    uint8_t Byte = 0;
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(static_cast<uint16_t>(Chip.Map()[TSimRegister::SnapThreshold] + Entry), 1, &Byte); });
    return Byte;
  }
  static void Click(QAbstractButton* Button) { QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center()); }

private slots:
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
      const bool Sweep = Step == TTuneStep::Touch || Step == TTuneStep::ProveTouch;
      WithChip([Sweep](TSimTrackpad& Chip) {
        Chip.SetTouchMode(TSimTouchMode::Sweep);
        if (Sweep) Chip.RestartSweep();
        Chip.SetTouching(Sweep);
      });
    });
    FWindow = std::make_unique<TTuningWindow>(*FTuner, *FMain.Window);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
  }

  void cleanup() {
    FWindow.reset();
    FUser.Reset();
    FTuner.reset();
    FMain.Close();
  }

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
    QVERIFY(QTest::qWaitFor([&] { return FTuner->Step() == TTuneStep::Proposed || FTuner->Step() == TTuneStep::CannotTune; },
                            120000));
    QCOMPARE(FTuner->Step(), TTuneStep::Proposed);
    // The maps show the 8 x 10 channels in use; the SNR map passes them.
    QTableWidget* Snr = FWindow->Map(TTuningWindow::TMap::Snr);
    QVERIFY(!Snr->item(0, 0)->text().isEmpty());
    QVERIFY(Snr->item(10, 0)->text().isEmpty());
    QVERIFY(Snr->item(3, 4)->text().toDouble() >= 5);
    QVERIFY(!FWindow->Map(TTuningWindow::TMap::Threshold)->item(3, 4)->text().isEmpty());
    // Leave the clear threshold: untick its row with the mouse.
    QTableWidget* Diff = FWindow->Diff();
    QVERIFY(Diff->rowCount() >= 3);
    int ClearRow = -1, SetRow = -1;
    for (int r = 0; r < Diff->rowCount(); ++r) {
      if (Diff->item(r, 1)->text() == "Touch Clear Threshold") ClearRow = r;
      if (Diff->item(r, 1)->text() == "Touch Set Threshold") SetRow = r;
    }
    QVERIFY(ClearRow >= 0 && SetRow >= 0);
    Diff->scrollToItem(Diff->item(ClearRow, 0));
    const QRect Cell = Diff->visualItemRect(Diff->item(ClearRow, 0));
    QTest::mouseClick(Diff->viewport(), Qt::LeftButton, {}, QPoint(Cell.left() + 10, Cell.center().y()));
    QCOMPARE(Diff->item(ClearRow, 0)->checkState(), Qt::Unchecked);
    QVERIFY(!FTuner->Proposal().Diff[static_cast<size_t>(ClearRow)].Accepted);

    const int Set = Diff->item(SetRow, 3)->text().toInt();
    QVERIFY(FWindow->ApplyButton()->isEnabled());
    Click(FWindow->ApplyButton());
    QVERIFY2(FTuner->Applied(), qPrintable(FWindow->Status()->text()));
    QCOMPARE(int(ChipThreshold(4)), Set);
    QCOMPARE(int(ChipThreshold(5)), int(ChipThresholdBefore(Before, 5)));
    QVERIFY(FWindow->UndoButton()->isEnabled());
    Click(FWindow->UndoButton());
    QVERIFY(ChipImage() == Before);
    QVERIFY(!FWindow->UndoButton()->isEnabled());
  }

private:
  uint8_t ChipThresholdBefore(const std::vector<uint8_t>& Image, int Entry) {
    size_t Offset = 0;
    WithChip([&](TSimTrackpad& Chip) {
      Offset = Chip.Map()[TSimRegister::SnapThreshold] - Chip.Map()[TSimRegister::SystemControl0];
    });
    return Image[Offset + static_cast<size_t>(Entry)];
  }
};

QTEST_MAIN(TuningWindowTest)
#include "tuning_window_test.moc"
