/*
 * Checks that the list widget mirrors a TVrlListBox model: rows shown, selection, scrolling, row
 * height, horizontal extent, colours, and the end of following once the widget is destroyed. Most
 * tests change only the model and then read the widget through its item model, its scroll bars or
 * a grab of its viewport, so the widget must follow model changes as they happen. Shown tests wait
 * until the window is exposed before measuring. Checks that depend on later layout or hover retry
 * for up to kWaitMs.
 */
#include "common/ui/VrlListBoxWidget.h"
#include "common/ui/UiWait.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>

namespace {

QColor ToQColor(const TVrlColor& Color) { return QColor(Color.R, Color.G, Color.B); }

// Reads the display text of column 0 of each row, which includes the list's items prefix.
QStringList WidgetTexts(const TVrlListBoxWidget& Widget) {
  QStringList Texts;
  for (int Row = 0; Row < Widget.model()->rowCount(); ++Row)
    Texts << Widget.model()->index(Row, 0).data(Qt::DisplayRole).toString();
  return Texts;
}

QStringList ListTexts(const TVrlListBox& List) {
  QStringList Texts;
  for (int Index = 0; Index < List.Count(); ++Index) Texts << QString::fromStdString(List.Items(Index).Text);
  return Texts;
}

// Odd numbers are errors and even ones are info, so neighbouring rows differ in type.
void AddNumbered(TVrlListBox& List, int Count) {
  for (int Number = 0; Number < Count; ++Number)
    List.VrlAddItem("Message " + std::to_string(Number), Number % 2 ? TVrlItemType::aError : TVrlItemType::aInfo);
}

// The colour painted a few pixels into the given row, near its left edge where no text is drawn.
QColor RowBackground(TVrlListBoxWidget& Widget, int Row) {
  // Grabs the viewport afresh on each call, so a repaint after a style or hover change shows up in
  // the next sample.
  const QImage Image = Widget.viewport()->grab().toImage();
  const QRect Rect = Widget.visualRect(Widget.model()->index(Row, 0));
  return Image.pixelColor(Rect.left() + 1, Rect.top() + 1);
}

}  // namespace

class VrlListBoxWidgetTest : public QObject {
  Q_OBJECT

private slots:
  void ShowsTheItemsAlreadyInTheList() {
    TVrlListBox List;
    List.VrlAddItem("Device started", TVrlItemType::aInfo);
    TVrlListBoxWidget Widget(List);
    // The leading space is the list's default items prefix.
    QCOMPARE(WidgetTexts(Widget), QStringList{" Device started"});
  }

  void FollowsAddsDeletesAndClears() {
    TVrlListBox List;
    TVrlListBoxWidget Widget(List);
    AddNumbered(List, 25);
    // 25 adds leave 21 rows because the list's AutoClear of 20 drops the oldest items, and the
    // widget must follow those drops too.
    QCOMPARE(Widget.model()->rowCount(), 21);
    QCOMPARE(WidgetTexts(Widget), ListTexts(List));
    // Deleting from the middle and then the end must shift the widget's rows just as it shifts the
    // list's.
    List.VrlDelete(3);
    List.DeleteLast();
    QCOMPARE(WidgetTexts(Widget), ListTexts(List));
    List.Clear();
    QCOMPARE(Widget.model()->rowCount(), 0);
    // After Clear, the widget must take new items again from row 0.
    List.VrlAddItem("Starting Device | Please wait...", TVrlItemType::aInfo);
    QCOMPARE(WidgetTexts(Widget), QStringList{" Starting Device | Please wait..."});
  }

  void KeepsTheSelectionWhileItemsAreAdded() {
    TVrlListBox List;
    TVrlListBoxWidget Widget(List);
    AddNumbered(List, 5);
    // Selects Message 4. The two later adds append below it and, at 7 items, stay under the
    // AutoClear limit, so the same row keeps the selection.
    Widget.setCurrentIndex(Widget.model()->index(4, 0));
    AddNumbered(List, 2);
    QCOMPARE(Widget.currentIndex().data().toString(), QString(" Message 4"));
  }

  void ScrollsToTheNewestItem() {
    TVrlListBox List;
    TVrlListBoxWidget Widget(List);
    // 80 pixels tall is far too short for 30 rows, so the widget must scroll to show the newest.
    Widget.resize(300, 80);
    Widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Widget));
    AddNumbered(List, 30);
    // Count is read after the adds: with AutoClear at 20, 30 adds leave 21 items, so the newest is
    // row 20.
    const QRect Newest = Widget.visualRect(Widget.model()->index(List.Count() - 1, 0));
    QVERIFY(Widget.viewport()->rect().contains(Newest));
    QVERIFY(Widget.verticalScrollBar()->value() > 0);
    QCOMPARE(Widget.verticalScrollBar()->value(), Widget.verticalScrollBar()->maximum());
  }

  void StaysAtTheTopWithoutAutoScroll() {
    TVrlListBox List;
    List.SetAutoScroll(false);
    TVrlListBoxWidget Widget(List);
    Widget.resize(300, 80);
    Widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Widget));
    AddNumbered(List, 15);
    // Waits until a scroll range exists, so a value of 0 shows the widget chose not to scroll
    // rather than that layout had not happened yet.
    QTRY_VERIFY_WITH_TIMEOUT(Widget.verticalScrollBar()->maximum() > 0, kWaitMs);
    QCOMPARE(Widget.verticalScrollBar()->value(), 0);
  }

  void RowsHaveTheItemHeight() {
    // Two heights are tried, so a row height that matches only one of them by chance fails.
    for (const int Height : {13, 18}) {
      TVrlListBox List;
      TVrlListBoxWidget Widget(List);
      Widget.SetItemHeight(Height);
      AddNumbered(List, 3);
      Widget.show();
      QVERIFY(QTest::qWaitForWindowExposed(&Widget));
      QCOMPARE(Widget.visualRect(Widget.model()->index(1, 0)).height(), Height);
      // Row 2 starts at exactly twice the height, so rows are packed from 0 with no gap.
      QCOMPARE(Widget.visualRect(Widget.model()->index(2, 0)).top(), 2 * Height);
    }
  }

  void ScrollsSidewaysToTheWidestTextPlusFive() {
    TVrlListBox List;
    TVrlListBoxWidget Widget(List);
    Widget.resize(120, 200);
    Widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Widget));
    // An empty list has no horizontal extent.
    QCOMPARE(Widget.HorizontalExtent(), 0);
    const std::string Long = "The selected settings file is invalid or ment for a different device.";
    List.VrlAddItem("short", TVrlItemType::aInfo);
    List.VrlAddItem(Long, TVrlItemType::aError);
    // The extent is the pixel width of the widest text, prefix included, plus 5.
    const int Extent = Widget.fontMetrics().horizontalAdvance(QString::fromStdString(" " + Long)) + 5;
    QCOMPARE(Widget.HorizontalExtent(), Extent);
    // The scroll bar maximum is the extent less the viewport width; it may settle after layout,
    // hence the retry.
    QTRY_COMPARE_WITH_TIMEOUT(Widget.horizontalScrollBar()->maximum(), Extent - Widget.viewport()->width(), kWaitMs);
    List.VrlDelete(1);
    // Deleting the long item shrinks the extent back to the width of the remaining text.
    QCOMPARE(Widget.HorizontalExtent(), Widget.fontMetrics().horizontalAdvance(" short") + 5);
  }

  void PaintsEachTypeSelectionAndHoverInItsColour() {
    TVrlListBox List;
    TVrlListBoxWidget Widget(List);
    Widget.resize(300, 120);
    List.VrlAddItem("Settings saved successfully", TVrlItemType::aInfo);
    List.VrlAddItem("Error saving settings!", TVrlItemType::aError);
    List.VrlAddItem("Selected", TVrlItemType::aInfo);
    List.VrlAddItem("Under the mouse", TVrlItemType::aError);
    Widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Widget));
    // Row 2 is selected, so its selection colour must replace its type colour.
    Widget.setCurrentIndex(Widget.model()->index(2, 0));
    // Start with the mouse over the empty space below the items.
    QTest::mouseMove(Widget.viewport(), QPoint(150, Widget.viewport()->height() - 5));
    const TVrlListBoxStyle& Style = List.Style();
    QCOMPARE(RowBackground(Widget, 0), ToQColor(Style.InfoBackgroundColor));
    QCOMPARE(RowBackground(Widget, 1), ToQColor(Style.ErrorBackgroundColor));
    QCOMPARE(RowBackground(Widget, 2), ToQColor(Style.SelectedColor));

    const QPoint OverRow3 = Widget.visualRect(Widget.model()->index(3, 0)).center();
    QTest::mouseMove(Widget.viewport(), OverRow3);
    // Hover painting follows the mouse event, so the sample is retried until the row repaints.
    QTRY_COMPARE_WITH_TIMEOUT(RowBackground(Widget, 3), ToQColor(Style.MouseOverColor), kWaitMs);

    // With highlight off, row 3 must go back to its error colour while the mouse still rests on
    // it, and a changed info colour must show on row 0.
    TVrlListBoxStyle NoHighlight = Style;
    NoHighlight.MouseHighlight = false;
    NoHighlight.InfoBackgroundColor = {10, 20, 30};
    List.SetStyle(NoHighlight);
    QCOMPARE(RowBackground(Widget, 3), ToQColor(NoHighlight.ErrorBackgroundColor));
    QCOMPARE(RowBackground(Widget, 0), QColor(10, 20, 30));
  }

  void PaintsTheTextInItsTypeColour() {
    TVrlListBox List;
    TVrlListBoxWidget Widget(List);
    Widget.resize(300, 60);
    List.VrlAddItem("WWWWWWWW", TVrlItemType::aInfo);
    List.VrlAddItem("WWWWWWWW", TVrlItemType::aError);
    Widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Widget));
    const QImage Image = Widget.viewport()->grab().toImage();
    // Searches each row for at least one pixel exactly in its type's text colour; wide W glyphs
    // give many pixels to search.
    for (const auto& [Row, Color] : {std::pair{0, List.Style().InfoTextColor}, std::pair{1, List.Style().ErrorTextColor}}) {
      const QRect Rect = Widget.visualRect(Widget.model()->index(Row, 0));
      bool Found = false;
      for (int X = Rect.left(); X <= Rect.right() && !Found; ++X)
        for (int Y = Rect.top(); Y <= Rect.bottom() && !Found; ++Y) Found = Image.pixelColor(X, Y) == ToQColor(Color);
      QVERIFY2(Found, qPrintable(QString("row %1 has no pixel in its text colour").arg(Row)));
    }
  }

  void StopsFollowingTheListWhenDestroyed() {
    TVrlListBox List;
    {
      TVrlListBoxWidget Widget(List);
      List.VrlAddItem("a", TVrlItemType::aInfo);
    }
    // Once the widget is gone, adding must no longer reach it, and the list keeps working with
    // both items.
    List.VrlAddItem("b", TVrlItemType::aInfo);
    QCOMPARE(List.Count(), 2);
  }
};

QTEST_MAIN(VrlListBoxWidgetTest)
#include "vrllistbox_test.moc"
