// The "Data Logging" window: its captions and initial state, the matrix clicks, the exclusive
// channel values, the stream offer, and a log started and stopped from the button with its
// options locked in between.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "common/ScriptedServices.h"
#include "logging/LogFileReader.h"
#include "logging/ui/LogForm.h"

namespace {

// Answers every question with Yes (OK when that is the only button) and records it.
class TYesPrompt : public IPrompt {
public:
  // Each question is recorded, so the window tests count Asked to learn how many dialogs were
  // shown.
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons Buttons) override {
    Asked.push_back(Text);
    return Buttons == TMsgDlgButtons::mbYesNo ? TModalResult::mrYes : TModalResult::mrOk;
  }
  std::vector<std::string> Asked;
};

}  // namespace

class LogWindowTest : public QObject {
  Q_OBJECT

private:
  TFrameStream Frames;
  TVrlListBox MessageBox;
  TYesPrompt Prompt;
  TStreamLayout Stream;
  TChannelGridCells Grid;
  // Collects each value the form hands to its stream-options callback. Starting a counts log is
  // expected to pass exactly {kStrCounts}.
  std::vector<uint16_t> Enabled;
  TScriptedServices Dialogs;

  std::unique_ptr<TLogForm> MakeForm() {
    return std::make_unique<TLogForm>(
        TLogFormLinks{Frames, MessageBox, Prompt, Dialogs, Stream, Grid, [] { return false; },
                      [this](uint16_t Options) { Enabled.push_back(Options); }});
  }
  // qFatal ends the run with the control's name instead of letting a wrong name become a null
  // dereference further on.
  static QCheckBox* Check(const TLogWindow& Window, const std::string& Name) {
    auto* Box = qobject_cast<QCheckBox*>(Window.Control(Name));
    if (!Box) qFatal("no check box %s", Name.c_str());
    return Box;
  }
  // A click on the box's indicator: a check box takes clicks on its indicator and caption only.
  static void Click(QAbstractButton* Button) {
    // x = 6 at half the height lands on the indicator of a left-aligned check box.
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(6, Button->height() / 2));
  }
  // Counts the kLiveChannels channel boxes that are ticked; there are 150, as the ALL case shows.
  static int TickedSelectors(const TLogWindow& Window) {
    int Ticked = 0;
    for (int i = 0; i < kLiveChannels; ++i) Ticked += Check(Window, ChannelCheckName(i))->isChecked();
    return Ticked;
  }

private slots:
  // Members outlive each slot, so the prompt log, the options record and the message box are
  // cleared before every case.
  void init() {
    Enabled.clear();
    Prompt.Asked.clear();
    MessageBox.Clear();
  }

  void ShowsTheCaptionsAndTheStartingState() {
    auto Form = MakeForm();
    TLogWindow Window(*Form);
    QCOMPARE(Window.windowTitle(), QString("Data Logging"));
    QCOMPARE(Window.objectName(), QString("LogForm"));
    QStringList Groups;
    for (QGroupBox* Box : Window.findChildren<QGroupBox*>()) Groups << Box->title();
    Groups.sort();
    QCOMPARE(Groups, (QStringList{"ALP Channel", "Channles", "XYs"}));
    const std::pair<const char*, const char*> Captions[] = {
        {"AllCheck", "ALL"},          {"CountsCheck", "Counts Values"}, {"LTACheck", "Reference Values"},
        {"DeltaCheck", "Deltas"},     {"ProxCheck", "Prox"},            {"TouchCheck", "Touch"},
        {"SnapCheck", "Snap / Click"}, {"SelectAcChButton", "Select Active Channels"}, {"XCheck", "Xs"},
        {"YCheck", "Ys"},             {"AreaCheck", "Area"},            {"StrengthCheck", "Strength"},
        {"GestureCheck", "Gestures"}, {"RelXCheck", "Relative X"},      {"RelYCheck", "Relative Y"},
        {"ALPCountEdit", "ALP Counts"}, {"ALPLtaEdit", "ALP LTA"},      {"ALPProxStatus", "ALP Prox Status"},
        {"LogDataButton", "Start Log"},
    };
    for (const auto& [Name, Caption] : Captions)
      QCOMPARE(qobject_cast<QAbstractButton*>(Window.Control(Name))->text(), QString(Caption));
    QVERIFY(Check(Window, "XCheck")->isChecked());
    QVERIFY(Check(Window, "YCheck")->isChecked());
    QVERIFY(!Check(Window, "CountsCheck")->isChecked());
    QCOMPARE(TickedSelectors(Window), 0);
    auto* Combo = qobject_cast<QComboBox*>(Window.Control("LogCombo"));
    QCOMPARE(Combo->count(), 2);
    QCOMPARE(Combo->itemText(0), QString("Log All Samples"));
    QCOMPARE(Combo->itemText(1), QString("Log Every (Sample Rate) Samples"));
    QCOMPARE(Combo->currentIndex(), 0);
    auto* Spin = qobject_cast<QSpinBox*>(Window.Control("SampleRateSpin"));
    QCOMPARE(Spin->minimum(), 1);
    QCOMPARE(Spin->maximum(), 100);
    QCOMPARE(Spin->value(), 5);
  }

  void MatrixClicksFollowTheRowsColumnsAndAll() {
    auto Form = MakeForm();
    TLogWindow Window(*Form);
    Window.show();
    // Tx3 ticks the 10 boxes of row 3. Rx5 then adds the 14 other boxes of column 5, giving 24.
    // Tx3 again clears row 3, leaving 14.
    Click(Check(Window, "Tx3Check"));
    Click(Check(Window, "Rx5Check"));
    Click(Check(Window, "Tx3Check"));
    QCOMPARE(TickedSelectors(Window), 14);
    QVERIFY(!Check(Window, "CheckBox36")->isChecked());
    // CheckBoxN is channel N-1, as CheckBox1 maps to Channels[0]. So CheckBox36 is Tx3Rx5, cleared
    // with row 3, and CheckBox46 is Tx4Rx5, still set from column 5.
    QVERIFY(Check(Window, "CheckBox46")->isChecked());
    Click(Check(Window, "CheckBox1"));
    QVERIFY(Form->Columns().Channels[0]);
    Click(Check(Window, "AllCheck"));
    QCOMPARE(TickedSelectors(Window), 150);
    Click(Check(Window, "AllCheck"));
    QCOMPARE(TickedSelectors(Window), 0);

    // Counts, LTA and Delta exclude each other: ticking one clears whichever was set before.
    Click(Check(Window, "CountsCheck"));
    Click(Check(Window, "DeltaCheck"));
    QVERIFY(!Check(Window, "CountsCheck")->isChecked());
    Click(Check(Window, "LTACheck"));
    QVERIFY(!Check(Window, "DeltaCheck")->isChecked());
    QVERIFY(Check(Window, "LTACheck")->isChecked());
  }

  void StartOffersTheStreamThenLogsAndStopUnlocks() {
    QTemporaryDir Dir;
    const std::string Path = Dir.filePath("window.txt").toStdString();
    auto Form = MakeForm();
    TLogWindow Window(*Form);
    Window.show();
    // The scripted dialogs return Path as the file to save, so the log is written inside the
    // temporary folder.
    Dialogs.Files = {Path};
    // CheckBox12 is channel 11, Tx1Rx1, which becomes the last header column.
    Click(Check(Window, "CheckBox12"));
    Click(Check(Window, "CountsCheck"));
    qobject_cast<QComboBox*>(Window.Control("LogCombo"))->setCurrentIndex(1);
    qobject_cast<QSpinBox*>(Window.Control("SampleRateSpin"))->setValue(3);
    auto* Button = qobject_cast<QPushButton*>(Window.Control("LogDataButton"));
    Click(Button);

    // Start asks one question, which the prompt answers Yes. The form then passes the counts
    // stream option on.
    QCOMPARE(Prompt.Asked.size(), size_t(1));
    QCOMPARE(Enabled, std::vector<uint16_t>{kStrCounts});
    QVERIFY(Form->DoLog());
    QCOMPARE(Button->text(), QString("Stop Log"));
    // While logging, the channel, option, mode and rate controls are disabled so the columns
    // cannot change under an open log; only the button stays usable.
    for (const char* Name : {"CheckBox12", "Tx0Check", "AllCheck", "CountsCheck", "XCheck", "ALPLtaEdit",
                             "SelectAcChButton", "SampleRateSpin", "LogCombo"})
      QVERIFY2(!Window.Control(Name)->isEnabled(), Name);
    QVERIFY(Button->isEnabled());

    TLiveData Live;
    Live.FCurrentChs[11] = 777;
    // Frames go straight onto the stream. Every sixth... every third frame is logged at rate 3, so
    // of 7 frames, frames 3 and 6 give lines.
    for (int i = 0; i < 7; ++i) Frames.Publish({Live, 0, 0});
    Click(Button);
    QVERIFY(!Form->DoLog());
    QCOMPARE(Button->text(), QString("Start Log"));
    QVERIFY(Window.Control("CheckBox12")->isEnabled());
    QVERIFY(Window.Control("LogCombo")->isEnabled());

    const logtest::TLogFile File = logtest::ReadLogFile(Path);
    QVERIFY(File.WellFormed);
    QCOMPARE(File.DataLines(), size_t(2));  // frames 3 and 6
    QCOMPARE(File.Header().back(), std::string("Count Tx1Rx1"));
    // Record 2 is the second data line, frame 6, holding the 777 set for channel 11.
    QCOMPARE(File.Field(2, "Count Tx1Rx1"), std::string("777"));
  }
};

QTEST_MAIN(LogWindowTest)
#include "logwindow_test.moc"
