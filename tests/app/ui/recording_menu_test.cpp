// The main window's recording items: a replayed recording drives the session like a CT and
// refuses what would be sent to the chip; a recording needs a running session; the noise table
// and the channel plot open from the Analysis menu; the replay's controls play, pause, seek and set
// the speed in step with the menu.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "../../link/FakeHid.h"
#include "../../recording/RecordingSupport.h"
#include "analysis/ui/ChannelPlotWindow.h"
#include "analysis/ui/NoiseTableWindow.h"
#include "app/ui/RecordingMenu.h"
#include "common/ui/VrlListBoxWidget.h"
#include "liveview/ViewModel.h"
#include "mainform/ui/MainWindow.h"
#include "recording/ui/ReplayBar.h"
#include "common/ui/UiWait.h"

namespace {

// Replaces the prompt by answering every box with mrOk and keeping its text, so a test can count
// the boxes shown; cleanup empties Texts after each test.
class TAnswers : public IPrompt {
public:
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons) override {
    Texts.push_back(Text);
    return TModalResult::mrOk;
  }
  std::vector<std::string> Texts;
};

// Reads the display text of column 0 in each row of the window's message list, in row order.
QStringList MessageTexts(const TMainWindow& Window) {
  QStringList Texts;
  const QAbstractItemModel* Model = Window.MessageList()->model();
  for (int Row = 0; Row < Model->rowCount(); ++Row) Texts << Model->index(Row, 0).data(Qt::DisplayRole).toString();
  return Texts;
}

}  // namespace

class RecordingMenuTest : public QObject {
  Q_OBJECT

private slots:
  // XDG_DATA_HOME is set once, before any window exists, so whatever the program keeps under the
  // data home goes to the temporary folder for every test.
  void initTestCase() {
    QVERIFY(FDataHome.isValid());
    qputenv("XDG_DATA_HOME", FDataHome.path().toUtf8());
  }

  // Each test starts from a new fake HID, window and menu. The menu is made last because it takes
  // the window by reference, and the window takes the HID.
  void init() {
    FHid = std::make_unique<TFakeHidController>();
    FWindow = std::make_unique<TMainWindow>(*FHid, FPrompt);
    FMenu = std::make_unique<TRecordingMenu>(*FWindow, FPrompt);
  }

  // Destroyed in the reverse order of init, so no object outlives what it refers to.
  void cleanup() {
    FMenu.reset();
    FWindow.reset();
    FHid.reset();
    FPrompt.Texts.clear();
  }

  // In the File menu, Record Session must come before Open Recording and both before Exit. Close
  // Recording starts disabled because nothing is open, and NoiseTable1 shows the menu's noise
  // table.
  void itemsSitInTheFileMenuBeforeExitAndInTheAnalysisMenu() {
    QStringList Texts;
    for (QAction* A : FWindow->MenuAction("File1")->menu()->actions()) Texts << A->text();
    const qsizetype Record = Texts.indexOf("Record Session...");
    const qsizetype Open = Texts.indexOf("Open Recording...");
    QVERIFY(Record >= 0);
    QVERIFY(Open > Record);
    QVERIFY(Texts.indexOf("Exit") > Open);
    QVERIFY(!FWindow->MenuAction("CloseRecording1")->isEnabled());
    FWindow->MenuAction("NoiseTable1")->trigger();
    QVERIFY(FMenu->NoiseTable().isVisible());
  }

  // With no session started, the item shows exactly one box asking to press Start and leaves the
  // recorder idle.
  void recordingWithoutARunningSessionIsRefused() {
    FWindow->MenuAction("RecordSession1")->trigger();
    QCOMPARE(FPrompt.Texts.size(), size_t{1});
    QVERIFY(FPrompt.Texts[0].find("press Start first") != std::string::npos);
    QVERIFY(!FMenu->Recorder().Recording());
  }

  void aReplayDrivesTheSessionAndRefusesWritesToTheChip() {
    TMainForm& Form = FWindow->Form();
    TSession& Session = Form.Session;
    // A recording of the default stream as this program's memory map builds it.
    Session.ResolveSessionRegisters();
    Form.SettingsForm.SetupStreaming();
    const TStreamLayout& Layout = Session.Settings().StreamLayout();
    QTemporaryDir Dir;
    const QString File = Dir.filePath("session.rec");
    recordingtest::WriteMadeUpRecording(
        File.toStdString(),
        recordingtest::MadeUpContext({kStrXY, Layout.TouchPoints, Layout.FStreamLength, Layout.NoOfAdrChanges}), 120);
    // FramesDecoded counts for the whole session, so the difference from Before shows that each of
    // the 120 recorded frames was decoded once.
    const uint64_t Before = Session.FramesDecoded();
    QVERIFY(FMenu->OpenRecording(File));
    QVERIFY(Session.Replaying());
    QVERIFY(FWindow->MenuAction("CloseRecording1")->isEnabled());
    // QTRY_VERIFY_WITH_TIMEOUT processes events while it polls, giving the replay until kWaitMs to
    // reach Finished.
    QTRY_VERIFY_WITH_TIMEOUT(FMenu->Replay()->Finished(), kWaitMs);
    QCOMPARE(Session.FramesDecoded() - Before, uint64_t{120});
    QVERIFY(MessageTexts(*FWindow).join('\n').contains("The replay has reached the end of the recording."));

    // While replaying, CommsChecks fails, and the refusal goes to the message list rather than to
    // a box, as the empty FPrompt.Texts at the end shows.
    QVERIFY(!Session.Access.CommsChecks());
    QVERIFY(MessageTexts(*FWindow).join('\n').contains("A recording is being replayed: nothing is sent to the chip."));

    // Closing ends the replay and disables Close Recording again.
    FMenu->CloseRecording();
    QVERIFY(!Session.Replaying());
    QVERIFY(!FWindow->MenuAction("CloseRecording1")->isEnabled());
    QVERIFY(FPrompt.Texts.empty());
  }

  // The file holds a single frame line and no context. OpenRecording then returns false after
  // exactly one box, and no replay starts.
  void aFileWithoutContextIsRefusedWithOneBox() {
    QTemporaryDir Dir;
    const QString File = Dir.filePath("bad.rec");
    QFile Out(File);
    QVERIFY(Out.open(QIODevice::WriteOnly));
    Out.write("E: 000000.000000 4 0f 00 00 01\n");
    Out.close();
    QVERIFY(!FMenu->OpenRecording(File));
    QCOMPARE(FPrompt.Texts.size(), size_t{1});
    QVERIFY(FPrompt.Texts[0].starts_with("The file is not a session recording"));
    QVERIFY(!FWindow->Form().Session.Replaying());
  }

  // Each view mode sets its own thresholds: SNR sets Good to kSNRGood, and Noise sets Poor to
  // kNoisePoor.
  void theViewShowsTheNoiseOfEachFullWindow() {
    TMainForm& Form = FWindow->Form();
    FWindow->MenuAction("ViewSNR1")->trigger();
    QCOMPARE(Form.ViewControl.ViewOptions.Noise.Mode, TNoiseDisplay::SNR);
    QCOMPARE(Form.ViewControl.ViewOptions.Noise.Good, TNoiseView::kSNRGood);
    FWindow->MenuAction("ViewNoise1")->trigger();
    QCOMPARE(Form.ViewControl.ViewOptions.Noise.Mode, TNoiseDisplay::Noise);
    QCOMPARE(Form.ViewControl.ViewOptions.Noise.Poor, TNoiseView::kNoisePoor);
    QVERIFY(!Form.ViewControl.ViewOptions.Noise.Known[12]);
    // With a window of 2 frames, channel 12 has no noise value after the first frame. The readings
    // 500 and 507 then give a noise value of 7.
    FMenu->ViewNoise().SetWindow(2);
    TLiveData Live;
    Live.FCurrentChs[12] = 500;
    Form.Session.Frames.Publish({Live, 1, 0});
    Live.FCurrentChs[12] = 507;
    Form.Session.Frames.Publish({Live, 2, 0});
    QVERIFY(Form.ViewControl.ViewOptions.Noise.Known[12]);
    QCOMPARE(Form.ViewControl.ViewOptions.Noise.Value[12], 7.0f);
    // With thresholds 3 and 6, the value 7 lies above both and grades Poor.
    FMenu->SetNoiseThresholds(3, 6);
    QCOMPARE(NoiseGrade(Form.ViewControl.ViewOptions.Noise, 12), TNoiseGrade::Poor);
    // The channel view turns the noise display off and stops the noise view from listening to
    // frames.
    FWindow->MenuAction("ViewChannels1")->trigger();
    QCOMPARE(Form.ViewControl.ViewOptions.Noise.Mode, TNoiseDisplay::Off);
    QVERIFY(!FMenu->ViewNoise().Listening());
  }

  void replayControlsDriveTheReplayInStepWithTheMenu() {
    TMainForm& Form = FWindow->Form();
    Form.Session.ResolveSessionRegisters();
    Form.SettingsForm.SetupStreaming();
    const TStreamLayout& Layout = Form.Session.Settings().StreamLayout();
    QTemporaryDir Dir;
    const QString File = Dir.filePath("long.rec");
    // 2000 frames 10 ms apart: 20 s.
    recordingtest::WriteMadeUpRecording(
        File.toStdString(),
        recordingtest::MadeUpContext({kStrXY, Layout.TouchPoints, Layout.FStreamLength, Layout.NoOfAdrChanges}), 2000,
        1, 10000);
    // The replay toolbar is found by its object name and stays hidden until a recording is open.
    auto* Tools = FWindow->findChild<QToolBar*>("ReplayToolBar");
    QVERIFY(Tools);
    QVERIFY(Tools->isHidden());
    QVERIFY(FMenu->OpenRecording(File));
    QVERIFY(!Tools->isHidden());
    TReplayBar* Bar = FMenu->ReplayBar();
    QCOMPARE(Bar->Replay(), FMenu->Replay());
    QVERIFY(FMenu->Replay()->Playing());
    // A replay plays as soon as it is opened, so the button offers Pause.
    QCOMPARE(Bar->PlayButton()->text(), QString("Pause"));

    // Pausing from the bar also renames the menu item to Resume Replay, which shows that both
    // follow one replay state.
    QTest::mouseClick(Bar->PlayButton(), Qt::LeftButton);
    QVERIFY(!FMenu->Replay()->Playing());
    QCOMPARE(Bar->PlayButton()->text(), QString("Play"));
    QCOMPARE(FWindow->MenuAction("PauseReplay1")->text(), QString("Resume Replay"));

    // The recording lasts 20 s, so half the slider's maximum seeks to 10.0 s, and the label shows
    // position over length with one decimal.
    Bar->Slider()->setValue(Bar->Slider()->maximum() / 2);
    QCOMPARE(FMenu->Replay()->Position(), 10.0);
    QCOMPARE(Bar->PositionLabel()->text(), QString("10.0 / 20.0 s"));

    // SetSpeed must update the replay, the combo and every Replay Speed menu among the window's
    // children. Checked collects the checked items of all of them, so a second checked speed fails
    // the comparison.
    Bar->SetSpeed(4);
    QCOMPARE(FMenu->Replay()->Speed(), 4.0);
    QCOMPARE(Bar->SpeedCombo()->currentText(), QString("4 x"));
    QStringList Checked;
    for (QMenu* Speed : FWindow->findChildren<QMenu*>()) {
      if (Speed->title() != "Replay Speed") continue;
      for (QAction* A : Speed->actions())
        if (A->isChecked()) Checked << A->text();
    }
    QCOMPARE(Checked, QStringList{"4 x"});

    // The menu's items show on the bar.
    FWindow->MenuAction("PauseReplay1")->trigger();
    // The menu item resumes the replay, and the bar's button returns to Pause.
    QVERIFY(FMenu->Replay()->Playing());
    QCOMPARE(Bar->PlayButton()->text(), QString("Pause"));

    // The channel plot has the same controls while the replay is open.
    FWindow->MenuAction("ChannelPlot1")->trigger();
    // The plot's bar is bound to the same replay object, so pausing from it changes the main
    // menu's item as well.
    TChannelPlotWindow& Plot = FMenu->ChannelPlot();
    QVERIFY(Plot.isVisible());
    QCOMPARE(Plot.ReplayBar()->Replay(), FMenu->Replay());
    QVERIFY(!Plot.ReplayBar()->isHidden());
    QTest::mouseClick(Plot.ReplayBar()->PlayButton(), Qt::LeftButton);
    QVERIFY(!FMenu->Replay()->Playing());
    QCOMPARE(FWindow->MenuAction("PauseReplay1")->text(), QString("Resume Replay"));

    // Closing hides the toolbar and the plot's bar and detaches the main bar, whose Replay becomes
    // nullptr.
    FMenu->CloseRecording();
    QVERIFY(Tools->isHidden());
    QVERIFY(Plot.ReplayBar()->isHidden());
    QCOMPARE(Bar->Replay(), nullptr);
    QVERIFY(FPrompt.Texts.empty());
  }

private:
  // Made once with the test object and kept for all tests, since initTestCase points XDG_DATA_HOME
  // at it.
  QTemporaryDir FDataHome;
  // A member that is never reset, so the windows made in init can hold it by reference; only its
  // Texts are cleared between tests.
  TAnswers FPrompt;
  std::unique_ptr<TFakeHidController> FHid;
  std::unique_ptr<TMainWindow> FWindow;
  std::unique_ptr<TRecordingMenu> FMenu;
};

// QTEST_MAIN makes the main function. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(RecordingMenuTest)
#include "recording_menu_test.moc"
