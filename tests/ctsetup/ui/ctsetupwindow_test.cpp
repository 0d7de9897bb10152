// The "Configuration Tool Setup" window over simulated CTs of several models: the list with each
// CT's firmware state, ticking and highlighting rows, the details and status shown, the CT ID, the
// hidden custom-update button and closing while an update is under way.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>
#include <vector>

#include "ctsetup/ui/CtSetupForm.h"
#include "link/HidApiController.h"
#include "mainform/ui/MainWindow.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

// Test double for the prompt: every question's text is recorded in Asked, and the answers in
// Answers are given in the order they were queued, one per question.
class TScripted : public IPrompt {
public:
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons) override {
    Asked.push_back(Text);
    // A question with no answer queued only warns and is answered mrCancel, so a test does not
    // hang on a dialog it did not expect.
    if (Answers.empty()) {
      qWarning("unexpected question: %s", Text.c_str());
      return TModalResult::mrCancel;
    }
    const TModalResult Answer = Answers.front();
    Answers.pop_front();
    return Answer;
  }
  std::vector<std::string> Asked;
  std::deque<TModalResult> Answers;
};

}  // namespace

// init plugs four simulated CTs and builds the main window over them before each test, and cleanup
// tears them down, so every test starts from the same list.
class CtSetupWindowTest : public QObject {
  Q_OBJECT

private slots:
  // Points the data and config folders and both registry files into the temporary home; the system
  // registry names a file these tests never create.
  void initTestCase() {
    QVERIFY(FHome.isValid());
    qputenv("XDG_DATA_HOME", FHome.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", FHome.path().toUtf8());
    qputenv("KTP_REGISTRY_USER", (FHome.path() + "/registry.ini").toUtf8());
    qputenv("KTP_REGISTRY_SYSTEM", (FHome.path() + "/no-registry.ini").toUtf8());
  }

  // The CTs are plugged before the controller and main window are built, and the tests rely on the
  // rows following this order, with the first CT ticked at opening.
  void init() {
    // A current UB40, an UB40 of an older build, an UD10 and an unsupported UB50.
    Plug(TCtModel::UB40, 0x0106, 19, 12);
    // Same firmware as the first but build 18 instead of 19, which the list shows as a recommended
    // update.
    Plug(TCtModel::UB40, 0x0106, 18, 12);
    Plug(TCtModel::UD10, 0x0127, 1, 10);
    Plug(TCtModel::UB50, 0x0100, 1, 12);
    FController = std::make_unique<THidApiController>(SimHidApi(), THidApiControllerOptions{0, false});
    FWindow = std::make_unique<TMainWindow>(*FController, FPrompt);
  }

  // The window is released before the controller it was built over, and each CT this test plugged
  // is unplugged so the bus is empty for the next one.
  void cleanup() {
    FWindow.reset();
    FController.reset();
    for (int Number : FCTs) TSimBus::Instance().Unplug(Number);
    FCTs.clear();
    // An unused scripted answer means a question the test expected was never asked, so it fails
    // the test here.
    QVERIFY2(FPrompt.Answers.empty(), "every scripted answer was asked for");
    FPrompt.Asked.clear();
  }

  void listsEveryCTWithItsFirmwareState() {
    TCtSetupWindow& w = Open();
    QListWidget* List = w.DevList();
    QCOMPARE(List->count(), 4);
    const char* States[] = {"Firmware is up to date", "Firmware update is recommended", "Firmware is up to date",
                            "Unsupported device"};
    for (int i = 0; i < 4; ++i) {
      QVERIFY2(List->item(i)->text().contains(States[i]), qPrintable(List->item(i)->text()));
      // Only the first row is ticked when the window opens.
      QCOMPARE(List->item(i)->checkState(), i == 0 ? Qt::Checked : Qt::Unchecked);
    }
    QVERIFY(List->item(2)->text().startsWith("Virelo CT110"));
    QVERIFY(List->item(2)->text().contains("UD10  V01.27 Build 1"));
    QCOMPARE(List->currentRow(), 0);
    QCOMPARE(Label(w, "NameLabel")->text(), QString("Virelo CT210"));
    QCOMPARE(Edit(w, "FWVersionEdit")->text(), QString("01.06"));
    QCOMPARE(Edit(w, "BuildEdit")->text(), QString("19"));
    QCOMPARE(Edit(w, "ReleaseEdit")->text(), QString("Customer"));
    QCOMPARE(Label(w, "FirmStatusLabel")->text(), QString("Firmware is up to date"));
    QCOMPARE(Label(w, "FirmStatusLabel")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QVERIFY(w.Control("UpdateButton")->isEnabled());
    QVERIFY(!w.Control("UpdateCustomButton")->isVisible());
    QCOMPARE(w.windowTitle(), QString("Configuration Tool Setup"));
  }

  void tickingARowMakesItTheCTOfTheSession() {
    TCtSetupWindow& w = Open();
    // Ticking row 3 takes the tick from row 0, because only one row is ticked at a time, and it
    // makes row 3 the CT that session commands go to.
    w.DevList()->item(3)->setCheckState(Qt::Checked);  // as a click on its box does
    QCOMPARE(w.Form().CheckedItem(), 3);
    QCOMPARE(w.DevList()->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(w.DevList()->item(3)->checkState(), Qt::Checked);
    QCOMPARE(Label(w, "NameLabel")->text(), QString("Virelo CT310"));
    QCOMPARE(Label(w, "FirmStatusLabel")->text(), QString("Unsupported device"));
    QVERIFY(!w.Control("UpdateButton")->isEnabled());
    // The main window follows the ticked CT: an unsupported one closes Start and strikes out the
    // CT label.
    QVERIFY(!FWindow->ControlWidget("StartButton")->isEnabled());
    auto* CtLabel = qobject_cast<QLabel*>(FWindow->ControlWidget("CtLabel"));
    QVERIFY(CtLabel->font().strikeOut());
    QCOMPARE(CtLabel->toolTip(), QString("Unsupported device"));
    QCOMPARE(FWindow->Form().Session.VireloHidTool1.CurrentDeviceIndex(), 3);

    // Ticking the build-18 UB40 reopens Start, since a recommended update does not block it.
    w.DevList()->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(Label(w, "FirmStatusLabel")->text(), QString("Firmware update is recommended"));
    QVERIFY(FWindow->ControlWidget("StartButton")->isEnabled());
    QVERIFY(!CtLabel->font().strikeOut());
    QCOMPARE(CtLabel->toolTip(), QString("firmware update recommended"));
  }

  void clickingARowShowsItsDetails() {
    TCtSetupWindow& w = Open();
    QListWidget* List = w.DevList();
    // A click on the row's centre only highlights it: its details are shown while the tick stays
    // on row 0.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(2)).center());
    QCOMPARE(w.Form().SelectedItem(), 2);
    QCOMPARE(w.Form().CheckedItem(), 0);
    QCOMPARE(Label(w, "NameLabel")->text(), QString("Virelo CT110"));
    QCOMPARE(Edit(w, "FWVersionEdit")->text(), QString("01.27"));
  }

  void theIdSpinSetsTheCTsId() {
    TCtSetupWindow& w = Open();
    auto* Spin = qobject_cast<QSpinBox*>(w.Control("CTIDSpin"));
    QVERIFY(Spin);
    QCOMPARE(Spin->value(), 0);
    // Changing the spin value sends the ID to the ticked CT, which the simulated bus then reports
    // back.
    Spin->setValue(7);
    int Id = -1;
    // WithCT returns false when no CT has that bus number, which would leave Id at -1.
    QVERIFY(TSimBus::Instance().WithCT(FCTs[0], [&](TSimCT& Ct) { Id = Ct.CtId(); }));
    QCOMPARE(Id, 7);
    QCOMPARE(FWindow->Form().Session.CTIDSpin, 7);
  }

  void bothShiftKeysShowTheCustomUpdateButton() {
    TCtSetupWindow& w = Open();
    // Each call toggles the hidden button: the first shows it and the second hides it again.
    FWindow->Form().Engineering.EngineeringKeyDown();
    QVERIFY(w.Control("UpdateCustomButton")->isVisible());
    FWindow->Form().Engineering.EngineeringKeyDown();
    QVERIFY(!w.Control("UpdateCustomButton")->isVisible());
  }

  void closingDuringAnUpdateAsksFirst() {
    TCtSetupWindow& w = Open();
    FWindow->Form().CtPlugHandling.SetUpdating(true, {});
    // An update is marked under way, so closing must ask first; OK keeps the window open.
    FPrompt.Answers = {TModalResult::mrOk};
    w.close();
    QVERIFY(w.isVisible());
    QCOMPARE(FPrompt.Asked.back(), std::string(kCtUpdateBusyCloseText));
    FPrompt.Answers = {TModalResult::mrCancel};
    // Escape goes through the same close question, and a Cancel answer lets the window close.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    // The update flag is cleared so the next test starts with no update under way.
    FWindow->Form().CtPlugHandling.SetUpdating(false, {});
  }

private:
  // Records each CT's bus number so cleanup can unplug it.
  void Plug(TCtModel Model, uint32_t Version, uint8_t Build, uint8_t Release) {
    TSimCtOptions Options = TSimCtOptions::OfModel(Model);
    Options.FirmwareVersion = Version;
    Options.Build = Build;
    Options.Release = Release;
    Options.PlainDut = true;
    Options.ManualClock = true;
    FCTs.push_back(TSimBus::Instance().PlugCT(Options));
  }

  // Opens the window through the main form's CT Setup button; finding no window stops the whole
  // run, while a window that is never exposed only warns.
  TCtSetupWindow& Open() {
    FWindow->Form().CtPlugHandling.CtSetupButtonClick();
    auto* Window = dynamic_cast<TCtSetupWindow*>(FWindow->FormWindow(TFormId::CtSetupForm));
    if (!Window) qFatal("no setup window");
    if (!QTest::qWaitForWindowExposed(Window)) qWarning("the setup window was not exposed");
    return *Window;
  }

  // Both helpers return null when the named control is not of that widget type.
  static QLabel* Label(TCtSetupWindow& w, const char* Name) { return qobject_cast<QLabel*>(w.Control(Name)); }
  static QLineEdit* Edit(TCtSetupWindow& w, const char* Name) { return qobject_cast<QLineEdit*>(w.Control(Name)); }

  QTemporaryDir FHome;
  TScripted FPrompt;
  std::vector<int> FCTs;
  std::unique_ptr<THidApiController> FController;
  std::unique_ptr<TMainWindow> FWindow;
};

// The moc output is included because the test class with Q_OBJECT is declared in this source file.
QTEST_MAIN(CtSetupWindowTest)
#include "ctsetupwindow_test.moc"
