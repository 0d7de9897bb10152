/*
 * Builds the main window from TMainForm's tables and state and turns user actions into calls on
 * it. The menu comes from MainMenu1, and each named widget is registered in FControls. ShowControl
 * copies each TControlState onto the action and widget of the same name: for all of them at
 * construction, then for each name that Controls.OnChange reports. The constructor also creates
 * the other windows in Forms() order into FForms, which ShowForm uses. The Simulation menu plugs
 * and unplugs CTs on TSimBus and tells the device list.
 */
#include "session/ui/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/ui/VrlListBoxWidget.h"
#include "ctsetup/ui/CtSetupForm.h"
#include "link/ui/SendCommandsForm.h"
#include "logging/ui/LogForm.h"
#include "session/ui/AboutDialog.h"
#include "session/ui/AddressDialog.h"
#include "session/ui/VersionDlg.h"
#include "settings/ui/ALPCompDlg.h"
#include "settings/ui/SettingsForm.h"
#include "sim/SimBus.h"
#include "update/ui/WebUpdaterDialog.h"

namespace {

constexpr int kLeftPanelWidth = 260;
// These names serve as both objectName and FActions key for the simulation items, so MenuAction
// finds them like the table's items.
constexpr const char* kPlugSimulatedCT = "PlugSimulatedCT";
constexpr const char* kUnplugSimulatedCT = "UnplugSimulatedCT";

// fromStdString reads the bytes as UTF-8.
QString Text(const std::string& Value) { return QString::fromStdString(Value); }

QColor ColorOf(const TRGB& Value) { return QColor(Value.R, Value.G, Value.B); }

// Caption, check mark, enabled and visible flags are copied on every call, so the control state
// alone decides them.
void ApplyToAction(QAction& Action, const TControlState& State) {
  Action.setText(Text(State.Caption));
  if (Action.isCheckable()) Action.setChecked(State.Checked);
  Action.setEnabled(State.Enabled);
  Action.setVisible(State.Visible);
}

void ApplyFont(QWidget& Widget, const TControlState& State) {
  QFont Font = Widget.font();
  Font.setBold(State.Bold);
  Font.setStrikeOut(State.StrikeOut);
  Widget.setFont(Font);
}

void ApplyColour(QWidget& Widget, QPalette::ColorRole Role, const TRGB& Value) {
  QPalette Palette = Widget.palette();
  Palette.setColor(Role, ColorOf(Value));
  Widget.setPalette(Palette);
}

void ApplyToWidget(QWidget& Widget, const TControlState& State, bool ColouredPanel) {
  // Labels take caption, bold, strike-out and font colour. Buttons take the caption only when it
  // is not empty, so an empty caption leaves the text set when the panel was built; CtSetupButton
  // is given only an icon.
  if (auto* Label = qobject_cast<QLabel*>(&Widget)) {
    Label->setText(Text(State.Caption));
    ApplyFont(Widget, State);
    ApplyColour(Widget, QPalette::WindowText, State.FontColor);
  } else if (auto* Button = qobject_cast<QAbstractButton*>(&Widget)) {
    if (!State.Caption.empty()) Button->setText(Text(State.Caption));
    if (Button->isCheckable()) Button->setChecked(State.Checked);
  }
  if (ColouredPanel) {
    // Without auto-fill the Window palette colour would not be painted behind the widget.
    Widget.setAutoFillBackground(true);
    ApplyColour(Widget, QPalette::Window, State.Color);
  }
  Widget.setEnabled(State.Enabled);
  // A hint that is not to be shown clears the tooltip rather than leaving an earlier one in place.
  Widget.setToolTip(State.ShowHint ? Text(State.Hint) : QString());
  Widget.setVisible(State.Visible);
}

QGroupBox* Panel(const char* Title, QWidget* Parent) {
  auto* Box = new QGroupBox(Title, Parent);
  // For example "Flags" gets the object name "FlagsPanel".
  Box->setObjectName(QString(Title) + "Panel");
  return Box;
}

}  // namespace

TMainWindow::TMainWindow(THidController& Controller, IPrompt& Prompt, TSimulationOptions Simulation, QWidget* Parent)
    : QMainWindow(Parent), FSimulation(std::move(Simulation)) {
  setObjectName(FormInfo(TFormId::MainForm).Instance);
  // The main form's slot is filled before TMainForm exists, so FormWindow(MainForm) returns this
  // window from the start; CreateForms skips this entry.
  FForms[static_cast<size_t>(TFormId::MainForm)] = this;
  FForm = std::make_unique<TMainForm>(Controller, Prompt, *this);
  // openUrl returns false when no handler could open the URL.
  FForm->OpenUrl = [](const std::string& Url) { return QDesktopServices::openUrl(QUrl(Text(Url))); };

  BuildMenu();
  if (FSimulation.Enabled) BuildSimulationMenu();
  auto* Central = new QWidget(this);
  auto* Layout = new QHBoxLayout(Central);
  Layout->addWidget(BuildLeftPanel());
  auto* ViewArea = new QWidget(Central);
  ViewArea->setObjectName("ViewArea");
  ViewArea->setMinimumSize(480, 360);
  ViewArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  Layout->addWidget(ViewArea, 1);
  setCentralWidget(Central);
  statusBar()->setObjectName("StatusPanel");
  resize(1024, 720);

  // The order matters: the widgets first take the state as TMainForm was constructed, then
  // OnChange is hooked so that whatever FormCreate changes reaches them as it happens.
  ShowAllControls();
  FForm->Controls.OnChange = [this](const std::string& Name) { ShowControl(Name); };
  FForm->FormCreate();
  FMessageList->SetItemHeight(FForm->MessageItemHeight);
  CreateForms();
}

TMainWindow::~TMainWindow() {
  // Unhooked first so that state changes during the teardown do not reach widgets that are being
  // deleted.
  FForm->Controls.OnChange = nullptr;
  // The widgets and windows that follow the logic's state go before the logic does.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TMainWindow::BuildMenu() {
  std::map<std::string, QActionGroup*> Groups;
  for (const TMenuItemInfo& Item : MainMenu1()) {
    const QString Caption = Text(Item.Caption);
    QAction* Action = nullptr;
    if (!Item.Click) {
      // Items without Click are submenus. An empty Parent puts the item on the menu bar; otherwise
      // the parent must come earlier in the table, since at() throws for an unknown name.
      QMenu* Menu = Item.Parent[0] ? FMenus.at(Item.Parent)->addMenu(Caption) : menuBar()->addMenu(Caption);
      Menu->setObjectName(Item.Name);
      FMenus[Item.Name] = Menu;
      Action = Menu->menuAction();
    } else {
      Action = Item.Parent[0] ? FMenus.at(Item.Parent)->addAction(Caption) : menuBar()->addAction(Caption);
      auto Click = Item.Click;
      // Click is a member-function pointer of TMainForm, called on the form when the action fires.
      connect(Action, &QAction::triggered, this, [this, Click] { ((*FForm).*Click)(); });
    }
    Action->setObjectName(Item.Name);
    if (Item.RadioItem) {
      // Radio items share one exclusive QActionGroup per parent name, created on first use; three
      // radio items under one submenu make one group, where checking one unchecks the other two.
      QActionGroup*& Group = Groups[Item.Parent];
      if (!Group) Group = new QActionGroup(this);
      Action->setCheckable(true);
      Group->addAction(Action);
    }
    FActions[Item.Name] = Action;
  }
}

void TMainWindow::BuildSimulationMenu() {
  QMenu* Menu = menuBar()->addMenu("Simulation");
  Menu->setObjectName("Simulation1");
  // Registered like the table's menus so that a control state of that name can show or hide the
  // whole menu.
  FActions["Simulation1"] = Menu->menuAction();
  QAction* Plug = Menu->addAction("Plug simulated CT", this, [this] { PlugSimulatedCT(); });
  QAction* Unplug = Menu->addAction("Unplug simulated CT", this, [this] { UnplugSimulatedCT(); });
  Plug->setObjectName(kPlugSimulatedCT);
  Unplug->setObjectName(kUnplugSimulatedCT);
  FActions[kPlugSimulatedCT] = Plug;
  FActions[kUnplugSimulatedCT] = Unplug;
  // Unplug is enabled only while PluggedCTs has entries, including any passed in with the options.
  UpdateSimulationMenu();
}

QWidget* TMainWindow::BuildLeftPanel() {
  auto* Left = new QWidget;
  Left->setObjectName("LeftPanel");
  // The fixed width keeps the panel from growing; the view area, added with stretch 1, takes the
  // rest of the width.
  Left->setFixedWidth(kLeftPanelWidth);
  auto* Layout = new QVBoxLayout(Left);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(BuildCtPanel());
  Layout->addWidget(BuildStreamingPanel());
  // Stretch 1 gives the message list the height that the other panels leave over.
  Layout->addWidget(BuildMessagesPanel(), 1);
  Layout->addWidget(Panel("Flags", Left));
  Layout->addWidget(Panel("Gestures", Left));
  return Left;
}

QWidget* TMainWindow::BuildCtPanel() {
  auto* CtPanel = new QFrame;
  CtPanel->setFrameShape(QFrame::StyledPanel);
  auto* Layout = new QHBoxLayout(CtPanel);
  auto* CtLabel = new QLabel(CtPanel);
  CtLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* CtSetupButton = new QToolButton(CtPanel);
  CtSetupButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  CtSetupButton->setAutoRaise(true);
  Layout->addWidget(CtLabel);
  Layout->addWidget(CtSetupButton);
  connect(CtSetupButton, &QToolButton::clicked, this, [this] { FForm->CtSetupButtonClick(); });
  // A click on the label or the panel does what the button does.
  CtPanel->installEventFilter(this);
  CtLabel->installEventFilter(this);
  AddControl("CtPanel", CtPanel);
  AddControl("CtLabel", CtLabel);
  AddControl("CtSetupButton", CtSetupButton);
  // Only CtPanel gets its background from State.Color; ShowControl checks this set.
  FColouredPanels.insert("CtPanel");
  return CtPanel;
}

QWidget* TMainWindow::BuildStreamingPanel() {
  // Created without a parent; addWidget in BuildLeftPanel reparents it.
  QGroupBox* Box = Panel("Streaming", nullptr);
  auto* Layout = new QGridLayout(Box);
  auto* SetupButton = new QPushButton(Box);
  auto* StartButton = new QPushButton(Box);
  auto* PauseButton = new QPushButton(Box);
  auto* ManualSetupCheck = new QCheckBox(Box);
  Layout->addWidget(SetupButton, 0, 0);
  Layout->addWidget(StartButton, 0, 1);
  Layout->addWidget(PauseButton, 1, 1);
  Layout->addWidget(ManualSetupCheck, 1, 0);
  connect(SetupButton, &QPushButton::clicked, this, [this] { FForm->SetupButtonClick(); });
  // The check box writes Checked straight into its control state entry.
  connect(ManualSetupCheck, &QCheckBox::toggled, this, [this](bool Checked) {
    FForm->Controls["ManualSetupCheck"].Checked = Checked;
  });
  AddControl("SetupButton", SetupButton);
  AddControl("StartButton", StartButton);
  AddControl("PauseButton", PauseButton);
  AddControl("ManualSetupCheck", ManualSetupCheck);
  return Box;
}

QWidget* TMainWindow::BuildMessagesPanel() {
  QGroupBox* Box = Panel("Messages", nullptr);
  auto* Layout = new QVBoxLayout(Box);
  // The list widget shows TMainForm's MessageBox items.
  FMessageList = new TVrlListBoxWidget(FForm->MessageBox, Box);
  FMessageList->setObjectName("MessageBox");
  Layout->addWidget(FMessageList);
  return Box;
}

void TMainWindow::AddControl(const std::string& Name, QWidget* Widget) {
  // The name serves as objectName, as the FControls key and as the name matched against
  // TMainForm's Controls.
  Widget->setObjectName(Text(Name));
  FControls[Name] = Widget;
}

// The other windows, in the program's creation order after this one.
void TMainWindow::CreateForms() {
  for (const TFormInfo& Info : Forms()) {
    QWidget* Window = nullptr;
    switch (Info.Id) {
      // The main form's entry is already set in the constructor.
      case TFormId::MainForm: continue;
      case TFormId::CtSetupForm: Window = new TCtSetupWindow(this); break;
      case TFormId::SendCommands: Window = new TSendCommandsWindow(this); break;
      case TFormId::SettingsForm: Window = new TSettingsWindow(this); break;
      case TFormId::VersionDlg: Window = new TVersionWindow(this); break;
      case TFormId::ALPCompDlg: Window = new TALPCompWindow(this); break;
      case TFormId::AddressDialog: Window = new TAddressWindow(this); break;
      case TFormId::WebUpdaterDialog: Window = new TWebUpdaterWindow(this); break;
      case TFormId::AboutDialog: Window = new TAboutWindow(*FForm, this); break;
      case TFormId::LogForm: Window = new TLogWindow(this); break;
    }
    FForms[static_cast<size_t>(Info.Id)] = Window;
  }
}

QAction* TMainWindow::MenuAction(const std::string& Name) const {
  auto It = FActions.find(Name);
  return It == FActions.end() ? nullptr : It->second;
}

QWidget* TMainWindow::ControlWidget(const std::string& Name) const {
  auto It = FControls.find(Name);
  return It == FControls.end() ? nullptr : It->second;
}

void TMainWindow::ShowControl(const std::string& Name) {
  const TControlState* State = FForm->Controls.Find(Name);
  if (!State) return;
  // A name can have both an action and a widget, and each is updated; a name without state changes
  // nothing.
  if (QAction* Action = MenuAction(Name)) ApplyToAction(*Action, *State);
  if (QWidget* Widget = ControlWidget(Name)) ApplyToWidget(*Widget, *State, FColouredPanels.count(Name) != 0);
}

void TMainWindow::ShowAllControls() {
  // A name in both maps is shown twice, which repeats the same settings.
  for (const auto& [Name, Action] : FActions) ShowControl(Name);
  for (const auto& [Name, Widget] : FControls) ShowControl(Name);
}

// --- Simulation ---

void TMainWindow::PlugSimulatedCT() {
  // The bus number is appended so that Unplug removes the most recently plugged CT first;
  // HidDeviceChange makes the device list look at the devices again.
  FSimulation.PluggedCTs.push_back(TSimBus::Instance().PlugCT());
  FForm->VireloDevList1.HidDeviceChange();
  UpdateSimulationMenu();
}

void TMainWindow::UnplugSimulatedCT() {
  // With no simulated CT plugged, the command does nothing.
  if (FSimulation.PluggedCTs.empty()) return;
  TSimBus::Instance().Unplug(FSimulation.PluggedCTs.back());
  FSimulation.PluggedCTs.pop_back();
  FForm->VireloDevList1.HidDeviceChange();
  UpdateSimulationMenu();
}

void TMainWindow::UpdateSimulationMenu() {
  MenuAction(kUnplugSimulatedCT)->setEnabled(!FSimulation.PluggedCTs.empty());
}

// --- IMainWindowHost ---

TWindowPlacement TMainWindow::Placement() const { return TWindowPlacement{x(), y(), width(), height(), isMaximized()}; }

void TMainWindow::MoveTo(int Left, int Top) { move(Left, Top); }

void TMainWindow::Resize(int Width, int Height) { resize(Width, Height); }

// OR keeps the other state flags while adding the maximized one.
void TMainWindow::Maximize() { setWindowState(windowState() | Qt::WindowMaximized); }

// screenAt returns null for a point that lies on no screen.
bool TMainWindow::MonitorContains(int X, int Y) const { return QGuiApplication::screenAt(QPoint(X, Y)) != nullptr; }

// Logical vertical DPI.
int TMainWindow::PixelsPerInch() const { return logicalDpiY(); }

void TMainWindow::SetCaption(const std::string& Caption) { setWindowTitle(Text(Caption)); }

void TMainWindow::ShowForm(TFormId Form, bool Modal) {
  QWidget* Window = FormWindow(Form);
  // A missing window or the main window itself is not shown.
  if (!Window || Window == this) return;
  // A dialog asked for modally runs its own event loop and returns only when it closes; other
  // windows, and dialogs asked for without modality, are shown or restored from minimized, then
  // raised and activated.
  if (auto* Dialog = qobject_cast<QDialog*>(Window); Dialog && Modal) {
    Dialog->exec();
    return;
  }
  if (Window->isMinimized())
    Window->showNormal();
  else
    Window->show();
  Window->raise();
  Window->activateWindow();
}

void TMainWindow::CloseMainWindow() { close(); }

// --- Events ---

void TMainWindow::closeEvent(QCloseEvent* Event) {
  // A refused close keeps the window open, and FormClose is not called.
  if (!FForm->FormCloseQuery()) {
    Event->ignore();
    return;
  }
  FForm->FormClose();
  Event->accept();
  // Closed is emitted only after FormClose has run.
  emit Closed();
}

void TMainWindow::changeEvent(QEvent* Event) {
  // ActivationChange arrives both when the window gains and when it loses activation;
  // isActiveWindow keeps only the gain.
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FForm->FormActivate();
  QMainWindow::changeEvent(Event);
}

bool TMainWindow::eventFilter(QObject* Watched, QEvent* Event) {
  // The release is not consumed and goes on to the base filter; both names are looked up on every
  // filtered event.
  if (Event->type() == QEvent::MouseButtonRelease && (Watched == ControlWidget("CtPanel") || Watched == ControlWidget("CtLabel")))
    FForm->CtSetupButtonClick();
  return QMainWindow::eventFilter(Watched, Event);
}
