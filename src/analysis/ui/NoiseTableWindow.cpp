/*
 * Shows the noise analysis's figures as a table, one row per channel in use, with a progress text
 * for the window being filled. The analysis listens to the frame stream only while the window is
 * shown: a show restarts it unless it is still listening, and a hide stops it and the progress
 * timer. Each completed analysis window calls ShowFigures through OnWindow, while the spin box
 * resizes the window and updates the progress text at once. Copy and Save both go through
 * TableText, so the clipboard and the file get the same text.
 */
#include "analysis/ui/NoiseTableWindow.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "chip/StreamLayout.h"

namespace {

// Progress is refreshed four times a second while the window shows, not once per frame.
constexpr int kProgressIntervalMs = 250;
constexpr int kMaxWindow = 1000000;

// Fixed-point text with the given decimals: Number(3.14159, 2) gives "3.14".
QString Number(double Value, int Decimals) { return QString::number(Value, 'f', Decimals); }

}  // namespace

TNoiseTableWindow::TNoiseTableWindow(TFrameStream& Frames, TChannelsInUse Channels, IPrompt& Prompt, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FFrames(Frames), FChannels(std::move(Channels)), FPrompt(Prompt) {
  setWindowTitle("Noise and SNR");
  auto* Top = new QHBoxLayout;
  Top->addWidget(new QLabel("Window (frames):"));
  FWindowSpin = new QSpinBox;
  FWindowSpin->setObjectName("WindowSpin");
  FWindowSpin->setRange(1, kMaxWindow);
  FWindowSpin->setValue(TNoiseAnalysis::kDefaultWindow);
  Top->addWidget(FWindowSpin);
  FProgress = new QLabel;
  FProgress->setObjectName("ProgressLabel");
  Top->addWidget(FProgress, 1);
  auto* Copy = new QPushButton("Copy");
  Copy->setObjectName("CopyButton");
  auto* Save = new QPushButton("Save TSV...");
  Save->setObjectName("SaveButton");
  Top->addWidget(Copy);
  Top->addWidget(Save);

  // The column titles are split at tabs from the same header as the saved text, so the table and
  // the TSV keep one column order; ShowFigures sets its ten cells by position into these columns.
  const QStringList Headers = QString::fromStdString(NoiseHeaderTsv()).split('\t');
  FTable = new QTableWidget(0, static_cast<int>(Headers.size()));
  FTable->setHorizontalHeaderLabels(Headers);
  FTable->verticalHeader()->hide();
  FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Top);
  Layout->addWidget(FTable);
  resize(760, 520);

  // Each completed analysis window rebuilds the whole table.
  FAnalysis.OnWindow = [this] { ShowFigures(); };
  connect(FWindowSpin, &QSpinBox::valueChanged, this, [this](int Frames) {
    FAnalysis.SetWindow(Frames);
    ShowProgress();
  });
  connect(Copy, &QPushButton::clicked, this, [this] { CopyTable(); });
  connect(Save, &QPushButton::clicked, this, [this] { SaveClicked(); });
  FProgressTimer.setInterval(kProgressIntervalMs);
  connect(&FProgressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
  // Sets the row count from the channels in use before any window has completed.
  ShowFigures();
}

// The analysis runs while the window shows.
void TNoiseTableWindow::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // A show while the analysis still listens leaves its partial window alone; otherwise the
  // analysis starts from scratch on the frame stream.
  if (!FAnalysis.Listening()) {
    FAnalysis.Restart();
    FAnalysis.Listen(FFrames);
  }
  // The analysis needs the count, delta, touch and prox blocks in the stream.
  if (NeedStream) NeedStream(kStrCounts | kStrDeltas | kStrTouch | kStrProx);
  FProgressTimer.start();
  ShowProgress();
}

void TNoiseTableWindow::hideEvent(QHideEvent* Event) {
  FAnalysis.Stop();
  FProgressTimer.stop();
  QWidget::hideEvent(Event);
}

void TNoiseTableWindow::ShowProgress() {
  FProgress->setText(QString("Frames %1 of %2, windows %3")
                         .arg(FAnalysis.FramesInWindow())
                         .arg(FAnalysis.Window())
                         .arg(FAnalysis.WindowsCompleted()));
}

void TNoiseTableWindow::ShowFigures() {
  // The channels in use are asked for on each call, so a change of them shows at the next
  // completed window.
  const std::array<bool, kLiveChannels> Channels = FChannels();
  int Rows = 0;
  // One row per channel in use; rows for which no figure comes stay as they are.
  for (bool InUse : Channels) Rows += InUse;
  FTable->setRowCount(Rows);
  int Row = 0;
  for (const TChannelNoise& F : FAnalysis.Figures()) {
    // Figures of channels not in use are skipped and Row counts only the kept ones, so rows are
    // packed in the order of the figures.
    if (!Channels[static_cast<size_t>(F.Channel)]) continue;
    // The SNR is optional; without one its cell is an empty string.
    const QString Cells[] = {QString::number(F.Channel),   QString::number(F.Tx()),
                             QString::number(F.Rx()),      QString::number(F.NoiseFrames),
                             Number(F.MeanCount, 2),       QString::number(F.PeakToPeak),
                             Number(F.StdDev, 3),          QString::number(F.SignalFrames),
                             Number(F.MeanDelta, 2),       F.SNR ? Number(*F.SNR, 2) : QString()};
    for (int Column = 0; Column < static_cast<int>(std::size(Cells)); ++Column) {
      auto* Item = new QTableWidgetItem(Cells[Column]);
      Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      FTable->setItem(Row, Column, Item);
    }
    ++Row;
  }
  ShowProgress();
}

std::string TNoiseTableWindow::TableText() const { return NoiseTableTsv(FAnalysis.Figures(), FChannels()); }

void TNoiseTableWindow::CopyTable() { QGuiApplication::clipboard()->setText(QString::fromStdString(TableText())); }

bool TNoiseTableWindow::SaveTable(const QString& File) {
  std::string Error;
  // SaveNoiseTable fills Error with the reason, which is then shown in the prompt's error box.
  if (SaveNoiseTable(File.toStdString(), TableText(), Error)) return true;
  FPrompt.MessageDlg(Error, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  return false;
}

void TNoiseTableWindow::SaveClicked() {
  const QString File =
      QFileDialog::getSaveFileName(this, "Save Noise Table", QString(), "Tab-separated text (*.tsv *.txt)");
  // An empty name means the dialog was cancelled.
  if (!File.isEmpty()) SaveTable(File);
}
