// The overlay picture kept between renders: after a rise of TSMax with "Touch Strength" that
// changes stroke widths the history is drawn again for the new widths over several updates,
// and the picture it ends with is the one a whole repaint gives.

#include "liveview/ui/OverlayLayer.h"

#include <QGuiApplication>
#include <QTest>

#include <cmath>

namespace {

constexpr QSize kSize(512, 384);

}  // namespace

class OverlayLayerTest : public QObject {
  Q_OBJECT

private:
  TLiveData Live;
  TViewOptions Options;

  // Records First to Last - 1: two points drawing circles with a varying strength.
  void Circles(int First, int Last) {
    for (int I = First; I < Last; ++I) {
      TDrawRecord& R = Live.FDrawBuf[I];
      for (int P = 0; P < 2; ++P) {
        auto Place = [&](int Step, float& X, float& Y) {
          const float Angle = Step * 0.05f + P;
          X = 384 + (100 + 150 * P) * std::cos(Angle);
          Y = 512 + (120 + 200 * P) * std::sin(Angle * 1.3f);
        };
        Place(I - 1, R[kDrawPrevX + P], R[kDrawPrevY + P]);
        Place(I, R[kDrawX + P], R[kDrawY + P]);
        R[kDrawTS + P] = R[kDrawPrevTS + P] = 600.0f + 40 * (I % 30);
      }
    }
  }

  // What a layer that paints everything at once shows for the current state.
  QImage WholeRepaint() {
    TOverlayLayer Fresh;
    Fresh.Update(Live, Options, false, 0, kSize);
    return Fresh.Image();
  }

private slots:
  void init() {
    Live = TLiveData{};
    Options = TViewOptions{};
    Options.DrawMode = TDrawMode::LineDraw;
    Options.MaxMultiTouches = 2;
    Options.TouchStrength = true;
    Options.DiamondGrid = true;
  }

  void ARiseOfTSMaxRedrawsTheHistoryAcrossUpdates() {
    constexpr int Records = 1000, Step = 150;
    Circles(0, Records + 100);
    Live.FDrawBufIndex = Records;
    Live.TSMax = 1500;
    TOverlayLayer Layer;
    Layer.SetRebuildStep(Step);
    Layer.Update(Live, Options, false, 0, kSize);
    QVERIFY(!Layer.Rebuilding());
    const QImage Narrow = Layer.Image();

    // A stronger touch: all widths grow. The first update does not redraw the whole history
    // and only the new record's stroke changes the shown picture.
    Live.TSMax = 3000;
    ++Live.FDrawBufIndex;
    const TDirtyRects& First = Layer.Update(Live, Options, false, 0, kSize);
    QVERIFY(Layer.Rebuilding());
    QVERIFY(!First.Empty());
    QVERIFY(First.Bounds() != QRect(QPoint(0, 0), kSize));
    QCOMPARE(Layer.DrawnRecords(), Records + 1);
    QVERIFY(Layer.Image() != WholeRepaint());

    // The frames go on; the new picture catches up within the steps the history needs.
    int Updates = 1;
    while (Layer.Rebuilding() && Updates < 100) {
      ++Live.FDrawBufIndex;
      const TDirtyRects& Changed = Layer.Update(Live, Options, false, 0, kSize);
      ++Updates;
      if (!Layer.Rebuilding()) QCOMPARE(Changed.Bounds(), QRect(QPoint(0, 0), kSize));  // shown at once
    }
    QVERIFY(!Layer.Rebuilding());
    QVERIFY(Updates >= Records / Step);
    QVERIFY(Updates <= Records / Step + 3);
    QCOMPARE(Layer.Image(), WholeRepaint());
    QVERIFY(Layer.Image() != Narrow);
  }

  void ARiseDuringTheRedrawIsTakenUpByAnotherPass() {
    Circles(0, 700);
    Live.FDrawBufIndex = 600;
    Live.TSMax = 1500;
    TOverlayLayer Layer;
    Layer.SetRebuildStep(200);
    Layer.Update(Live, Options, false, 0, kSize);
    Live.TSMax = 2000;
    Layer.Update(Live, Options, false, 0, kSize);
    Layer.Update(Live, Options, false, 0, kSize);
    QVERIFY(Layer.Rebuilding());
    Live.TSMax = 2600;  // 400 of 600 records were drawn for 2000
    Layer.Update(Live, Options, false, 0, kSize);
    QVERIFY(!Layer.Rebuilding() || Layer.Image() != WholeRepaint());
    int Updates = 1;
    while (Layer.Rebuilding() && Updates < 10) {
      Layer.Update(Live, Options, false, 0, kSize);
      ++Updates;
    }
    QVERIFY(!Layer.Rebuilding());
    QCOMPARE(Updates, 4);  // the rest of the pass, then three steps of the second
    QCOMPARE(Layer.Image(), WholeRepaint());
  }

  void TSMaxRisingOnEveryUpdateStillShowsNewWidths() {
    Circles(0, 700);
    Live.FDrawBufIndex = 600;
    Live.TSMax = 1500;
    TOverlayLayer Layer;
    Layer.SetRebuildStep(200);
    Layer.Update(Live, Options, false, 0, kSize);
    const QImage Before = Layer.Image();
    for (int N = 0; N < 12; ++N) {
      Live.TSMax += 100;
      Layer.Update(Live, Options, false, 0, kSize);
    }
    QVERIFY(Layer.Image() != Before);  // a pass was shown although TSMax never stood still
  }

  void ARiseThatChangesNoWidthChangesNothing() {
    Circles(0, 300);  // strengths 600 + 40 k: no width is near a rounding step between 1500 and 1501
    Live.FDrawBufIndex = 300;
    Live.TSMax = 1500;
    TOverlayLayer Layer;
    Layer.Update(Live, Options, false, 0, kSize);
    Live.TSMax = 1501;
    QVERIFY(Layer.Update(Live, Options, false, 0, kSize).Empty());
    QVERIFY(!Layer.Rebuilding());
    QCOMPARE(Layer.Image(), WholeRepaint());
  }

  void WithoutTouchStrengthTSMaxChangesNothing() {
    Options.TouchStrength = false;
    Circles(0, 300);
    Live.FDrawBufIndex = 300;
    TOverlayLayer Layer;
    Layer.Update(Live, Options, false, 0, kSize);
    Live.TSMax = 5000;
    QVERIFY(Layer.Update(Live, Options, false, 0, kSize).Empty());
    QVERIFY(!Layer.Rebuilding());
  }

  void OtherChangesStillRepaintAtOnce() {
    Circles(0, 400);
    Live.FDrawBufIndex = 400;
    TOverlayLayer Layer;
    Layer.SetRebuildStep(50);
    Layer.Update(Live, Options, false, 0, kSize);
    Live.TSMax = 4000;
    Layer.Update(Live, Options, false, 0, kSize);
    QVERIFY(Layer.Rebuilding());
    Options.FullCanvas = true;  // a different mapping: the old picture is of no use
    QCOMPARE(Layer.Update(Live, Options, false, 0, kSize).Bounds(), QRect(QPoint(0, 0), kSize));
    QVERIFY(!Layer.Rebuilding());
    QCOMPARE(Layer.Image(), WholeRepaint());
  }
};

QTEST_MAIN(OverlayLayerTest)
#include "overlaylayer_test.moc"
