// The "Settings" window over the main window and a simulated CT: navigation and header, the
// pending-change indication on "Undo" and "Apply" with the device off and on, "Clear Selection",
// the engineering page, the Channels page's container and Apply from the window.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "common/ui/SimulatedMainWindow.h"
#include "settings/ui/SettingsForm.h"
#include "common/ui/UiWait.h"

namespace {

// Reads the Window role of the widget's palette rather than rendered pixels, so the panel colours
// checked below are whatever the window set in that palette.
QColor Background(QWidget* Widget) { return Widget->palette().color(QPalette::Window); }

}  // namespace

// Each test opens the simulated main window in init and closes it in cleanup, so no window,
// session or pending change carries over from one test to the next.
class SettingsWindowTest : public QObject {
  Q_OBJECT

private:
  // initTestCase points XDG_DATA_HOME at this folder, so files the program writes while the tests
  // run go there and are deleted along with the folder.
  QTemporaryDir FData;
  TSimulatedMainWindow FSim{TModalResult::mrNo};

  TMainForm& Form() { return FSim.Window->Form(); }
  // The static_cast relies on the SettingsForm window being a TSettingsWindow.
  TSettingsWindow& Settings() { return *static_cast<TSettingsWindow*>(FSim.Window->FormWindow(TFormId::SettingsForm)); }
  template <typename T>
  T* Control(const char* Name) {
    // Yields null when no control has that name or it is not a T; only SetSpin checks for that,
    // and the other callers dereference the result directly.
    return qobject_cast<T*>(Settings().Control(Name));
  }

  void OpenSettings() {
    // Goes through the form's own menu handler, then waits until the window is really on screen,
    // because visibility checks on an unexposed window would fail.
    Form().Settings1Click();
    QVERIFY(QTest::qWaitForWindowExposed(&Settings()));
  }

  // A session on the simulated CT, its settings read from the chip.
  void StartSession() {
    Form().SessionHost.StartButtonClick();
    QCOMPARE(Form().Session.StartResult, TSession::TStartResult::Running);
    // The pages show the chip's values only after the transfer has finished reading, so every test
    // that edits a value waits for this first.
    QVERIFY(QTest::qWaitFor([this] { return !Form().Session.Transfer.Reading(); }, kWaitMs));
    // A freshly read session must start with nothing pending, since later checks compare against
    // this baseline.
    QVERIFY(!Form().SettingsForm.Model.AnyChanged());
  }

  void ClickNav(TSettingsPage Page) { QTest::mouseClick(Control<QAbstractButton>(SettingsPageInfo(Page).NavButton), Qt::LeftButton); }

  // The spin as the user would change it: a step up, or a value typed in.
  void SetSpin(const char* Name, int Value) {
    QSpinBox* Spin = Control<QSpinBox>(Name);
    QVERIFY(Spin);
    // setValue emits the same valueChanged signal as a step or typed text, so the window's change
    // tracking reacts as it would to the user.
    Spin->setValue(Value);
  }

  // Both buttons disabled, both panels back to the neutral grey 206,206,206, and the change label
  // hidden: this is the "nothing pending" look.
  void VerifyIdle() {
    QVERIFY(!Control<QPushButton>("ApplyButton")->isEnabled());
    QVERIFY(!Control<QPushButton>("CancelButton")->isEnabled());
    QCOMPARE(Background(Settings().Control("ApplyPanel")), QColor(206, 206, 206));
    QCOMPARE(Background(Settings().Control("CancelPanel")), QColor(206, 206, 206));
    QVERIFY(Control<QLabel>("ChangeLabel")->isHidden());
  }

private slots:
  void initTestCase() {
    QVERIFY(FData.isValid());
    qputenv("XDG_DATA_HOME", FData.path().toUtf8());
  }

  void init() {
    FSim.Open();
  }

  void cleanup() {
    FSim.Close();
    // No test in this class is expected to raise a question, so any prompt shown during a test
    // fails it here.
    QVERIFY(!FSim.Prompt.Asked);
  }

  // Runs without OpenSettings: the window and its controls exist before it is shown, and each
  // stacked page's index equals its TSettingsPage value.
  void captionPagesAndBottomBar() {
    TSettingsWindow& w = Settings();
    QCOMPARE(w.windowTitle(), QString("Settings"));
    QCOMPARE(w.Pages()->count(), kSettingsPageCount);
    for (const TSettingsPageInfo& Info : SettingsPages())
      QCOMPARE(w.Pages()->widget(static_cast<int>(Info.Page))->objectName(), QString(Info.Name));
    QCOMPARE(Control<QPushButton>("CancelButton")->text(), QString("Undo"));
    QCOMPARE(Control<QPushButton>("ApplyButton")->text(), QString("Apply"));
    QCOMPARE(Control<QPushButton>("CloseButton")->text(), QString("Close"));
    QCOMPARE(Control<QPushButton>("UpdateAllSettings2")->text(), QString("Update all settings from chip"));
    // The buttons sit inside the panels, so a panel's colour frames its button.
    QCOMPARE(Settings().Control("CancelButton")->parentWidget(), Settings().Control("CancelPanel"));
    QCOMPARE(Settings().Control("ApplyButton")->parentWidget(), Settings().Control("ApplyPanel"));
    QVERIFY(w.ChannelsPageHost());
    QVERIFY(w.ChannelsPageHost()->layout());
    QVERIFY(w.Pages()->widget(static_cast<int>(TSettingsPage::Channels))->isAncestorOf(w.ChannelsPageHost()));
  }

  void navigationShowsThePageAndItsHeader() {
    OpenSettings();
    QCOMPARE(Settings().Pages()->currentIndex(), 0);
    QCOMPARE(Control<QLabel>("SetupPageHeader")->text(), QString("Setup"));
    const std::pair<TSettingsPage, const char*> Cases[] = {{TSettingsPage::Thr, "Thresholds & Debounce"},
                                                          {TSettingsPage::HW, "Prox Hardware Settings"},
                                                          {TSettingsPage::Channels, "Channel Settings"},
                                                          {TSettingsPage::Control, "Control"}};
    for (const auto& [Page, Header] : Cases) {
      ClickNav(Page);
      QCOMPARE(Settings().Pages()->currentIndex(), static_cast<int>(Page));
      QCOMPARE(Control<QLabel>("SetupPageHeader")->text(), QString(Header));
      QCOMPARE(Form().SettingsForm.FActivePage, static_cast<int>(Page));
      // "Clear Selection" is visible only while the Channels page is current.
      QCOMPARE(Control<QPushButton>("ClearSelButton")->isVisible(), Page == TSettingsPage::Channels);
    }
    // In Qt button text "&&" stands for one literal ampersand, while the header label shows it as
    // a single "&".
    QCOMPARE(Control<QAbstractButton>("ThresholdsNavButton")->text(), QString("Thresholds && Debounce"));
    QVERIFY(!Control<QAbstractButton>("DataLogNavButton")->isVisible());
  }

  void engineeringPageIsShownOnlyInEngineeringMode() {
    OpenSettings();
    QVERIFY(!Control<QAbstractButton>("EngineeringNavButton")->isVisible());
    QVERIFY(Settings().Control("MMAccessTypeRadio")->isHidden());
    // Each call toggles the mode: the first one shows the Engineering page and the memory-map
    // access choice, and the second one hides both and returns to Setup.
    Form().Engineering.EngineeringKeyDown();
    QVERIFY(Control<QAbstractButton>("EngineeringNavButton")->isVisible());
    QCOMPARE(Settings().Pages()->currentIndex(), static_cast<int>(TSettingsPage::Engineering));
    QCOMPARE(Control<QLabel>("SetupPageHeader")->text(), QString("Engineering"));
    QVERIFY(!Settings().Control("MMAccessTypeRadio")->isHidden());
    QCOMPARE(Control<QPushButton>("ShowSendCommandsButton")->text(), QString("Show Send Commands"));
    Form().Engineering.EngineeringKeyDown();
    QVERIFY(!Control<QAbstractButton>("EngineeringNavButton")->isVisible());
    QCOMPARE(Settings().Pages()->currentIndex(), static_cast<int>(TSettingsPage::Setup));
    QVERIFY(Settings().Control("MMAccessTypeRadio")->isHidden());
  }

  void editsShowNothingPendingWhileTheDeviceIsOff() {
    OpenSettings();
    ClickNav(TSettingsPage::Thr);
    SetSpin("TouchSetSpin", 40);
    // With the device off the model still records the edit, but the window shows nothing as
    // pending.
    QVERIFY(Form().SettingsForm.Model.FThrSetupChanged);
    VerifyIdle();
  }

  void editingASpinAndBackClearsThePendingIndication() {
    OpenSettings();
    StartSession();
    ClickNav(TSettingsPage::Thr);
    const int Original = Control<QSpinBox>("TouchSetSpin")->value();
    SetSpin("TouchSetSpin", Original + 5);
    QVERIFY(Control<QPushButton>("ApplyButton")->isEnabled());
    QVERIFY(Control<QPushButton>("CancelButton")->isEnabled());
    QCOMPARE(Background(Settings().Control("ApplyPanel")), QColor(0, 128, 0));
    QCOMPARE(Background(Settings().Control("CancelPanel")), QColor(255, 0, 0));
    QVERIFY(Control<QLabel>("ChangeLabel")->isVisible());
    QCOMPARE(Control<QLabel>("ChangeLabel")->text(), QString("Changes not yet applied..."));
    // The slider follows the spin, here Original + 5.
    QCOMPARE(Control<QSlider>("TouchSetTrack")->value(), Original + 5);
    // Pending state is measured against the baseline, not against an edit history, so going back
    // to the read value clears the indication.
    SetSpin("TouchSetSpin", Original);
    VerifyIdle();
  }

  void undoShowsTheBaselineAgain() {
    OpenSettings();
    StartSession();
    ClickNav(TSettingsPage::XYSettings);
    const int Original = Control<QSpinBox>("MultiSplitSpin")->value();
    // Chooses a value that always differs from the current one: 9 becomes 10, and anything else
    // becomes 9.
    SetSpin("MultiSplitSpin", Original == 9 ? 10 : 9);
    QTest::mouseClick(Control<QPushButton>("CancelButton"), Qt::LeftButton);
    QCOMPARE(Control<QSpinBox>("MultiSplitSpin")->value(), Original);
    VerifyIdle();
  }

  void applyWritesTheChangeAndClearsTheIndication() {
    OpenSettings();
    StartSession();
    ClickNav(TSettingsPage::Timings);
    const int Original = Control<QSpinBox>("RDYTimeoutSpin")->value();
    SetSpin("RDYTimeoutSpin", Original == 20 ? 21 : 20);
    QTest::mouseClick(Control<QPushButton>("ApplyButton"), Qt::LeftButton);
    // After Apply the written value becomes the new baseline, so nothing stays changed, and the
    // label reports the write instead of hiding.
    QVERIFY(!Form().SettingsForm.Model.AnyChanged());
    QCOMPARE(Control<QLabel>("ChangeLabel")->text(), QString("Settings updated to device"));
    QVERIFY(!Control<QPushButton>("ApplyButton")->isEnabled());
    QCOMPARE(Background(Settings().Control("ApplyPanel")), QColor(206, 206, 206));
  }

  void modeSelectionFollowsManualControl() {
    OpenSettings();
    ClickNav(TSettingsPage::Control);
    QWidget* Mode = Settings().Control("ModeRadio");
    // Mode selection stays disabled until "Manual Control" is ticked.
    QVERIFY(!Mode->isEnabled());
    Control<QAbstractButton>("ManualControlCheck")->click();
    QVERIFY(Mode->isEnabled());
    QCOMPARE(Mode->font().pixelSize(), 13);
    QVERIFY(Mode->font().bold());
  }

  void drawingCornersActAsOneChoice() {
    OpenSettings();
    ClickNav(TSettingsPage::XYSettings);
    // Ticking one drawing corner leaves the others unticked and shows only that corner's shape.
    QTest::mouseClick(Control<QAbstractButton>("RTCheck"), Qt::LeftButton);
    QVERIFY(Control<QAbstractButton>("RTCheck")->isChecked());
    QVERIFY(!Control<QAbstractButton>("LTCheck")->isChecked());
    QVERIFY(Settings().Control("RTShape")->isVisible());
    QVERIFY(!Settings().Control("LTShape")->isVisible());
  }
};

// Creates the application object and runs every private slot in turn; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsWindowTest)
#include "settingswindow_test.moc"
