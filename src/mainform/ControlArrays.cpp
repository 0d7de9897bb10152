/*
 * Builds the numbered control names from printf formats and creates a state for each in the
 * control table, so every name exists before anything binds to it.
 */
#include "mainform/ControlArrays.h"

#include <cstdio>

namespace {

std::string Numbered(const char* Format, int Number) {
  char Name[32];
  std::snprintf(Name, sizeof Name, Format, Number);
  return Name;
}

}  // namespace

TControlArrays::TControlArrays(TControlStates& Controls) {
  for (int i = 0; i < kTouchPoints; ++i) {
    // Touch points are numbered from 1: index 0 gives "x1Edit", "y1Edit" and so on.
    XEdit[i] = Numbered("x%dEdit", i + 1);
    YEdit[i] = Numbered("y%dEdit", i + 1);
    TSEdit[i] = Numbered("ts%dEdit", i + 1);
    AreaEdit[i] = Numbered("Area%dEdit", i + 1);
    XYPanels[i] = Numbered("XY%dPanel", i + 1);
    for (const std::string* Name : {&XEdit[i], &YEdit[i], &TSEdit[i], &AreaEdit[i], &XYPanels[i]}) Controls[*Name];
  }
  for (int i = 0; i < kALPChannels; ++i) {
    // ALP names start at 0, unlike touch points: index 0 gives "ALPCount0Edit".
    ALPCSEdits[i] = Numbered("ALPCount%dEdit", i);
    ALPCSLabels[i] = Numbered("ALPCount%dLabel", i);
    Controls[ALPCSEdits[i]];
    Controls[ALPCSLabels[i]];
  }
}
