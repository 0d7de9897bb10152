#pragma once
// When the view is redrawn: outside the gesture demo the session's frames pace the display at the
// chosen processing speed; while the demo runs its scene timer refreshes the view and moves the
// scene on.

#include <QTimer>

#include <cstdint>

#include "common/ControlStates.h"
#include "liveview/DisplayPresets.h"
#include "mainform/ViewControl.h"
#include "session/Session.h"

class TDisplayPacing {
public:
  TDisplayPacing(TSession& Session, TControlStates& Controls, TViewControl& ViewControl);
  TDisplayPacing(const TDisplayPacing&) = delete;
  TDisplayPacing& operator=(const TDisplayPacing&) = delete;

  void SelectProcessingSpeed(TProcessingSpeed Speed);
  TProcessingSpeed ProcessingSpeed() const { return FProcessingSpeed; }
  bool RealTime() const { return FRealTime; }
  // The minimum display refresh interval of the chosen processing speed; 0 refreshes every frame.
  int ProcessingIntervalMs() const;

  // The gesture demo's scene refresh runs from now on, or stops.
  void StartSceneRefresh();
  void StopSceneRefresh();
  bool SceneRefreshing() const { return FUpdateTimer.isActive(); }
  int SceneRefreshInterval() const { return FUpdateTimer.interval(); }
  // The stream was restarted after a transfer: the scene refresh goes on while the demo shows.
  void StreamRestarted();
  // The scene's refresh while the demo runs: the view redraws and the scene advances by the time
  // since the last refresh.
  void UpdateTimerTimer();

private:
  // Outside the gesture demo every frame in real time, otherwise a frame once the processing
  // interval has passed since the last refresh.
  void PaceDisplay();

  TSession& FSession;
  TControlStates& FControls;
  TViewControl& FViewControl;
  QTimer FUpdateTimer;  // the gesture demo's scene refresh; held while a transfer runs
  uint32_t FSysTicksStart = 0;  // tick count of the last display refresh
  TProcessingSpeed FProcessingSpeed = TProcessingSpeed::Medium;
  bool FRealTime = true;
  TFrameSubscription FPacing;
};
