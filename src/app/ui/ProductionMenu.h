#pragma once
// "Production Test..." in the Analysis menu: the end-of-line test window with its station, which
// works on a HID layer of its own (the main window's session keeps its layer), the results store
// and the line's state. Made when first opened.

#include <QObject>

#include <memory>
#include <string>

#include "common/Prompt.h"
#include "link/HidApi.h"

class TMainWindow;
class TProductionWindow;
class TProductionLine;

struct TProductionSetup {
  std::string LimitsFile;
  std::string UnitId;
  std::string ResultsDb;  // empty: the SQLite file in the application data folder
  std::string ReportDir;
  int Frames = 0;
};

class TProductionMenu : public QObject {
 public:
  // Api must outlive the menu.
  // Operator takes the touch questions of the stimulus test.
  TProductionMenu(TMainWindow& Window, const THidApi& Api, IPrompt& Operator, TProductionSetup Setup);
  ~TProductionMenu() override;

  // The window (made on first use) and the line it shows.
  TProductionWindow& Window();
  TProductionLine& Line();

 private:
  struct TDesk;
  TMainWindow& FMainWindow;
  const THidApi& FApi;
  IPrompt& FOperator;
  TProductionSetup FSetup;
  std::unique_ptr<TDesk> FDesk;
};
