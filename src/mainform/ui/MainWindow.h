#pragma once
// The main window: shows the state kept by TMainForm (menu, CT status area, streaming buttons,
// message list, flags and gestures, the status bar, the live view and the right-hand panels)
// and forwards the user's actions to it. It creates the program's other windows in their order
// and shows them when the logic asks.

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mainform/MainUnit.h"

class QAction;
class QButtonGroup;
class QMenu;
class TControlPanels;
class TTrackpadViewWidget;
class TVrlListBoxWidget;

class TMainWindow : public QMainWindow, public IMainWindowHost {
  Q_OBJECT

public:
  TMainWindow(THidController& Controller, IPrompt& Prompt, QWidget* Parent = nullptr);
  ~TMainWindow() override;

  TMainForm& Form() { return *FForm; }
  // The window of each entry of the creation order (this window for the main form).
  QWidget* FormWindow(TFormId Id) const { return FForms[static_cast<size_t>(Id)]; }
  // Menu items by name (see MainUnit's menu table), the Simulation items included.
  QAction* MenuAction(const std::string& Name) const;
  // The widget of a control that TMainForm drives, by name; null when there is none.
  QWidget* ControlWidget(const std::string& Name) const;
  TVrlListBoxWidget* MessageList() const { return FMessageList; }
  // The OpenGL viewer; null on platforms without OpenGL windows (offscreen), where a plain
  // panel stands in its place.
  TTrackpadViewWidget* Viewer() const { return FViewer; }

  // The window as a picture, the viewer's latest rendering included.
  QImage Screenshot();
  bool SaveScreenshot(const QString& File);
  // A menu item added from outside (the Simulation menu), found by MenuAction under Name.
  void AddMenuAction(const std::string& Name, QAction* Action);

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
  bool FormShowing(TFormId Form) const override;
  void CloseForm(TFormId Form) override;
  std::optional<std::string> ChooseOpenFile(const TFileDialog& Dialog) override;
  std::optional<std::string> ChooseSaveFile(const TFileDialog& Dialog) override;
  bool ChooseColour(TRGB& Colour) override;
  bool OpenUrl(const std::string& Url) override;

signals:
  // The main window has closed: the program ends.
  void Closed();

protected:
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // How one control shows its state; Shown is what was last applied.
  struct TBinding {
    QWidget* Widget = nullptr;
    QAction* Action = nullptr;
    QButtonGroup* Items = nullptr;  // a radio group, checked by the value
    bool Coloured = false;          // the background shows the colour
    TControlState Shown;
    bool Applied = false;
  };

  void BuildMenu();
  QWidget* BuildLeftPanel();
  QWidget* BuildCtPanel();
  QWidget* BuildStreamingPanel();
  QWidget* BuildMessagesPanel();
  QWidget* BuildFlagsPanel();
  QWidget* BuildGesturesPanel();
  QWidget* BuildViewArea();
  void BuildStatusBar();
  void RecordViewArea();
  void PlaceViewArea();
  void AddControl(const std::string& Name, QWidget* Widget, bool Coloured = false);
  void CreateForms();
  void ShowControl(const std::string& Name);
  void ShowAllControls();
  QWidget* DialogParent();
  void TrackShiftKeys(const class QKeyEvent& Key);

  std::unique_ptr<TMainForm> FForm;
  std::unique_ptr<TCtSetupForm> FCtSetup;  // the CT setup window's logic, linked to FForm
  std::unordered_map<std::string, TBinding> FBindings;
  std::unordered_map<std::string, QMenu*> FMenus;
  std::array<QWidget*, kFormCount> FForms{};
  TVrlListBoxWidget* FMessageList = nullptr;
  QWidget* FViewArea = nullptr;
  QWidget* FContainerPanel = nullptr;
  QWidget* FPanel2 = nullptr;
  TTrackpadViewWidget* FViewer = nullptr;
  QWidget* FEraseButton = nullptr;
  TControlPanels* FPanels = nullptr;
  bool FLeftShift = false;
  bool FRightShift = false;
  TSubscription FControlsSubscription;  // last: ends before the widgets go
};
