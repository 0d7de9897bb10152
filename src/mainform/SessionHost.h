#pragma once
// The main window's side of the session: the Start and Pause buttons, the control sets of a
// running and a stopped session, and what the session asks of the windows.

#include <functional>
#include <string>

#include "common/ControlStates.h"
#include "common/Forms.h"
#include "files/SettingsFile.h"
#include "mainform/ControlArrays.h"
#include "mainform/DisplayPacing.h"
#include "mainform/GestureDemoControl.h"
#include "mainform/MainWindowHost.h"
#include "mainform/ViewControl.h"
#include "session/Session.h"
#include "settings/SettingsUnit.h"


class TMainSessionHost : public ISessionHost {
public:
  // Built before the session it serves: it keeps references to the parts built after it and uses
  // them only once the session runs.
  TMainSessionHost(TSession& Session, TSettingsForm& SettingsForm, TControlStates& Controls, TControlStates& VersionDlg,
                   IMainWindowHost& Host, const TControlArrays& Arrays, const std::string& SettingsFile,
                   TSettingsFiles& SettingsFiles, TViewControl& ViewControl, TGestureDemoControl& GestureDemo,
                   TDisplayPacing& Pacing);

  // Start, or Stop while the button offers it; no start while a firmware update runs.
  void StartButtonClick();
  // The Start button reads "Stop": a click stops the session.
  bool StopOffered() const { return FStopOffered; }
  // The CT that streamed has gone: Start is offered again.
  void StreamingDeviceGone();
  // A failed restart keeps the window paused; a failed stop leaves it running.
  void PauseButtonClick();
  // Touch-point panels beyond the points the controller reports are shown silver.
  void UpdateXYPanels();

  // Loads the chosen settings file into the window and the chip at a start; the headless session
  // puts its own in place to record the outcome.
  std::function<bool()> SettingsFileLoader;

  // ISessionHost
  void SessionStateChanged(TSessionState State) override;
  void EnterRunningState() override;
  void EnterStoppedState() override;
  void StreamPaused() override;
  void StreamRestarted() override;
  void TouchPointsChanged(int MaxMultiTouches) override;
  void ResetViewForStart() override;
  void ClearDrawing() override;
  void FollowSwitchXY(bool Switched) override;
  void CloseSessionWindows() override;
  void EnableStart(bool Enabled) override;
  void EndGestureDemo() override;
  void ShowVersion(const TDeviceIdentity& Device, bool Show) override;
  bool ManualStart() const override;
  bool SettingsFileChosen() const override;
  bool LoadSettingsFile() override;

private:
  void SetStartButton(bool StopOffered);
  void SetRunningControls(bool Running);

  TSession& FSession;
  TSettingsForm& FSettingsForm;
  TControlStates& FControls;
  TControlStates& FVersionDlg;
  IMainWindowHost& FHost;
  const TControlArrays& FArrays;
  const std::string& FSettingsFile;
  TViewControl& FViewControl;
  TGestureDemoControl& FGestureDemo;
  TDisplayPacing& FPacing;
  bool FStopOffered = false;  // the Start button reads "Stop"
};
