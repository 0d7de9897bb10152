#pragma once
// The names of the main window's numbered controls: the touch points' values and panels, and the
// ALP channel's per-Rx count boxes.

#include <array>
#include <string>

#include "chip/LiveData.h"
#include "common/ControlStates.h"
#include "mainform/ViewControl.h"

struct TControlArrays {
  // Names the controls and creates their states.
  explicit TControlArrays(TControlStates& Controls);

  std::array<std::string, kTouchPoints> XEdit, YEdit, TSEdit, AreaEdit, XYPanels;
  std::array<std::string, kALPChannels> ALPCSEdits, ALPCSLabels;
};
