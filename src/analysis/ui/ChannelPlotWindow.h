#pragma once
// The channel plot: the counts, references and deltas of the chosen channels against time over
// the last seconds, from TChannelPlotData. Channels are ticked in the window's list (or clicked
// in the live view); the picture is drawn again 25 times a second (less often when a picture
// takes longer than a quarter of that), not per frame.
//
// Pause freezes the picture and the data behind it (see TChannelPlotData). The time axis zooms
// with the mouse wheel or a rubber band drawn over the plot; zooming pauses, so that the part
// looked at stays; Reset Zoom shows the whole window again, and Resume follows the newest
// frames again. The picture is saved as PNG, the data as tab-separated text. A replay's controls
// show under the plot while a recording is open.

#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "analysis/ChannelPlot.h"
#include "common/Prompt.h"

class QCheckBox;
class QChart;
class QChartView;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QListWidget;
class QPushButton;
class QValueAxis;
class TReplayBar;
class TReplayFrameSource;

class TChannelPlotWindow : public QWidget {
  Q_OBJECT

public:
  static constexpr int kRefreshIntervalMs = 40;  // 25 pictures a second at most
  static constexpr int kSlowestRefreshMs = 1000;
  static constexpr int kRefreshShare = 4;  // the interval is at least this many times a picture's time
  static constexpr int kDefaultChannels = 4;  // chosen at the first showing when none are

  using TChannelsInUse = std::function<std::array<bool, kLiveChannels>()>;
  // Frames and Prompt must outlive the window; Channels tells the channels in use.
  TChannelPlotWindow(TFrameStream& Frames, TChannelsInUse Channels, IPrompt& Prompt, QWidget* Parent = nullptr);
  ~TChannelPlotWindow() override;

  TChannelPlotData& Data() { return FData; }
  // Asks the session to stream the blocks the shown series need (TChannelPlotData::StreamOptions),
  // when the window shows and when a series is shown.
  std::function<void(uint16_t Options)> NeedStream;

  // Adds or removes a channel's lines (and ticks it in the list); false when the data refuse.
  bool AddChannel(int Channel);
  bool RemoveChannel(int Channel);
  void ShowSeries(TPlotSeries Series, bool Shown);
  void SetWindowSeconds(double Seconds);

  void SetPaused(bool Paused);
  bool Paused() const { return FData.Paused(); }
  // The time axis from From to To seconds (pauses); ResetZoom shows the whole window.
  void ZoomTime(double From, double To);
  void ResetZoom();
  bool Zoomed() const { return FZoomed; }

  // The picture from the data, as the refresh timer does while not paused.
  void Refresh();
  uint64_t Refreshes() const { return FRefreshes; }

  // Save the plot as PNG or its data as tab-separated text; a failure is shown as an error box.
  bool SavePicture(const QString& File);
  bool SaveData(const QString& File);

  // The controls of an open replay; null hides them.
  void SetReplay(TReplayFrameSource* Replay);
  TReplayBar* ReplayBar() const { return FReplayBar; }

  QChart* Chart() const { return FChart; }
  QChartView* ChartView() const { return FChartView; }
  QListWidget* ChannelList() const { return FChannelList; }
  QValueAxis* TimeAxis() const { return FTimeAxis; }
  // The line of a chosen channel's series; null when not shown.
  QLineSeries* Line(int Channel, TPlotSeries Series) const;

protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  struct TLines {
    int Channel = 0;
    std::array<QLineSeries*, kPlotSeriesKinds> Series{};
  };
  void BuildLines();
  // The lines and the time axis over From to To seconds.
  void FillLines(double From, double To);
  void SetTimeRange(double From, double To);
  void TimeRangeChanged(double From, double To);
  void ListItemChanged(int Row);
  void ShowStatus();
  void ChooseDefaultChannels();
  void SavePictureClicked();
  void SaveDataClicked();

  TFrameStream& FFrames;
  TChannelsInUse FChannelsInUse;
  IPrompt& FPrompt;
  TChannelPlotData FData;
  const bool FUseOpenGL;
  std::vector<TLines> FLines;
  std::vector<TPlotPoint> FPoints;  // reused for every line
  std::vector<QList<QPointF>> FLinePoints;  // per line, kept between pictures

  QListWidget* FChannelList = nullptr;
  std::array<QCheckBox*, kPlotSeriesKinds> FSeriesChecks{};
  QDoubleSpinBox* FWindowSpin = nullptr;
  QPushButton* FPauseButton = nullptr;
  QLabel* FStatus = nullptr;
  QChart* FChart = nullptr;
  QChartView* FChartView = nullptr;
  QValueAxis* FTimeAxis = nullptr;
  QValueAxis* FCountAxis = nullptr;  // counts and references
  QValueAxis* FDeltaAxis = nullptr;
  TReplayBar* FReplayBar = nullptr;
  QTimer FRefreshTimer;
  bool FZoomed = false;
  bool FSettingRange = false;  // the window itself moves the time axis
  bool FChosenOnce = false;
  uint64_t FRefreshes = 0;
};
