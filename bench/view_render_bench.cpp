// One refresh of the channel-matrix viewer at 1024 x 768 with "Line Draw" and a full draw
// history of five touch points: the stroke picture that only adds the new records against
// painting the whole history on every refresh. Renders through OpenGL, so it needs an X
// server: run it as  xvfb-run -a ktp_view_bench
//
// Each iteration stores one new record (as a frame with five touches does), runs Redraw,
// renders the viewer into its framebuffer and waits until OpenGL has finished. The usual
// refresh changes one tile's state and count; the worst case (as at 1000 frames/s with every
// channel moving) changes the colour and the count of all 150. The window
// system's copy of that framebuffer to the screen is left out: it costs the same whatever is
// drawn, and a repaint is held back to the screen's frame rate.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <cmath>
#include <memory>

#include "liveview/ui/TrackpadViewWindow.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kFirstRecord = 19000;  // the history is full from here to the end of the buffer

// Five fingers drawing circles: record I of the history.
void StoreRecord(TLiveData& Live, int I) {
  TDrawRecord& R = Live.FDrawBuf[I];
  for (int P = 0; P < kLivePoints; ++P) {
    auto Place = [&](int Step, float& X, float& Y) {
      const float Angle = Step * 0.01f + P;
      X = 384 + (80 + 50 * P) * std::cos(Angle);
      Y = 512 + (100 + 60 * P) * std::sin(Angle * 1.3f);
    };
    Place(I - 1, R[kDrawPrevX + P], R[kDrawPrevY + P]);
    Place(I, R[kDrawX + P], R[kDrawY + P]);
    R[kDrawTS + P] = R[kDrawPrevTS + P] = 700 + 100 * P;
  }
}

// The viewer rendering one frame as a repaint does, at once.
class TRenderedViewer : public TTrackpadViewWindow {
public:
  using TTrackpadViewWindow::TTrackpadViewWindow;
  void Render() {
    makeCurrent();
    paintGL();
    context()->functions()->glFinish();
  }
};

class TViewer {
public:
  explicit TViewer(bool Incremental) {
    for (int I = 0; I < kDrawBufRecords; ++I) StoreRecord(Live, I);
    Options.DrawMode = TDrawMode::LineDraw;
    Options.MaxMultiTouches = kLivePoints;
    Options.TouchStrength = true;
    Options.DiamondGrid = Options.ActiveArea = true;
    Options.FDoText = true;
    Options.TextDisplay = TTextDisplay::Counts;
    Options.Streamed = {true, true, false, false, true, true};
    View.FFlip = true;  // 15 tiles across a landscape viewer
    View.FViewDir = TViewDirection::vdNorth;
    View.SetupView(Options);
    Viewer = std::make_unique<TRenderedViewer>(View, Live, Options);
    Viewer->SetIncrementalStrokes(Incremental);
    Viewer->resize(kWidth, kHeight);
    Viewer->show();
    for (QElapsedTimer Wait; !Wait.isValid() || (Wait.elapsed() < 5000 && !Exposed());) {
      if (!Wait.isValid()) Wait.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Viewer->Picture();  // sets OpenGL up
    Rewind();
  }

  // Back to the start of the full part of the history; the picture is painted anew.
  void Rewind() {
    Live.FDrawBufIndex = kFirstRecord;
    Refresh();
  }
  bool Exposed() const { return Viewer->isExposed(); }
  bool Full() const { return Live.FDrawBufIndex + 1 >= kDrawBufRecords; }

  void Refresh() {
    View.Redraw(Live, Options);
    Viewer->Render();
  }
  void NewRecord() {
    ++Live.FDrawBufIndex;
    Live.FCurrentChs[Live.FDrawBufIndex % kLiveChannels] += 1;
    Live.FTouchBools[Live.FDrawBufIndex % kLiveChannels] ^= true;
  }
  void RaiseTSMax() { Live.TSMax += 10; }
  void ChangeEveryTile() {
    for (int I = 0; I < kLiveChannels; ++I) {
      Live.FCurrentChs[I] += 1;
      Live.FTouchBools[I] ^= true;
    }
  }

private:
  TLiveData Live;
  TViewOptions Options;
  TViewModel View;
  std::unique_ptr<TRenderedViewer> Viewer;
};

void RefreshWithFullHistory(benchmark::State& State, bool Incremental, bool EveryTile = false, bool Stronger = false) {
  TViewer Viewer(Incremental);
  for (auto _ : State) {
    if (Viewer.Full()) {
      State.PauseTiming();
      Viewer.Rewind();
      State.ResumeTiming();
    }
    Viewer.NewRecord();
    if (EveryTile) Viewer.ChangeEveryTile();
    if (Stronger) Viewer.RaiseTSMax();
    Viewer.Refresh();
  }
}

void BM_ViewRefresh_NewStrokesOnly(benchmark::State& State) { RefreshWithFullHistory(State, true); }
void BM_ViewRefresh_WholeHistory(benchmark::State& State) { RefreshWithFullHistory(State, false); }
void BM_ViewRefresh_EveryTileChanged(benchmark::State& State) { RefreshWithFullHistory(State, true, true); }
// "Touch Strength" with TSMax rising on every refresh: the stroke widths of the whole history
// change each time.
void BM_ViewRefresh_TSMaxRising(benchmark::State& State) { RefreshWithFullHistory(State, true, false, true); }

// The stroke picture alone, without OpenGL.
void LayerWithFullHistory(benchmark::State& State, bool Incremental) {
  TLiveData Live;
  for (int I = 0; I < kDrawBufRecords; ++I) StoreRecord(Live, I);
  TViewOptions Options;
  Options.DrawMode = TDrawMode::LineDraw;
  Options.MaxMultiTouches = kLivePoints;
  Options.DiamondGrid = Options.ActiveArea = true;
  TOverlayLayer Layer;
  Layer.SetIncremental(Incremental);
  Live.FDrawBufIndex = kFirstRecord;
  Layer.Update(Live, Options, true, 0, QSize(kWidth, kHeight));  // the first picture is not what is measured
  for (auto _ : State) {
    if (Live.FDrawBufIndex + 1 >= kDrawBufRecords) {
      State.PauseTiming();
      Live.FDrawBufIndex = kFirstRecord;
      Layer.Update(Live, Options, true, 0, QSize(kWidth, kHeight));
      State.ResumeTiming();
    }
    ++Live.FDrawBufIndex;
    benchmark::DoNotOptimize(Layer.Update(Live, Options, true, 0, QSize(kWidth, kHeight)));
  }
}

void BM_StrokeLayer_NewStrokesOnly(benchmark::State& State) { LayerWithFullHistory(State, true); }
void BM_StrokeLayer_WholeHistory(benchmark::State& State) { LayerWithFullHistory(State, false); }

}  // namespace

BENCHMARK(BM_ViewRefresh_NewStrokesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRefresh_WholeHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRefresh_EveryTileChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRefresh_TSMaxRising)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeLayer_NewStrokesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeLayer_WholeHistory)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "ktp_view_bench renders through OpenGL: run it under an X server (xvfb-run -a)\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(TTrackpadViewWindow::SurfaceFormat());
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
