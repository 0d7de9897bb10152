// The channel plot window: channels chosen in its list add their lines, frames reach the lines at
// the refresh (not per frame), pause freezes the picture, zoom pauses and resets, and the picture
// and the data are saved as PNG and tab-separated text.

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QApplication>
#include <QImage>
#include <QWheelEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "analysis/ui/ChannelPlotWindow.h"
#include "common/RecordingPrompt.h"
#include "chip/StreamLayout.h"
#include "common/ui/UiWait.h"

namespace {

// Channels 3, 20, 41 and 77 in use.
std::array<bool, kLiveChannels> InUse() {
  std::array<bool, kLiveChannels> Channels{};
  for (int C : {3, 20, 41, 77}) Channels[static_cast<size_t>(C)] = true;
  return Channels;
}

// Frames N to N + Count - 1, 10 ms apart from N x 10 ms: count 500 + n, reference 490, delta n.
void Publish(TFrameStream& Frames, int N, int Count) {
  TLiveData Live;
  for (int n = N; n < N + Count; ++n) {
    Live.FCurrentChs.fill(static_cast<uint16_t>(500 + n));
    Live.FCurrentLTAs.fill(490);
    Live.FCurrentDeltas.fill(static_cast<int16_t>(n));
    Frames.Publish({Live, static_cast<uint64_t>(n + 1), static_cast<uint32_t>(n * 10)});
  }
}

QList<QPointF> Points(const TChannelPlotWindow& Window, int Channel, TPlotSeries Series) {
  QLineSeries* Line = Window.Line(Channel, Series);
  return Line ? Line->points() : QList<QPointF>();
}

// The labels of the legend's visible markers.
QStringList LegendNames(const TChannelPlotWindow& Window) {
  QStringList Names;
  for (QLegendMarker* Marker : Window.Chart()->legend()->markers())
    if (Marker->isVisible()) Names << Marker->label();
  return Names;
}

std::string ReadFile(const QString& File) {
  std::ifstream In(File.toStdString(), std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

}  // namespace

class ChannelPlotWindowTest : public QObject {
  Q_OBJECT

private slots:
  void showingChoosesAFewChannelsInUseAndAsksForTheirStreamBlocks() {
    TFrameStream Frames;
    TRecordingPrompt Prompt;
    TChannelPlotWindow Window(Frames, InUse, Prompt);
    std::vector<uint16_t> Asked;
    Window.NeedStream = [&Asked](uint16_t Options) { Asked.push_back(Options); };
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QCOMPARE(Window.Data().Channels(), (std::vector<int>{3, 20, 41, 77}));
    QCOMPARE(Window.Chart()->series().size(), qsizetype{12});
    QCOMPARE(Frames.ListenerCount(), 1);
    QCOMPARE(Asked, (std::vector<uint16_t>{kStrCounts | kStrReferences | kStrDeltas}));
    Window.findChild<QCheckBox*>("ReferenceCheck")->setChecked(false);
    Window.findChild<QCheckBox*>("ReferenceCheck")->setChecked(true);
    QCOMPARE(Asked.size(), size_t{2});
    Window.hide();
    QCOMPARE(Frames.ListenerCount(), 0);
  }

  void tickingAChannelAddsItsLinesAndUntickingRemovesThem() {
    TFrameStream Frames;
    TRecordingPrompt Prompt;
    TChannelPlotWindow Window(Frames, [] { return std::array<bool, kLiveChannels>{}; }, Prompt);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    // None in use (no session yet): the first channels.
    QCOMPARE(Window.Data().Channels(), (std::vector<int>{0, 1, 2, 3}));
    for (int C : {0, 1, 2, 3}) QVERIFY(Window.RemoveChannel(C));
    QCOMPARE(Window.ChannelList()->item(2)->checkState(), Qt::Unchecked);
    QListWidget* List = Window.ChannelList();
    QCOMPARE(List->count(), kLiveChannels);
    QCOMPARE(List->item(57)->text(), QString("Tx5Rx7"));
    List->item(57)->setCheckState(Qt::Checked);
    QVERIFY(Window.Data().HasChannel(57));
    QVERIFY(Window.Line(57, TPlotSeries::Count));
    QVERIFY(Window.Line(57, TPlotSeries::Reference));
    QVERIFY(Window.Line(57, TPlotSeries::Delta));
    QCOMPARE(Window.Chart()->series().size(), qsizetype{3});
    // The legend names the channel once.
    QTRY_COMPARE_WITH_TIMEOUT(LegendNames(Window), QStringList{"Tx5Rx7"}, kWaitMs);
    Window.findChild<QCheckBox*>("DeltaCheck")->setChecked(false);
    QVERIFY(!Window.Line(57, TPlotSeries::Delta));
    QCOMPARE(Window.Chart()->series().size(), qsizetype{2});
    List->item(57)->setCheckState(Qt::Unchecked);
    QVERIFY(!Window.Data().HasChannel(57));
    QCOMPARE(Window.Chart()->series().size(), qsizetype{0});
    // Beyond the most channels the tick is taken back.
    for (int C = 0; C < TChannelPlotData::kMaxChannels; ++C) QVERIFY(Window.AddChannel(C));
    List->item(100)->setCheckState(Qt::Checked);
    QCOMPARE(List->item(100)->checkState(), Qt::Unchecked);
    QVERIFY(!Window.Data().HasChannel(100));
    QVERIFY(Window.findChild<QLabel*>("StatusLabel")->text().contains("At most 16"));
  }

  void framesReachTheLinesAtTheRefreshAndPauseFreezesThePicture() {
    TFrameStream Frames;
    TRecordingPrompt Prompt;
    TChannelPlotWindow Window(Frames, InUse, Prompt);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    const uint64_t Refreshes = Window.Refreshes();
    Publish(Frames, 0, 50);
    QCOMPARE(Window.Refreshes(), Refreshes);  // not per frame
    QTRY_COMPARE_WITH_TIMEOUT(Points(Window, 20, TPlotSeries::Count).size(), qsizetype{50}, kWaitMs);
    QCOMPARE(Points(Window, 20, TPlotSeries::Count).back(), QPointF(0.49, 549));
    QCOMPARE(Points(Window, 20, TPlotSeries::Reference).front(), QPointF(0, 490));
    QCOMPARE(Points(Window, 20, TPlotSeries::Delta).back(), QPointF(0.49, 49));
    QCOMPARE(Window.TimeAxis()->min(), 0.0);
    QCOMPARE(Window.TimeAxis()->max(), 10.0);

    QTest::mouseClick(Window.findChild<QPushButton*>("PauseButton"), Qt::LeftButton);
    QVERIFY(Window.Paused());
    const QList<QPointF> Frozen = Points(Window, 41, TPlotSeries::Count);
    Publish(Frames, 50, 50);
    // A few refresh intervals go by: a paused window must not draw the new frames however long
    // the wait turns out; the wait only gives a wrong refresh the chance to show.
    QTest::qWait(3 * TChannelPlotWindow::kRefreshIntervalMs);
    QCOMPARE(Points(Window, 41, TPlotSeries::Count), Frozen);
    QCOMPARE(Window.Data().Samples(), 50);  // paused, the data take no frames either

    QTest::mouseClick(Window.findChild<QPushButton*>("PauseButton"), Qt::LeftButton);
    QVERIFY(!Window.Paused());
    Publish(Frames, 100, 1);
    QTRY_COMPARE_WITH_TIMEOUT(Points(Window, 41, TPlotSeries::Count).size(), qsizetype{51}, kWaitMs);
    QCOMPARE(Points(Window, 41, TPlotSeries::Count).back(), QPointF(1.0, 600));
  }

  void zoomingPausesOnThePartAndResetShowsTheWholeWindow() {
    TFrameStream Frames;
    TRecordingPrompt Prompt;
    TChannelPlotWindow Window(Frames, InUse, Prompt);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    Publish(Frames, 0, 1500);  // 0 to 14.99 s
    Window.Refresh();
    QCOMPARE(Window.TimeAxis()->min(), 4.99);
    Window.ZoomTime(10, 10.05);
    QVERIFY(Window.Zoomed());
    QVERIFY(Window.Paused());
    QCOMPARE(Window.TimeAxis()->min(), 10.0);
    QCOMPARE(Window.TimeAxis()->max(), 10.05);
    const QList<QPointF> Part = Points(Window, 3, TPlotSeries::Delta);
    QCOMPARE(Part.size(), qsizetype{6});  // every sample of the part, none left out
    QCOMPARE(Part.front(), QPointF(10.0, 1000));
    Window.ResetZoom();
    QVERIFY(!Window.Zoomed());
    QVERIFY(Window.Paused());
    QCOMPARE(Window.TimeAxis()->min(), 4.99);
    QCOMPARE(Window.TimeAxis()->max(), 14.99);
    // A wheel step zooms in around the pointer.
    const QRectF Area = Window.Chart()->plotArea();
    const QPointF Middle = Window.ChartView()->mapFromScene(Window.Chart()->mapToScene(Area.center()));
    QWheelEvent Wheel(Middle, Window.ChartView()->mapToGlobal(Middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Window.ChartView()->viewport(), &Wheel);
    QVERIFY(Window.Zoomed());
    QCOMPARE(Window.TimeAxis()->max() - Window.TimeAxis()->min(), 8.0);
    QVERIFY(std::abs((Window.TimeAxis()->min() + Window.TimeAxis()->max()) / 2 - 9.99) < 0.1);
    Window.ResetZoom();
    // The rubber band and the right click move the axis themselves: that zooms too.
    Window.Chart()->zoomIn();
    QVERIFY(Window.Zoomed());
    QCOMPARE(Window.TimeAxis()->max() - Window.TimeAxis()->min(), 5.0);
  }

  void savingWritesThePictureAndTheData() {
    TFrameStream Frames;
    TRecordingPrompt Prompt;
    TChannelPlotWindow Window(Frames, InUse, Prompt);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    Publish(Frames, 0, 20);
    Window.Refresh();
    QTemporaryDir Dir;
    const QString Picture = Dir.filePath("plot.png");
    QVERIFY(Window.SavePicture(Picture));
    // The picture is the plot as it shows.
    QCOMPARE(QImage(Picture).convertToFormat(QImage::Format_RGB32),
             Window.ChartView()->grab().toImage().convertToFormat(QImage::Format_RGB32));

    const QString Data = Dir.filePath("plot.tsv");
    QVERIFY(Window.SaveData(Data));
    const std::string Text = ReadFile(Data);
    QCOMPARE(Text, Window.Data().Tsv());
    QVERIFY(Text.starts_with("Time (s)\tCount Tx0Rx3\tReference Tx0Rx3\tDelta Tx0Rx3\tCount Tx2Rx0\t"));
    QCOMPARE(std::count(Text.begin(), Text.end(), '\n'), std::ptrdiff_t{21});
    QVERIFY(Text.find("\n0.190\t519\t490\t19\t519\t490\t19\t") != std::string::npos);
    QVERIFY(Prompt.Texts.empty());

    QVERIFY(!Window.SaveData(Dir.filePath("missing/plot.tsv")));
    QVERIFY(!Window.SavePicture(Dir.filePath("missing/plot.png")));
    QCOMPARE(Prompt.Texts.size(), size_t{2});
    QCOMPARE(Prompt.LastType, TMsgDlgType::mtError);
  }
};

QTEST_MAIN(ChannelPlotWindowTest)
#include "channel_plot_window_test.moc"
