// The noise and SNR table window: the figures of each full window of decoded frames in its rows
// (channels in use only), the window size, copy to the clipboard and saving as TSV.

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

#include "analysis/ui/NoiseTableWindow.h"
#include "common/RecordingPrompt.h"

namespace {

// Channels 0, 1 and 12 in use.
std::array<bool, kLiveChannels> InUse() {
  std::array<bool, kLiveChannels> Channels{};
  Channels[0] = Channels[1] = Channels[12] = true;
  return Channels;
}

}  // namespace

class NoiseTableTest : public QObject {
  Q_OBJECT

private slots:
  void RowsShowTheFiguresOfEachFullWindow() {
    TFrameStream Frames;
    TRecordingPrompt Prompt;
    TNoiseTableWindow Window(Frames, InUse, Prompt);
    Window.findChild<QSpinBox*>("WindowSpin")->setValue(4);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    TLiveData Live;
    const uint16_t Counts[] = {100, 103, 101, 102};
    for (uint64_t n = 0; n < 3; ++n) {
      Live.FCurrentChs[12] = Counts[n];
      Frames.Publish({Live, n + 1, 0});
    }
    QTableWidget* Table = Window.Table();
    QCOMPARE(Table->rowCount(), 3);
    QCOMPARE(Table->item(2, 5)->text(), QString("0"));  // nothing before the window is full
    Live.FCurrentChs[12] = Counts[3];
    Live.FTouchBools[1] = true;
    Live.FCurrentDeltas[1] = 90;
    Frames.Publish({Live, 4, 0});
    QCOMPARE(Table->item(2, 0)->text(), QString("12"));
    QCOMPARE(Table->item(2, 1)->text(), QString("1"));
    QCOMPARE(Table->item(2, 2)->text(), QString("2"));
    QCOMPARE(Table->item(2, 3)->text(), QString("4"));
    QCOMPARE(Table->item(2, 4)->text(), QString("101.50"));
    QCOMPARE(Table->item(2, 5)->text(), QString("3"));
    QCOMPARE(Table->item(1, 7)->text(), QString("1"));
    QCOMPARE(Table->item(1, 8)->text(), QString("90.00"));
    QCOMPARE(Table->item(1, 9)->text(), QString());  // no noise on channel 1: no SNR
    QVERIFY(Window.findChild<QLabel*>("ProgressLabel")->text().contains("windows 1"));
    // Hidden, the window takes no frames.
    Window.hide();
    Frames.Publish({Live, 5, 0});
    QCOMPARE(Window.Analysis().FramesInWindow(), 0);
    QCOMPARE(Frames.ListenerCount(), 0);
  }

  void CopyAndSaveGiveTheTableAsTabSeparatedText() {
    TFrameStream Frames;
    TRecordingPrompt Prompt;
    TNoiseTableWindow Window(Frames, InUse, Prompt);
    Window.Analysis().SetWindow(1);
    Window.show();
    TLiveData Live;
    Live.FCurrentChs[0] = 77;
    Frames.Publish({Live, 1, 0});
    const std::string Text = Window.TableText();
    QCOMPARE(std::count(Text.begin(), Text.end(), '\n'), 4);
    QVERIFY(Text.starts_with("Channel\tTx\tRx\t"));
    QVERIFY(Text.find("\n0\t0\t0\t1\t77.00\t0\t0.000\t0\t0.00\t\n") != std::string::npos);
    Window.CopyTable();
    QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), Text);

    QTemporaryDir Dir;
    const QString File = Dir.filePath("noise.tsv");
    QVERIFY(Window.SaveTable(File));
    std::ifstream In(File.toStdString());
    std::ostringstream Saved;
    Saved << In.rdbuf();
    QCOMPARE(Saved.str(), Text);
    QVERIFY(Prompt.Texts.empty());
    // A file that cannot be written: one error box that names it.
    QVERIFY(!Window.SaveTable(Dir.filePath("no/such/folder/noise.tsv")));
    QCOMPARE(Prompt.Texts.size(), size_t{1});
    QVERIFY(Prompt.Texts[0].find("no/such/folder/noise.tsv") != std::string::npos);
    QCOMPARE(Prompt.LastType, TMsgDlgType::mtError);
  }
};

QTEST_MAIN(NoiseTableTest)
#include "noise_table_test.moc"
