#pragma once
// The Simulation menu of the main window, offered when the program runs on simulated CTs: it plugs
// and unplugs simulated CTs at run time.

#include <QObject>

#include <vector>

#include "sim/SimCT.h"

class QAction;
class TMainWindow;

struct TSimulationOptions {
  bool Enabled = false;
  std::vector<int> PluggedCTs;  // bus numbers of the simulated CTs plugged so far, oldest first
  TSimCtOptions NewCT;          // what "Plug simulated CT" plugs
};

class TSimulationMenu : public QObject {
public:
  // Adds the menu to Window when the options enable it; Window must outlive the menu.
  TSimulationMenu(TMainWindow& Window, TSimulationOptions Options);

  void PlugSimulatedCT();
  void UnplugSimulatedCT();
  const std::vector<int>& PluggedCTs() const { return FOptions.PluggedCTs; }

private:
  void Update();

  TMainWindow& FWindow;
  TSimulationOptions FOptions;
  QAction* FUnplug = nullptr;
};
