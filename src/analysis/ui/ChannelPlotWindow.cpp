/*
 * A top-level Qt window that plots a TChannelPlotData: a checkable list chooses the channels,
 * check boxes choose the series and a spin box sets the window. A chart shows one line per channel
 * and series against a time axis, with a count axis and a delta axis. While the window shows, the
 * data listen to the frame stream and a timer redraws the newest window, with an interval that
 * grows with the time a redraw took. A wheel or rubber-band zoom pauses the data and draws a fixed
 * span, and Reset Zoom or Resume goes back to the newest window. FillLines is the only path from
 * data to points: it sets the axis ranges first and then replaces each line's points.
 */
#include "analysis/ui/ChannelPlotWindow.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

#include "common/ui/OpenGLPlatform.h"
#include "recording/ui/ReplayBar.h"

namespace {

// A wheel step down multiplies the span by 1 / 0.8 = 1.25.
constexpr double kWheelZoomIn = 0.8;  // of the time span per wheel step
// This also covers a plot area that is not laid out yet and has a width of 0.
constexpr int kMinPointsPerLine = 200;
constexpr double kValueMargin = 0.05;  // of the value span, above and below
// The smallest value range an axis is given, so that even flat lines get a few whole-number ticks.
constexpr double kMinValueSpan = 4;
constexpr double kFirstCountSpan = 1000, kFirstDeltaSpan = 100;

// One colour per chosen channel; its reference is lighter, its delta darker.
const QColor kChannelColours[] = {QColor(31, 119, 180), QColor(214, 39, 40),  QColor(44, 160, 44),
                                  QColor(255, 127, 14), QColor(148, 103, 189), QColor(140, 86, 75),
                                  QColor(227, 119, 194), QColor(23, 190, 207)};
// With QColor::lighter, 160 gives 1.6 times the brightness.
constexpr int kReferenceLighter = 160, kDeltaDarker = 170;  // percent

QColor SeriesColour(size_t Slot, TPlotSeries Series) {
  // Slots beyond the eight colours start over: slot 8 takes slot 0's colour.
  const QColor Channel = kChannelColours[Slot % std::size(kChannelColours)];
  if (Series == TPlotSeries::Reference) return Channel.lighter(kReferenceLighter);
  if (Series == TPlotSeries::Delta) return Channel.darker(kDeltaDarker);
  return Channel;
}

// The chart view whose mouse wheel zooms the time axis around the pointer.
class TPlotChartView : public QChartView {
public:
  TPlotChartView(QChart* Chart, TChannelPlotWindow& Window) : QChartView(Chart), FWindow(Window) {}

protected:
  void wheelEvent(QWheelEvent* Event) override {
    const QRectF Area = chart()->plotArea();
    const QValueAxis* Axis = FWindow.TimeAxis();
    // A horizontal wheel, or a plot area not laid out yet, gets the default handling.
    if (Event->angleDelta().y() == 0 || Area.width() <= 0) return QChartView::wheelEvent(Event);
    const double Min = Axis->min(), Max = Axis->max();
    // The pointer's place across the plot area, from 0 to 1; a pointer outside the area zooms
    // around the nearer edge.
    const double Fraction = std::clamp((Event->position().x() - Area.left()) / Area.width(), 0.0, 1.0);
    const double At = Min + Fraction * (Max - Min);
    const double Factor = Event->angleDelta().y() > 0 ? kWheelZoomIn : 1 / kWheelZoomIn;
    // The time under the pointer stays put: with an axis of 0 to 10 and the pointer in the middle,
    // a step up gives 1 to 9.
    FWindow.ZoomTime(At - (At - Min) * Factor, At + (Max - At) * Factor);
    Event->accept();
  }

private:
  TChannelPlotWindow& FWindow;
};

// Smallest and largest value seen, for an axis.
struct TValueSpan {
  // The start values are inverted, so Min > Max means no value was taken.
  double Min = std::numeric_limits<double>::max();
  double Max = std::numeric_limits<double>::lowest();
  void Take(double Value) {
    Min = std::min(Min, Value);
    Max = std::max(Max, Value);
  }
  void ApplyTo(QValueAxis* Axis) const {
    if (Min > Max) return;  // nothing shown: the axis keeps its range
    const double Margin = std::max((Max - Min) * kValueMargin, 1.0);
    // Whole numbers: at least one per tick.
    const double Grow = std::max(kMinValueSpan - (Max - Min + 2 * Margin), 0.0) / 2;
    Axis->setRange(Min - Margin - Grow, Max + Margin + Grow);
    Axis->applyNiceNumbers();
  }
};

}  // namespace

TChannelPlotWindow::TChannelPlotWindow(TFrameStream& Frames, TChannelsInUse Channels, IPrompt& Prompt, QWidget* Parent)
    : QWidget(Parent, Qt::Window),
      FFrames(Frames),
      FChannelsInUse(std::move(Channels)),
      FPrompt(Prompt),
      FUseOpenGL(PlatformHasOpenGLWindows()) {
  setWindowTitle("Channel Plot");

  FChannelList = new QListWidget;
  FChannelList->setObjectName("ChannelList");
  // The list has one row per channel, and the row number is the channel number; ListItemChanged,
  // AddChannel and RemoveChannel rely on this.
  for (int Channel = 0; Channel < kLiveChannels; ++Channel) {
    auto* Item = new QListWidgetItem(QString::fromStdString(PlotChannelName(Channel)), FChannelList);
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    Item->setCheckState(Qt::Unchecked);
  }
  FChannelList->setMaximumWidth(FChannelList->fontMetrics().horizontalAdvance("Tx14Rx9") * 2 + 40);
  connect(FChannelList, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* Item) { ListItemChanged(FChannelList->row(Item)); });

  auto* Top = new QHBoxLayout;
  for (TPlotSeries Series : kPlotSeries) {
    // The captions are indexed by the enum value, so they must follow the TPlotSeries order.
    const char* Captions[] = {"Counts", "References", "Deltas"};
    auto* Check = new QCheckBox(Captions[static_cast<int>(Series)]);
    Check->setObjectName(QString(PlotSeriesName(Series)) + "Check");
    Check->setChecked(FData.SeriesShown(Series));
    connect(Check, &QCheckBox::toggled, this, [this, Series](bool On) { ShowSeries(Series, On); });
    FSeriesChecks[static_cast<size_t>(Series)] = Check;
    Top->addWidget(Check);
  }
  Top->addWidget(new QLabel("Last (s):"));
  FWindowSpin = new QDoubleSpinBox;
  FWindowSpin->setObjectName("WindowSpin");
  FWindowSpin->setRange(TChannelPlotData::kMinWindowSeconds, TChannelPlotData::kMaxWindowSeconds);
  FWindowSpin->setDecimals(0);
  FWindowSpin->setValue(FData.WindowSeconds());
  // SetWindowSeconds blocks this signal when it corrects the spin box, so the slot does not run
  // again.
  connect(FWindowSpin, &QDoubleSpinBox::valueChanged, this, [this](double Seconds) { SetWindowSeconds(Seconds); });
  Top->addWidget(FWindowSpin);
  FPauseButton = new QPushButton("Pause");
  FPauseButton->setObjectName("PauseButton");
  FPauseButton->setCheckable(true);
  connect(FPauseButton, &QPushButton::toggled, this, [this](bool On) { SetPaused(On); });
  auto* Reset = new QPushButton("Reset Zoom");
  Reset->setObjectName("ResetZoomButton");
  connect(Reset, &QPushButton::clicked, this, [this] { ResetZoom(); });
  auto* SavePng = new QPushButton("Save PNG...");
  SavePng->setObjectName("SavePictureButton");
  connect(SavePng, &QPushButton::clicked, this, [this] { SavePictureClicked(); });
  auto* SaveTsv = new QPushButton("Save TSV...");
  SaveTsv->setObjectName("SaveDataButton");
  connect(SaveTsv, &QPushButton::clicked, this, [this] { SaveDataClicked(); });
  for (QPushButton* Button : {FPauseButton, Reset, SavePng, SaveTsv}) Top->addWidget(Button);
  Top->addStretch(1);

  FChart = new QChart;
  FChart->legend()->setAlignment(Qt::AlignBottom);
  FChart->setMargins(QMargins(4, 4, 4, 4));
  FTimeAxis = new QValueAxis;
  FTimeAxis->setTitleText("Time (s)");
  FTimeAxis->setLabelFormat("%.1f");
  FCountAxis = new QValueAxis;
  FCountAxis->setTitleText("Count, reference");
  FCountAxis->setLabelFormat("%d");
  FDeltaAxis = new QValueAxis;
  FDeltaAxis->setTitleText("Delta");
  FDeltaAxis->setLabelFormat("%d");
  FChart->addAxis(FTimeAxis, Qt::AlignBottom);
  FChart->addAxis(FCountAxis, Qt::AlignLeft);
  FChart->addAxis(FDeltaAxis, Qt::AlignRight);
  // The first time span is the window from 0, which matches what Refresh shows before the window
  // has filled.
  FTimeAxis->setRange(0, FData.WindowSeconds());
  // Until there are values: spans of whole numbers.
  FCountAxis->setRange(0, kFirstCountSpan);
  FDeltaAxis->setRange(0, kFirstDeltaSpan);
  // rangeChanged fires on every setRange; SetTimeRange sets FSettingRange, so only the user's
  // changes (the rubber band, or a right click) count as a zoom.
  connect(FTimeAxis, &QValueAxis::rangeChanged, this, [this](qreal From, qreal To) { TimeRangeChanged(From, To); });
  FChartView = new TPlotChartView(FChart, *this);
  FChartView->setAccessibleName("Channel plot");
  FChartView->setObjectName("ChartView");
  FChartView->setRenderHint(QPainter::Antialiasing);
  // Only the time axis zooms; the value axes keep following the data.
  FChartView->setRubberBand(QChartView::HorizontalRubberBand);
  FChartView->setMinimumSize(480, 320);

  auto* Styles = new QLabel("Count: the channel's colour, reference: lighter (left axis); delta: darker (right "
                            "axis). Wheel or drag over the plot to zoom the time.");
  Styles->setObjectName("StylesLabel");
  FStatus = new QLabel;
  FStatus->setObjectName("StatusLabel");
  FReplayBar = new TReplayBar;
  // The replay bar shows only after SetReplay gives it a source.
  FReplayBar->setVisible(false);

  auto* Right = new QWidget;
  auto* RightLayout = new QVBoxLayout(Right);
  RightLayout->setContentsMargins(0, 0, 0, 0);
  RightLayout->addLayout(Top);
  RightLayout->addWidget(Styles);
  RightLayout->addWidget(FChartView, 1);
  RightLayout->addWidget(FReplayBar);
  RightLayout->addWidget(FStatus);
  auto* Split = new QSplitter;
  Split->addWidget(FChannelList);
  Split->addWidget(Right);
  Split->setStretchFactor(1, 1);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Split);
  resize(1000, 560);

  FRefreshTimer.setInterval(kRefreshIntervalMs);
  connect(&FRefreshTimer, &QTimer::timeout, this, [this] {
    // While paused, the picture stays as it is, so nothing is redrawn.
    if (Paused()) return;
    // A picture that takes long (many lines without OpenGL) comes less often, so that the plot
    // leaves most of the GUI thread to the session.
    QElapsedTimer Took;
    Took.start();
    Refresh();
    // The next interval is the redraw time times kRefreshShare, kept between kRefreshIntervalMs
    // and kSlowestRefreshMs.
    FRefreshTimer.setInterval(
        std::clamp(static_cast<int>(Took.elapsed() * kRefreshShare), kRefreshIntervalMs, kSlowestRefreshMs));
  });
  // This draws the empty window, with the axes already set, before any frame arrives.
  BuildLines();
  ShowStatus();
}

TChannelPlotWindow::~TChannelPlotWindow() = default;

// The data are taken while the window shows.
void TChannelPlotWindow::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The defaults are chosen at the first show, when FChannelsInUse reflects the session at that
  // point.
  ChooseDefaultChannels();
  const std::array<bool, kLiveChannels> InUse = FChannelsInUse();
  for (int Channel = 0; Channel < kLiveChannels; ++Channel)
    FChannelList->item(Channel)->setForeground(InUse[static_cast<size_t>(Channel)] ? palette().text() : palette().mid());
  // Only subscribes when not already listening.
  if (!FData.Listening()) FData.Listen(FFrames);
  // The owner is told at each show which stream blocks the shown series need.
  if (NeedStream) NeedStream(FData.StreamOptions());
  FRefreshTimer.start();
}

void TChannelPlotWindow::hideEvent(QHideEvent* Event) {
  // The samples stay, so after the next show they go on after a gap.
  FData.Stop();
  FRefreshTimer.stop();
  QWidget::hideEvent(Event);
}

// A few channels in use, spread over the pad, so that the first picture has lines.
void TChannelPlotWindow::ChooseDefaultChannels() {
  // This runs once per window, and it does nothing after the user has added a channel, because
  // AddChannel sets FChosenOnce.
  if (FChosenOnce) return;
  FChosenOnce = true;
  if (!FData.Channels().empty()) return;
  const std::array<bool, kLiveChannels> InUse = FChannelsInUse();
  std::vector<int> Candidates;
  for (int Channel = 0; Channel < kLiveChannels; ++Channel)
    if (InUse[static_cast<size_t>(Channel)]) Candidates.push_back(Channel);
  // When no channel is in use, the first kDefaultChannels channel numbers are the candidates.
  if (Candidates.empty())
    for (int Channel = 0; Channel < kDefaultChannels; ++Channel) Candidates.push_back(Channel);
  const size_t Count = std::min<size_t>(Candidates.size(), kDefaultChannels);
  // This takes the middle of each of Count equal groups: 40 candidates and a Count of 4 give the
  // indices 5, 15, 25 and 35.
  for (size_t k = 0; k < Count; ++k) AddChannel(Candidates[(2 * k + 1) * Candidates.size() / (2 * Count)]);
}

bool TChannelPlotWindow::AddChannel(int Channel) {
  if (!FData.AddChannel(Channel)) return false;
  // A channel added by any path counts as a choice, so the defaults never land on top of it later.
  FChosenOnce = true;
  {
    // The blocker keeps this check from coming back through itemChanged into ListItemChanged.
    const QSignalBlocker Block(FChannelList);
    FChannelList->item(Channel)->setCheckState(Qt::Checked);
  }
  // The slots, and with them the colours, can shift, so every line is rebuilt.
  BuildLines();
  return true;
}

bool TChannelPlotWindow::RemoveChannel(int Channel) {
  if (!FData.RemoveChannel(Channel)) return false;
  {
    const QSignalBlocker Block(FChannelList);
    FChannelList->item(Channel)->setCheckState(Qt::Unchecked);
  }
  BuildLines();
  return true;
}

void TChannelPlotWindow::ListItemChanged(int Row) {
  const bool Checked = FChannelList->item(Row)->checkState() == Qt::Checked;
  // The setForeground calls in showEvent also emit itemChanged; this check makes such changes do
  // nothing.
  if (Checked == FData.HasChannel(Row)) return;
  // Only an add can be refused here, because an unchecked row that reaches this line is a chosen
  // channel, and removing it succeeds.
  if (Checked ? AddChannel(Row) : RemoveChannel(Row)) return;
  // Refused: at most kMaxChannels lines.
  const QSignalBlocker Block(FChannelList);
  FChannelList->item(Row)->setCheckState(Qt::Unchecked);
  FStatus->setText(QString("At most %1 channels are plotted.").arg(TChannelPlotData::kMaxChannels));
}

void TChannelPlotWindow::ShowSeries(TPlotSeries Series, bool Shown) {
  FData.ShowSeries(Series, Shown);
  QCheckBox* Check = FSeriesChecks[static_cast<size_t>(Series)];
  // The box is also set silently when the call does not come from it, so that it matches the data.
  if (Check->isChecked() != Shown) {
    const QSignalBlocker Block(Check);
    Check->setChecked(Shown);
  }
  // Only turning a series on can need more stream blocks; while hidden, showEvent sends the
  // options instead.
  if (Shown && NeedStream && isVisible()) NeedStream(FData.StreamOptions());
  BuildLines();
}

void TChannelPlotWindow::SetWindowSeconds(double Seconds) {
  FData.SetWindowSeconds(Seconds);
  // The data may clamp the value, and the spin box then shows the clamped one.
  if (FWindowSpin->value() != FData.WindowSeconds()) {
    const QSignalBlocker Block(FWindowSpin);
    FWindowSpin->setValue(FData.WindowSeconds());
  }
  // A zoomed span stays and is only refilled from the trimmed data; otherwise the plot goes to the
  // newest window.
  if (FZoomed) return FillLines(FTimeAxis->min(), FTimeAxis->max());
  ResetZoom();
}

QLineSeries* TChannelPlotWindow::Line(int Channel, TPlotSeries Series) const {
  for (const TLines& Lines : FLines)
    if (Lines.Channel == Channel) return Lines.Series[static_cast<size_t>(Series)];
  return nullptr;
}

// One line per chosen channel and shown series, the channel's colour, the series' style.
void TChannelPlotWindow::BuildLines() {
  // removeAllSeries also deletes the series, so the pointers in FLines are dropped at once.
  FChart->removeAllSeries();
  FLines.clear();
  const std::vector<int>& Channels = FData.Channels();
  for (size_t Slot = 0; Slot < Channels.size(); ++Slot) {
    TLines Lines;
    Lines.Channel = Channels[Slot];
    for (TPlotSeries Series : kPlotSeries) {
      if (!FData.SeriesShown(Series)) continue;
      auto* Line = new QLineSeries;
      // Drawn by OpenGL where the platform has it: Qt Charts' own line items cost far more per point.
      Line->setUseOpenGL(FUseOpenGL);
      // Every line gets its full name first; the loop below renames only the first line of each
      // channel.
      Line->setName(QString(PlotSeriesName(Series)) + " " + QString::fromStdString(PlotChannelName(Lines.Channel)));
      QPen Pen(SeriesColour(Slot, Series));
      Pen.setWidthF(1.5);
      Line->setPen(Pen);
      FChart->addSeries(Line);
      Line->attachAxis(FTimeAxis);
      Line->attachAxis(Series == TPlotSeries::Delta ? FDeltaAxis : FCountAxis);
      Lines.Series[static_cast<size_t>(Series)] = Line;
    }
    // The legend names each channel once, by its first line; the styles tell the series apart.
    bool Named = false;
    for (QLineSeries* Line : Lines.Series) {
      if (!Line) continue;
      if (!Named) Line->setName(QString::fromStdString(PlotChannelName(Lines.Channel)));
      // The legend markers exist only once their series is in the chart, which is why this loop
      // comes after addSeries.
      for (QLegendMarker* Marker : FChart->legend()->markers(Line)) Marker->setVisible(!Named);
      Named = true;
    }
    FLines.push_back(Lines);
  }
  // An axis with none of its series shown is hidden.
  FCountAxis->setVisible(FData.SeriesShown(TPlotSeries::Count) || FData.SeriesShown(TPlotSeries::Reference));
  FDeltaAxis->setVisible(FData.SeriesShown(TPlotSeries::Delta));
  // While paused, the frozen span is refilled, because new frames would be missing anyway.
  if (Paused())
    FillLines(FTimeAxis->min(), FTimeAxis->max());
  else
    Refresh();
}

void TChannelPlotWindow::Refresh() {
  ++FRefreshes;
  const double Window = FData.WindowSeconds();
  const double Newest = FData.NewestTime();
  // Before a full window has passed, the axis runs from 0 to the window: with a 10 s window, a
  // newest time of 3 s shows 0 to 10, and one of 25 s shows 15 to 25.
  const double From = std::max(Newest - Window, 0.0);
  FillLines(From, From + Window);
  ShowStatus();
}

// The axes take their ranges before the lines their points, so that each line is laid out once.
void TChannelPlotWindow::FillLines(double From, double To) {
  // This gives about one smallest-and-largest pair per two pixels of plot width.
  const int MaxPoints = std::max(static_cast<int>(FChart->plotArea().width()), kMinPointsPerLine);
  TValueSpan Counts, Deltas;
  // FLinePoints and FPoints are members, so their storage is reused from one redraw to the next.
  FLinePoints.resize(FLines.size() * kPlotSeriesKinds);
  for (size_t Slot = 0; Slot < FLines.size(); ++Slot)
    for (TPlotSeries Series : kPlotSeries) {
      if (!FLines[Slot].Series[static_cast<size_t>(Series)]) continue;
      FData.Points(static_cast<int>(Slot), Series, From, To, MaxPoints, FPoints);
      // Each slot's lines sit at slot * kPlotSeriesKinds + series, whether or not the series is
      // shown.
      QList<QPointF>& Line = FLinePoints[Slot * kPlotSeriesKinds + static_cast<size_t>(Series)];
      Line.clear();
      TValueSpan& Span = Series == TPlotSeries::Delta ? Deltas : Counts;
      for (const TPlotPoint& Point : FPoints) {
        Line.append(QPointF(Point.Time, Point.Value));
        Span.Take(Point.Value);
      }
    }
  SetTimeRange(From, To);
  Counts.ApplyTo(FCountAxis);
  Deltas.ApplyTo(FDeltaAxis);
  for (size_t Slot = 0; Slot < FLines.size(); ++Slot)
    for (TPlotSeries Series : kPlotSeries)
      if (QLineSeries* Line = FLines[Slot].Series[static_cast<size_t>(Series)])
        Line->replace(FLinePoints[Slot * kPlotSeriesKinds + static_cast<size_t>(Series)]);
}

void TChannelPlotWindow::SetTimeRange(double From, double To) {
  FSettingRange = true;
  // rangeChanged reaches TimeRangeChanged during setRange itself, so the flag has to be set around
  // this call.
  FTimeAxis->setRange(From, To);
  FSettingRange = false;
}

// The rubber band (or a right click, which zooms out) moved the time axis.
void TChannelPlotWindow::TimeRangeChanged(double From, double To) {
  if (FSettingRange) return;
  FZoomed = true;
  // A zoom pauses the data, so that the span the user chose keeps its samples; the button is set
  // silently, and the data are paused right here.
  if (!Paused()) {
    const QSignalBlocker Block(FPauseButton);
    FPauseButton->setChecked(true);
    FPauseButton->setText("Resume");
    FData.SetPaused(true);
  }
  FillLines(From, To);
  ShowStatus();
}

void TChannelPlotWindow::ZoomTime(double From, double To) {
  // An empty or inverted span is ignored.
  if (To <= From) return;
  TimeRangeChanged(From, To);
}

void TChannelPlotWindow::ResetZoom() {
  // The pause stays as it is; when paused, this shows the window that ends at the newest sample
  // taken before the pause.
  FZoomed = false;
  const double Newest = FData.NewestTime();
  const double From = std::max(Newest - FData.WindowSeconds(), 0.0);
  FillLines(From, From + FData.WindowSeconds());
  ShowStatus();
}

void TChannelPlotWindow::SetPaused(bool Paused) {
  FData.SetPaused(Paused);
  {
    const QSignalBlocker Block(FPauseButton);
    FPauseButton->setChecked(Paused);
  }
  FPauseButton->setText(Paused ? "Resume" : "Pause");
  // Resuming drops the zoom and draws the newest window at once, without waiting for the timer.
  if (!Paused) {
    FZoomed = false;
    Refresh();
  }
  ShowStatus();
}

void TChannelPlotWindow::ShowStatus() {
  QString Text = QString("%1 channels, %2 frames in the last %3 s")
                     .arg(FData.Channels().size())
                     .arg(FData.Samples())
                     .arg(FData.WindowSeconds());
  if (Paused()) Text += FZoomed ? " - paused, zoomed" : " - paused";
  FStatus->setText(Text);
}

void TChannelPlotWindow::SetReplay(TReplayFrameSource* Replay) {
  FReplayBar->SetReplay(Replay);
  // The bar shows only while a replay source is set.
  FReplayBar->setVisible(Replay != nullptr);
}

bool TChannelPlotWindow::SavePicture(const QString& File) {
  // grab renders the view as it is shown, axes and legend included.
  if (FChartView->grab().save(File, "PNG")) return true;
  FPrompt.MessageDlg("The picture cannot be saved to " + File.toStdString() + ".", TMsgDlgType::mtError,
                     TMsgDlgButtons::mbOK);
  return false;
}

bool TChannelPlotWindow::SaveData(const QString& File) {
  std::string Error;
  // The text comes from the data at this moment, which are frozen while paused.
  if (SavePlotData(File.toStdString(), FData.Tsv(), Error)) return true;
  FPrompt.MessageDlg(Error, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  return false;
}

void TChannelPlotWindow::SavePictureClicked() {
  const QString File = QFileDialog::getSaveFileName(this, "Save Plot Picture", QString(), "PNG pictures (*.png)");
  // An empty name means the dialog was cancelled.
  if (!File.isEmpty()) SavePicture(File);
}

void TChannelPlotWindow::SaveDataClicked() {
  const QString File =
      QFileDialog::getSaveFileName(this, "Save Plot Data", QString(), "Tab-separated text (*.tsv *.txt)");
  if (!File.isEmpty()) SaveData(File);
}
