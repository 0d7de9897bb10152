// The channel-matrix viewer rendering through OpenGL. OpenGL windows need a real X server (the
// offscreen platform cannot make their contexts): run under xvfb-run; without DISPLAY the
// tests are skipped.

#include "liveview/ui/TrackpadViewWindow.h"
#include "liveview/ui/TrackpadViewWidget.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kTolerance = 3;

bool Near(QColor Actual, QColor Expected) {
  return std::abs(Actual.red() - Expected.red()) <= kTolerance &&
         std::abs(Actual.green() - Expected.green()) <= kTolerance &&
         std::abs(Actual.blue() - Expected.blue()) <= kTolerance;
}

QColor ToQColor(TColourF C) { return QColor::fromRgbF(C.R, C.G, C.B); }
QColor ToQColor(TRGB C) { return QColor(C.R, C.G, C.B); }

int Index(int Row, int Column) { return 10 * Row + Column; }

}  // namespace

class TrackpadViewTest : public QObject {
  Q_OBJECT

private:
  TLiveData Live;
  TViewOptions Options;
  TViewModel View;
  std::unique_ptr<TTrackpadViewWindow> Viewer;

  // Shows the viewer at the given size, 2D from the west (unflipped) or the north (flipped).
  void Show(int Width, int Height, bool Flip) {
    View.FFlip = Flip;
    View.FViewDir = Flip ? TViewDirection::vdNorth : TViewDirection::vdWest;
    View.SetupView(Options);
    View.Redraw(Live, Options);
    Viewer = std::make_unique<TTrackpadViewWindow>(View, Live, Options);
    Viewer->resize(Width, Height);
    Viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(Viewer.get()));
  }

  // The pixel at the middle of tile (Row, Column) of a 2D view.
  QColor TileCentre(const QImage& Image, int Row, int Column) const {
    const int Across = View.FFlip ? Row : Column, Down = View.FFlip ? Column : Row;
    const int Nx = View.FFlip ? 15 : 10, Ny = View.FFlip ? 10 : 15;
    return Image.pixelColor((2 * Across + 1) * Image.width() / (2 * Nx), (2 * Down + 1) * Image.height() / (2 * Ny));
  }

  // The pixel under a canvas point.
  static QColor CanvasPixel(const QImage& Image, const TLiveData& Live, float X, float Y) {
    return Image.pixelColor(static_cast<int>(X * Image.width() / Live.XResolution),
                            static_cast<int>(Y * Image.height() / Live.YResolution));
  }

  void Stroke(int Record, float PrevX, float PrevY, float X, float Y, int Point = 0, float Strength = 0) {
    TDrawRecord& R = Live.FDrawBuf[Record];
    R[kDrawPrevX + Point] = PrevX;
    R[kDrawPrevY + Point] = PrevY;
    R[kDrawX + Point] = X;
    R[kDrawY + Point] = Y;
    R[kDrawTS + Point] = Strength;
  }

  // Records First to Last - 1 of a circling stroke of each of five points.
  void Circles(int First, int Last) {
    for (int I = First; I < Last; ++I)
      for (int P = 0; P < kLivePoints; ++P) {
        auto At = [&](int Step) {
          const float Angle = Step * 0.07f + P;
          return std::pair{384 + (60 + 55 * P) * std::cos(Angle), 512 + (80 + 70 * P) * std::sin(Angle * 1.3f)};
        };
        const auto [PrevX, PrevY] = At(I - 1);
        const auto [X, Y] = At(I);
        Stroke(I, PrevX, PrevY, X, Y, P, 400.0f + 150 * P + 5 * (I % 40));
      }
  }

  // Pixels where two pictures of the same size differ by more than Tolerance in a channel.
  static int DifferentPixels(const QImage& A, const QImage& B, int Tolerance, QString& First) {
    int Count = 0;
    for (int Y = 0; Y < A.height(); ++Y)
      for (int X = 0; X < A.width(); ++X) {
        const QColor Ca = A.pixelColor(X, Y), Cb = B.pixelColor(X, Y);
        if (std::abs(Ca.red() - Cb.red()) > Tolerance || std::abs(Ca.green() - Cb.green()) > Tolerance ||
            std::abs(Ca.blue() - Cb.blue()) > Tolerance) {
          if (Count++ == 0) First = QStringLiteral("%1,%2: %3 against %4").arg(X).arg(Y).arg(Ca.name(), Cb.name());
        }
      }
    return Count;
  }

private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("OpenGL windows need an X display (run under xvfb-run)");
  }

  void init() {
    Live = TLiveData{};
    Options = TViewOptions{};
    Options.Streamed = {true, true, false, false, true, true};
    View = TViewModel{};
  }

  void cleanup() { Viewer.reset(); }

  void TilesAreColouredByTheirState_data() {
    QTest::addColumn<bool>("Flip");
    QTest::newRow("columns across") << false;
    QTest::newRow("rows across") << true;
  }

  void TilesAreColouredByTheirState() {
    QFETCH(bool, Flip);
    Live.FTouchBools[Index(2, 3)] = true;
    Live.FProxBools[Index(5, 6)] = true;
    Live.FProxBools[Index(9, 2)] = Live.FSnapBools[Index(9, 2)] = true;
    Options.Grid.GridSelect[Index(12, 7)] = true;
    Options.Grid.GridFinalDisabled[Index(13, 8)] = true;
    Flip ? Show(600, 400, true) : Show(400, 600, false);
    const QImage Image = Viewer->Picture();

    struct TExpected { int Row, Column; QColor Colour; };
    const TExpected Expected[] = {
        {2, 3, ToQColor(TColourF{0.7f, 0, 0})},          // touch, odd tile
        {5, 6, ToQColor(TColourF{0, 0.4f, 0.8f})},       // prox, odd
        {9, 2, ToQColor(TColourF{0, 0.8f, 0.2f})},       // prox and snap: snap
        {12, 7, ToQColor(TColourF{0.95f, 0.6f, 0.3f})},  // selected, odd
        {0, 0, ToQColor(TColourF{0.2f, 0.2f, 0.2f})},    // base, even
        {0, 1, ToQColor(TColourF{0.25f, 0.25f, 0.25f})}, // base, odd
        {13, 8, QColor(3, 0, 55)},                       // disabled: the background shows
    };
    for (const TExpected& E : Expected) {
      const QColor Pixel = TileCentre(Image, E.Row, E.Column);
      QVERIFY2(Near(Pixel, E.Colour), qPrintable(QStringLiteral("tile %1,%2: %3 instead of %4")
                                                     .arg(E.Row).arg(E.Column).arg(Pixel.name(), E.Colour.name())));
    }
  }

  void LineDrawAddsNewStrokesAndClearRemovesThem() {
    Options.DrawMode = TDrawMode::LineDraw;
    Options.FullCanvas = true;
    Stroke(0, kNoTouch, kNoTouch, 100, 200);
    Stroke(1, 100, 200, 600, 200);
    Live.FDrawBufIndex = 2;
    Show(384, 512, false);
    const QColor Green = ToQColor(Options.DrawColor[0]);
    QImage Image = Viewer->Picture();
    QVERIFY(Near(CanvasPixel(Image, Live, 350, 200), Green));
    QVERIFY(!Near(CanvasPixel(Image, Live, 600, 500), Green));

    // A new record: only its stroke is added to what is drawn.
    Stroke(2, 600, 200, 600, 900);
    Live.FDrawBufIndex = 3;
    View.Redraw(Live, Options);
    Image = Viewer->Picture();
    QVERIFY(Near(CanvasPixel(Image, Live, 350, 200), Green));
    QVERIFY(Near(CanvasPixel(Image, Live, 600, 500), Green));

    View.ClearDrawing(Live);
    Image = Viewer->Picture();
    QVERIFY(!Near(CanvasPixel(Image, Live, 350, 200), Green));
    QVERIFY(!Near(CanvasPixel(Image, Live, 600, 500), Green));
  }

  void IndicatorsShowRingsOnTheLatestTouch() {
    Options.DrawMode = TDrawMode::Indicators;
    Options.FullCanvas = true;
    Stroke(0, 380, 500, 384, 512);
    Live.FDrawBufIndex = 1;
    Show(384, 512, false);
    const QImage Image = Viewer->Picture();
    const TOverlay Overlay(Live, Options, false);
    QVERIFY(Near(CanvasPixel(Image, Live, 384, 512), Qt::white));
    // Between the white and the black ring: black.
    const float BetweenX = 384 + Overlay.Rx * (1 / 2.5f + 1 / 3.5f) / 2;
    QVERIFY(Near(CanvasPixel(Image, Live, BetweenX, 512), Qt::black));
    // Far from the touch: the tile shows.
    QVERIFY(Near(CanvasPixel(Image, Live, 100, 100), ToQColor(TColourF{0.2f, 0.2f, 0.2f})) ||
            Near(CanvasPixel(Image, Live, 100, 100), ToQColor(TColourF{0.25f, 0.25f, 0.25f})));
  }

  void ChannelTextsAreDrawnOnTheTiles() {
    Show(400, 600, false);
    auto BrightPixels = [&](const QImage& Image) {
      int Count = 0;
      const QRect Tile(4 * Image.width() / 10, 7 * Image.height() / 15, Image.width() / 10, Image.height() / 15);
      for (int Y = Tile.top() + 3; Y < Tile.bottom() - 3; ++Y)
        for (int X = Tile.left() + 3; X < Tile.right() - 3; ++X)
          if (Image.pixelColor(X, Y).lightness() > 200) ++Count;
      return Count;
    };
    QCOMPARE(BrightPixels(Viewer->Picture()), 0);
    Options.FDoText = true;
    Options.TextDisplay = TTextDisplay::Counts;
    Live.FCurrentChs[Index(7, 4)] = 888;
    View.Redraw(Live, Options);
    QVERIFY(BrightPixels(Viewer->Picture()) > 10);
  }

  void ThreeDBarsStandOutOfThePlane() {
    Options.Display3D = Options.FDoHeight = true;
    Live.FCurrentChsCalc.fill(3);
    Show(400, 600, false);
    const QImage Flat = Viewer->Picture();
    Live.FCurrentChsCalc.fill(0);
    View.Redraw(Live, Options);
    const QImage Low = Viewer->Picture();
    QVERIFY(Flat != Low);  // the heights changed what is seen
    const QColor Middle = Flat.pixelColor(Flat.width() / 2, Flat.height() / 2);
    QVERIFY(!Near(Middle, QColor(3, 0, 55)));
  }

  void RedrawOfWhatChangedMatchesADrawingFromScratch_data() {
    QTest::addColumn<bool>("Flip");
    QTest::addColumn<bool>("ThreeD");
    QTest::addColumn<int>("Mode");
    QTest::addColumn<bool>("NewStrokes");
    QTest::newRow("2D, rows across, line draw") << true << false << int(TDrawMode::LineDraw) << true;
    QTest::newRow("2D, rows across, tiles only") << true << false << int(TDrawMode::LineDraw) << false;
    QTest::newRow("2D, columns across, indicators") << false << false << int(TDrawMode::Indicators) << true;
    QTest::newRow("3D bars, line draw") << false << true << int(TDrawMode::LineDraw) << true;
    QTest::newRow("3D bars, tiles only") << false << true << int(TDrawMode::LineDraw) << false;
  }

  void RedrawOfWhatChangedMatchesADrawingFromScratch() {
    QFETCH(bool, Flip);
    QFETCH(bool, ThreeD);
    QFETCH(int, Mode);
    QFETCH(bool, NewStrokes);
    Options.DrawMode = static_cast<TDrawMode>(Mode);
    Options.MaxMultiTouches = kLivePoints;
    Options.TouchStrength = true;
    Options.DiamondGrid = Options.ActiveArea = true;
    Options.FDoText = true;
    Options.TextDisplay = TTextDisplay::Counts;
    Options.Streamed = {true, true, false, false, true, true};
    Options.Display3D = Options.FDoHeight = ThreeD;
    for (int I = 0; I < kLiveChannels; ++I) {
      Live.FCurrentChs[I] = static_cast<uint16_t>(100 + 7 * I);
      Live.FCurrentChsCalc[I] = 1.0f + (I % 7) * 0.3f;
    }
    Circles(0, 300);
    Live.FDrawBufIndex = 300;
    Flip ? Show(600, 400, true) : Show(400, 600, false);
    const QImage Before = Viewer->Picture();

    // Some tiles change state, count and height, one goes away, the strokes go on and the
    // latest touch moves.
    Live.FTouchBools[Index(2, 3)] = Live.FTouchBools[Index(2, 4)] = true;
    Live.FProxBools[Index(7, 7)] = true;
    Live.FProxBools[Index(11, 1)] = Live.FSnapBools[Index(11, 1)] = true;
    Options.Grid.GridSelect[Index(14, 9)] = true;
    Options.Grid.GridFinalDisabled[Index(6, 5)] = true;
    Live.FCurrentChs[Index(0, 0)] = 7;           // a shorter text
    Live.FCurrentChs[Index(9, 8)] = 65535;       // a longer one
    Live.FCurrentChsCalc[Index(9, 8)] = 4.5f;    // and a taller bar
    Live.FCurrentChsCalc[Index(3, 2)] = 0.2f;    // a lower one
    if (NewStrokes) {
      Circles(300, 340);
      Live.FDrawBufIndex = 340;
    }
    View.Redraw(Live, Options);
    const QImage Cached = Viewer->Picture();
    QVERIFY(Cached != Before);

    // The same state drawn by a new viewer, all at once.
    Viewer.reset();
    Viewer = std::make_unique<TTrackpadViewWindow>(View, Live, Options);
    Flip ? Viewer->resize(600, 400) : Viewer->resize(400, 600);
    Viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(Viewer.get()));
    const QImage Scratch = Viewer->Picture();
    QCOMPARE(Cached.size(), Scratch.size());
    QString First;
    const int Different = DifferentPixels(Cached, Scratch, 1, First);
    QVERIFY2(Different == 0, qPrintable(QStringLiteral("%1 pixels differ, first %2").arg(Different).arg(First)));
  }

  void AClickOnATileNamesItsChannel() {
    for (const bool Flip : {false, true}) {
      Show(Flip ? 600 : 400, Flip ? 400 : 600, Flip);  // the whole pad fills the viewer
      Viewer->Picture();  // drawn once
      QSignalSpy Clicked(Viewer.get(), &TTrackpadViewWindow::ChannelClicked);
      for (const auto& [Row, Column] : {std::pair{4, 7}, std::pair{0, 0}, std::pair{14, 9}}) {
        const int Across = Flip ? Row : Column, Down = Flip ? Column : Row;
        const int Nx = Flip ? 15 : 10, Ny = Flip ? 10 : 15;
        const QPoint At((2 * Across + 1) * Viewer->width() / (2 * Nx), (2 * Down + 1) * Viewer->height() / (2 * Ny));
        QCOMPARE(Viewer->ChannelAt(At), Index(Row, Column));
        QTest::mouseClick(Viewer.get(), Qt::LeftButton, {}, At);
        QCOMPARE(Clicked.size(), qsizetype{1});
        QCOMPARE(Clicked.takeFirst().at(0).toInt(), Index(Row, Column));
      }
      // Outside the window no tile is there.
      QCOMPARE(Viewer->ChannelAt(QPoint(-5, -5)), -1);
    }
  }

  void TheMainWindowsWidgetShowsTheWindowAndPassesItsClicksOn() {
    // The main window holds the viewer through its widget: the picture and the clicks come
    // from the window inside.
    Live.FTouchBools[Index(2, 3)] = true;
    View.SetupView(Options);
    View.Redraw(Live, Options);
    TTrackpadViewWidget Holder(View, Live, Options);
    Holder.resize(400, 600);
    Holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Holder.Window()));
    const QImage Image = Holder.grabFramebuffer();
    QCOMPARE(Image.size(), QSize(400, 600) * Holder.Window().devicePixelRatio());
    QVERIFY(Near(TileCentre(Image, 2, 3), ToQColor(TColourF{0.7f, 0, 0})));

    QSignalSpy Viewer(&Holder, &TTrackpadViewWidget::ViewerClicked);
    QSignalSpy Channel(&Holder, &TTrackpadViewWidget::ChannelClicked);
    QTest::mouseClick(&Holder.Window(), Qt::LeftButton, {}, QPoint(7 * 400 / 20, 9 * 600 / 30));  // tile 4, 3
    QCOMPARE(Viewer.size(), qsizetype{1});
    QCOMPARE(Channel.size(), qsizetype{1});
    QCOMPARE(Channel.takeFirst().at(0).toInt(), Index(4, 3));
  }

  void RedrawOnlyOfWhatChangedLeavesTheRestAsItWas() {
    // Partial and whole redraws of the same changes in the same viewer agree.
    Options.DrawMode = TDrawMode::LineDraw;
    Options.MaxMultiTouches = kLivePoints;
    Options.FDoText = true;
    Options.TextDisplay = TTextDisplay::Counts;
    Options.DiamondGrid = true;
    Circles(0, 100);
    Live.FDrawBufIndex = 100;
    Show(600, 400, true);
    for (int Step = 0; Step < 5; ++Step) {
      Live.FTouchBools[Index(Step * 3, Step)] ^= true;
      Live.FCurrentChs[Index(14 - Step, 9 - Step)] += 1000;
      Circles(100 + Step * 5, 105 + Step * 5);
      Live.FDrawBufIndex = static_cast<uint16_t>(105 + Step * 5);
      View.Redraw(Live, Options);
      const QImage Partial = Viewer->Picture();
      Viewer->SetPartialRedraw(false);
      const QImage Whole = Viewer->Picture();
      Viewer->SetPartialRedraw(true);
      QString First;
      const int Different = DifferentPixels(Partial, Whole, 0, First);
      QVERIFY2(Different == 0, qPrintable(QStringLiteral("step %1: %2 pixels differ, first %3").arg(Step).arg(Different).arg(First)));
    }
  }

  void IndicatorsOverAMostlyEmptyOverlayMatchAWholeRedraw() {
    // Moving rings, texts and colours changing, a channel hidden and shown: the parts drawn
    // again, with the overlay picture blended only where it holds anything, match a whole redraw.
    Options.DrawMode = TDrawMode::Indicators;
    Options.MaxMultiTouches = 2;
    Options.FDoText = true;
    Options.TextDisplay = TTextDisplay::Counts;
    Options.Streamed = {true, true, false, false, true, true};  // counts shown, prox and touch coloured
    Circles(0, 40);
    Live.FDrawBufIndex = 1;
    Show(600, 400, true);
    for (int Step = 0; Step < 6; ++Step) {
      Live.FDrawBufIndex = static_cast<uint16_t>(2 + Step * 7);  // the rings move
      Live.FCurrentChs[Index(Step, Step)] += 7;
      Live.FProxBools[Index(9 - Step, 2)] ^= true;
      Options.Grid.GridFinalDisabled[Index(4, 4)] = Step % 2 == 1;  // hidden, then shown again
      if (Step == 2) Options.ActiveArea = true;  // the still picture changes as well
      View.Redraw(Live, Options);
      const QImage Partial = Viewer->Picture();
      Viewer->SetPartialRedraw(false);
      const QImage Whole = Viewer->Picture();
      Viewer->SetPartialRedraw(true);
      QString First;
      const int Different = DifferentPixels(Partial, Whole, 0, First);
      QVERIFY2(Different == 0, qPrintable(QStringLiteral("step %1: %2 pixels differ, first %3").arg(Step).arg(Different).arg(First)));
    }
  }
};

int main(int argc, char** argv) {
  // The tests of the ui label run with the offscreen platform; OpenGL windows need xcb.
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(TTrackpadViewWindow::SurfaceFormat());
  QApplication App(argc, argv);
  TrackpadViewTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "trackpadview_test.moc"
