// The few rectangles the viewer draws again: scattered changes stay apart, touching ones are
// joined, and whatever was added stays covered when the list is full.

#include "liveview/ui/DirtyRects.h"

#include <QRegion>
#include <QTest>

class DirtyRectsTest : public QObject {
  Q_OBJECT

private:
  static QRegion Covered(const TDirtyRects& Rects) {
    QRegion Region;
    for (const QRect& R : Rects) Region += R;
    return Region;
  }

private slots:
  void ScatteredChangesStayApartAndTouchingOnesJoin() {
    TDirtyRects Rects;
    Rects.Add({10, 10, 20, 20});
    Rects.Add({500, 400, 20, 20});
    Rects.Add({QRect()});  // nothing
    QCOMPARE(Rects.Count(), 2);
    Rects.Add({30, 10, 5, 5});  // touches the first on its right
    QCOMPARE(Rects.Count(), 2);
    QVERIFY(Covered(Rects).contains(QRect(10, 10, 25, 20)));
    // One that reaches both joins all three.
    Rects.Add({20, 20, 490, 390});
    QCOMPARE(Rects.Count(), 1);
    QCOMPARE(Rects.Bounds(), QRect(QPoint(10, 10), QPoint(519, 419)));
  }

  void AFullListStillCoversEverythingAdded() {
    TDirtyRects Rects;
    QRegion Added;
    for (int I = 0; I < 40; ++I) {
      const QRect R((I * 97) % 1000, (I * 61) % 700, 6 + I % 5, 8);
      Rects.Add(R);
      Added += R;
      QVERIFY(Rects.Count() <= TDirtyRects::kCapacity);
    }
    QCOMPARE(Rects.Count(), TDirtyRects::kCapacity);
    QVERIFY((Added - Covered(Rects)).isEmpty());
    // No pixel is in two of them.
    int Area = 0;
    for (const QRect& R : Rects) Area += R.width() * R.height();
    int Union = 0;
    for (const QRect& R : Covered(Rects)) Union += R.width() * R.height();
    QCOMPARE(Area, Union);
  }

  void ClippingDropsWhatIsOutside() {
    TDirtyRects Rects;
    Rects.Add({-10, -10, 20, 20});
    Rects.Add({2000, 0, 50, 50});
    Rects.Add({100, 100, 10, 10});
    Rects.ClipTo({0, 0, 1024, 768});
    QCOMPARE(Rects.Count(), 2);
    QCOMPARE(Covered(Rects), QRegion(QRect(0, 0, 10, 10)) + QRect(100, 100, 10, 10));
  }
};

QTEST_MAIN(DirtyRectsTest)
#include "dirtyrects_test.moc"
