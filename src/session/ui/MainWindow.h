#pragma once
// The main window: shows the state kept by TMainForm (menu, CT status area, streaming buttons,
// message list) and forwards the user's actions to it. It creates the program's other windows in
// their order and shows them when the logic asks.

#include <QMainWindow>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session/MainUnit.h"

class QAction;
class QMenu;
class TVrlListBoxWidget;

// The Simulation menu, offered when the program runs on simulated CTs.
struct TSimulationOptions {
  bool Enabled = false;
  std::vector<int> PluggedCTs;  // bus numbers of the simulated CTs plugged so far, oldest first
};

class TMainWindow : public QMainWindow, public IMainWindowHost {
  Q_OBJECT

public:
  TMainWindow(THidController& Controller, IPrompt& Prompt, TSimulationOptions Simulation = {}, QWidget* Parent = nullptr);
  ~TMainWindow() override;

  TMainForm& Form() { return *FForm; }
  // The window of each entry of the creation order (this window for the main form).
  QWidget* FormWindow(TFormId Id) const { return FForms[static_cast<size_t>(Id)]; }
  // Menu items by name (see MainUnit's menu table), the Simulation items included.
  QAction* MenuAction(const std::string& Name) const;
  // The widget of a control that TMainForm drives, by name; null when there is none.
  QWidget* ControlWidget(const std::string& Name) const;
  TVrlListBoxWidget* MessageList() const { return FMessageList; }

  // The Simulation menu's commands.
  void PlugSimulatedCT();
  void UnplugSimulatedCT();

  // IMainWindowHost
  TWindowPlacement Placement() const override;
  void MoveTo(int Left, int Top) override;
  void Resize(int Width, int Height) override;
  void Maximize() override;
  bool MonitorContains(int X, int Y) const override;
  int PixelsPerInch() const override;
  void SetCaption(const std::string& Caption) override;
  void ShowForm(TFormId Form, bool Modal) override;
  void CloseMainWindow() override;

signals:
  // The main window has closed: the program ends.
  void Closed();

protected:
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildMenu();
  void BuildSimulationMenu();
  QWidget* BuildLeftPanel();
  QWidget* BuildCtPanel();
  QWidget* BuildStreamingPanel();
  QWidget* BuildMessagesPanel();
  void AddControl(const std::string& Name, QWidget* Widget);
  void CreateForms();
  void ShowControl(const std::string& Name);
  void ShowAllControls();
  void UpdateSimulationMenu();

  std::unique_ptr<TMainForm> FForm;
  TSimulationOptions FSimulation;
  std::map<std::string, QWidget*> FControls;
  std::map<std::string, QAction*> FActions;
  std::map<std::string, QMenu*> FMenus;
  std::set<std::string> FColouredPanels;
  std::array<QWidget*, kFormCount> FForms{};
  TVrlListBoxWidget* FMessageList = nullptr;
};
