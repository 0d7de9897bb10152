#pragma once
// The main window's right-hand side: the three panels and their speed buttons, the seven presets
// and the custom drawing options. Each option registers its reaction with its control, so that a
// click and a preset that changes the control run the same logic.

#include "common/ControlStates.h"
#include "liveview/DisplayPresets.h"
#include "mainform/StreamOptions.h"
#include "mainform/ViewControl.h"

class TDisplayOptions {
public:
  TDisplayOptions(TControlStates& Controls, TViewControl& ViewControl, TStreamOptionsControl& StreamOptions);
  TDisplayOptions(const TDisplayOptions&) = delete;
  TDisplayOptions& operator=(const TDisplayOptions&) = delete;

  // The pressed button's panel is shown in the common place; ALP data are streamed only while the
  // ALP panel is shown.
  void ControlSpeedButtonClick(TSidePanel Pressed);
  void CustomSetupButtonClick();
  void Button6Click();  // "<-- Back to Presets"
  void ResetViewButtonClick();
  // Each control is changed only when it differs from the preset, and the change runs the
  // control's reaction; the caption is set in any case.
  void SelectPreset(TPreset Preset);
  // The four drawing radio buttons: exactly one is checked.
  void SelectDrawMode(TDrawMode Mode);
  // The presets and view controls stay as the gesture demo set them while it runs.
  void EnableDemoLockedControls(bool Enabled);

  // Tile states are not streamed: the 2D drawing is all the view shows.
  bool In2DDrawOnly() const { return FIn2DDrawOnly; }

private:
  void InitPanelControls();
  void InitDrawingControls();
  void RegisterReactions();
  void SelectDisplay(bool Display3D);
  void SelectTextDisplay(TTextDisplay Text);

  // The reactions.
  void TextDisplayChanged();
  void DisplayChanged();
  void HideChannelsChanged();
  void DrawModeChanged();
  void IndicatorsChanged();
  // The view takes the changed options, and the preset caption names a custom setup.
  void FinishCustomChange();
  void FollowDisplay();

  TControlStates& FControls;
  TViewControl& FViewControl;
  TStreamOptionsControl& FStreamOptions;
  bool FIn2DDrawOnly = false;
};
