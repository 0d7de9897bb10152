/*
 * Adds "Production Test..." to the main window's Analysis menu and builds the test stack behind it
 * only when first needed: a HID controller on the given API, a pump and station on it, a results
 * store, the production line over station and store, and the line's window. Window() builds that
 * stack once and keeps it as long as the menu lives. Line() calls Window() first so that the stack
 * exists.
 */
#include "app/ui/ProductionMenu.h"

#include <QMenu>
#include <QMenuBar>

#include <iostream>

#include "app/ProductionCheckCommand.h"
#include "app/ProductionStation.h"
#include "common/Virelo.h"
#include "link/HidApiController.h"
#include "link/HidPump.h"
#include "mainform/ui/MainWindow.h"
#include "production/ProductionLine.h"
#include "production/ui/ProductionWindow.h"

// Members are built in declaration order. Layer comes before the Pump and Station that take it,
// Station and Store come before Line, and the window is made last, so it is destroyed first.
struct TProductionMenu::TDesk {
  TDesk(const THidApi& Api, IPrompt& Operator, const TProductionSetup& Setup)
      : Layer(Api), Pump(Layer), Station(Layer, Operator, std::cerr), Line(Station, Store) {
    const std::string Local = TResultsStore::DefaultFile(ProductionDataFolder());
    std::string Error;
    // A failed open is only printed, and construction goes on with the store as it is.
    if (!Store.Open(Setup.ResultsDb.empty() ? Local : Setup.ResultsDb, Local, Error))
      std::cerr << "error: " << Error << std::endl;
    Line.LimitsFile = Setup.LimitsFile;
    Line.UnitId = Setup.UnitId;
    Line.ReportDir = Setup.ReportDir;
    Line.Frames = Setup.Frames;
    Line.Program = "V" + GetFileVersionString(CurrentExecutablePath());
    Line.SocketMode = true;  // the operator loads each CT's unit on its own
    Window = std::make_unique<TProductionWindow>(Line);
  }
  THidApiController Layer;
  THidPump Pump;
  TProductionStation Station;
  TResultsStore Store;
  TProductionLine Line;
  std::unique_ptr<TProductionWindow> Window;
};

TProductionMenu::TProductionMenu(TMainWindow& Main, const THidApi& Api, IPrompt& Operator, TProductionSetup Setup)
    : QObject(&Main), FMainWindow(Main), FApi(Api), FOperator(Operator), FSetup(std::move(Setup)) {
  QMenu* Analysis = nullptr;
  for (QAction* Action : Main.menuBar()->actions())
    if (Action->menu() && Action->text().remove('&') == "Analysis") Analysis = Action->menu();
  if (!Analysis) Analysis = Main.menuBar()->addMenu("Analysis");
  QAction* Open = Analysis->addAction("Production Test...", this, [this] {
    Window().show();
    Window().raise();
    Window().activateWindow();
  });
  Main.AddMenuAction("ProductionTest1", Open);
}

TProductionMenu::~TProductionMenu() = default;

TProductionWindow& TProductionMenu::Window() {
  if (!FDesk) FDesk = std::make_unique<TDesk>(FApi, FOperator, FSetup);
  return *FDesk->Window;
}

TProductionLine& TProductionMenu::Line() {
  Window();
  return FDesk->Line;
}
