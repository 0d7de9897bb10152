#pragma once
// The noise and SNR table: one row per channel in use with the figures of the last full window
// of the noise analysis, the window's size, its progress, and the table copied to the clipboard
// or saved as tab-separated text.

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

#include "analysis/NoiseAnalysis.h"
#include "common/Prompt.h"

class QLabel;
class QSpinBox;
class QTableWidget;

class TNoiseTableWindow : public QWidget {
  Q_OBJECT

public:
  using TChannelsInUse = std::function<std::array<bool, kLiveChannels>()>;
  // Frames and Prompt must outlive the window; Channels tells the channels in use.
  TNoiseTableWindow(TFrameStream& Frames, TChannelsInUse Channels, IPrompt& Prompt, QWidget* Parent = nullptr);

  TNoiseAnalysis& Analysis() { return FAnalysis; }
  // Asks the session to stream what the analysis needs (counts, deltas, touch and prox) when the
  // window shows.
  std::function<void(uint16_t Options)> NeedStream;
  QTableWidget* Table() const { return FTable; }
  // The table as tab-separated text, header first.
  std::string TableText() const;
  void CopyTable();
  // Saves the table; a failure is shown as an error box. False then.
  bool SaveTable(const QString& File);

protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  void ShowFigures();
  void ShowProgress();
  void SaveClicked();

  TFrameStream& FFrames;
  TChannelsInUse FChannels;
  IPrompt& FPrompt;
  TNoiseAnalysis FAnalysis;
  QSpinBox* FWindowSpin = nullptr;
  QLabel* FProgress = nullptr;
  QTableWidget* FTable = nullptr;
  QTimer FProgressTimer;
};
