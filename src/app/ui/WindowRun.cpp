/*
 * Drives the main window through one scripted run and reports the outcome through the runner's
 * OnFinished callback. Start waits for the start-up step, then takes one of three paths: show a
 * named form, show a window the run supplies, or press Start. On the Start path, once frames
 * arrive, it picks a preset, opens a window or starts the gesture demo. Every wait is a chain of
 * single-shot timers on the main window, so the event loop never blocks. Fail and Finish stop any
 * streaming and hand on exit code 1 or 0.
 */
#include "app/ui/WindowRun.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "common/CpuTime.h"
#include "common/MainControls.h"
#include "mainform/ui/MainWindow.h"
#include "sim/SimBus.h"

class TWindowRunner::TRun {
public:
  TRun(TWindowRunner& Owner, TMainWindow& Window, const TWindowRun& Run, int StreamCT)
      : FOwner(Owner), FWindow(Window), FRun(Run), FStreamCT(StreamCT) {}

  // Begin runs once the start-up step shows itself done, or after 2 s with that step forced here.
  void Start() { WaitFor([this] { return StartupStepDone(); }, kStartupWaitMs, [this] { Begin(); }, [this] {
      // No window manager activated the window: the start-up step runs now.
      FWindow.Form().Timer2Timer();
      Begin();
    });
  }

private:
  static constexpr int kPollMs = 50;
  static constexpr int kStartupWaitMs = 2000;
  static constexpr int kStreamWaitMs = 15000;
  static constexpr int kTouchWaitMs = 15000;

  TMainForm& Form() { return FWindow.Form(); }
  // The CheckUpdateButton control being Visible is taken as the sign that the start-up step has
  // run.
  bool StartupStepDone() { return Form().AboutControls[MainCtl::CheckUpdateButton].Visible; }

  // Polls Done every 50 ms; Then when it holds, Otherwise after LimitMs.
  void WaitFor(std::function<bool()> Done, int LimitMs, std::function<void()> Then, std::function<void()> Otherwise) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
    Poll(std::move(Done), Deadline, std::move(Then), std::move(Otherwise));
  }
  // Done is checked before the deadline, so a condition that holds late still counts; a 2000 ms
  // limit gives about 40 re-polls after the first check. With the window as the timer's context,
  // pending polls are dropped if the window is destroyed.
  void Poll(std::function<bool()> Done, std::chrono::steady_clock::time_point Deadline, std::function<void()> Then,
            std::function<void()> Otherwise) {
    if (Done()) return Then();
    if (std::chrono::steady_clock::now() > Deadline) return Otherwise();
    QTimer::singleShot(kPollMs, &FWindow, [this, Done = std::move(Done), Deadline, Then = std::move(Then),
                                           Otherwise = std::move(Otherwise)]() mutable {
      Poll(std::move(Done), Deadline, std::move(Then), std::move(Otherwise));
    });
  }

  void Begin() {
    // Show takes precedence over ShowOwn, and either one skips pressing Start.
    if (FRun.Show) return ShowWindow(*FRun.Show);
    if (FRun.ShowOwn) return ShowOwnWindow();
    PressStart();
  }

  // The setup window opens as its button opens it (with the CT list brought up to date).
  void ShowWindow(TFormId Id) {
    if (Id == TFormId::CtSetupForm) Form().CtPlugHandling.CtSetupButtonClick();
    QWidget* Window = FWindow.FormWindow(Id);
    // An unknown form ends the run with exit code 1.
    if (!Window) return Fail("no such window");
    if (!Window->isVisible()) FWindow.ShowForm(Id, false);
    if (FRun.SettingsPage) ShowSettingsPage(*FRun.SettingsPage);
    // Without a screenshot the form stays shown and Finish is not called. After is in seconds, so
    // 1.5 gives a 1500 ms delay.
    if (FRun.Screenshot.empty()) return;
    QTimer::singleShot(static_cast<int>(FRun.After * 1000), &FWindow, [this, Window] {
      const QImage Picture = Window->grab().toImage();
      if (Picture.isNull() || !Picture.save(QString::fromStdString(FRun.Screenshot), "PNG"))
        return Fail("the picture could not be saved");
      std::printf("Screenshot: %s\n", FRun.Screenshot.c_str());
      Finish(0);
    });
  }

  void ShowOwnWindow() {
    FOpened = FRun.ShowOwn();
    FOpened->show();
    FOpened->raise();
    if (FRun.Screenshot.empty()) return;
    QTimer::singleShot(static_cast<int>(FRun.After * 1000), &FWindow, [this] {
      const auto Take = [this] { TakeScreenshot(); };
      // The screenshot is taken whether or not Ready holds within 15 s.
      if (FRun.Ready) return WaitFor(FRun.Ready, kTouchWaitMs, Take, Take);
      Take();
    });
  }

  // The Engineering page opens as the engineering keys open it (the mode switched on).
  void ShowSettingsPage(int Page) {
    // When engineering mode is already on, the page is shown directly.
    if (Page == static_cast<int>(TSettingsPage::Engineering) && !Form().SettingsForm.EngineeringMode())
      Form().Engineering.EngineeringKeyDown();
    else
      Form().SettingsForm.ShowPage(Page);
  }

  void PressStart() {
    Form().SessionHost.StartButtonClick();
    // Any start result other than Running fails at once. Otherwise the run waits up to 15 s for a
    // decoded frame with no transfer read in progress.
    if (Form().Session.StartResult != TSession::TStartResult::Running) return Fail("the session did not start");
    WaitFor([this] { return Form().Session.FramesDecoded() > 0 && !Form().Session.Transfer.Reading(); }, kStreamWaitMs,
            [this] { ChoosePreset(); }, [this] { Fail("no frames arrived"); });
  }

  // The picture shows a finger on the pad when there is one within a while (or what the window
  // opened is ready for).
  void ChoosePreset() {
    // The gesture demo path skips both the preset and OpenWindow.
    if (FRun.GestureDemo) return LaunchGestureDemo();
    if (FRun.Preset) Form().DisplayOptions.SelectPreset(*FRun.Preset);
    if (FRun.OpenWindow) {
      FOpened = FRun.OpenWindow();
      FOpened->show();
      FOpened->raise();
      if (FRun.Screenshot.empty() && FRun.MeasureSeconds <= 0) return;  // shown, and left to the user
    }
    QTimer::singleShot(static_cast<int>(FRun.After * 1000), &FWindow, [this] {
      const auto Take = [this] { TakeScreenshot(); };
      if (FRun.Ready) return WaitFor(FRun.Ready, kTouchWaitMs, Take, Take);
      // Without a Ready condition the run waits up to 15 s for a touch on the pad, and takes the
      // picture either way.
      WaitFor([this] { return Form().Session.LiveData.NoOfTouches > 0; }, kTouchWaitMs, Take, Take);
    });
  }

  // As the user answering Yes to the demo's question and OK to streaming the gestures.
  void LaunchGestureDemo() {
    // Gesture streaming is switched on only when it is not already active.
    if (!Form().SettingsForm.Stream.GesturesActive) Form().Session.StreamGestures();
    Form().GestureDemoControl.StartGestureDemo(true);
    if (!Form().GestureDemoControl.Running()) return Fail("the gesture demo did not start");
    if (FRun.Screenshot.empty()) return;
    QTimer::singleShot(static_cast<int>(FRun.After * 1000), &FWindow, [this] { TakeScreenshot(); });
  }

  void TakeScreenshot() {
    if (!FRun.Screenshot.empty()) {
      const QString File = QString::fromStdString(FRun.Screenshot);
      // The opened window is grabbed alone when there is one; otherwise the main window saves its
      // own picture. This also runs with no file when only a measurement was asked for.
      const bool Saved = FOpened ? FOpened->grab().save(File, "PNG") : FWindow.SaveScreenshot(File);
      if (!Saved) return Fail("the picture could not be saved");
      std::printf("Screenshot: %s\n", FRun.Screenshot.c_str());
    }
    if (FRun.MeasureSeconds > 0) return BeginMeasure();
    Finish(0);
  }

  struct TSample {
    double Cpu = 0, ProcessCpu = 0;
    std::chrono::steady_clock::time_point Time;
    // Counters are cumulative; only the differences between two samples are reported.
    uint64_t Frames = 0, Missed = 0, Refreshes = 0;
    uint64_t QueueDrops = 0;  // reports the HID layer's queue had no room for
    uint64_t DeviceDrops = 0;  // reports the reader's full device queue (64 reports) had no room for
  };
  TSample Sample() {
    return {CpuSeconds(RUSAGE_THREAD), CpuSeconds(RUSAGE_SELF), std::chrono::steady_clock::now(),
            Form().Session.FramesDecoded(), Form().Session.FramesMissed(), Form().ViewControl.DisplayRefreshes(),
            Form().Session.ReportsDropped(), TSimBus::Instance().ReaderDroppedReports()};
  }

  // Frames per second the first simulated CT sends.
  int StreamRate() {
    int Rate = 0;
    // A negative CT number gives a rate of 0.
    if (FStreamCT >= 0) TSimBus::Instance().WithCT(FStreamCT, [&Rate](TSimCT& Ct) { Rate = Ct.StreamRate(); });
    return Rate;
  }

  void BeginMeasure() {
    FStart = Sample();
    // A precise timer keeps the measured interval close to MeasureSeconds.
    QTimer::singleShot(static_cast<int>(FRun.MeasureSeconds * 1000), Qt::PreciseTimer, &FWindow, [this] { EndMeasure(); });
  }

  void EndMeasure() {
    const TSample End = Sample();
    // Rates divide by the measured wall time: 1200 frames over 10 s print 120 per second, and 2.5
    // s of thread CPU over 10 s prints 25 % of one core.
    const double Wall = std::chrono::duration<double>(End.Time - FStart.Time).count();
    const double Cpu = End.Cpu - FStart.Cpu;
    const uint64_t Frames = End.Frames - FStart.Frames, Refreshes = End.Refreshes - FStart.Refreshes;
    std::printf("Measured %.1f s streaming at %d frames per second: %llu frames decoded (%.1f per second), "
                "%llu missed-data reports, %llu display refreshes (%.1f per second)\n",
                Wall, StreamRate(), static_cast<unsigned long long>(Frames), Frames / Wall,
                static_cast<unsigned long long>(End.Missed - FStart.Missed), static_cast<unsigned long long>(Refreshes),
                Refreshes / Wall);
    std::printf("%llu reports dropped on their way to the GUI thread, %llu by the reader's full device queue\n",
                static_cast<unsigned long long>(End.QueueDrops - FStart.QueueDrops),
                static_cast<unsigned long long>(End.DeviceDrops - FStart.DeviceDrops));
    std::printf("GUI thread CPU: %.2f s of %.1f s = %.1f %% of one core\n", Cpu, Wall, 100 * Cpu / Wall);
    const double ProcessCpu = End.ProcessCpu - FStart.ProcessCpu;
    std::printf("Whole process (HID reader, simulated CT, OpenGL rasteriser included): %.1f %% of one core\n",
                100 * ProcessCpu / Wall);
    std::fflush(stdout);
    Finish(0);
  }

  // The session's message box lines go to stderr under the reason, then the run ends with 1.
  void Fail(const char* Why) {
    std::fprintf(stderr, "Run failed: %s\n", Why);
    for (int i = 0; i < Form().Session.MessageBox.Count(); ++i)
      std::fprintf(stderr, "  %s\n", Form().Session.MessageBox.Items(i).Text.c_str());
    Finish(1);
  }

  void Finish(int ExitCode) {
    // The Start button toggles, so pressing it while streaming stops the session before the exit
    // code is handed on.
    if (Form().Session.IsStreaming()) Form().SessionHost.StartButtonClick();  // Stop
    std::fflush(stdout);
    if (FOwner.OnFinished) FOwner.OnFinished(ExitCode);
  }

  TWindowRunner& FOwner;
  TMainWindow& FWindow;
  TWindowRun FRun;
  int FStreamCT;
  TSample FStart;
  QWidget* FOpened = nullptr;  // the window of OpenWindow
};


// The run holds this runner only to call its OnFinished when done.
TWindowRunner::TWindowRunner(TMainWindow& Window, const TWindowRun& Run, int StreamCT)
    : FRun(std::make_unique<TRun>(*this, Window, Run, StreamCT)) {}

TWindowRunner::~TWindowRunner() = default;

void TWindowRunner::Start() { FRun->Start(); }
