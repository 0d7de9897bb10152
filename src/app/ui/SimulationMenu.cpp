/*
 * Adds a Simulation menu only when the options enable it, and keeps the bus numbers of the
 * simulated CTs it plugged. Plugging appends a number and unplugging removes the newest. Both make
 * the session's device list rescan and refresh the Unplug item.
 */
#include "app/ui/SimulationMenu.h"

#include <QMenu>
#include <QMenuBar>

#include "mainform/ui/MainWindow.h"
#include "sim/SimBus.h"

TSimulationMenu::TSimulationMenu(TMainWindow& Window, TSimulationOptions Options)
    : QObject(&Window), FWindow(Window), FOptions(std::move(Options)) {
  if (!FOptions.Enabled) return;
  QMenu* Menu = Window.menuBar()->addMenu("Simulation");
  Menu->setObjectName("Simulation1");
  Window.AddMenuAction("Simulation1", Menu->menuAction());
  Window.AddMenuAction("PlugSimulatedCT", Menu->addAction("Plug simulated CT", this, [this] { PlugSimulatedCT(); }));
  FUnplug = Menu->addAction("Unplug simulated CT", this, [this] { UnplugSimulatedCT(); });
  Window.AddMenuAction("UnplugSimulatedCT", FUnplug);
  Update();
}

void TSimulationMenu::PlugSimulatedCT() {
  FOptions.PluggedCTs.push_back(TSimBus::Instance().PlugCT(FOptions.NewCT));
  FWindow.Form().Session.VireloDevList1.HidDeviceChange();
  Update();
}

void TSimulationMenu::UnplugSimulatedCT() {
  // CTs are unplugged in reverse order of plugging; with none left this does nothing.
  if (FOptions.PluggedCTs.empty()) return;
  TSimBus::Instance().Unplug(FOptions.PluggedCTs.back());
  FOptions.PluggedCTs.pop_back();
  FWindow.Form().Session.VireloDevList1.HidDeviceChange();
  Update();
}

void TSimulationMenu::Update() {
  // FUnplug is null when the menu was not built, yet Plug and Unplug still work and call this.
  if (FUnplug) FUnplug->setEnabled(!FOptions.PluggedCTs.empty());
}
