/*
 * Paints gradients into a small image filled first with a marker colour, then checks the result
 * pixel by pixel. Painted fills a 12×10 RGB32 image with kOutside and lets DrawGradient paint one
 * rectangle, so any pixel still in kOutside was left untouched. The data-driven case checks four
 * lines in both orientations against one table of expected colours. The other cases check that
 * nothing is painted outside the rectangle, and nothing at all for an empty one.
 */
#include "common/ui/DrawGradient.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// None of the expected gradient colours is this one, so any pixel still holding it was not
// painted.
const QColor kOutside(1, 2, 3);

QImage Painted(const QRect& Rect, const QColor& From, const QColor& To, Qt::Orientation Direction) {
  QImage Image(12, 10, QImage::Format_RGB32);
  Image.fill(kOutside);
  QPainter Painter(&Image);
  DrawGradient(Painter, Rect, From, To, Direction);
  return Image;
}

}  // namespace

class DrawGradientTest : public QObject {
  Q_OBJECT

private slots:
  // Line i of n gets From + ceiling((To - From) * i / n) per channel.
  void RowsStepFromTheFirstColour_data() {
    QTest::addColumn<QColor>("From");
    QTest::addColumn<QColor>("To");
    QTest::addColumn<QList<QColor>>("Rows");
    QTest::newRow("rising") << QColor(0, 0, 0) << QColor(255, 255, 255)
                            << QList<QColor>{{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}};
    // Falling runs round toward zero because the ceiling of a negative step is taken: 255 +
    // ceiling(-63.75) = 192.
    QTest::newRow("falling") << QColor(255, 255, 255) << QColor(0, 0, 0)
                             << QList<QColor>{{255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {64, 64, 64}};
    // Each channel steps on its own: red 10 to 20 gives 10 + ceiling(2.5) = 13, then 15 and 18,
    // while blue stays at 100.
    QTest::newRow("per channel") << QColor(10, 200, 100) << QColor(20, 100, 100)
                                 << QList<QColor>{{10, 200, 100}, {13, 175, 100}, {15, 150, 100}, {18, 125, 100}};
  }

  void RowsStepFromTheFirstColour() {
    QFETCH(QColor, From);
    QFETCH(QColor, To);
    QFETCH(QList<QColor>, Rows);
    // Four rows tall, so the row at offset i is line i of 4, and all six columns of a row must
    // share its colour.
    const QRect Rect(2, 3, 6, 4);
    const QImage Vertical = Painted(Rect, From, To, Qt::Vertical);
    for (int Row = 0; Row < 4; ++Row)
      for (int X = Rect.left(); X <= Rect.right(); ++X) QCOMPARE(Vertical.pixelColor(X, Rect.top() + Row), Rows[Row]);

    // The same four colours across the four columns of a 4×7 rectangle, so a horizontal gradient
    // must step along x just as the vertical one steps along y.
    const QRect Columns(3, 1, 4, 7);
    const QImage Horizontal = Painted(Columns, From, To, Qt::Horizontal);
    for (int Column = 0; Column < 4; ++Column)
      for (int Y = Columns.top(); Y <= Columns.bottom(); ++Y)
        QCOMPARE(Horizontal.pixelColor(Columns.left() + Column, Y), Rows[Column]);
  }

  void PaintsNothingOutsideTheRectangle() {
    const QRect Rect(2, 3, 6, 4);
    const QImage Image = Painted(Rect, Qt::red, Qt::blue, Qt::Vertical);
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (!Rect.contains(X, Y)) QCOMPARE(Image.pixelColor(X, Y), kOutside);
  }

  void AnEmptyRectanglePaintsNothing() {
    // A 0×0 rectangle, so the whole image must equal one freshly filled with kOutside.
    const QImage Image = Painted(QRect(4, 4, 0, 0), Qt::red, Qt::blue, Qt::Vertical);
    QImage Untouched(Image.size(), Image.format());
    Untouched.fill(kOutside);
    QCOMPARE(Image, Untouched);
  }
};

QTEST_MAIN(DrawGradientTest)
#include "drawgradient_test.moc"
