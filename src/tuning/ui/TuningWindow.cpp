/*
 * Walks the user through a tuning session held by the tuner: a strip of five step labels, buttons
 * that call the tuner's Start, StopTouch, Apply, Undo, Save and Prove, four channel maps, a
 * settings diff whose Accept boxes feed back to the tuner, and a table of proof margins.
 * Everything shown is read from the tuner. Refresh rebuilds the whole window from its step, and it
 * runs on every StepChanged notice and after each button action. Progress notices during a capture
 * touch only the status line and the signal map. The report goes out through WriteTuningReport.
 */
#include "tuning/ui/TuningWindow.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tuning/TuningReport.h"

namespace {

// Pass, warn and fail colours, and a grey for a cell with no value or no class.
const QColor kPass(120, 200, 120), kWarn(240, 210, 90), kFail(230, 110, 100), kNone(225, 225, 225);

// One name per label in FSteps, by index; StepIndex maps a tuner step onto these indexes.
const char* const kStepNames[] = {"1 Idle: hands off", "2 Touch: sweep the pad", "3 Proposal", "4 Apply",
                                  "5 Prove"};
const char* const kMapNames[] = {"Noise (p-p counts)", "Signal (counts)", "SNR", "Touch threshold (counts)"};

// Ready gives -1, so no label is highlighted. Proposed and CannotTune show as step 3 until the
// tuner reports Applied, then as step 4. Every other step, ProveIdle, ProveTouch, Proven and
// ProofFailed among them, falls to the default and marks Prove.
int StepIndex(TTuneStep Step, bool Applied) {
  switch (Step) {
    case TTuneStep::Ready: return -1;
    case TTuneStep::Idle: return 0;
    case TTuneStep::Touch: return 1;
    case TTuneStep::Proposed:
    case TTuneStep::CannotTune: return Applied ? 3 : 2;
    default: return 4;
  }
}

// Pixels per cell, used both for the header section sizes and for the fixed map size FitMaps works
// out.
constexpr int kCellWidth = 33, kCellHeight = 19;

// Sized to the full kLiveRows by kLiveColumns matrix, with Tx rows and Rx columns. An item sits in
// every cell, so later code can set text and colours through item() without a null check. FitMaps
// cuts the table down afterwards.
QTableWidget* MakeMap(const QString& Name) {
  auto* Table = new QTableWidget(kLiveRows, kLiveColumns);
  Table->setAccessibleName(Name);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionMode(QAbstractItemView::NoSelection);
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Table->horizontalHeader()->setDefaultSectionSize(kCellWidth);
  Table->verticalHeader()->setDefaultSectionSize(kCellHeight);
  QStringList Rx, Tx;
  for (int r = 0; r < kLiveColumns; ++r) Rx << QString("Rx%1").arg(r);
  for (int t = 0; t < kLiveRows; ++t) Tx << QString("Tx%1").arg(t);
  Table->setHorizontalHeaderLabels(Rx);
  Table->setVerticalHeaderLabels(Tx);
  QFont Small = Table->font();
  Small.setPointSizeF(Small.pointSizeF() * 0.85);
  Table->setFont(Small);
  for (int t = 0; t < kLiveRows; ++t)
    for (int r = 0; r < kLiveColumns; ++r) {
      auto* Item = new QTableWidgetItem;
      Item->setTextAlignment(Qt::AlignCenter);
      Table->setItem(t, r, Item);
    }
  return Table;
}

QPushButton* MakeButton(const QString& Text) {
  auto* Button = new QPushButton(Text);
  // Screen readers hear "Save" and "Report" without the dots.
  Button->setAccessibleName(QString(Text).remove("..."));
  return Button;
}

}  // namespace

TTuningWindow::TTuningWindow(TTuner& Tuner, IWindowServices& Services, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FTuner(Tuner), FServices(Services) {
  setWindowTitle("Tuning");
  setAccessibleName("Tuning");
  auto* Layout = new QVBoxLayout(this);

  auto* Strip = new QHBoxLayout;
  // Each label takes its text from kStepNames by the same index, so FSteps must hold no more than
  // its five entries.
  for (size_t i = 0; i < FSteps.size(); ++i) {
    FSteps[i] = new QLabel(kStepNames[i]);
    FSteps[i]->setAlignment(Qt::AlignCenter);
    FSteps[i]->setFrameShape(QFrame::StyledPanel);
    FSteps[i]->setMargin(4);
    Strip->addWidget(FSteps[i]);
  }
  Layout->addLayout(Strip);
  FStatus = new QLabel("Start a session, then Measure with the pad untouched.");
  FStatus->setAccessibleName("Tuning status");
  FStatus->setWordWrap(true);
  Layout->addWidget(FStatus);

  auto* Buttons = new QHBoxLayout;
  FMeasure = MakeButton("Measure");
  FStop = MakeButton("Stop Sweep");
  FApply = MakeButton("Apply");
  FUndo = MakeButton("Undo");
  FSave = MakeButton("Save...");
  FProve = MakeButton("Prove");
  FReport = MakeButton("Report...");
  for (QPushButton* B : {FMeasure, FStop, FApply, FUndo, FSave, FProve, FReport}) Buttons->addWidget(B);
  Buttons->addStretch();
  Layout->addLayout(Buttons);

  auto* Body = new QHBoxLayout;
  auto* MapsBox = new QGroupBox("Channels");
  FMapsBox = MapsBox;
  auto* Maps = new QGridLayout(MapsBox);
  for (int m = 0; m < kMaps; ++m) {
    FMaps[static_cast<size_t>(m)] = MakeMap(kMapNames[m]);
    auto* Title = new QLabel(kMapNames[m]);
    // Two maps to a row, each title in the grid row above its map: map m goes to column m % 2,
    // rows (m / 2) * 2 and one below, so the threshold map (m = 3) sits in rows 2 and 3 of column
    // 1.
    Maps->addWidget(Title, (m / 2) * 2, m % 2, Qt::AlignLeft | Qt::AlignBottom);
    Maps->addWidget(FMaps[static_cast<size_t>(m)], (m / 2) * 2 + 1, m % 2, Qt::AlignLeft | Qt::AlignTop);
  }
  // The maps keep to the top left; the room a smaller matrix leaves stays at the right and bottom.
  Maps->setRowStretch(4, 1);
  Maps->setColumnStretch(2, 1);
  // Stretch factors 3 to 2 give the maps the larger share of the width.
  Body->addWidget(MapsBox, 3);
  auto* DiffBox = new QGroupBox("Settings diff");
  auto* DiffLayout = new QVBoxLayout(DiffBox);
  FDiff = new QTableWidget(0, 5);
  FDiff->setAccessibleName("Settings diff");
  FDiff->setHorizontalHeaderLabels({"Accept", "Setting", "Chip", "Proposed", "Reason"});
  FDiff->horizontalHeader()->setStretchLastSection(true);
  FDiff->verticalHeader()->hide();
  FDiff->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DiffLayout->addWidget(FDiff, 3);
  FSummary = new QLabel;
  FSummary->setAccessibleName("Tuning summary");
  FSummary->setWordWrap(true);
  DiffLayout->addWidget(FSummary);
  auto* MarginsTitle = new QLabel("Proof margins (counts): threshold - noise, signal - threshold");
  DiffLayout->addWidget(MarginsTitle);
  FMargins = new QTableWidget(0, 3);
  FMargins->setAccessibleName("Proof margins");
  FMargins->setHorizontalHeaderLabels({"Channel", "Threshold margin", "Signal margin"});
  FMargins->horizontalHeader()->setStretchLastSection(true);
  FMargins->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  FMargins->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  FMargins->verticalHeader()->hide();
  FMargins->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DiffLayout->addWidget(FMargins, 2);
  Body->addWidget(DiffBox, 2);
  Layout->addLayout(Body, 1);

  connect(FMeasure, &QPushButton::clicked, this, [this] { Measure(); });
  // Only asks the tuner to end the sweep; the window follows when StepChanged arrives.
  connect(FStop, &QPushButton::clicked, this, [this] { FTuner.StopTouch(); });
  connect(FApply, &QPushButton::clicked, this, [this] {
    std::string Error;
    // Report refreshes the buttons first, then shows the outcome.
    Report(FTuner.Apply(Error), Error, "Applied and read back.");
  });
  connect(FUndo, &QPushButton::clicked, this, [this] {
    std::string Error;
    Report(FTuner.Undo(Error), Error, "The chip holds what it held before.");
  });
  connect(FSave, &QPushButton::clicked, this, [this] {
    const auto File = FServices.ChooseSaveFile({"Settings Files (*.ini)", "ini", "tuned.ini"});
    // An empty choice ends the action without a message.
    if (!File) return;
    std::string Error;
    Report(FTuner.Save(*File, Error), Error, "Saved to " + QString::fromStdString(*File) + ".");
  });
  connect(FProve, &QPushButton::clicked, this, [this] {
    std::string Error;
    // A Prove that starts reports nothing here; its captures and result arrive through the step
    // and progress notices.
    if (!FTuner.Prove(Error)) Report(false, Error, {});
  });
  connect(FReport, &QPushButton::clicked, this, [this] { WriteReport(); });
  // cellChanged also fires while ShowDiff fills the table; DiffItemChanged drops those through
  // FFillingDiff.
  connect(FDiff, &QTableWidget::cellChanged, this, [this](int Row, int Column) { DiffItemChanged(Row, Column); });
  // Every step change rebuilds the whole window, while progress notices only redraw the capture's
  // count.
  FStepNotices = FTuner.StepChanged.Subscribe([this](TTuneStep) { Refresh(); });
  FProgressNotices = FTuner.Progress.Subscribe([this] { ShowProgress(); });
  resize(1560, 860);
  // Sets buttons, status and maps for whatever step the tuner is in before any notice comes.
  Refresh();
}

void TTuningWindow::Measure() {
  std::string Error;
  // Only a Start that fails reports here; a started capture shows itself through the notices.
  if (!FTuner.Start(Error)) Report(false, Error, {});
}

// Refresh may put the tuner's message into FStatus, so the action's own text is set after it and
// stays visible.
void TTuningWindow::Report(bool Ok, const std::string& Error, const QString& Done) {
  Refresh();
  FStatus->setText(Ok ? Done : "Error: " + QString::fromStdString(Error) + ".");
}

void TTuningWindow::Refresh() {
  const TTuneStep Step = FTuner.Step();
  const int Current = StepIndex(Step, FTuner.Applied());
  // Labels before the current step get a light fill and the current one a dark, bold one; at Ready
  // (-1) none is filled.
  for (int i = 0; i < static_cast<int>(FSteps.size()); ++i)
    FSteps[static_cast<size_t>(i)]->setStyleSheet(i == Current ? "background: #3875d7; color: white; font-weight: bold"
                                                  : i < Current ? "background: #cfe0f7" : "");
  // While a capture runs, Measure, Undo, Save and Prove stay off.
  const bool Capturing = Step == TTuneStep::Idle || Step == TTuneStep::Touch || Step == TTuneStep::ProveIdle ||
                         Step == TTuneStep::ProveTouch;
  const bool HaveProposal = Step == TTuneStep::Proposed || Step == TTuneStep::Proven || Step == TTuneStep::ProofFailed;
  FMeasure->setEnabled(!Capturing);
  FStop->setEnabled(Step == TTuneStep::Touch || Step == TTuneStep::ProveTouch);
  // Apply needs a proposal with at least one diff row.
  FApply->setEnabled(HaveProposal && !FTuner.Proposal().Diff.empty());
  FUndo->setEnabled(!Capturing && FTuner.CanUndo());
  FSave->setEnabled(!Capturing && FTuner.Applied());
  FProve->setEnabled(!Capturing && FTuner.Applied());
  FReport->setEnabled(HaveProposal || Step == TTuneStep::CannotTune);
  // The status is overwritten only at Proposed or when the tuner has a message; otherwise the last
  // text stays.
  if (!FTuner.Message().empty() || Step == TTuneStep::Proposed)
    FStatus->setText(Step == TTuneStep::Proposed ? (FTuner.Applied() ? "Applied: Prove measures it again." :
                                                   "The proposal: accept the rows to write, then Apply.")
                                                 : QString::fromStdString(FTuner.Message()));
  // Before a measurement the maps fit the module's channels, afterwards the channels in use.
  FitMaps(Step == TTuneStep::Ready ? FTuner.ModuleChannels() : FTuner.Active());
  ShowMaps();
  ShowDiff();
  ShowMargins();
}

// The maps show the rows and columns of the module's channels, no more.
void TTuningWindow::FitMaps(const TChannelFlags& Active) {
  // At least one of each, so that an empty module still shows a map.
  const TChannelSpan Span = SpanOf(Active);
  // An empty span still gives a 1 by 1 map.
  const int Rows = std::max(1, Span.Rows), Columns = std::max(1, Span.Columns);
  QStringList RxNames, TxNames;
  for (int r = 0; r < Columns; ++r) RxNames << QString("Rx%1").arg(r);
  for (int t = 0; t < Rows; ++t) TxNames << QString("Tx%1").arg(t);
  for (QTableWidget* Map : FMaps) {
    Map->setRowCount(Rows);
    Map->setColumnCount(Columns);
    // Header items of rows or columns taken away go with them: name them all again.
    Map->setHorizontalHeaderLabels(RxNames);
    Map->setVerticalHeaderLabels(TxNames);
    // Cells added when a map grows have no item yet; every later writer relies on one being there.
    for (int t = 0; t < Rows; ++t)
      for (int r = 0; r < Columns; ++r)
        if (!Map->item(t, r)) {
          auto* Item = new QTableWidgetItem;
          Item->setTextAlignment(Qt::AlignCenter);
          Map->setItem(t, r, Item);
        }
    // Header width plus the cells plus both frames and 2 pixels: with 4 columns the cells take 4 x
    // 33 = 132 pixels. The fixed size keeps each map to exactly its cells.
    const int Width = Map->verticalHeader()->sizeHint().width() + kCellWidth * Columns + 2 * Map->frameWidth() + 2;
    const int Height = Map->horizontalHeader()->sizeHint().height() + kCellHeight * Rows + 2 * Map->frameWidth() + 2;
    Map->setFixedSize(Width, Height);
  }
  // Room for two maps side by side, with 60 pixels per map for header and spacing: 4 columns give
  // 2 x (132 + 60) = 384.
  FMapsBox->setMinimumWidth(2 * (kCellWidth * Columns + 60));
}

void TTuningWindow::ShowMargins() {
  const TTuneStep Step = FTuner.Step();
  // Margins appear only after a proof, passed or failed; any other step sets no rows and so
  // empties the table.
  const bool Proven = Step == TTuneStep::Proven || Step == TTuneStep::ProofFailed;
  std::vector<int> Channels;
  if (Proven)
    for (int c = 0; c < kLiveChannels; ++c)
      if (FTuner.Active()[static_cast<size_t>(c)]) Channels.push_back(c);
  FMargins->setRowCount(static_cast<int>(Channels.size()));
  const TTuningProof& Proof = FTuner.Proof();
  for (int i = 0; i < static_cast<int>(Channels.size()); ++i) {
    const int c = Channels[static_cast<size_t>(i)];
    FMargins->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(ChannelName(c))));
    int Column = 1;
    // Each margin is optional per channel: none shows "-" in grey, above zero green, zero or below
    // red, so a margin of 0.0 shows as a failure.
    for (const auto* Margin : {&Proof.ThresholdMargin[static_cast<size_t>(c)], &Proof.SignalMargin[static_cast<size_t>(c)]}) {
      auto* Item = new QTableWidgetItem(*Margin ? QString::number(**Margin, 'f', 1) : QString("-"));
      Item->setBackground(!*Margin ? kNone : **Margin > 0 ? kPass : kFail);
      FMargins->setItem(i, Column++, Item);
    }
  }
}

// The report beside the page the user names: NAME.html, NAME.tsv and NAME-rules.txt.
void TTuningWindow::WriteReport() {
  const auto File = FServices.ChooseSaveFile({"HTML Files (*.html)", "html", "tuning.html"});
  if (!File) return;
  const QFileInfo Page(QString::fromStdString(*File));
  std::string Written, Error;
  // The folder and stem come from the chosen path: "/x/run.v2.html" gives folder /x and stem
  // run.v2, so the files are run.v2.html, run.v2.tsv and run.v2-rules.txt. The empty rules file
  // name makes the report name the rules as built in.
  const bool Ok = WriteTuningReport(Page.absolutePath().toStdString(), TuningReportOf(FTuner, {}), Written, Error,
                                    Page.completeBaseName().toStdString());
  FStatus->setText(Ok ? "The report is " + QString::fromStdString(Written) + "."
                      : "Error: " + QString::fromStdString(Error));
}

void TTuningWindow::ShowProgress() {
  const TTuningCapture& Capture = FTuner.Capture();
  // During a touch sweep the signal map turns green as each channel is done. The row and column
  // checks skip channels outside the fitted map, whose cells no longer exist.
  if (Capture.Kind() == TTuningCapture::TKind::Touch) {
    QTableWidget* Signal = FMaps[static_cast<size_t>(TMap::Signal)];
    for (int c = 0; c < kLiveChannels; ++c)
      if (FTuner.Active()[static_cast<size_t>(c)] && c / kLiveColumns < Signal->rowCount() &&
          c % kLiveColumns < Signal->columnCount())
        Signal->item(c / kLiveColumns, c % kLiveColumns)->setBackground(Capture.ChannelDone(c) ? kPass : kNone);
    FStatus->setText(QString("%1 Channels done: %2 of %3.")
                         .arg(QString::fromStdString(FTuner.Message()))
                         .arg(Capture.ChannelsDone())
                         .arg(Capture.ActiveCount()));
  } else {
    // Other captures count frames against the number wanted.
    FStatus->setText(QString("%1 %2 of %3 frames.")
                         .arg(QString::fromStdString(FTuner.Message()))
                         .arg(Capture.Frames())
                         .arg(Capture.FramesWanted()));
  }
}

// Channel c sits at row c / kLiveColumns, column c % kLiveColumns. Cells outside the fitted map
// are skipped, and a channel not in use, or inactive in the proposal, gets a white cell with no
// text and no tooltip.
void TTuningWindow::ShowMaps() {
  const TTuningProposal& P = FTuner.Proposal();
  const double MinSnr = FTuner.Rules.MinSnr;
  const int Rows = FMaps[0]->rowCount(), Columns = FMaps[0]->columnCount();
  for (int c = 0; c < kLiveChannels; ++c) {
    const TTunedChannel& Ch = P.Channels[static_cast<size_t>(c)];
    const bool Active = FTuner.Active()[static_cast<size_t>(c)] && Ch.Status != TChannelStatus::Inactive;
    const int Row = c / kLiveColumns, Column = c % kLiveColumns;
    if (Row >= Rows || Column >= Columns) continue;
    auto Set = [&](TMap Map, const QString& Text, const QColor& Colour) {
      QTableWidgetItem* Item = FMaps[static_cast<size_t>(Map)]->item(Row, Column);
      Item->setText(Active ? Text : QString());
      Item->setBackground(Active ? Colour : QColor(Qt::white));
      Item->setToolTip(Active ? QString::fromStdString(ChannelName(c) + ": " + Ch.Reason) : QString());
    };
    Set(TMap::Noise, QString::number(Ch.NoisePP), kNone);
    Set(TMap::Signal, Ch.Signal ? QString::number(*Ch.Signal) : "-", Ch.Signal ? kPass : kFail);
    // Classed against the rules' MinSnr; a class other than fail, warn or pass stays grey.
    const TSnrClass Snr = ClassifySnr(Ch.Snr, MinSnr);
    const QColor SnrColour = Snr == TSnrClass::Fail ? kFail : Snr == TSnrClass::Warn ? kWarn : Snr == TSnrClass::Pass ? kPass : kNone;
    Set(TMap::Snr, Ch.Snr ? QString::number(*Ch.Snr, 'f', 1) : "-", SnrColour);
    // The proposed threshold is rounded to whole counts and coloured by the channel's status, not
    // its SNR.
    Set(TMap::Threshold, Ch.ProposedTouchOn ? QString::number(std::lround(*Ch.ProposedTouchOn)) : "-",
        Ch.Status == TChannelStatus::Tuned ? kPass : Ch.Status == TChannelStatus::Weak ? kFail : kNone);
    // The threshold in effect, as the bits showed it, beside the proposed one.
    if (Active && Ch.TouchOn)
      FMaps[static_cast<size_t>(TMap::Threshold)]
          ->item(Row, Column)
          ->setToolTip(QString::fromStdString(ChannelName(c)) + QString(": touch on at %1 counts now; ").arg(*Ch.TouchOn, 0, 'f', 1) +
                       QString::fromStdString(Ch.Reason));
  }
}

// The rows are rebuilt from the proposal each time. FFillingDiff is raised meanwhile, so the
// cellChanged signals from setItem are not taken for the user's clicks.
void TTuningWindow::ShowDiff() {
  const TTuningProposal& P = FTuner.Proposal();
  FFillingDiff = true;
  FDiff->setRowCount(static_cast<int>(P.Diff.size()));
  for (int i = 0; i < static_cast<int>(P.Diff.size()); ++i) {
    const TDiffRow& Row = P.Diff[static_cast<size_t>(i)];
    auto* Accept = new QTableWidgetItem;
    // Checkable and enabled only, so the box can be ticked while the cell cannot be selected.
    Accept->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    Accept->setCheckState(Row.Accepted ? Qt::Checked : Qt::Unchecked);
    Accept->setData(Qt::AccessibleTextRole, QString::fromStdString("Accept " + Row.Setting));
    FDiff->setItem(i, 0, Accept);
    FDiff->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(Row.Setting)));
    FDiff->setItem(i, 2, new QTableWidgetItem(QString::number(Row.ChipValue)));
    FDiff->setItem(i, 3, new QTableWidgetItem(QString::number(Row.Proposed)));
    FDiff->setItem(i, 4, new QTableWidgetItem(QString::fromStdString(Row.Reason)));
  }
  FDiff->resizeColumnsToContents();
  FFillingDiff = false;
  QStringList Lines;
  if (!P.Weak.empty()) {
    QStringList Names;
    for (int c : P.Weak) Names << QString::fromStdString(ChannelName(c));
    // A proposal may list weak channels, untouched channels and problems; each kind adds its own
    // line only when present.
    Lines << "Weak: " + Names.join(", ") + " (" + kWeakChannelText + ")";
  }
  if (!P.Untouched.empty()) {
    QStringList Names;
    for (int c : P.Untouched) Names << QString::fromStdString(ChannelName(c));
    Lines << "Not touched: " + Names.join(", ");
  }
  for (const std::string& Problem : P.Problems) Lines << QString::fromStdString(Problem);
  const TTuneStep Step = FTuner.Step();
  // The proof's outcome closes the summary, a failure with the tuner's message.
  if (Step == TTuneStep::Proven) Lines << "Proof: no bit at rest, every channel touched.";
  if (Step == TTuneStep::ProofFailed) Lines << "Proof failed: " + QString::fromStdString(FTuner.Message());
  FSummary->setText(Lines.join("\n"));
}

// Only the user's ticks in the Accept column count. The row index is the position in the
// proposal's Diff, since ShowDiff fills the rows in that order.
void TTuningWindow::DiffItemChanged(int Row, int Column) {
  if (FFillingDiff || Column != 0) return;
  FTuner.SetAccepted(static_cast<size_t>(Row), FDiff->item(Row, 0)->checkState() == Qt::Checked);
}
