// The Channels page widget on its own: a drag with the mouse selects on the grid, the pop-up
// menu's "Disable Selected Channels" disables the selection, typed keys reach the cells, the
// combo boxes drive the counts and follow data, and the grid paints its cells in the colours of
// their state with counts smaller than 15 x 10.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>

#include <memory>

#include "settings/MainWindowStandIn.h"
#include "settings/SettingsUnit.h"
#include "settings/ui/ChannelsPage.h"
#include "common/ui/UiWait.h"

class ChannelsPageTest : public QObject {
  Q_OBJECT

private:
  // The fields outlive each test's form and page, and the form is linked to them. init resets
  // FMaxTxs and FMaxRxs, which the count combos and data updates write.
  TRegisterAddresses FAddresses;
  int FMaxMultiTouches = 2;
  int FMaxTxsView = 15, FMaxRxsView = 10;
  int FMaxTxs = 15, FMaxRxs = 10;
  std::unique_ptr<TSettingsForm> FForm;
  TMainWindowStandIn FMainWindow;
  std::unique_ptr<TChannelsPageWidget> FPage;

  TChannelGridWidget* Grid() { return FPage->Grid(); }
  // CellRect takes the row, which is Rx, then the column, which is Tx, both shifted by one. So Tx
  // 0, Rx 0 is CellRect(1, 1).
  QPoint CellCentre(int Tx, int Rx) { return Grid()->CellRect(Rx + 1, Tx + 1).center(); }

  void Send(QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Held) {
    // The event is sent synchronously with a global position mapped from the grid, so the handlers
    // have run when Send returns.
    QMouseEvent Event(Type, At, Grid()->mapToGlobal(At), Button, Held, Qt::NoModifier);
    QApplication::sendEvent(Grid(), &Event);
  }
  // A press, one move with the left button held and a release; the grid takes the rectangle
  // between the two cells.
  void Drag(QPoint From, QPoint To) {
    Send(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
  }
  void SetCount(const char* Combo, int Count) {
    auto* Box = FPage->findChild<QComboBox*>(Combo);
    QVERIFY(Box);
    // Combo index is the count minus one.
    Box->setCurrentIndex(Count - 1);
  }
  static QColor Pixel(const QImage& Image, QPoint At) { return Image.pixelColor(At); }

private slots:
  // Runs before each test. Power is always on here, and the form gets pointers to FMaxTxs and
  // FMaxRxs so the page can change them. The page is waited on until exposed, so grabs and cell
  // positions are valid.
  void init() {
    FMaxTxs = 15;
    FMaxRxs = 10;
    FForm = std::make_unique<TSettingsForm>(TSettingsFormLinks{FAddresses, FMaxMultiTouches, [] { return true; },
                                                               FMaxTxsView, FMaxRxsView, &FMaxTxs, &FMaxRxs});
    FMainWindow.LinkTo(FForm->GridEditor);
    FForm->ResetDefault();
    FPage = std::make_unique<TChannelsPageWidget>(*FForm);
    FPage->resize(900, 800);
    FPage->show();
    QVERIFY(QTest::qWaitForWindowExposed(FPage.get()));
  }

  // The page was built on *FForm, so it is destroyed before the form.
  void cleanup() {
    FPage.reset();
    FForm.reset();
  }

  void DragSelectsTheRectangle() {
    // The drag goes from the larger corner back to the smaller one and still selects the rectangle
    // Tx 2 to 4, Rx 1 to 3, which is 3 x 3 = 9 cells.
    Drag(CellCentre(4, 3), CellCentre(2, 1));
    TChannelGridEditor& E = FForm->GridEditor;
    int Selected = 0;
    for (int Tx = 0; Tx < kGridTxs; ++Tx)
      for (int Rx = 0; Rx < kGridRxs; ++Rx) {
        const bool Inside = Tx >= 2 && Tx <= 4 && Rx >= 1 && Rx <= 3;
        QCOMPARE(E.GridSelect[Tx][Rx], Inside);
        Selected += E.GridSelect[Tx][Rx];
      }
    QCOMPARE(Selected, 9);
  }

  void MenuDisablesTheSelection() {
    Drag(CellCentre(0, 0), CellCentre(1, 1));
    // A right click on the selection opens the pop-up menu. QTRY waits up to kWaitMs for it to
    // show.
    Send(QEvent::MouseButtonPress, CellCentre(1, 1), Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, CellCentre(1, 1), Qt::RightButton, Qt::NoButton);
    QMenu* Menu = Grid()->PopupMenu();
    QTRY_VERIFY_WITH_TIMEOUT(Menu->isVisible(), kWaitMs);
    auto* Disable = Menu->findChild<QAction*>("DisChannlesButton");
    QVERIFY(Disable);
    QCOMPARE(Disable->text(), QString("Disable Selected Channels"));
    // The menu is hidden first, and then the action is triggered directly, as a chosen menu item
    // would trigger it.
    Menu->hide();
    Disable->trigger();
    const TChannelGridCells& Cells = FForm->Model.Grid;
    QVERIFY(Cells.GridAcChDisabled[0][0] && Cells.GridAcChDisabled[1][1]);
    QVERIFY(!Cells.GridAcChDisabled[2][2]);
    QVERIFY(FForm->Model.FAcChSetupChanged);
    // Disabling channels marks both the channel setup and the form as changed.
    QVERIFY(FForm->FChanged);
  }

  void TypedDigitsGoIntoTheThresholdView() {
    auto* Radio = FPage->findChild<QRadioButton*>("DisChThrRadio");
    QVERIFY(Radio);
    // The threshold view makes typed keys edit threshold values.
    Radio->click();
    Drag(CellCentre(3, 3), CellCentre(3, 4));
    QTest::keyClicks(Grid(), "-7");
    // The typed text goes into the cell where the drag ended, Tx 3, Rx 4.
    QCOMPARE(FForm->GridEditor.GridText[3][4], std::string("-7"));
    // Index 34 = Tx 3 x 10 + Rx 4, the threshold array taking 10 entries per Tx.
    QCOMPARE(FForm->Model.FTThrValues[34], -7);
    QVERIFY(FForm->Model.FTThrSetupChanged);
  }

  void CombosDriveTheCountsAndFollowData() {
    SetCount("TxChannelsComboBox", 6);
    QCOMPARE(FForm->Model.TempMaxTx, 6);
    // With 6 Tx, Tx index 6 is the first disabled row of cells.
    QVERIFY(FForm->Model.Grid.GridDisabled[6][0]);
    // The data starts as a copy of the current values, so only the three changed entries differ.
    std::array<int, 34> Data = FForm->Model.FChValues;
    Data[0] = 4;
    Data[1] = 9;
    Data[2] = 7;
    FForm->Model.SetChValues(Data);
    // Data[1] = 9 becomes the Tx count (index 8), Data[0] = 4 the Rx count (index 3) and Data[2] =
    // 7 the first Rx combo (index 7). The counts are also written out to FMaxTxs and FMaxRxs.
    QCOMPARE(FPage->findChild<QComboBox*>("TxChannelsComboBox")->currentIndex(), 8);
    QCOMPARE(FPage->findChild<QComboBox*>("RxChannelsComboBox")->currentIndex(), 3);
    QCOMPARE(FPage->findChild<QComboBox*>("GridRxCombo0")->currentIndex(), 7);
    QCOMPARE(FMaxTxs, 9);
    QCOMPARE(FMaxRxs, 4);
  }

  void PaintsTheCellsWithCountsBelowTheFullMatrix() {
    SetCount("TxChannelsComboBox", 5);
    SetCount("RxChannelsComboBox", 4);
    // The counts are set both through the combos and through the linked values.
    FMaxTxs = 5;
    FMaxRxs = 4;
    Drag(CellCentre(0, 0), CellCentre(1, 1));
    FForm->Model.Grid.GridSnap[2][2] = true;
    // grab renders the widget at once, so the colours are read without waiting for a repaint.
    const QImage Image = Grid()->grab().toImage();
    QVERIFY(!Image.isNull());
    const QRect Selected = Grid()->CellRect(1, 1);
    // A selected cell is checked near its bottom edge, where its colour is strong red with a low
    // green part.
    QCOMPARE(Pixel(Image, QPoint(Selected.center().x(), Selected.bottom() - 1)).red(), 255);
    QVERIFY(Pixel(Image, QPoint(Selected.center().x(), Selected.bottom() - 1)).green() < 170);
    // CellRect(3, 3) is Tx 2, Rx 2, the snapped cell, painted (0, 255, 128) near its corner and
    // (128, 128, 128) near its right edge.
    QCOMPARE(Pixel(Image, Grid()->CellRect(3, 3).topLeft() + QPoint(2, 2)), QColor(0, 255, 128));
    // CellRect(10, 15) is Tx 14, Rx 9, which lies outside the 5 x 4 counts.
    QCOMPARE(Pixel(Image, Grid()->CellRect(10, 15).center()), QColor(242, 242, 242));  // outside the counts
    // In column 0, a row outside the Rx count paints 228 grey, and a row inside it, below, paints
    // 192.
    QCOMPARE(Pixel(Image, Grid()->CellRect(10, 0).topLeft() + QPoint(2, 2)), QColor(228, 228, 228));
    QCOMPARE(Pixel(Image, Grid()->CellRect(1, 0).topLeft() + QPoint(2, 2)), QColor(192, 192, 192));
    const QRect Snap = Grid()->CellRect(3, 3);
    QCOMPARE(Pixel(Image, QPoint(Snap.right() - 5, Snap.center().y())), QColor(128, 128, 128));
  }
};

// QTEST_MAIN builds the application and runs each private slot as a test, with init and cleanup
// around each. The moc include is needed because the Q_OBJECT class lives in this file.
QTEST_MAIN(ChannelsPageTest)
#include "channelspage_test.moc"
