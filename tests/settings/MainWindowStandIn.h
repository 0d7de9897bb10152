#pragma once
// The main window's side of a settings window built without one: the channel grid's links to the
// main window's view, its settings load and the session's reads, recorded.

#include "settings/SettingsUnit.h"

struct TMainWindowStandIn {
  int Redraws = 0;           // the main window's view redraws
  bool Loading = false;      // a settings file is being loaded
  int SelectedToggles = 0;   // "Show selected channels" flips
  int ALPDialogs = 0;        // the "ALP Compensation" dialog shows
  bool ReadsSucceed = true;  // the session's reads of the grid's values

  void LinkTo(TChannelGridEditor& Grid) {
    Grid.MainRedraw = [this] { ++Redraws; };
    Grid.LoadingSettings = [this] { return Loading; };
    Grid.ShowSelectedChannelsToggled = [this] { ++SelectedToggles; };
    Grid.ShowALPCompDialog = [this] { ++ALPDialogs; };
    for (TRequired<bool()>* Read : {&Grid.ReadAllComp, &Grid.ReadAllAtiC, &Grid.ReadAllTThr, &Grid.ReadAllALPComp})
      *Read = [this] { return ReadsSucceed; };
  }
};
