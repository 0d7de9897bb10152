#pragma once
// The main window's gesture demo: its button, the demo gesture set on the chip while it runs, the
// controls it locks and the scene it shows.

#include "common/ControlStates.h"
#include "common/Prompt.h"
#include "mainform/DisplayOptions.h"
#include "mainform/DisplayPacing.h"
#include "mainform/ViewControl.h"
#include "session/Session.h"
#include "settings/SettingsUnit.h"

class TGestureDemoControl {
public:
  TGestureDemoControl(TSession& Session, TSettingsForm& SettingsForm, TControlStates& Controls, IPrompt& Prompt,
                      TViewControl& ViewControl, TDisplayOptions& DisplayOptions, TDisplayPacing& Pacing);
  TGestureDemoControl(const TGestureDemoControl&) = delete;
  TGestureDemoControl& operator=(const TGestureDemoControl&) = delete;

  // "Launch Gesture Demo" asks whether the demo gesture set goes to the chip, then starts the
  // demo; "Close Gesture Demo" stops it.
  void GestureDemoButtonClick();
  // The demo starts, with the demo gesture set written to the chip first when LoadDemoSettings.
  void StartGestureDemo(bool LoadDemoSettings);
  // The demo stops; the user's gesture set goes back to the settings window and, when the chip
  // can be reached, to the chip.
  void StopGestureDemo();
  bool Running() const { return FViewControl.GestureDemoShown(); }
  // The demo gesture set is on the chip, or waits to be written to it.
  bool DemoSettingsLoaded() const { return FGestureDemoSettings; }

private:
  void RestoreUserGestures();
  void ShowDemoControls(bool Running);

  TSession& FSession;
  TSettingsForm& FSettingsForm;
  TControlStates& FControls;
  IPrompt& FPrompt;
  TViewControl& FViewControl;
  TDisplayOptions& FDisplayOptions;
  TDisplayPacing& FPacing;
  bool FGestureDemoSettings = false;
};
