/*
 * Builds the main window: the menu, the left panel, the view area and the status bar. It creates
 * the program's other windows and serves as the host through which TMainForm shows state, opens
 * forms and runs dialogs. Every named control, menu action and radio group has a TBinding in
 * FBindings; Controls reports each change by name, and ShowControl copies only what differs onto
 * the bound widget or action. The constructor keeps a strict order: TMainForm first, then the
 * widgets, the recorded design layout, a full first showing of all controls, the subscription,
 * FormCreate and the other windows. An application-wide event filter watches both Shift keys and
 * clicks on the CT panel.
 */
#include "mainform/ui/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <functional>

#include "common/ui/AccessibleNames.h"
#include "common/ui/OpenGLPlatform.h"
#include "common/MainControls.h"
#include "common/ui/VrlListBoxWidget.h"
#include "ctsetup/ui/CtSetupForm.h"
#include "link/ui/SendCommandsForm.h"
#include "mainform/ui/ControlPanels.h"
#include "liveview/ui/TrackpadViewWidget.h"
#include "liveview/ui/TrackpadViewWindow.h"
#include "logging/ui/LogForm.h"
#include "mainform/ui/AboutDialog.h"
#include "session/ui/AddressDialog.h"
#include "mainform/ui/VersionDlg.h"
#include "settings/ui/ALPCompDlg.h"
#include "settings/ui/ChannelsPage.h"
#include "settings/ui/SettingsForm.h"
#include "update/ui/LauncherTaskBar.h"
#include "update/ui/WebUpdaterDialog.h"

namespace {

// The left panel keeps this width whatever the window's size.
constexpr int kLeftPanelWidth = 260;

// The view area as designed: the viewer's original size gives the aspect ratios it keeps.
constexpr int kDesignWidth = 900;
constexpr int kDesignHeight = 640;
constexpr int kRightPanelWidth = 290;
constexpr int kButtonPanelHeight = 30;
constexpr int kPanelGap = 6;
constexpr int kDesignViewerWidth = 600;
constexpr int kDesignViewerHeight = 400;
// The erase button's offset from the container panel's top-left corner.
constexpr int kEraseButtonMargin = 6;

// Key symbols of the two Shift keys on X11.
constexpr quint32 kLeftShiftKey = 0xFFE1;
constexpr quint32 kRightShiftKey = 0xFFE2;

QString Text(const std::string& Value) { return QString::fromStdString(Value); }

QColor ColorOf(const TRGB& Value) { return QColor(Value.R, Value.G, Value.B); }

// setColor without a colour group sets the role in every group, the disabled one included.
void ApplyColour(QWidget& Widget, QPalette::ColorRole Role, const TRGB& Value) {
  QPalette Palette = Widget.palette();
  Palette.setColor(Role, ColorOf(Value));
  Widget.setPalette(Palette);
}

// The text colour of an enabled control; a disabled one keeps the style's grey.
void ApplyTextColour(QWidget& Widget, const TRGB& Value) {
  QPalette Palette = Widget.palette();
  for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive})
    Palette.setColor(Group, QPalette::WindowText, ColorOf(Value));
  Widget.setPalette(Palette);
}

// The object name is the title plus "Panel", e.g. "Flags" gives "FlagsPanel". The box starts
// without a parent and gets one when a layout takes it.
QGroupBox* Panel(const char* Title, QWidget* Parent) {
  auto* Box = new QGroupBox(Title, Parent);
  Box->setObjectName(QString(Title) + "Panel");
  return Box;
}


// CPU time used so far, in seconds, by the calling thread (RUSAGE_THREAD) or the whole process
// (RUSAGE_SELF).

// The view area reports every new size.
class TViewAreaWidget : public QWidget {
public:
  explicit TViewAreaWidget(std::function<void(int Width, int Height)> Resized, QWidget* Parent = nullptr)
      : QWidget(Parent), FResized(std::move(Resized)) {}

protected:
  // The base handler runs first, then the callback gets the new width and height.
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    FResized(width(), height());
  }

private:
  std::function<void(int, int)> FResized;
};

// The web updater with its window: the window shows its rows from its making to its end.
class TWindowedWebUpdater : public TWebUpdater {
public:
  // The window shows the rows of Updater for as long as this object lives. The destructor clears
  // the window's pointer, so the window never refers to a destroyed Updater. QPointer turns null
  // if the window is deleted first, and both calls are then skipped.
  TWindowedWebUpdater(TUpdaterClass::TConfig Config, IPrompt& Prompt, IWebUpdaterHost& Host, TWebUpdaterWindow* Window)
      : TWebUpdater(std::move(Config), Prompt, Host), FWindow(Window) {
    if (FWindow) FWindow->SetUpdater(&Updater);
  }
  ~TWindowedWebUpdater() override {
    if (FWindow) FWindow->SetUpdater(nullptr);
  }

private:
  QPointer<TWebUpdaterWindow> FWindow;
  TLauncherTaskBar FBar;                       // the download progress on the desktop's task bar
  // Members are built in declaration order, so FBar exists when FProgress takes its address, and
  // FProgress is destroyed before FBar.
  TTaskBarProgress FProgress{Updater, &FBar};
};

}  // namespace

// ---- Construction ----

TMainWindow::TMainWindow(THidController& Controller, IPrompt& Prompt, QWidget* Parent) : QMainWindow(Parent) {
  setObjectName(FormInfo(TFormId::MainForm).Instance);
  // This window takes the MainForm slot of FForms itself; CreateForms skips that slot.
  FForms[static_cast<size_t>(TFormId::MainForm)] = this;
  // The logic gets this window as its host; the CT setup logic is made from the links the logic
  // hands out.
  FForm = std::make_unique<TMainForm>(Controller, Prompt, *this);
  FCtSetup = std::make_unique<TCtSetupForm>(FForm->CtPlugHandling.CtSetupFormLinks());

  BuildMenu();
  auto* Central = new QWidget(this);
  auto* Layout = new QHBoxLayout(Central);
  Layout->addWidget(BuildLeftPanel());
  Layout->addWidget(BuildViewArea(), 1);
  setCentralWidget(Central);
  BuildStatusBar();
  setMinimumSize(1040, 720);
  resize(1280, 820);

  // LayoutChanged runs PlaceViewArea, which reads the logic's current layout; the design layout is
  // recorded before that callback is set.
  RecordViewArea();
  FForm->ViewControl.Area.LayoutChanged = [this] { PlaceViewArea(); };
  // The first showing is complete: no binding has Applied set yet. Changes after that arrive one
  // name at a time through the subscription, which exists before FormCreate, so the states
  // FormCreate sets reach the widgets.
  ShowAllControls();
  FControlsSubscription = FForm->Controls.Subscribe([this](const std::string& Name) { ShowControl(Name); });
  FForm->FormCreate();
  FMessageList->SetItemHeight(FForm->MessageItemHeight);
  CreateForms();
  // From now on the setup window follows the CTs; the CT selected at creation is judged now.
  FForm->CtPlugHandling.AttachCtSetupForm(FCtSetup.get());
  // The setup window's list is refreshed only when HID devices were found at creation.
  if (FForm->Session.VireloDevList1.HidDevices().Count > 0) FCtSetup->UpdateList();
  // The filter sees every event in the application; eventFilter uses it for the Shift keys and the
  // CT panel.
  qApp->installEventFilter(this);
}

TMainWindow::~TMainWindow() {
  // The filter and the two callbacks into this window are removed first, so no event or logic call
  // reaches it while the children are deleted.
  qApp->removeEventFilter(this);
  FForm->CtPlugHandling.AttachCtSetupForm(nullptr);
  FForm->ViewControl.Area.LayoutChanged = nullptr;
  // The widgets and windows that follow the logic's state go before the logic does.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TMainWindow::BuildMenu() {
  // There is one QActionGroup per parent menu, so radio items are exclusive only within the menu
  // they share.
  std::unordered_map<std::string, QActionGroup*> Groups;
  for (const TMenuItemInfo& Item : MainMenu1()) {
    const QString Caption = Text(Item.Caption);
    QAction* Action = nullptr;
    if (!Item.Click) {
      // A parent must come before its children in MainMenu1(): FMenus.at throws std::out_of_range
      // for a parent not built yet. An empty Parent puts the item on the menu bar.
      QMenu* Menu = Item.Parent[0] ? FMenus.at(Item.Parent)->addMenu(Caption) : menuBar()->addMenu(Caption);
      Menu->setObjectName(Item.Name);
      FMenus[Item.Name] = Menu;
      Action = Menu->menuAction();
    } else {
      Action = Item.Parent[0] ? FMenus.at(Item.Parent)->addAction(Caption) : menuBar()->addAction(Caption);
      auto Click = Item.Click;
      // Click is copied into the lambda and gets the logic object on each trigger.
      connect(Action, &QAction::triggered, this, [this, Click] { Click(*FForm); });
    }
    Action->setObjectName(Item.Name);
    if (Item.RadioItem) {
      QActionGroup*& Group = Groups[Item.Parent];
      if (!Group) Group = new QActionGroup(this);
      Action->setCheckable(true);
      Group->addAction(Action);
    }
    // The binding lets ShowControl set the action's caption and its checked, enabled and visible
    // states.
    FBindings[Item.Name].Action = Action;
  }
}

QWidget* TMainWindow::BuildLeftPanel() {
  auto* Left = new QWidget;
  Left->setObjectName("LeftPanel");
  Left->setFixedWidth(kLeftPanelWidth);
  auto* Layout = new QVBoxLayout(Left);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(BuildCtPanel());
  Layout->addWidget(BuildStreamingPanel());
  // Only the messages panel stretches, so it takes whatever height the other panels leave.
  Layout->addWidget(BuildMessagesPanel(), 1);
  Layout->addWidget(BuildFlagsPanel());
  Layout->addWidget(BuildGesturesPanel());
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
  connect(CtSetupButton, &QToolButton::clicked, this, [this] { FForm->CtPlugHandling.CtSetupButtonClick(); });
  // A click on the label or the panel does what the button does.
  CtPanel->installEventFilter(this);
  CtLabel->installEventFilter(this);
  // The CT panel is Coloured, so its background follows the control's colour.
  AddControl(MainCtl::CtPanel, CtPanel, true);
  AddControl(MainCtl::CtLabel, CtLabel);
  AddControl(MainCtl::CtSetupButton, CtSetupButton);
  return CtPanel;
}

QWidget* TMainWindow::BuildStreamingPanel() {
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
  connect(SetupButton, &QPushButton::clicked, this, [this] { FForm->Settings1Click(); });
  connect(StartButton, &QPushButton::clicked, this, [this] { FForm->SessionHost.StartButtonClick(); });
  connect(PauseButton, &QPushButton::clicked, this, [this] { FForm->SessionHost.PauseButtonClick(); });
  // The box only stores the tick; starting and pausing go straight to the session host.
  connect(ManualSetupCheck, &QCheckBox::clicked, this,
          [this](bool Checked) { FForm->Controls.SetChecked(MainCtl::ManualSetupCheck, Checked); });
  AddControl(MainCtl::SetupButton, SetupButton);
  AddControl(MainCtl::StartButton, StartButton);
  AddControl(MainCtl::PauseButton, PauseButton);
  AddControl(MainCtl::ManualSetupCheck, ManualSetupCheck);
  return Box;
}

QWidget* TMainWindow::BuildMessagesPanel() {
  QGroupBox* Box = Panel("Messages", nullptr);
  auto* Layout = new QVBoxLayout(Box);
  // FMessageList is kept so that the item height can be set after FormCreate.
  FMessageList = new TVrlListBoxWidget(FForm->Session.MessageBox, Box);
  FMessageList->setObjectName("MessageBox");
  Layout->addWidget(FMessageList);
  return Box;
}

// The indications of frame processing: lit (enabled) while shown, greyed otherwise; and the
// system-control buttons.
QWidget* TMainWindow::BuildFlagsPanel() {
  QGroupBox* Box = Panel("Flags", nullptr);
  auto* Layout = new QGridLayout(Box);
  Layout->setVerticalSpacing(2);
  const auto AddLabel = [&](const char* Name, int Row, int Column, int Span = 1) {
    auto* Label = new QLabel(Box);
    Layout->addWidget(Label, Row, Column, 1, Span);
    AddControl(Name, Label);
  };
  Layout->addWidget(new QLabel("Trackpad:", Box), 0, 0);
  AddLabel(MainCtl::ReATILabel, 0, 1);
  AddLabel(MainCtl::ATIErrorLabel, 0, 2);
  Layout->addWidget(new QLabel("ALP:", Box), 1, 0);
  AddLabel(MainCtl::ReATILabelLP, 1, 1);
  AddLabel(MainCtl::ATIErrorLabelLP, 1, 2);
  AddLabel(MainCtl::GlobalSnapLabel, 2, 0);
  AddLabel(MainCtl::PalmRejectLabel, 2, 1);
  AddLabel(MainCtl::SwitchInputLabel, 2, 2);
  AddLabel(MainCtl::TooManyFingersLabel, 3, 0, 2);
  AddLabel(MainCtl::MovementDetectLabel, 4, 0, 2);
  auto* Buttons = new QHBoxLayout;
  // The returned bool of each handler is not used by the click.
  const std::pair<const char*, bool (TFrameProcessing::*)()> Commands[] = {
      {MainCtl::AckResetButton, &TFrameProcessing::AckResetButtonClick},
      {MainCtl::RedoATIBtn, &TFrameProcessing::RedoATIBtnClick},
      {MainCtl::ReseedBtn, &TFrameProcessing::ReseedBtnClick}};
  for (const auto& [Name, Click] : Commands) {
    auto* Button = new QPushButton(Box);
    Buttons->addWidget(Button);
    AddControl(Name, Button);
    connect(Button, &QPushButton::clicked, this, [this, Click] { (FForm->FrameProcessing.*Click)(); });
  }
  // Rows 0 to 4 hold the labels, rows 3 and 4 across two columns; the buttons take row 5 across
  // all three columns.
  Layout->addLayout(Buttons, 5, 0, 1, 3);
  return Box;
}

QWidget* TMainWindow::BuildGesturesPanel() {
  QGroupBox* Box = Panel("Gestures", nullptr);
  auto* Layout = new QVBoxLayout(Box);
  auto* GestureLabel = new QLabel(Box);
  QFont Font = GestureLabel->font();
  Font.setBold(true);
  // Four points larger than the default font, bold and centred.
  Font.setPointSize(Font.pointSize() + 4);
  GestureLabel->setFont(Font);
  GestureLabel->setAlignment(Qt::AlignCenter);
  Layout->addWidget(GestureLabel);
  AddControl(MainCtl::GestureLabel, GestureLabel);
  auto* GestureDemoButton = new QPushButton(Box);
  Layout->addWidget(GestureDemoButton);
  AddControl(MainCtl::GestureDemoButton, GestureDemoButton);
  connect(GestureDemoButton, &QPushButton::clicked, this, [this] { FForm->GestureDemoControl.GestureDemoButtonClick(); });
  return Box;
}

// The status bar: power mode and preset, then the report rate and the touch summary.
void TMainWindow::BuildStatusBar() {
  statusBar()->setObjectName("StatusPanel");
  auto* ModePanel = new QLabel(statusBar());
  ModePanel->setAlignment(Qt::AlignCenter);
  ModePanel->setMinimumWidth(130);
  ModePanel->setFrameShape(QFrame::Panel);
  AddControl(MainCtl::ModePanel, ModePanel, true);
  statusBar()->addWidget(ModePanel);
  // Each of these five labels is at least 150 wide; the status bar adds them after ModePanel in
  // this order.
  for (const char* Name : {MainCtl::PresetPanel, MainCtl::CycleLengthLabel, MainCtl::RRMissedLabel, MainCtl::MaxTouchLocationLabel, MainCtl::NoOfFingersLabel}) {
    auto* Label = new QLabel(statusBar());
    Label->setFrameShape(QFrame::Panel);
    Label->setMinimumWidth(150);
    AddControl(Name, Label);
    statusBar()->addWidget(Label);
  }
}

// ContainerPanel with the viewer and the erase button, and the right-hand side; placed by the
// logic's layout.
QWidget* TMainWindow::BuildViewArea() {
  // Every resize of the view area goes to the logic, which computes the new layout.
  FViewArea = new TViewAreaWidget([this](int Width, int Height) { FForm->ViewControl.FormResize(Width, Height); });
  FViewArea->setObjectName("ViewArea");
  FContainerPanel = new QFrame(FViewArea);
  FContainerPanel->setObjectName("ContainerPanel");
  // Without OpenGL windows a plain frame filled with a fixed colour takes the viewer's place.
  // FPanel2 refers to whichever exists, so PlaceViewArea needs no check, while FViewer stays null
  // there.
  if (PlatformHasOpenGLWindows()) {
    FViewer = new TTrackpadViewWidget(FForm->ViewControl.View, FForm->Session.LiveData, FForm->ViewControl.ViewOptions, FContainerPanel);
    connect(FViewer, &TTrackpadViewWidget::ViewerClicked, this,
            [this] { FForm->ViewControl.ViewerClick(FViewer->width(), FViewer->height()); });
    FViewer->Window().ShowGestureDemo(FForm->ViewControl.GestureDemo);
    FPanel2 = FViewer;
  } else {
    auto* Stand = new QFrame(FContainerPanel);
    Stand->setAutoFillBackground(true);
    ApplyColour(*Stand, QPalette::Window, TRGB{3, 0, 55});
    FPanel2 = Stand;
  }
  FPanel2->setObjectName("Panel2");
  auto* EraseButton = new QToolButton(FContainerPanel);
  FEraseButton = EraseButton;
  EraseButton->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  EraseButton->move(kEraseButtonMargin, kEraseButtonMargin);
  // The viewer is a native window: over it, the button needs one of its own.
  if (FViewer) EraseButton->setAttribute(Qt::WA_NativeWindow);
  connect(EraseButton, &QToolButton::clicked, this, [this] { FForm->ViewControl.ClearDrawing(); });
  AddControl(MainCtl::EraseButton, EraseButton);
  FPanels = new TControlPanels(*FForm, FViewArea);
  // The panels' names are bound like the window's own. Groups also get Items, so ShowControl
  // checks the radio whose id equals the control's value.
  for (const TControlPanels::TNamedWidget& Named : FPanels->Named()) AddControl(Named.Name, Named.Widget, Named.Coloured);
  for (const TControlPanels::TNamedGroup& Group : FPanels->Groups()) {
    AddControl(Group.Name, Group.Widget);
    FBindings[Group.Name].Items = Group.Items;
  }
  return FViewArea;
}

// The designed places give the gaps and the viewer's aspect ratios that resizing keeps.
void TMainWindow::RecordViewArea() {
  TViewAreaLayout Designed;
  // Worked through: RightLeft = 900 − 290 = 610; ContainerPanel is 604 × 640; ButtonPanel is at
  // (610, 0), 290 × 30; RightPanels start at 30 + 3 = 33 and are 640 − 30 − 3 = 607 high.
  const int RightLeft = kDesignWidth - kRightPanelWidth;
  Designed.ContainerPanel = {0, 0, RightLeft - kPanelGap, kDesignHeight};
  Designed.Panel2 = {0, 0, kDesignViewerWidth, kDesignViewerHeight};
  Designed.ButtonPanel = {RightLeft, 0, kRightPanelWidth, kButtonPanelHeight};
  Designed.RightPanels = {RightLeft, kButtonPanelHeight + kPanelGap / 2, kRightPanelWidth,
                          kDesignHeight - kButtonPanelHeight - kPanelGap / 2};
  FForm->ViewControl.Area.Record(kDesignWidth, kDesignHeight, Designed);
}

void TMainWindow::PlaceViewArea() {
  const TViewAreaLayout& L = FForm->ViewControl.Area.Layout();
  const auto Place = [](QWidget* Widget, const TRect& R) { Widget->setGeometry(R.Left, R.Top, R.Width, R.Height); };
  // Panel2 is a child of ContainerPanel, so its rectangle is relative to the container, not to the
  // view area.
  Place(FContainerPanel, L.ContainerPanel);
  Place(FPanel2, L.Panel2);
  FPanels->Place(L);
}

void TMainWindow::AddControl(const std::string& Name, QWidget* Widget, bool Coloured) {
  Widget->setObjectName(Text(Name));
  // The binding is made or reused; Action and Items stay as they were, and a second call for the
  // same Name replaces the widget.
  TBinding& Binding = FBindings[Name];
  Binding.Widget = Widget;
  Binding.Coloured = Coloured;
}

// The other windows, in the program's creation order after this one.
void TMainWindow::CreateForms() {
  for (const TFormInfo& Info : Forms()) {
    QWidget* Window = nullptr;
    switch (Info.Id) {
      case TFormId::MainForm: continue;
      case TFormId::CtSetupForm: Window = new TCtSetupWindow(*FCtSetup, this); break;
      case TFormId::SendCommands: Window = new TSendCommandsWindow(FForm->SendCommands, this); break;
      case TFormId::SettingsForm: {
        auto* Settings = new TSettingsWindow(FForm->SettingsForm, *this, this);
        Settings->SetChannelsPage(new TChannelsPageWidget(FForm->SettingsForm));
        Window = Settings;
        break;
      }
      case TFormId::VersionDlg: Window = new TVersionWindow(FForm->VersionDlg, this); break;
      case TFormId::ALPCompDlg:
        Window = new TALPCompWindow(FForm->ALPCompDlg, FForm->Session.Transfer.ALPCompControls, this);
        break;
      case TFormId::AddressDialog: Window = new TAddressWindow(FForm->Session.AddressDialog, FForm->Prompt(), this); break;
      case TFormId::WebUpdaterDialog: Window = new TWebUpdaterWindow(this); break;
      // MainForm is skipped because the constructor already stored this window in its slot.
      case TFormId::AboutDialog: Window = new TAboutWindow(*FForm, this); break;
      case TFormId::LogForm: Window = new TLogWindow(FForm->LogForm, this); break;
    }
    FForms[static_cast<size_t>(Info.Id)] = Window;
  }
  // Every window's input controls are announced by their labels, the main window's too.
  for (QWidget* Window : FForms)
    if (Window) NameInputsByTheirLabels(*Window);
  // Each call makes a new updater for the window found at that moment; qobject_cast gives null for
  // any other type, and the updater then runs without a window.
  FForm->WebUpdates.WebUpdaterFactory = [this]() -> std::unique_ptr<IWebUpdater> {
    auto* Window = qobject_cast<TWebUpdaterWindow*>(FormWindow(TFormId::WebUpdaterDialog));
    return std::make_unique<TWindowedWebUpdater>(FForm->Environment.WebUpdaterConfig(), FForm->Prompt(), FForm->WebUpdates,
                                                 Window);
  };
}

QAction* TMainWindow::MenuAction(const std::string& Name) const {
  auto It = FBindings.find(Name);
  // Null both for an unknown name and for a binding that has no action.
  return It == FBindings.end() ? nullptr : It->second.Action;
}

QWidget* TMainWindow::ControlWidget(const std::string& Name) const {
  auto It = FBindings.find(Name);
  return It == FBindings.end() ? nullptr : It->second.Widget;
}

// ---- Showing the control states ----

// Only what changed since the last time reaches the widget: processing sets its controls on every
// frame, most of them to what they show already. Checked and visible states are compared with the
// widget, which the user changes too.
void TMainWindow::ShowControl(const std::string& Name) {
  // A name with no control state or no binding changes nothing and is not marked Applied.
  const TControlState* State = FForm->Controls.Find(Name);
  auto It = FBindings.find(Name);
  if (!State || It == FBindings.end()) return;
  TBinding& B = It->second;
  const TControlState& S = *State;
  const TControlState& Old = B.Shown;
  // All forces every compared property on the first showing, when Shown holds nothing real yet.
  const bool All = !B.Applied;
  if (QAction* Action = B.Action) {
    if (All || Old.Caption != S.Caption) Action->setText(Text(S.Caption));
    if (Action->isCheckable() && Action->isChecked() != S.Checked) Action->setChecked(S.Checked);
    if (Action->isEnabled() != S.Enabled) Action->setEnabled(S.Enabled);
    if (Action->isVisible() != S.Visible) Action->setVisible(S.Visible);
  }
  if (QWidget* W = B.Widget) {
    auto* Label = qobject_cast<QLabel*>(W);
    // The caption goes to the first fitting target: a label, a line edit, the wrapped caption
    // label, or a button. An empty caption never clears a button's text.
    if (All || Old.Caption != S.Caption) {
      if (Label)
        Label->setText(Text(S.Caption));
      else if (auto* Edit = qobject_cast<QLineEdit*>(W))
        Edit->setText(Text(S.Caption));
      else if (auto* Shown = W->property(kCaptionLabelProperty).value<QLabel*>())
        Shown->setText(Text(S.Caption));
      else if (auto* Button = qobject_cast<QAbstractButton*>(W); Button && !S.Caption.empty())
        Button->setText(Text(S.Caption));
    }
    if (Label && (All || Old.Bold != S.Bold || Old.StrikeOut != S.StrikeOut)) {
      QFont Font = Label->font();
      Font.setBold(S.Bold);
      Font.setStrikeOut(S.StrikeOut);
      Label->setFont(Font);
    }
    if (Label && (All || Old.FontColor != S.FontColor)) ApplyTextColour(*Label, S.FontColor);
    if (B.Coloured && (All || Old.Color != S.Color)) {
      W->setAutoFillBackground(true);
      // Line edits show the colour in their Base role, other widgets in Window; autofill makes the
      // background show at all.
      ApplyColour(*W, qobject_cast<QLineEdit*>(W) ? QPalette::Base : QPalette::Window, S.Color);
    }
    // Checked, enabled and visible are compared with the widget, not with Shown, because the user
    // changes them too.
    if (auto* Button = qobject_cast<QAbstractButton*>(W); Button && Button->isCheckable() && Button->isChecked() != S.Checked)
      Button->setChecked(S.Checked);
    // A value with no matching button leaves the checked item as it is.
    if (B.Items && B.Items->checkedId() != S.Value)
      if (QAbstractButton* Item = B.Items->button(S.Value)) Item->setChecked(true);
    // WA_Disabled equal to S.Enabled means the two differ, e.g. a widget disabled while S.Enabled
    // is true gets setEnabled(true).
    if (W->testAttribute(Qt::WA_Disabled) == S.Enabled) W->setEnabled(S.Enabled);
    // With ShowHint false the tooltip is cleared even when Hint has text.
    if (All || Old.Hint != S.Hint || Old.ShowHint != S.ShowHint) W->setToolTip(S.ShowHint ? Text(S.Hint) : QString());
    // isHidden equal to S.Visible means they differ, so only a change calls setVisible.
    if (W->isHidden() == S.Visible) W->setVisible(S.Visible);
  }
  B.Shown = S;
  B.Applied = true;
}

void TMainWindow::ShowAllControls() {
  // Names without a control state fall out at ShowControl's first check.
  for (const auto& [Name, Binding] : FBindings) ShowControl(Name);
}

bool TMainWindow::ChooseColour(TRGB& Colour) {
  const QColor Chosen = QColorDialog::getColor(ColorOf(Colour), DialogParent());
  // A cancelled dialog gives an invalid colour: the result is false and Colour is left unchanged.
  if (!Chosen.isValid()) return false;
  Colour = TRGB{static_cast<uint8_t>(Chosen.red()), static_cast<uint8_t>(Chosen.green()), static_cast<uint8_t>(Chosen.blue())};
  return true;
}

// ---- Pictures and runs ----

QImage TMainWindow::Screenshot() {
  // grab() leaves out the viewer's OpenGL content, so its framebuffer is drawn over the picture.
  // The position is scaled to device pixels, e.g. (270, 10) at ratio 2 becomes (540, 20).
  QImage Picture = grab().toImage();
  if (FViewer && FViewer->isVisible()) {
    QPainter Painter(&Picture);
    const QPoint At = FViewer->mapTo(this, QPoint(0, 0)) * Picture.devicePixelRatio();
    Painter.drawImage(At, FViewer->grabFramebuffer());
    // The erase button lies over the viewer, so it is rendered again on top of the drawn
    // framebuffer.
    if (FEraseButton->isVisible()) FEraseButton->render(&Painter, FEraseButton->mapTo(this, QPoint(0, 0)));
  }
  return Picture;
}

bool TMainWindow::SaveScreenshot(const QString& File) {
  const QImage Picture = Screenshot();
  // An empty picture returns false without trying to save.
  return !Picture.isNull() && Picture.save(File, "PNG");
}

void TMainWindow::AddMenuAction(const std::string& Name, QAction* Action) {
  Action->setObjectName(Text(Name));
  // Binds an action built elsewhere under Name, so ShowControl treats it like a menu item.
  FBindings[Name].Action = Action;
}

// --- IMainWindowHost ---

TWindowPlacement TMainWindow::Placement() const { return TWindowPlacement{x(), y(), width(), height(), isMaximized()}; }

void TMainWindow::MoveTo(int Left, int Top) { move(Left, Top); }

void TMainWindow::Resize(int Width, int Height) { resize(Width, Height); }

// Adds the maximized flag and keeps the window's other state bits.
void TMainWindow::Maximize() { setWindowState(windowState() | Qt::WindowMaximized); }

// True only when some screen contains the point.
bool TMainWindow::MonitorContains(int X, int Y) const { return QGuiApplication::screenAt(QPoint(X, Y)) != nullptr; }

int TMainWindow::PixelsPerInch() const { return logicalDpiY(); }

void TMainWindow::SetCaption(const std::string& Caption) { setWindowTitle(Text(Caption)); }

void TMainWindow::ShowForm(TFormId Form, bool Modal) {
  QWidget* Window = FormWindow(Form);
  // An unknown form, or the main window itself, is ignored.
  if (!Window || Window == this) return;
  // Only a QDialog can be modal here; exec blocks until it closes. Any other window asked for as
  // modal is shown normally.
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

void TMainWindow::CloseForm(TFormId Form) {
  QWidget* Window = FormWindow(Form);
  if (Window && Window != this) Window->close();
}

// ---- Dialogs ----

// The dialogs belong to the window in front, so that they open over the window that asked.
QWidget* TMainWindow::DialogParent() {
  QWidget* Active = QApplication::activeWindow();
  // With no active window the dialogs open over the main window.
  return Active ? Active : this;
}

static std::optional<std::string> RunFileDialog(QWidget* Parent, const TFileDialog& Choice, bool Save) {
  QFileDialog Dialog(Parent);
  Dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts any name; opening needs a file that exists.
  Dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  Dialog.setNameFilter(Text(Choice.Filter));
  if (!Choice.Suffix.empty()) Dialog.setDefaultSuffix(Text(Choice.Suffix));
  if (!Choice.Suggested.empty()) Dialog.selectFile(Text(Choice.Suggested));
  // Cancelling, or accepting with nothing selected, gives nullopt; otherwise the first selected
  // file is returned.
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
  return Dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> TMainWindow::ChooseOpenFile(const TFileDialog& Dialog) {
  return RunFileDialog(DialogParent(), Dialog, false);
}

std::optional<std::string> TMainWindow::ChooseSaveFile(const TFileDialog& Dialog) {
  return RunFileDialog(DialogParent(), Dialog, true);
}

bool TMainWindow::OpenUrl(const std::string& Url) { return QDesktopServices::openUrl(QUrl(Text(Url))); }

bool TMainWindow::FormShowing(TFormId Form) const {
  const QWidget* Window = FormWindow(Form);
  // The main window is never reported as a showing form.
  return Window && Window != this && Window->isVisible();
}

// --- Events ---

void TMainWindow::closeEvent(QCloseEvent* Event) {
  // When the logic refuses, the event is ignored and the window stays open.
  if (!FForm->FormCloseQuery()) {
    Event->ignore();
    return;
  }
  FForm->FormClose();
  Event->accept();
  // Closed is emitted only after the logic's FormClose and the accept.
  emit Closed();
}

void TMainWindow::changeEvent(QEvent* Event) {
  // FormActivate runs only when the window gains activation, not when it loses it.
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FForm->FormActivate();
  // On maximizing, the logic gets the view area's size as it stands when the state change arrives.
  if (Event->type() == QEvent::WindowStateChange && isMaximized()) FForm->ViewControl.FormResize(FViewArea->width(), FViewArea->height());
  QMainWindow::changeEvent(Event);
}

// Which Shift keys are held, from the key symbols of the windowing system.
void TMainWindow::TrackShiftKeys(const QKeyEvent& Key) {
  // A press sets the flag of its key and a release clears it; any other key leaves both flags as
  // they are.
  const bool Down = Key.type() == QEvent::KeyPress;
  if (Key.nativeVirtualKey() == kLeftShiftKey) FLeftShift = Down;
  if (Key.nativeVirtualKey() == kRightShiftKey) FRightShift = Down;
}

bool TMainWindow::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type Type = Event->type();
  if (Type == QEvent::KeyPress || Type == QEvent::KeyRelease) {
    // A key event reaches the filter once for each widget it propagates to; the first receiver
    // is the focus widget, or the active window when none has the focus.
    QWidget* FirstReceiver = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    const auto& Key = static_cast<const QKeyEvent&>(*Event);
    // Auto-repeats are skipped, so holding a key does not toggle or fire again. Holding one Shift
    // and pressing the other triggers the engineering key; each further fresh press while both are
    // held triggers it again.
    if (Watched == FirstReceiver && !Key.isAutoRepeat()) {
      TrackShiftKeys(Key);
      if (Type == QEvent::KeyPress && FLeftShift && FRightShift) FForm->Engineering.EngineeringKeyDown();
    }
  }
  // Both are watched through their own filters and the application's; Watched is matched by
  // binding name. A release on the panel or its label runs the setup button's action.
  if (Type == QEvent::MouseButtonRelease && (Watched == ControlWidget(MainCtl::CtPanel) || Watched == ControlWidget(MainCtl::CtLabel)))
    FForm->CtPlugHandling.CtSetupButtonClick();
  // No event is consumed here; each goes on to its receiver.
  return QMainWindow::eventFilter(Watched, Event);
}
