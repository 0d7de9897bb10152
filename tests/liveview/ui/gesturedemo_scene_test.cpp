// The gesture demo drawn by the viewer through OpenGL: the ball over the channels, where the
// scene puts it, bigger after a zoom, turned after a swipe, the gesture text over the top, and
// nothing of it once the demo is closed; no OpenGL errors on the way. OpenGL windows need a real X
// server: run under xvfb-run; without DISPLAY the tests are skipped.
//
// With KTP_GESTURE_DEMO_SHOTS naming a folder, the pictures of each state are saved there.

#include "liveview/ui/TrackpadViewWindow.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QTest>

#include <cmath>
#include <memory>

#include "liveview/GestureDemo.h"

namespace {

// Where the pixels of two pictures differ: how many, and their middle.
struct TDifference {
  int Count = 0;
  double X = 0, Y = 0;
};

// Rows above FromRow are left out.
TDifference Compare(const QImage& A, const QImage& B, int FromRow = 0) {
  TDifference D;
  for (int Y = FromRow; Y < A.height(); ++Y)
    for (int X = 0; X < A.width(); ++X) {
      const QColor Ca = A.pixelColor(X, Y), Cb = B.pixelColor(X, Y);
      if (std::abs(Ca.red() - Cb.red()) + std::abs(Ca.green() - Cb.green()) + std::abs(Ca.blue() - Cb.blue()) > 24) {
        ++D.Count;
        D.X += X;
        D.Y += Y;
      }
    }
  if (D.Count) {
    D.X /= D.Count;
    D.Y /= D.Count;
  }
  return D;
}

// Near-white pixels in the top Rows of a picture.
int WhitePixels(const QImage& Image, int Rows) {
  int Count = 0;
  for (int Y = 0; Y < Rows; ++Y)
    for (int X = 0; X < Image.width(); ++X) {
      const QColor C = Image.pixelColor(X, Y);
      Count += C.red() > 200 && C.green() > 200 && C.blue() > 200;
    }
  return Count;
}

constexpr int kBandRows = 30;     // within the gesture band over the top
constexpr int kBelowBand = 60;    // below it

}  // namespace

class GestureDemoSceneTest : public QObject {
  Q_OBJECT

private:
  TLiveData Live;
  TViewOptions Options;
  TViewModel View;
  bool Running = false;
  bool Flip = false;
  int MaxTxs = 15, MaxRxs = 10;
  std::unique_ptr<TGestureDemo> Demo;
  std::unique_ptr<TTrackpadViewWindow> Viewer;

  // The picture of the viewer; no OpenGL error may have come up while it was drawn.
  QImage Grab(const char* Name) {
    const QImage Image = Viewer->Picture();
    Viewer->makeCurrent();
    QOpenGLFunctions* F = QOpenGLContext::currentContext()->functions();
    int Errors = 0;
    for (GLenum E = F->glGetError(); E != GL_NO_ERROR && Errors < 10; E = F->glGetError()) ++Errors;
    Viewer->doneCurrent();
    if (Errors) QTest::qFail(qPrintable(QStringLiteral("OpenGL errors while drawing %1").arg(Name)), __FILE__, __LINE__);
    const QString Folder = qEnvironmentVariable("KTP_GESTURE_DEMO_SHOTS");
    if (!Folder.isEmpty()) Image.save(QDir(Folder).filePath(QStringLiteral("gesture-demo-%1.png").arg(Name)));
    return Image;
  }

  void Show(TGesture Gesture, int RelX = 0, int RelY = 0) {
    Live.RelXPos = static_cast<int16_t>(RelX);
    Live.RelYPos = static_cast<int16_t>(RelY);
    Demo->GestureShown(Gesture, Live);
  }

  // The demo launched or closed, with the view set up as the main window does it.
  void SetRunning(bool Run) {
    Running = Run;
    Options.GestureDemoRunning = Run;
    Demo->Toggled();
    View.SetupView(Options);
    Demo->PlaceCamera(View.Camera);
    View.Redraw(Live, Options);
  }

  void Refresh() { View.Redraw(Live, Options); }

  // Where the scene puts the ball's centre in the picture.
  QPoint BallCentre() const {
    const TVec3& P = Demo->Turner.Position;
    const QVector4D Clip = Viewer->SceneMatrix() * QVector4D(P.X, P.Y, P.Z, 1);
    const QSize Pixels = Viewer->size() * Viewer->devicePixelRatio();
    return QPoint(static_cast<int>((Clip.x() / Clip.w() + 1) / 2 * Pixels.width()),
                  static_cast<int>((1 - Clip.y() / Clip.w()) / 2 * Pixels.height()));
  }
  static bool Differs(const QImage& A, const QImage& B, QPoint At) {
    const QColor Ca = A.pixelColor(At), Cb = B.pixelColor(At);
    return std::abs(Ca.red() - Cb.red()) + std::abs(Ca.green() - Cb.green()) + std::abs(Ca.blue() - Cb.blue()) > 24;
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
    Running = false;
    Demo = std::make_unique<TGestureDemo>(TGestureDemoLinks{Running, View.FViewDir, Flip, MaxTxs, MaxRxs, MaxTxs, {}});
    View.SetupView(Options);
    Viewer = std::make_unique<TTrackpadViewWindow>(View, Live, Options);
    Viewer->ShowGestureDemo(*Demo);
    Viewer->resize(640, 426);
    Viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(Viewer.get()));
  }

  void cleanup() {
    Viewer.reset();
    Demo.reset();
  }

  void BallMovesTurnsAndGrowsAsTheGesturesSay() {
    SetRunning(false);
    View.SetupView(Options);
    View.Camera.Offset = kDemoCameraNotFlipped;  // the demo's camera, without the demo
    Refresh();
    const QImage Plain = Grab("0-without");

    SetRunning(true);
    const QImage Launched = Grab("1-launched");
    const TDifference Ball = Compare(Launched, Plain, kBelowBand);
    QVERIFY2(Ball.Count > 2000, qPrintable(QString::number(Ball.Count)));
    // The ball stands in the middle of the view, below the band of the text.
    const QPoint Up = BallCentre();
    QVERIFY(std::abs(Up.x() - Launched.width() / 2) < Launched.width() / 20);
    QVERIFY(Up.y() > kBelowBand);
    QVERIFY(Differs(Launched, Plain, Up));
    QCOMPARE(WhitePixels(Launched, kBandRows), 0);

    Show(TGesture::SingleTap);
    Demo->Advance(7 * kTapStepSeconds);  // at the bottom of the bounce
    Refresh();
    const QImage Tapped = Grab("2-tap");
    const QPoint Down = BallCentre();
    QVERIFY2(Down.y() > Up.y() + 5, qPrintable(QStringLiteral("%1 against %2").arg(Down.y()).arg(Up.y())));
    QVERIFY(Differs(Tapped, Plain, Down));
    QVERIFY(Differs(Tapped, Launched, Up - QPoint(0, 20)) || Differs(Tapped, Launched, Up - QPoint(0, 15)));
    QVERIFY2(WhitePixels(Tapped, kBandRows) > 40, "the gesture's text over the top");
    Demo->Advance(1.0);
    Refresh();
    QCOMPARE(Compare(Grab("3-back-up"), Launched).Count, 0);

    Show(TGesture::SwipeXPlus, 40);
    Demo->Advance(0.5);
    Refresh();
    const QImage Swiped = Grab("4-swipe");
    const TDifference Turned = Compare(Swiped, Plain, kBelowBand);
    QVERIFY2(Compare(Swiped, Launched, kBelowBand).Count > 500, "the ball shows another side");
    QVERIFY(std::abs(Turned.X - Ball.X) < 10 && std::abs(Turned.Y - Ball.Y) < 10);
    QVERIFY2(BallCentre() == Up, "turned where it stands");

    for (int I = 0; I < 6; ++I) Show(TGesture::ZoomIn, 10);
    Demo->Advance(0.2);
    Refresh();
    const TDifference Bigger = Compare(Grab("5-zoom"), Plain, kBelowBand);
    QVERIFY2(Bigger.Count > Ball.Count + 2000, qPrintable(QStringLiteral("%1 against %2").arg(Bigger.Count).arg(Ball.Count)));

    Show(TGesture::TwoFingerTap);
    Refresh();
    Grab("6-material");

    SetRunning(false);
    View.Camera.Offset = kDemoCameraNotFlipped;
    Refresh();
    QCOMPARE(Compare(Grab("7-closed"), Plain).Count, 0);
  }

  void TextFadesOut() {
    SetRunning(true);
    Show(TGesture::ZoomOut, -5);
    Refresh();
    const int Shown = WhitePixels(Grab("text-shown"), kBandRows);
    QVERIFY(Shown > 40);
    Demo->Advance(0.85);
    Refresh();
    const int Fading = WhitePixels(Grab("text-fading"), kBandRows);
    QVERIFY2(Fading < Shown / 2, qPrintable(QStringLiteral("%1 against %2").arg(Fading).arg(Shown)));
    Demo->GestureTimerExpired();
    Refresh();
    QCOMPARE(WhitePixels(Grab("text-gone"), kBandRows), 0);
  }

  void FlippedViewLooksFromTheOtherSide() {
    Flip = true;
    View.FFlip = true;
    View.FViewDir = TViewDirection::vdNorth;
    SetRunning(true);
    QVERIFY(View.Camera.Offset == kDemoCameraFlipped);
    Show(TGesture::HorizontalScroll, 30);
    Demo->Advance(0.3);
    Refresh();
    Grab("flipped");
    Flip = false;
  }
};

int main(int argc, char** argv) {
  // The tests of the ui label run with the offscreen platform; OpenGL windows need xcb.
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(TTrackpadViewWindow::SurfaceFormat());
  QApplication App(argc, argv);
  GestureDemoSceneTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "gesturedemo_scene_test.moc"
