// The main window with its OpenGL view over a simulated CT: a session's frames reach the viewer's
// tiles, and the window is saved as a PNG picture with the view in it. OpenGL windows need a
// real X server (the offscreen platform cannot make their contexts): run under xvfb-run;
// without DISPLAY the tests are skipped.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "common/ui/SimulatedMainWindow.h"
#include "liveview/ui/TrackpadViewWidget.h"
#include "liveview/ui/TrackpadViewWindow.h"
#include "common/ui/UiWait.h"

namespace {

constexpr int kTolerance = 3;
constexpr int kMaxFrames = 3000;  // frames to wait for a finger on the pad
const QColor kBackground(3, 0, 55);

bool Near(QColor Actual, QColor Expected) {
  return std::abs(Actual.red() - Expected.red()) <= kTolerance &&
         std::abs(Actual.green() - Expected.green()) <= kTolerance &&
         std::abs(Actual.blue() - Expected.blue()) <= kTolerance;
}

QColor ToQColor(TColourF C) { return QColor::fromRgbF(C.R, C.G, C.B); }

bool AnyChannelState(const TLiveData& Live) {
  for (int i = 0; i < kLiveChannels; ++i)
    if (Live.FTouchBools[i] || Live.FProxBools[i]) return true;
  return false;
}

}  // namespace

class ScreenshotTest : public QObject {
  Q_OBJECT

private:
  QTemporaryDir FData;
  TSimulatedMainWindow FSim;
  int FHandled = 0;  // stream frames that reached the window's handler

  TMainForm& Form() { return FSim.Window->Form(); }

  // One frame of the simulated CT, handled before the next.
  bool EmitFrame() {
    const int Before = FHandled;
    if (TSimBus::Instance().EmitFrames(FSim.Ct, 1) != 1) return false;
    return QTest::qWaitFor([&] { return FHandled > Before; }, kWaitMs);
  }

  // A session of the window, streaming, on the 2D "Minimum" preset (tiles without texts).
  void StartSession() {
    FSim.Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(FSim.Window.get()));
    Form().Timer2Timer();
    auto Handler = Form().Session.KTP640Device1.OnStreaming;
    Form().Session.KTP640Device1.OnStreaming = [this, Handler](uint16_t Size, uint8_t ID, const uint8_t* Data) {
      ++FHandled;
      Handler(Size, ID, Data);
    };
    Form().SessionHost.StartButtonClick();
    QCOMPARE(Form().Session.StartResult, TSession::TStartResult::Running);
    // The settings come from the chip through the stream, then the frames flow.
    QVERIFY(QTest::qWaitFor([this] { return !Form().Session.Transfer.Reading(); }, kWaitMs));
    for (int i = 0; i < kMaxFrames && Form().Session.FramesDecoded() == 0; ++i) QVERIFY(EmitFrame());
    ClickMenuItem(Form(), "Realtime1");
    Form().DisplayOptions.SelectPreset(TPreset::Min2D);
  }

  // The pixel at the middle of tile (Row, Column) of the 2D view, which shows the channels in
  // use in its middle; a point outside the viewer when the tile lies beyond it.
  QPoint TileCentre(const QImage& Image, int Row, int Column) {
    const bool Flip = Form().ViewControl.View.FFlip;
    const int Across = Flip ? Row : Column, Down = Flip ? Column : Row;
    const int Nx = Flip ? 15 : 10, Ny = Flip ? 10 : 15;
    const int Ax = Flip ? Form().Extent.FMaxTxs : Form().Extent.FMaxRxs, Ay = Flip ? Form().Extent.FMaxRxs : Form().Extent.FMaxTxs;
    return QPoint((Nx - Ax + 2 * Across + 1) * Image.width() / (2 * Nx),
                  (Ny - Ay + 2 * Down + 1) * Image.height() / (2 * Ny));
  }

  QColor ExpectedTile(int Row, int Column) {
    const int I = 10 * Row + Column;
    const TViewOptions& O = Form().ViewControl.ViewOptions;
    if (O.Grid.GridFinalDisabled[I]) return kBackground;
    const TLiveData& Live = Form().Session.LiveData;
    const TTileState State{false, O.Streamed.Touch && Live.FTouchBools[I], O.Streamed.Prox && Live.FProxBools[I],
                           Live.FSnapBools[I]};
    return ToQColor(ChannelColour(State, Row % 2 != Column % 2));
  }

private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("OpenGL windows need an X display (run under xvfb-run)");
    QVERIFY(FData.isValid());
    qputenv("XDG_DATA_HOME", FData.path().toUtf8());
  }

  void init() {
    FSim.Open();
    QVERIFY(FSim.Window->Viewer());
  }

  void cleanup() {
    FSim.Close();
    QVERIFY(!FSim.Prompt.Asked);
  }

  void sessionFramesColourTheViewersTiles() {
    StartSession();
    for (int i = 0; i < kMaxFrames && !AnyChannelState(Form().Session.LiveData); ++i) QVERIFY(EmitFrame());
    QVERIFY2(AnyChannelState(Form().Session.LiveData), "a finger comes down within the script's first round");
    const QImage Image = FSim.Window->Viewer()->grabFramebuffer();
    int Coloured = 0;
    for (int Row = 0; Row < kLiveRows; ++Row)
      for (int Column = 0; Column < kLiveColumns; ++Column) {
        const QColor Expected = ExpectedTile(Row, Column);
        const QPoint Centre = TileCentre(Image, Row, Column);
        if (!Image.rect().contains(Centre)) {
          QCOMPARE(Expected, kBackground);  // only tiles out of use lie beyond the viewer
          continue;
        }
        const QColor Actual = Image.pixelColor(Centre);
        QVERIFY2(Near(Actual, Expected), qPrintable(QString("tile %1,%2: %3 instead of %4")
                                                        .arg(Row).arg(Column).arg(Actual.name(), Expected.name())));
        const int I = 10 * Row + Column;
        Coloured += !Form().ViewControl.ViewOptions.Grid.GridFinalDisabled[I] &&
                    (Form().Session.LiveData.FTouchBools[I] || Form().Session.LiveData.FProxBools[I]);
      }
    QVERIFY(Coloured > 0);
    // The status bar shows the same frame.
    QCOMPARE(qobject_cast<QLabel*>(FSim.Window->ControlWidget("NoOfFingersLabel"))->text(),
             QString("Total Co-ordinates = %1").arg(Form().Session.LiveData.NoOfTouches));
  }

  void screenshotHoldsTheWindowAndTheView() {
    StartSession();
    for (int i = 0; i < 20; ++i) QVERIFY(EmitFrame());
    const QString File = FData.filePath("window.png");
    QVERIFY(FSim.Window->SaveScreenshot(File));
    QImage Saved;
    QVERIFY(Saved.load(File, "PNG"));
    QCOMPARE(Saved.size(), FSim.Window->size() * FSim.Window->devicePixelRatio());
    // The view in the picture is the viewer's own rendering.
    const QImage View = FSim.Window->Viewer()->grabFramebuffer();
    const QPoint At = FSim.Window->Viewer()->mapTo(FSim.Window.get(), QPoint(0, 0));
    for (const QPoint Probe : {QPoint(View.width() / 20, View.height() / 30), QPoint(View.width() / 2, View.height() / 2)})
      QVERIFY(Near(Saved.pixelColor(At + Probe), View.pixelColor(Probe)));
  }
};

int main(int argc, char** argv) {
  // The tests of the ui label run with the offscreen platform; OpenGL windows need xcb.
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(TTrackpadViewWindow::SurfaceFormat());
  QApplication App(argc, argv);
  ScreenshotTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "screenshot_test.moc"
