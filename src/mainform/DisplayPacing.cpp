/*
 * Decides when the view redraws. Each decoded frame of the session calls PaceDisplay, which
 * redraws at once in real time, or once the chosen speed's interval has passed, and stands aside
 * while the scene timer runs. The timer is started for the gesture demo; it advances the demo
 * scene by the time since the last refresh and redraws. Both paths share FSysTicksStart, the tick
 * of the last refresh, and show the measured gap in Label5.
 */
#include "mainform/DisplayPacing.h"

#include <algorithm>
#include <string>

#include "common/MainControls.h"

namespace {

// The longest time one refresh advances the scene by: after a stall the ball does not jump.
constexpr uint32_t kMaxSceneStepMs = 250;

}  // namespace

TDisplayPacing::TDisplayPacing(TSession& Session, TControlStates& Controls, TViewControl& ViewControl)
    : FSession(Session), FControls(Controls), FViewControl(ViewControl) {
  // Counting starts at construction, so the first frame's gap is measured from here.
  FSysTicksStart = Session.TickCount();
  FPacing = Session.Frames.Subscribe([this](const TDecodedFrame&) { PaceDisplay(); });
  QObject::connect(&FUpdateTimer, &QTimer::timeout, [this] { UpdateTimerTimer(); });
}

int TDisplayPacing::ProcessingIntervalMs() const { return ProcessingOption(FProcessingSpeed).IntervalMs; }

void TDisplayPacing::SelectProcessingSpeed(TProcessingSpeed Speed) {
  FProcessingSpeed = Speed;
  const TProcessingOption& Chosen = ProcessingOption(Speed);
  FRealTime = Speed == TProcessingSpeed::Realtime;
  if (FRealTime) {
    FUpdateTimer.setInterval(kRealtimeTimerInterval);
    FControls.SetCaption("Label8", "Realtime");
    FControls.SetCaption(MainCtl::Label5, "");
  } else {
    // Restarting the count makes the first timed refresh wait a full interval of the new speed.
    FSysTicksStart = FSession.TickCount();
    FControls.SetCaption("Label8", "Timer");
    FControls.Update(MainCtl::Label5, [](TControlState& c) {
      c.Caption.clear();
      c.Visible = true;
    });
    FControls.SetValue("SpinEdit1", Chosen.IntervalMs);
    FUpdateTimer.setInterval(Chosen.IntervalMs);
  }
  // Each option's menu item is checked only when its speed is the one chosen.
  for (const TProcessingOption& Option : ProcessingOptions())
    FControls.SetChecked(std::string(Option.MenuItem), Option.Speed == Speed);
  FViewControl.HoldDrawing();
}

void TDisplayPacing::PaceDisplay() {
  // While the demo's scene timer runs, only the timer redraws, so frames are ignored.
  if (FUpdateTimer.isActive()) return;
  const uint32_t Elapsed = FSession.TickCount() - FSysTicksStart;
  // With a 50 ms interval, a frame 30 ms after the last refresh is skipped, and one at 55 ms
  // redraws.
  if (!FRealTime && Elapsed < static_cast<uint32_t>(ProcessingIntervalMs())) return;
  FControls.SetCaption(MainCtl::Label5, std::to_string(Elapsed) + "ms");
  FViewControl.Redraw();
  FSysTicksStart = FSession.TickCount();
}

void TDisplayPacing::StartSceneRefresh() {
  FSysTicksStart = FSession.TickCount();
  FUpdateTimer.start();
}

void TDisplayPacing::StopSceneRefresh() { FUpdateTimer.stop(); }

void TDisplayPacing::StreamRestarted() {
  // Only the demo's timer is resumed; outside the demo, frames pace the display without it.
  if (FViewControl.GestureDemoShown()) FUpdateTimer.start();
}

void TDisplayPacing::UpdateTimerTimer() {
  if (!FViewControl.GestureDemoShown()) return;
  const uint32_t Elapsed = FSession.TickCount() - FSysTicksStart;
  TGestureDemo& Scene = FViewControl.GestureDemo;
  Scene.BottomText = FControls[MainCtl::GestureLabelBot].Caption;
  FControls.SetCaption(MainCtl::Label5, std::to_string(Elapsed) + "ms");
  Scene.Advance(std::min(Elapsed, kMaxSceneStepMs) / 1000.0);
  FViewControl.Redraw();
  FSysTicksStart = FSession.TickCount();
}
