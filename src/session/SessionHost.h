#pragma once
// What the session needs from the windows, declared here so that the session never includes them:
// ISessionSettings is the settings window's logic (its model, stream options and status labels),
// ISessionHost the main window's (its buttons, view, dialogs and the options it holds).

#include <cstdint>
#include <string>

#include "chip/SettingsModel.h"
#include "chip/StreamLayout.h"

// A settings version as stored on the chip: major and minor byte.
struct TSettingsVersion {
  int Major = 0;
  int Minor = 0;
  friend bool operator==(const TSettingsVersion&, const TSettingsVersion&) = default;
};

// The controller that the firmware check identified.
struct TDeviceIdentity {
  std::string Name;  // as the version dialog shows it ("KTP830 Vandor"); empty until identified
  int ProductNumber = 0;
  int ProjectNumber = 0;
  int MajorVersion = 0;
  int MinorVersion = 0;
};

// What was lost or went wrong on the way from the chip to the decode, since the program started:
// frames the stream's counter found missing, input reports the HID layer dropped because the GUI
// thread fell behind, and the CT's error reports while streaming.
struct TStreamFaultCounts {
  uint64_t Missed = 0;
  uint64_t Dropped = 0;
  uint64_t StreamErrors = 0;
};
// "missed 2, dropped 0, stream errors 1"
inline std::string StreamFaultsText(const TStreamFaultCounts& Counts) {
  return "missed " + std::to_string(Counts.Missed) + ", dropped " + std::to_string(Counts.Dropped) +
         ", stream errors " + std::to_string(Counts.StreamErrors);
}

// The states of a session. The DUT is powered from part-way through Starting until the session
// ends; the settings transfer keeps its own state (a long read may run while the stream runs).
enum class TSessionState {
  Idle,      // no session: Start is offered
  Starting,  // the start sequence runs (CT set-up, power, firmware check, settings)
  Running,   // the stream flows
  Paused,    // the stream is stopped by Pause; the DUT stays powered
  Updating,  // the flash programmer has the CT; the update wait runs
};
const char* SessionStateName(TSessionState State);

class ISessionSettings {
public:
  virtual ~ISessionSettings() = default;
  virtual TSettingsModel& SettingsModel() = 0;
  virtual const TStreamLayout& StreamLayout() const = 0;
  // Rebuilds the stream definition from the stream options with the session's touch points.
  virtual void SetupStreaming() = 0;
  virtual int ControlValue(const std::string& Name) const = 0;
  virtual int TouchStrengthScale() const = 0;
  virtual bool SupplyIs1V8() const = 0;
  virtual bool EventModeChecked() const = 0;
  virtual bool SwitchXYChecked() const = 0;
  // The hidden start-up option: the start loads the chosen settings file instead of reading the chip.
  virtual bool LoadSettingsAtStart() const = 0;
  virtual void SetSetupComplete(bool Checked) = 0;
  virtual void ShowSettingsVersion(TSettingsVersion Current, bool Propose) = 0;
  // The settings just read from the chip are shown: view extent, stream definition, baselines.
  virtual void ShowSettingsFromChip() = 0;
  virtual void CheckChanges() = 0;
  virtual void UpdateChangeLabel(const std::string& Text) = 0;
  virtual void UpdateErrorLabel(const std::string& Text) = 0;
  virtual void EnableStreamingControls(bool Running, bool SettingsFileChosen) = 0;
  // Data were missed, dropped or reported in error: the figures so far.
  virtual void ShowDataMissed(const TStreamFaultCounts& Counts) = 0;
  // The gestures join the stream options, which become their own baseline; the definition is rebuilt.
  virtual void StreamGestures() = 0;
  // The session was shut down: the supply may be chosen again, a file can no longer be loaded.
  virtual void SessionShutDown() = 0;
  virtual void ShowChipVariant(const TChipVariant& Variant) = 0;
  // A settings file was saved at Path: it joins the recently used files.
  virtual void SettingsFileSaved(const std::string& Path) = 0;
};

class ISessionHost {
public:
  virtual ~ISessionHost() = default;
  // The session entered State.
  virtual void SessionStateChanged(TSessionState State) = 0;
  // The main window's controls of a running and of a stopped session (Start/Stop, Pause, the
  // buttons that work only while streaming). A shut-down after a failure leaves them as they are.
  virtual void EnterRunningState() = 0;
  virtual void EnterStoppedState() = 0;
  // The stream stopped for a transfer, or was restarted after it (the gesture demo's refresh follows).
  virtual void StreamPaused() = 0;
  virtual void StreamRestarted() = 0;
  // The number of touch points the controller reports changed (the touch panels follow).
  virtual void TouchPointsChanged(int MaxMultiTouches) = 0;
  // A new session starts from a clean view.
  virtual void ResetViewForStart() = 0;
  virtual void ClearDrawing() = 0;
  // The view turns to match the controller's "Switch XY".
  virtual void FollowSwitchXY(bool Switched) = 0;
  // The flash programmer takes over: the windows that talk to the chip close.
  virtual void CloseSessionWindows() = 0;
  // Start and Settings are offered, or not while the flash programmer has the CT.
  virtual void EnableStart(bool Enabled) = 0;
  // A running gesture demo ends before a new start.
  virtual void EndGestureDemo() = 0;
  // The identification in the version dialog; shown (modally) when Show is set.
  virtual void ShowVersion(const TDeviceIdentity& Device, bool Show) = 0;
  // "Manual Start": the start-up leaves "Setup Complete" cleared.
  virtual bool ManualStart() const = 0;
  virtual bool SettingsFileChosen() const = 0;
  // Loads the chosen settings file into the windows and the chip; false when that failed.
  virtual bool LoadSettingsFile() = 0;
};
