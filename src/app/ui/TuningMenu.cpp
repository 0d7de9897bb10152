/*
 * Adds "Tuning..." to the Analysis menu, reusing a menu with that caption when one exists. The
 * tuner on the main session is made with the menu and its window only when first shown; both live
 * as long as the menu.
 */
#include "app/ui/TuningMenu.h"

#include <QMenu>
#include <QMenuBar>

#include "mainform/ui/MainWindow.h"
#include "tuning/Tuner.h"
#include "tuning/ui/TuningWindow.h"

TTuningMenu::TTuningMenu(TMainWindow& Main)
    : QObject(&Main), FMainWindow(Main), FTuner(std::make_unique<TTuner>(Main.Form().Session)) {
  QMenu* Analysis = nullptr;
  for (QAction* Action : Main.menuBar()->actions())
    if (Action->menu() && Action->text().remove('&') == "Analysis") Analysis = Action->menu();
  if (!Analysis) Analysis = Main.menuBar()->addMenu("Analysis");
  QAction* Open = Analysis->addAction("Tuning...", this, [this] {
    Window().show();
    Window().raise();
    Window().activateWindow();
  });
  Main.AddMenuAction("Tuning1", Open);
}

TTuningMenu::~TTuningMenu() = default;

TTuningWindow& TTuningMenu::Window() {
  if (!FWindow) FWindow = std::make_unique<TTuningWindow>(*FTuner, FMainWindow);
  return *FWindow;
}
