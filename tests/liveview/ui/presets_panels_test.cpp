// The right-hand panels and the view area of the main window as widgets: every control with its
// caption, the binding to the logic's control states in both directions, and the places the
// layout gives them. No CT is needed: nothing here streams.

#include <QTimer>
#include <QColorDialog>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "common/ui/SimulatedMainWindow.h"
#include "link/HidApiController.h"
#include "mainform/ui/MainWindow.h"
#include "sim/SimHidApi.h"

namespace {

// Turns a layout rectangle given as Left, Top, Width and Height into a QRect, so the logic's
// layout can be compared directly with widget geometry.
QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width, R.Height); }

}  // namespace

// Each test gets a new simulated controller and main window from init, and cleanup destroys them
// again. Controls are reached by their names, both as widgets and as the logic's control states,
// so each test can act on one side and check the other.
class PresetsPanelsTest : public QObject {
  Q_OBJECT

private:
  // Used as XDG_DATA_HOME in initTestCase, so whatever the window stores under the data home goes
  // into a temporary directory that is removed with the test object.
  QTemporaryDir FData;
  std::unique_ptr<THidApiController> FController;
  // cleanup checks that Asked is still false, so any test that makes the window put a question to
  // the user fails.
  TNoQuestions FPrompt;
  // Declared after the controller it is built on; cleanup resets the window first so it never
  // outlives the controller.
  std::unique_ptr<TMainWindow> FWindow;

  // The logic behind the window; tests change state here to check that the widgets follow.
  TMainForm& Form() { return FWindow->Form(); }

  template <typename T>
  T* Widget(const char* Name) {
    // qobject_cast returns null both when no widget has that name and when it is of another type;
    // the warning names the control, so a failing QVERIFY on the result can be traced.
    auto* W = qobject_cast<T*>(FWindow->ControlWidget(Name));
    if (!W) qWarning("no %s", Name);
    return W;
  }

  // Looks through every radio button under the group's widget for an exact caption match. Captions
  // keep Qt's doubled ampersand, e.g. "Counts && References", because text() returns the caption
  // as set. Returns null if nothing matches.
  QAbstractButton* RadioItem(const char* Group, const QString& Caption) {
    for (QRadioButton* Radio : FWindow->ControlWidget(Group)->findChildren<QRadioButton*>())
      if (Radio->text() == Caption) return Radio;
    return nullptr;
  }

  // The preset and drawing controls as the running state has them.
  void EnableViewControls() {
    // Enables these controls through the logic's control states rather than on the widgets, as the
    // running state would; the widgets take on the change themselves.
    for (const char* Name : {"Pre2DDefButton", "Pre2DBasicButton", "Pre2DAdvButton", "Pre2DXYButton", "Pre3DDefButton",
                             "Pre3DBasicButton", "Pre3DAdvButton", "Ind2DCheck", "TouchStrengthCheck",
                             "ResetViewButton", "CustomSetupButton", "EnALPButton"})
      Form().Controls.SetEnabled(Name, true);
  }

private slots:
  void initTestCase() {
    QVERIFY(FData.isValid());
    // Set before any window exists, so the first window already uses the temporary data directory.
    qputenv("XDG_DATA_HOME", FData.path().toUtf8());
  }

  void init() {
    // A fresh controller for each test, so no test sees state left over from another.
    FController = std::make_unique<THidApiController>(SimHidApi(), THidApiControllerOptions{0, false});
    FWindow = std::make_unique<TMainWindow>(*FController, FPrompt);
  }

  void cleanup() {
    // The window goes before the controller it refers to; the prompt check comes last, once
    // nothing can ask any more.
    FWindow.reset();
    FController.reset();
    QVERIFY(!FPrompt.Asked);
  }

  void everyControlWithItsCaption() {
    const std::pair<const char*, const char*> Buttons[] = {
        {"ControlSpeedButton", "Control"},   {"XYSpeedButton", "XY"},           {"ALPSpeedButton", "ALP CH"},
        {"Pre2DDefButton", "Minimum"},       {"Pre2DBasicButton", "Basic"},     {"Pre2DAdvButton", "Advanced"},
        {"Pre2DXYButton", "XY Drawing"},     {"Pre3DDefButton", "Minimum"},     {"Pre3DBasicButton", "Basic"},
        {"Pre3DAdvButton", "Advanced"},      {"Ind2DCheck", "Indicators"},      {"ResetViewButton", "Reset View"},
        {"CustomSetupButton", "Custom Setup"}, {"Button9", "Reset View"},       {"Button6", "<-- Back to Presets"},
        {"DrawDisRadio", "Drawing Disabled"}, {"LineDrawCheck", "Line Draw"},   {"IndicatorsRadio", "Indicators"},
        {"RelativeRadio", "Relative"},       {"DiamondCheck", "Show Diamond Grid"},
        {"ActiveAreaCheck", "Show Active Drawing Area"}, {"HideChCheck", "Hide Channels"},
        {"FullCanvCheck", "Use Full Canvas"}, {"EnALPButton", "Enable ALP Channel"}};
    for (const auto& [Name, Caption] : Buttons) {
      QAbstractButton* Button = Widget<QAbstractButton>(Name);
      QVERIFY(Button);
      QCOMPARE(Button->text(), QString(Caption));
    }
    // The check box carries no label of its own: its caption is a separate label somewhere in the
    // client control panel, searched for below.
    QVERIFY(FWindow->ControlWidget("TouchStrengthCheck")->findChildren<QLabel*>().isEmpty());
    bool CaptionShown = false;
    for (QLabel* Label : FWindow->ControlWidget("ClientControlPanel")->findChildren<QLabel*>())
      CaptionShown |= Label->text() == "Use 'Touch Strength' to determine line draw thickness";
    QVERIFY(CaptionShown);
    for (const char* Item : {"None", "Counts", "References", "Counts && References", "(Col, Row)", "Deltas"})
      QVERIFY2(RadioItem("TextDispRadio", Item), Item);
    QVERIFY(RadioItem("Dis2D3DRadio", "3D"));
    QVERIFY(RadioItem("Dis2D3DRadio", "2D")->isChecked());
    QVERIFY(RadioItem("TextDispRadio", "None")->isChecked());
    QVERIFY(Widget<QRadioButton>("DrawDisRadio")->isChecked());
    // Five touch points numbered from 1, each with a panel and four edits whose names are built
    // from the number.
    for (int Point = 1; Point <= 5; ++Point)
      for (const QString& Name : {QString("XY%1Panel"), QString("x%1Edit"), QString("y%1Edit"), QString("ts%1Edit"),
                                  QString("Area%1Edit")})
        QVERIFY2(FWindow->ControlWidget(Name.arg(Point).toStdString()), qPrintable(Name.arg(Point)));
    // Ten ALP receivers numbered from 0, each with an edit and a label captioned "Rx" plus its
    // number.
    for (int Rx = 0; Rx < 10; ++Rx) {
      QVERIFY(Widget<QLineEdit>(qPrintable(QString("ALPCount%1Edit").arg(Rx))));
      QCOMPARE(Widget<QLabel>(qPrintable(QString("ALPCount%1Label").arg(Rx)))->text(), QString("Rx%1").arg(Rx));
    }
    for (const char* Name : {"RelX1Edit", "RelY1Edit", "ALPCs0Edit", "ALPLTAs0Edit"}) QVERIFY(Widget<QLineEdit>(Name));
    QCOMPARE(Widget<QLabel>("ALPStatusLabel")->text(), QString("ALP Channel Inactive"));
    QCOMPARE(Widget<QLabel>("PresetPanel")->text(), QString("Preset : 2D - Default"));
    QCOMPARE(Widget<QPushButton>("Pre2DAdvButton")->toolTip(), QString("Counts, References, Drawing, Diamonds && Active Area"));
    QCOMPARE(FWindow->ControlWidget("EraseButton")->toolTip(), QString("Clear Drawing Canvas"));
  }

  void viewControlsWaitForTheStream() {
    // Before streaming, these controls start out disabled in a new window.
    for (const char* Name : {"Pre2DBasicButton", "Pre3DAdvButton", "Ind2DCheck", "TouchStrengthCheck", "CustomSetupButton"})
      QVERIFY2(!FWindow->ControlWidget(Name)->isEnabled(), Name);
    EnableViewControls();
    QVERIFY(FWindow->ControlWidget("Pre2DBasicButton")->isEnabled());
  }

  void speedButtonsSwitchThePanels() {
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QWidget* Presets = FWindow->ControlWidget("ClientControlPanel");
    QWidget* Points = FWindow->ControlWidget("XYPanel");
    QVERIFY(Presets->isVisible());
    QVERIFY(!Points->isVisible());
    // A real mouse click, so the window must be shown and exposed first.
    QTest::mouseClick(Widget<QToolButton>("XYSpeedButton"), Qt::LeftButton);
    QVERIFY(Points->isVisible());
    QVERIFY(!Presets->isVisible());
    QVERIFY(Widget<QToolButton>("XYSpeedButton")->isChecked());
    // A second click on the pressed button keeps it down.
    QTest::mouseClick(Widget<QToolButton>("XYSpeedButton"), Qt::LeftButton);
    QVERIFY(Widget<QToolButton>("XYSpeedButton")->isChecked());
    QVERIFY(!Widget<QToolButton>("ControlSpeedButton")->isChecked());
    // The two panels sit in the same place and take turns being visible.
    QCOMPARE(Points->geometry(), Presets->geometry());
    EnableViewControls();
    QTest::mouseClick(Widget<QToolButton>("ControlSpeedButton"), Qt::LeftButton);
    // Clicking does nothing on a disabled button, so this relies on EnableViewControls having
    // enabled Custom Setup.
    QTest::mouseClick(Widget<QPushButton>("CustomSetupButton"), Qt::LeftButton);
    QVERIFY(FWindow->ControlWidget("ControlPanel")->isVisible());
    QVERIFY(!Presets->isVisible());
    // The back button returns from the custom setup panel to the presets.
    QTest::mouseClick(Widget<QPushButton>("Button6"), Qt::LeftButton);
    QVERIFY(Presets->isVisible());
  }

  void presetButtonReachesTheLogicAndItsControlsFollow() {
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    EnableViewControls();
    QTest::mouseClick(Widget<QPushButton>("Pre2DAdvButton"), Qt::LeftButton);
    // One preset click sets the caption, the text display, the grid and area checks and the
    // drawing mode together.
    QCOMPARE(Widget<QLabel>("PresetPanel")->text(), QString("Preset : 2D - Advanced"));
    QVERIFY(RadioItem("TextDispRadio", "Counts && References")->isChecked());
    QVERIFY(Widget<QCheckBox>("DiamondCheck")->isChecked());
    QVERIFY(Widget<QCheckBox>("ActiveAreaCheck")->isChecked());
    QVERIFY(Widget<QRadioButton>("LineDrawCheck")->isChecked());

    // click() emits the button's signals without a mouse event, so the check reaches the logic
    // even though no position is given.
    Widget<QCheckBox>("Ind2DCheck")->click();
    QVERIFY(Form().Controls["Ind2DCheck"].Checked);
    QVERIFY(Widget<QRadioButton>("IndicatorsRadio")->isChecked());

    // Picking a text display by hand makes the preset custom and also sets the matching check on
    // the settings form.
    RadioItem("TextDispRadio", "Deltas")->click();
    QCOMPARE(Form().Controls["TextDispRadio"].Value, static_cast<int>(TTextDisplay::Deltas));
    QVERIFY(Form().SettingsForm.Controls["StrDeltaCheck"].Checked);
    QCOMPARE(Widget<QLabel>("PresetPanel")->text(), QString("Preset : 2D - Custom"));

    // 3D takes the drawing away: the widgets follow the logic's answer.
    RadioItem("Dis2D3DRadio", "3D")->click();
    QVERIFY(Form().ViewControl.HeightsShown());
    QVERIFY(Widget<QRadioButton>("DrawDisRadio")->isChecked());
    QCOMPARE(Widget<QLabel>("PresetPanel")->text(), QString("Preset : 3D - Custom"));
  }

  void touchPointValuesAndColoursReachThePanels() {
    // A colour set in the logic shows up in the panel's Window palette role; for the edit below it
    // shows up in the Base role.
    Form().Controls.Update("XY2Panel", [](TControlState& c) { c.Color = TRGB{2, 116, 230}; });
    Form().Controls.SetCaption("x2Edit", "412");
    QCOMPARE(FWindow->ControlWidget("XY2Panel")->palette().color(QPalette::Window), QColor(2, 116, 230));
    QCOMPARE(Widget<QLineEdit>("x2Edit")->text(), QString("412"));
    Form().Controls.Update("ALPCs0Edit", [](TControlState& c) { c.Color = TRGB{166, 202, 240}; });
    QCOMPARE(FWindow->ControlWidget("ALPCs0Edit")->palette().color(QPalette::Base), QColor(166, 202, 240));

    // The colour dialog opens over the window; the user picks a colour and presses OK.
    bool Chosen = false;
    // The timer fires only once the colour dialog's own event loop is running, because the
    // double-click below blocks until the dialog closes. If no modal widget is active at that
    // moment, Chosen stays false and the test fails.
    QTimer::singleShot(0, [&Chosen] {
      auto* Dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      if (!Dialog) return;
      Chosen = true;
      Dialog->setCurrentColor(QColor(1, 2, 3));
      Dialog->accept();
    });
    // Double-clicking point 4's edit opens the colour dialog for that point; its colour is stored
    // at index 3 of the touch colours.
    QTest::mouseDClick(Widget<QLineEdit>("y4Edit"), Qt::LeftButton);
    QVERIFY(Chosen);
    QCOMPARE(Form().TouchColours.Colours()[3], (TRGB{1, 2, 3}));
  }

  void indicationsAreGreyUntilLit() {
    QLabel* Palm = Widget<QLabel>("PalmRejectLabel");
    QCOMPARE(Palm->text(), QString("Palm Reject"));
    QVERIFY(!Palm->isEnabled());
    Form().Controls.SetEnabled("PalmRejectLabel", true);
    QVERIFY(Palm->isEnabled());
    // Enabling the label alone changes nothing visible unless the disabled and active text colours
    // in its palette differ.
    QVERIFY(Palm->palette().color(QPalette::Disabled, QPalette::WindowText) !=
            Palm->palette().color(QPalette::Active, QPalette::WindowText));
  }

  void bothShiftKeysSwitchTheEngineeringMode() {
    FWindow->show();
    FWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
    // Both keys report Qt::Key_Shift, so only the native virtual key passed in Symbol tells left
    // and right apart; the scan code and native modifiers are left at zero.
    const auto Key = [](QEvent::Type Type, quint32 Symbol) {
      // Keys go to the focused widget when there is one, otherwise to the active window, as real
      // key presses would.
      QWidget* Receiver = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
      QKeyEvent Event(Type, Qt::Key_Shift, Qt::ShiftModifier, 0, Symbol, 0);
      QApplication::sendEvent(Receiver, &Event);
    };
    // X11 keysym values for the left and right Shift keys.
    constexpr quint32 LeftShift = 0xFFE1, RightShift = 0xFFE2;
    TControlStates& Settings = Form().SettingsForm.Controls;
    // Holding one Shift key is not enough; the mode switches only when the second one goes down
    // while the first is held.
    Key(QEvent::KeyPress, LeftShift);
    QVERIFY2(!Settings["EngineeringNavButton"].Visible, "one Shift key is not enough");
    Key(QEvent::KeyPress, RightShift);
    QVERIFY(Settings["EngineeringNavButton"].Visible);
    QVERIFY(FWindow->FormWindow(TFormId::SettingsForm)->isVisible());
    // Both keys are released and pressed again in the other order: the second press of both
    // switches the mode back off.
    Key(QEvent::KeyRelease, RightShift);
    Key(QEvent::KeyRelease, LeftShift);
    Key(QEvent::KeyPress, RightShift);
    Key(QEvent::KeyPress, LeftShift);
    QVERIFY(!Settings["EngineeringNavButton"].Visible);
  }

  void viewAreaFollowsTheLayout() {
    FWindow->resize(1400, 900);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QWidget* Area = FWindow->findChild<QWidget*>("ViewArea");
    const TViewAreaLayout& L = Form().ViewControl.Area.Layout();
    // The logic's layout is computed for the view area's actual size once the window is shown at
    // 1400 by 900.
    QCOMPARE(L.Width, Area->width());
    QCOMPARE(L.Height, Area->height());
    QCOMPARE(FWindow->ControlWidget("ButtonPanel")->geometry(), ToQRect(L.ButtonPanel));
    QCOMPARE(FWindow->ControlWidget("ClientControlPanel")->geometry(), ToQRect(L.RightPanels));
    QWidget* Container = FWindow->findChild<QWidget*>("ContainerPanel");
    QCOMPARE(Container->geometry(), ToQRect(L.ContainerPanel));
    QCOMPARE(FWindow->findChild<QWidget*>("Panel2")->geometry(), ToQRect(L.Panel2));
    // The right panels end Spacing2 short of the view area's right edge.
    QCOMPARE(L.RightPanels.Right(), Area->width() - Form().ViewControl.Area.Design().Spacing2);
    // The unflipped viewer keeps 2 wide to 3 high.
    QVERIFY(std::abs(L.Panel2.Width * 3 - L.Panel2.Height * 2) <= 3);
  }
};

// Creates the application the widgets need and runs every private slot as a test.
QTEST_MAIN(PresetsPanelsTest)
#include "presets_panels_test.moc"
