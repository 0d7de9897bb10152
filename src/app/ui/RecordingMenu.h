#pragma once
// The main window's items for recordings and the noise analysis, added from outside its menu
// table: File > Record Session... (and Stop Recording), File > Open Recording... with pause,
// replay from the start, speed and Close Recording, Analysis > Noise and SNR..., which opens
// the noise table, and Analysis > Channel Plot.... A replay drives the windows like a CT, and its
// controls (play, speed, seek) show under the main window's menu and in the channel plot; a
// recording takes the stream of the running session. While the channel plot shows, a click on a
// channel in the live view adds it to the plot.

#include <QObject>

#include <memory>

#include "analysis/NoiseAnalysis.h"
#include "common/Prompt.h"
#include "liveview/ViewOptions.h"
#include "recording/ReplayFrameSource.h"
#include "recording/SessionRecorder.h"

class QAction;
class QMenu;
class QToolBar;
class TChannelPlotWindow;
class TMainWindow;
class TNoiseTableWindow;
class TReplayBar;

class TRecordingMenu : public QObject {
public:
  // Window and Prompt must outlive the menu.
  TRecordingMenu(TMainWindow& Window, IPrompt& Prompt);
  ~TRecordingMenu() override;

  // The steps behind the items, once a file is chosen. False when refused or failed (a box says why).
  bool StartRecording(const QString& File);
  void StopRecording();
  bool OpenRecording(const QString& File);
  void CloseRecording();
  TReplayFrameSource* Replay() const { return FReplay.get(); }
  TSessionRecorder& Recorder() { return FRecorder; }
  TNoiseTableWindow& NoiseTable();
  TChannelPlotWindow& ChannelPlot();
  // The replay's controls under the main window's menu, shown while a replay is open.
  TReplayBar* ReplayBar() const { return FReplayBar; }
  // The view's noise display: off, noise or SNR, with the figures of the latest full window.
  void SetNoiseDisplay(TNoiseDisplay Mode);
  void SetNoiseThresholds(float Good, float Poor);
  TNoiseAnalysis& ViewNoise() { return FViewNoise; }

private:
  void Update();
  void Refuse(const std::string& Text);
  void ReplayEnded(const std::string& Message);
  void ShowViewNoise();

  TMainWindow& FWindow;
  IPrompt& FPrompt;
  TSessionRecorder FRecorder;
  std::unique_ptr<TReplayFrameSource> FReplay;
  std::unique_ptr<TNoiseTableWindow> FNoiseTable;
  std::unique_ptr<TChannelPlotWindow> FChannelPlot;
  QToolBar* FReplayTools = nullptr;
  TReplayBar* FReplayBar = nullptr;
  TNoiseAnalysis FViewNoise;  // runs while the view shows noise or SNR
  QAction* FRecord = nullptr;
  QAction* FOpen = nullptr;
  QAction* FPause = nullptr;
  QAction* FFromStart = nullptr;
  QMenu* FSpeed = nullptr;
  QAction* FClose = nullptr;
};
