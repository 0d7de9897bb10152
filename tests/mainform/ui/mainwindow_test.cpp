// The main window: caption, menus, the left panel, the binding to TMainForm's state, the other
// windows, the About box, the Simulation menu and closing.

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "../../link/FakeHid.h"
#include "common/IniFile.h"
#include "common/ui/VrlListBoxWidget.h"
#include "ctsetup/ui/CtSetupForm.h"
#include "link/CtTypes.h"
#include "common/ui/SimulatedMainWindow.h"
#include "link/HidApiController.h"
#include "link/ui/SendCommandsForm.h"
#include "logging/ui/LogForm.h"
#include "mainform/ui/AboutDialog.h"
#include "session/ui/AddressDialog.h"
#include "app/ui/SimulationMenu.h"
#include "mainform/ui/MainWindow.h"
#include "mainform/ui/VersionDlg.h"
#include "settings/ui/ALPCompDlg.h"
#include "settings/ui/SettingsForm.h"
#include "sim/SimHidApi.h"
#include "update/ui/WebUpdaterDialog.h"

namespace {

// Separators are always skipped. With VisibleOnly, hidden actions are skipped too.
QStringList ActionTexts(const QList<QAction*>& Actions, bool VisibleOnly = false) {
  QStringList Texts;
  for (QAction* a : Actions)
    if (!a->isSeparator() && (!VisibleOnly || a->isVisible())) Texts << a->text();
  return Texts;
}

// Returns the menu of the first bar item whose text matches exactly, or nullptr, so tests can also
// check that a menu is absent.
QMenu* SubMenu(QMenuBar* Bar, const QString& Title) {
  for (QAction* a : Bar->actions())
    if (a->text() == Title) return a->menu();
  return nullptr;
}

// Reads the display text of column 0 of each row, including the prefix the list puts before every
// item.
QStringList MessageTexts(const TMainWindow& Window) {
  QStringList Texts;
  const QAbstractItemModel* Model = Window.MessageList()->model();
  for (int Row = 0; Row < Model->rowCount(); ++Row) Texts << Model->index(Row, 0).data(Qt::DisplayRole).toString();
  return Texts;
}

// Returns null both when no widget has that name and when the widget is of another type.
template <typename T>
T* Control(TMainWindow& Window, const char* Name) {
  return qobject_cast<T*>(Window.ControlWidget(Name));
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    QVERIFY(FDataHome.isValid());
    // Points the data home at a temporary folder once, so the ini written on closing stays out of
    // the user's data.
    qputenv("XDG_DATA_HOME", FDataHome.path().toUtf8());
  }

  void init() {
    // A new fake controller for each test, so CTs plugged in one test do not carry over.
    FHid = std::make_unique<TFakeHidController>();
    // Every command succeeds; the CT runs the current firmware of its model (a UB40), so that a
    // plugged CT brings no question about its firmware.
    FHid->OnCheckOut = [](TFakeHidDevice& d) {
      d.Responder = [](TFakeHidDevice& Dev, const std::vector<uint8_t>& Report) {
        // Looks up the model from the device's product id. The dereference expects every fake CT's
        // id to map to a known model.
        const TCtModelInfo& Model = *CtModelInfo(CtModelOf(Dev.Info().ProductID));
        // The version reply echoes the request's second byte and carries the model's firmware high
        // byte first, then its build and release. For example, a firmware of 0x0123 is sent as
        // 0x01, 0x23.
        if (Report[2] == ctcmd::GetVersion)
          Dev.Queue({0x00, Report[1], 6, 0, 0, static_cast<uint8_t>(Model.Firmware >> 8),
                     static_cast<uint8_t>(Model.Firmware), Model.Build, Model.Release});
        else
          Dev.Queue({0x00, Report[1], 0x00});
      };
    };
  }

  void cleanup() {
    // The window is destroyed before the controller it was built with. The check then makes every
    // test fail if any prompt was asked.
    FWindow.reset();
    FHid.reset();
    QVERIFY(!FPrompt.Asked);
  }

  // Every link that the parts built before the main window are given afterwards is set.
  void realWindowLeavesNoLinkUnset() {
    TMainWindow& w = Create();
    const std::vector<std::string> Unset = w.Form().UnsetDependencies();
    // On failure, the message names the first unset link.
    QVERIFY2(Unset.empty(), Unset.empty() ? "" : Unset.front().c_str());
  }

  void captionCarriesTheVersion() {
    TMainWindow& w = Create();
    QVERIFY(w.windowTitle().startsWith("Virelo KTP8XX-R200 V"));
    QCOMPARE(w.windowTitle().toStdString(), w.Form().Caption());
    QCOMPARE(w.windowTitle(), QString("Virelo KTP8XX-R200 ") + QString::fromStdString(w.Form().Environment.AppVersion()));
  }

  void menuHasEveryItemWithItsCaption() {
    TMainWindow& w = Create();
    QMenuBar* Bar = w.menuBar();
    QCOMPARE(ActionTexts(Bar->actions()), (QStringList{"File", "Options", "Settings", "Help", "Updates Available"}));
    // Updates Available is in the bar but hidden until the updater makes it visible.
    QCOMPARE(ActionTexts(Bar->actions(), true), (QStringList{"File", "Options", "Settings", "Help"}));
    QCOMPARE(ActionTexts(SubMenu(Bar, "File")->actions()), (QStringList{"Open Virelo Flash Programmer", "Exit"}));
    QMenu* Options = SubMenu(Bar, "Options");
    QCOMPARE(ActionTexts(Options->actions()), (QStringList{"Processing options", "Set slave address", "Data Logging"}));
    // The processing speeds are the submenu of the first Options item.
    QMenu* Processing = Options->actions().first()->menu();
    QVERIFY(Processing);
    QCOMPARE(ActionTexts(Processing->actions()),
             (QStringList{"Slow (If the display is very non-responsive)", "Slow to medium", "Medium (Recommended)",
                          "Medium to fast", "Realtime (Default)"}));
    QStringList Checked;
    for (QAction* a : Processing->actions()) {
      QVERIFY(a->isCheckable());
      if (a->isChecked()) Checked << a->text();
    }
    // At start only "Medium (Recommended)" is checked.
    QCOMPARE(Checked, QStringList{"Medium (Recommended)"});
    QCOMPARE(ActionTexts(SubMenu(Bar, "Help")->actions()),
             (QStringList{"About", "Check for updates", "VRD512 - Setup And User Guide"}));
  }

  void menuItemsReachTheLogic() {
    TMainWindow& w = Create();
    // Triggering the widget's action and clicking through the form both keep the speed items
    // exclusive: checking one unchecks the other.
    w.MenuAction("Realtime1")->trigger();
    QCOMPARE(w.Form().Pacing.ProcessingSpeed(), TProcessingSpeed::Realtime);
    QVERIFY(w.MenuAction("Realtime1")->isChecked());
    QVERIFY(!w.MenuAction("Medium1")->isChecked());
    ClickMenuItem(w.Form(), "Slow1");
    QVERIFY(w.MenuAction("Slow1")->isChecked());
    QVERIFY(!w.MenuAction("Realtime1")->isChecked());
    w.MenuAction("Settings1")->trigger();
    QVERIFY(w.FormWindow(TFormId::SettingsForm)->isVisible());
    w.MenuAction("DataLogging1")->trigger();
    QVERIFY(w.FormWindow(TFormId::LogForm)->isVisible());
  }

  void leftPanelTopToBottom() {
    TMainWindow& w = Create();
    QStringList Titles;
    // The other windows are children of the main window, so findChildren also finds their group
    // boxes; comparing window() keeps only the main window's own.
    for (QGroupBox* Box : w.findChildren<QGroupBox*>())
      if (Box->window() == &w) Titles << Box->title();  // not those of the other windows
    QCOMPARE(Titles, (QStringList{"Streaming", "Messages", "Flags", "Gestures"}));
    QWidget* CtPanel = w.ControlWidget("CtPanel");
    QVERIFY(CtPanel);
    QVERIFY(CtPanel->isAncestorOf(w.ControlWidget("CtLabel")));
    QVERIFY(CtPanel->isAncestorOf(w.ControlWidget("CtSetupButton")));
    QCOMPARE(w.ControlWidget("CtSetupButton")->toolTip(), QString("Setup Configuration Tool"));
    QCOMPARE(Control<QPushButton>(w, "SetupButton")->text(), QString("Settings"));
    QCOMPARE(Control<QPushButton>(w, "StartButton")->text(), QString("Start"));
    QCOMPARE(Control<QPushButton>(w, "PauseButton")->text(), QString("Pause"));
    QVERIFY(!Control<QPushButton>(w, "PauseButton")->isEnabled());
    QCOMPARE(Control<QCheckBox>(w, "ManualSetupCheck")->text(), QString("Manual Start"));
    QVERIFY(w.MessageList()->parentWidget()->objectName() == "MessagesPanel");
    // The item height follows the screen: 18 above 96 dpi, 13 otherwise.
    QCOMPARE(w.MessageList()->ItemHeight(), w.logicalDpiY() > 96 ? 18 : 13);
    QCOMPARE(w.statusBar()->objectName(), QString("StatusPanel"));
    QVERIFY(w.findChild<QWidget*>("ViewArea"));
    // Top to bottom in the left panel.
    QLayout* Left = w.findChild<QWidget*>("LeftPanel")->layout();
    QStringList Order;
    // The order of the layout items is the top-to-bottom order on screen. Every item is expected
    // to hold a widget.
    for (int i = 0; i < Left->count(); ++i) Order << Left->itemAt(i)->widget()->objectName();
    QCOMPARE(Order, (QStringList{"CtPanel", "StreamingPanel", "MessagesPanel", "FlagsPanel", "GesturesPanel"}));
  }

  void noCTShowsTheNoDeviceText() {
    TMainWindow& w = Create();
    auto* CtLabel = Control<QLabel>(w, "CtLabel");
    QCOMPARE(CtLabel->text(), QString("No device(s) connected"));
    // With no CT the label is bold red, Start and CT setup are disabled, and the panel stays grey
    // (240).
    QCOMPARE(CtLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(CtLabel->font().bold());
    QVERIFY(!w.ControlWidget("StartButton")->isEnabled());
    QVERIFY(!w.ControlWidget("CtSetupButton")->isEnabled());
    QCOMPARE(w.ControlWidget("CtPanel")->palette().color(QPalette::Window), QColor(240, 240, 240));
  }

  void messageListAndCtAreaFollowPlugging() {
    TMainWindow& w = Create();
    FHid->Plug(FakeCT("/dev/a", "SN1", "CT A"));
    // Plugging a CT adds one connected message named by the device's text and puts that name in
    // the label.
    QCOMPARE(MessageTexts(w), QStringList{" Configuration Tool connected: CT A"});
    QCOMPARE(Control<QLabel>(w, "CtLabel")->text(), QString("CT A"));
    QVERIFY(w.ControlWidget("StartButton")->isEnabled());
    QVERIFY(w.ControlWidget("CtSetupButton")->isEnabled());
    FHid->Unplug("/dev/a");
    QCOMPARE(MessageTexts(w),
             (QStringList{" Configuration Tool connected: CT A", " Configuration Tool disconnected: CT A"}));
    w.Form().Session.MessageBox.VrlAddItem("Settings saved successfully", TVrlItemType::aInfo);
    QCOMPARE(MessageTexts(w).last(), QString(" Settings saved successfully"));
    // DeleteLast removes the item just added, leaving the two plug messages.
    w.Form().Session.MessageBox.DeleteLast();
    QCOMPARE(MessageTexts(w).size(), 2);
  }

  void controlStatesReachTheWidgets() {
    TMainWindow& w = Create();
    // Changes to the form's control states reach the widgets at once, with no further call from
    // the test.
    w.Form().Controls.SetCaption("StartButton", "Stop");
    QCOMPARE(Control<QPushButton>(w, "StartButton")->text(), QString("Stop"));
    w.Form().Controls.SetEnabled("PauseButton", true);
    QVERIFY(w.ControlWidget("PauseButton")->isEnabled());
    w.Form().Controls.Update("CtPanel", [](TControlState& c) { c.Color = TRGB{255, 206, 206}; });
    QCOMPARE(w.ControlWidget("CtPanel")->palette().color(QPalette::Window), QColor(255, 206, 206));
    w.Form().Controls.SetVisible("UpdatesAvailable1", true);
    QVERIFY(w.MenuAction("UpdatesAvailable1")->isVisible());
  }

  void clickOnTheCtAreaOpensTheSetupWindow() {
    // The CT is plugged before the window is made, so the label starts clickable. The window must
    // be shown and exposed for the mouse click to land.
    FHid->Plug(FakeCT("/dev/a", "SN1", "CT A"));
    TMainWindow& w = Create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.ControlWidget("CtLabel"), Qt::LeftButton);
    QVERIFY(w.FormWindow(TFormId::CtSetupForm)->isVisible());
  }

  void otherWindowsInTheirOrder() {
    TMainWindow& w = Create();
    QCOMPARE(w.FormWindow(TFormId::MainForm), &w);
    // Every entry of Forms() has a window named by its Instance and starts hidden. Captions are
    // checked for every form except the main one.
    for (const TFormInfo& Info : Forms()) {
      QWidget* Window = w.FormWindow(Info.Id);
      QVERIFY(Window);
      QCOMPARE(Window->objectName(), QString(Info.Instance));
      if (Info.Id != TFormId::MainForm) QCOMPARE(Window->windowTitle(), QString(Info.Caption));
      QVERIFY(!Window->isVisible());
    }
    QVERIFY(dynamic_cast<TCtSetupWindow*>(w.FormWindow(TFormId::CtSetupForm)));
    QVERIFY(dynamic_cast<TSendCommandsWindow*>(w.FormWindow(TFormId::SendCommands)));
    QVERIFY(dynamic_cast<TSettingsWindow*>(w.FormWindow(TFormId::SettingsForm)));
    QVERIFY(dynamic_cast<TVersionWindow*>(w.FormWindow(TFormId::VersionDlg)));
    QVERIFY(dynamic_cast<TALPCompWindow*>(w.FormWindow(TFormId::ALPCompDlg)));
    QVERIFY(dynamic_cast<TAddressWindow*>(w.FormWindow(TFormId::AddressDialog)));
    QVERIFY(dynamic_cast<TWebUpdaterWindow*>(w.FormWindow(TFormId::WebUpdaterDialog)));
    QVERIFY(dynamic_cast<TAboutWindow*>(w.FormWindow(TFormId::AboutDialog)));
    QVERIFY(dynamic_cast<TLogWindow*>(w.FormWindow(TFormId::LogForm)));
    // Created one after the other, in this order, as children of the main window.
    QList<QWidget*> Created;
    // Only direct children that are top-level windows are collected. The main window is not its
    // own child, so there are kFormCount - 1, and they match entries 1 onward of Forms() in
    // creation order.
    for (QObject* Child : w.children())
      if (auto* Window = qobject_cast<QWidget*>(Child); Window && Window->isWindow()) Created << Window;
    QCOMPARE(Created.size(), kFormCount - 1);
    for (int i = 1; i < kFormCount; ++i) QCOMPARE(Created[i - 1], w.FormWindow(Forms()[i].Id));
  }

  void aboutBox() {
    TMainWindow& w = Create();
    auto* About = dynamic_cast<TAboutWindow*>(w.FormWindow(TFormId::AboutDialog));
    QVERIFY(About);
    QCOMPARE(About->size(), QSize(335, 230));
    QVERIFY(!About->Image1()->pixmap().isNull());
    QCOMPARE(About->Image1()->toolTip(), QString("https://www.virelo.example"));
    QCOMPARE(About->CheckUpdateButton()->text(), QString("Check For Updates"));
    QVERIFY(About->CheckUpdateButton()->isHidden());
    // The info label is filled when the form is activated.
    w.Form().FormActivate();
    QVERIFY(About->InfoLabel()->text().startsWith("KTP8XX-R200 GUI \nVersion " + QString::fromStdString(w.Form().Environment.AppVersion()) + "\n"));
    QCOMPARE(About->SiteLabel()->text(), QString("https://www.virelo.example"));
    QVERIFY(About->SiteLabel()->font().bold());
    // The Check For Updates button is hidden until Timer2Timer runs.
    w.Form().Timer2Timer();
    QVERIFY(!About->CheckUpdateButton()->isHidden());
  }

  void simulationMenuPlugsAndUnplugs() {
    THidApiControllerOptions NoMonitor;
    // With polling off and no udev, devices come and go only through the Simulation menu.
    NoMonitor.HotPlugPollMs = 0;
    NoMonitor.TryUdev = false;
    THidApiController Controller(SimHidApi(), NoMonitor);
    {
      TMainWindow w(Controller, FPrompt);
      TSimulationMenu Menu(w, TSimulationOptions{true, {}});
      QMenu* Simulation = SubMenu(w.menuBar(), "Simulation");
      QVERIFY(Simulation);
      QCOMPARE(ActionTexts(Simulation->actions()), (QStringList{"Plug simulated CT", "Unplug simulated CT"}));
      // Unplug stays disabled until a simulated CT is plugged, and is disabled again after
      // unplugging.
      QVERIFY(!w.MenuAction("UnplugSimulatedCT")->isEnabled());
      w.MenuAction("PlugSimulatedCT")->trigger();
      QCOMPARE(Control<QLabel>(w, "CtLabel")->text(), QString("Virelo CT210"));
      QCOMPARE(MessageTexts(w), QStringList{" Configuration Tool connected: Virelo CT210"});
      QVERIFY(w.MenuAction("UnplugSimulatedCT")->isEnabled());
      w.MenuAction("UnplugSimulatedCT")->trigger();
      QCOMPARE(Control<QLabel>(w, "CtLabel")->text(), QString("No device(s) connected"));
      QCOMPARE(MessageTexts(w).size(), 2);
      QCOMPARE(MessageTexts(w).last(), QString(" Configuration Tool disconnected: Virelo CT210"));
      QVERIFY(!w.MenuAction("UnplugSimulatedCT")->isEnabled());
    }
  }

  void noSimulationMenuOnRealCTs() {
    TMainWindow& w = Create();
    QVERIFY(!SubMenu(w.menuBar(), "Simulation"));
    QVERIFY(!w.MenuAction("PlugSimulatedCT"));
  }

  void closingSavesTheStateAndEndsTheProgram() {
    TMainWindow& w = Create();
    w.Form().Timer2Timer();
    QSignalSpy Closed(&w, &TMainWindow::Closed);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Exit closes the window: Closed is emitted once, the form is marked closing, and the MainForm
    // section is written with its keys in this order.
    w.MenuAction("Exit1")->trigger();
    QCOMPARE(Closed.count(), 1);
    QVERIFY(w.Form().ViewControl.IsClosing());
    TIniFile Ini(w.Form().Environment.IniFilePath());
    QCOMPARE(Ini.ReadSection("MainForm"),
             (std::vector<std::string>{"Width", "Height", "Left", "Top", "State", "Updates", "Updates1"}));
    QCOMPARE(Ini.ReadInteger("MainForm", "Width", 0), w.width());
    // A window that is shown but not maximised is saved with State "Nor".
    QCOMPARE(Ini.ReadString("MainForm", "State", ""), std::string("Nor"));
  }

private:
  TMainWindow& Create() {
    // Each call replaces any earlier window, built on the shared fake controller and prompt.
    FWindow = std::make_unique<TMainWindow>(*FHid, FPrompt);
    return *FWindow;
  }

  QTemporaryDir FDataHome;
  // Any question asked is recorded and fails the test in cleanup.
  TNoQuestions FPrompt;
  std::unique_ptr<TFakeHidController> FHid;
  std::unique_ptr<TMainWindow> FWindow;
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
