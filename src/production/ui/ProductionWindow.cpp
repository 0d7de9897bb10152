/*
 * Builds and refreshes the "Production Test" window: a form that hands the limits file, unit ID
 * and learn flag to a TProductionLine, a verdict area, a units table, a tests table, a channel map
 * and today's counts, plus a second tab holding TLinePage. The line's Changed callback runs
 * ShowState, which either fills the single-CT view or hands over to ShowSockets, which keeps one
 * TSocketTile per socket. Both paths fill FRows (and FRowSockets for sockets) so that ShowUnit can
 * turn a table row into the map and the tests rows. A one-time accessibility factory gives the
 * window a Window role and gives the map one list item per failing channel.
 */
#include "production/ui/ProductionWindow.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "production/ProductionReport.h"
#include "production/ui/LinePage.h"

namespace {

constexpr int kVerdictPointSize = 48;
// Width in pixels of the Tx/Rx label band along the top and left of the map; cells start at this
// offset in both directions.
constexpr int kAxis = 34;

QString Text(const std::string& S) { return QString::fromStdString(S); }

// The label's text is the control's accessible name.
template <typename T>
T* Named(T* Control, const QString& Name) {
  Control->setAccessibleName(Name);
  return Control;
}

// A non-finite value such as NaN gives an empty string, so its cell shows no text; counts use 0
// decimals.
QString Number(double Value, int Decimals = 2) {
  return std::isfinite(Value) ? QString::number(Value, 'f', Decimals) : QString();
}

// Any other word, including "READY" and "TESTING...", gets the grey.
QColor VerdictColour(const QString& Word) {
  return Word == "PASS"          ? QColor(46, 125, 50)
         : Word == "FAIL"        ? QColor(198, 40, 40)
         : Word == "CANNOT TEST" ? QColor(109, 76, 65)
         : Word == "LEARNT"      ? QColor(21, 101, 192)
         : Word == "NOT LEARNT"  ? QColor(230, 81, 0)
                                 : QColor(96, 96, 96);
}

// The Window colour only shows on a label with autoFillBackground set, and both verdict labels set
// it.
void Paint(QLabel* Label, const QColor& Back) {
  QPalette Palette = Label->palette();
  Palette.setColor(QPalette::Window, Back);
  Palette.setColor(QPalette::WindowText, Qt::white);
  Label->setPalette(Palette);
}

// The table's attempt cell and the tile's: "2 of 3", "2"; nothing when the unit was not tested.
QString AttemptText(const TUnitResult& R) {
  if (R.Verdict.Outcome == TOutcome::CannotTest) return {};
  // With Attempt 2 and MaxAttempts 3 this gives "2 of 3"; with MaxAttempts 0 it gives just "2".
  return R.MaxAttempts ? QString("%1 of %2").arg(R.Attempt).arg(R.MaxAttempts) : QString::number(R.Attempt);
}

// The reason of a verdict: its detail without the unit's line.
QString ReasonText(const TUnitResult& R) {
  const QString Detail = Text(VerdictDetail(R));
  // Everything after the first line break: "Unit A\nnoise too high" gives "noise too high", and a
  // detail with no break gives an empty reason.
  const qsizetype Break = Detail.indexOf('\n');
  return Break < 0 ? QString() : Detail.mid(Break + 1);
}

constexpr int kTilePointSize = 22;

// Each call makes new items, so backgrounds or tooltips set on the previous items of that row do
// not carry over.
void SetRow(QTableWidget* Table, int Row, const QStringList& Cells) {
  for (int c = 0; c < Cells.size(); ++c) Table->setItem(Row, c, new QTableWidgetItem(Cells[c]));
}

// The window is a window to screen readers and test tools (a plain widget says "filler").
class TWindowAccessible : public QAccessibleWidget {
 public:
  // Gives the top-level widget the Window role instead of the default role a plain QWidget would
  // get.
  explicit TWindowAccessible(QWidget* Window) : QAccessibleWidget(Window, QAccessible::Window) {}
};

// One failing channel of the map: a list item named with what failed on it.
class TCellAccessible : public QAccessibleInterface {
 public:
  // Index is a position in the map's failing list, not a channel number, and FailingChannel turns
  // it into one.
  TCellAccessible(TChannelMapWidget* Map, int Index) : FMap(Map), FIndex(Index) {}
  // The QPointer becomes null once the map is destroyed, and a map refill can shrink the list, so
  // each accessor below checks this first.
  bool isValid() const override { return !FMap.isNull() && FIndex < FMap->FailingCount(); }
  // No QObject backs a cell, so the interface is reached only through the Id that ShowResult
  // registers.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FMap ? FMap->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FMap.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text What) const override {
    // Name and Description both give the cell's failure text; every other text is empty.
    if (!isValid() || (What != QAccessible::Name && What != QAccessible::Description)) return {};
    return FMap->FailingText(FIndex);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // CellRect is in map-local coordinates, and screen readers expect screen coordinates, hence
    // mapToGlobal.
    const QRect Local = FMap->CellRect(FMap->FailingChannel(FIndex)).toRect();
    return QRect(FMap->mapToGlobal(Local.topLeft()), Local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State State;
    State.readOnly = true;
    return State;
  }

 private:
  QPointer<TChannelMapWidget> FMap;
  int FIndex;
};

// The map: a list of its failing channels, after any child widgets.
class TMapAccessible : public QAccessibleWidget {
 public:
  // FMap is a raw pointer because Qt owns this interface on behalf of the widget it describes.
  explicit TMapAccessible(TChannelMapWidget* Map) : QAccessibleWidget(Map, QAccessible::List), FMap(Map) {}
  // Only the failing channels are counted here.
  int childCount() const override { return FMap->FailingCount(); }
  QAccessibleInterface* child(int Index) const override {
    // Turns a list position into the interface registered for that cell in ShowResult.
    return Index >= 0 && Index < FMap->FailingCount() ? QAccessible::accessibleInterface(FMap->FailingId(Index))
                                                      : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* Child) const override {
    for (int i = 0; i < FMap->FailingCount(); ++i)
      if (QAccessible::accessibleInterface(FMap->FailingId(i)) == Child) return i;
    return -1;
  }
  QString text(QAccessible::Text What) const override {
    if (What != QAccessible::Name) return QAccessibleWidget::text(What);
    const int n = FMap->FailingCount();
    // For example, n == 1 gives "Channel map: 1 failing channel" and n == 3 gives "... 3 failing
    // channels".
    return n == 0 ? QString("Channel map: no failing channel")
                  : QString("Channel map: %1 failing %2").arg(n).arg(n == 1 ? "channel" : "channels");
  }

 private:
  TChannelMapWidget* FMap;
};

// Qt asks with the most derived class name first: ours come before the plain widget's.
QAccessibleInterface* ProductionAccessibles(const QString& ClassName, QObject* Object) {
  if (ClassName == "TChannelMapWidget") return new TMapAccessible(static_cast<TChannelMapWidget*>(Object));
  if (ClassName == "TProductionWindow") return new TWindowAccessible(static_cast<TProductionWindow*>(Object));
  return nullptr;
}

void InstallAccessibles() {
  // A function-local static runs its initialiser once, so the factory is installed once however
  // many maps or windows construct.
  static const bool Installed = [] {
    QAccessible::installFactory(ProductionAccessibles);
    return true;
  }();
  (void)Installed;
}

}  // namespace

TChannelMapWidget::TChannelMapWidget(QWidget* Parent) : QWidget(Parent) {
  // Installed before the widget can first be asked for its accessible interface.
  InstallAccessibles();
  setMinimumSize(320, 260);
}

// Unregisters the cell interfaces, which would otherwise outlive the map they point to.
TChannelMapWidget::~TChannelMapWidget() { DropCells(); }

void TChannelMapWidget::DropCells() {
  // Every Id was registered in ShowResult; deleting by Id both frees and unregisters the
  // interface.
  for (const TCell& Cell : FCells) QAccessible::deleteAccessibleInterface(Cell.Id);
  FCells.clear();
}

// Only the pointer is kept: paintEvent and CellRect read it later, so the result must stay valid
// until the next ShowResult call.
void TChannelMapWidget::ShowResult(const TUnitResult* Result) {
  FResult = Result;
  DropCells();
  // A run that ended in error gets no failing cells, which matches paintEvent showing "No channel
  // map" for it.
  if (Result && Result->Run.Error.empty()) {
    const std::array<bool, kLiveChannels> Failing = FailingChannels(*Result);
    for (int c = 0; c < kLiveChannels; ++c) {
      if (!Failing[static_cast<size_t>(c)]) continue;
      QString Why;
      for (const TFailure& F : Result->Verdict.Failures)
        if (F.Channel == c) Why += (Why.isEmpty() ? "" : "; ") + Text(FailureText(F));
      // The Id starts as 0 and is filled in right after, because the interface needs the cell's
      // own index, which is size() - 1 only once the cell is pushed.
      FCells.push_back({c, Text(ChannelWords(c)) + " fails: " + Why, 0});
      FCells.back().Id = QAccessible::registerAccessibleInterface(
          new TCellAccessible(this, static_cast<int>(FCells.size()) - 1));
    }
  }
  // Schedules a repaint with the new result.
  update();
}

// Shares the cell arithmetic with paintEvent so that accessible rects line up with what is drawn.
QRectF TChannelMapWidget::CellRect(int Channel) const {
  if (!FResult || FResult->Run.Chip.Tx == 0) return {};
  const TChipSnapshot& Chip = FResult->Run.Chip;
  // The 2 px leave room for the last cell's border. For example, width 320 with Rx 6 gives (320 -
  // 34 - 2) / 6 ≈ 47.3 px per column.
  const double W = (width() - kAxis - 2) / static_cast<double>(Chip.Rx);
  const double H = (height() - kAxis - 2) / static_cast<double>(Chip.Tx);
  // Channels are numbered row-major with a stride of kLiveColumns, not Rx, so channel t *
  // kLiveColumns + r sits at row t, column r.
  return QRectF(kAxis + (Channel % kLiveColumns) * W, kAxis + (Channel / kLiveColumns) * H, W, H);
}

void TChannelMapWidget::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().window());
  // Same conditions under which ShowResult builds no cells: no result, a chip with no Tx, or a run
  // error.
  if (!FResult || FResult->Run.Chip.Tx == 0 || !FResult->Run.Error.empty()) {
    P.drawText(rect(), Qt::AlignCenter, "No channel map");
    return;
  }
  P.setRenderHint(QPainter::Antialiasing);
  const TChipSnapshot& Chip = FResult->Run.Chip;
  const std::array<double, kLiveChannels> Margins = ChannelMargins(*FResult);
  const std::array<bool, kLiveChannels> Failing = FailingChannels(*FResult);
  const double W = (width() - kAxis - 2) / static_cast<double>(Chip.Rx);
  const double H = (height() - kAxis - 2) / static_cast<double>(Chip.Tx);
  QFont Small = font();
  // Label font is a quarter-plus of the smaller cell side, with a 6-point floor; 45 px cells give
  // 10 points.
  Small.setPointSizeF(std::max(6.0, std::min(W, H) / 4.5));
  P.setFont(Small);
  for (int r = 0; r < Chip.Rx; ++r)
    P.drawText(QRectF(kAxis + r * W, 0, W, kAxis), Qt::AlignCenter, QString("Rx%1").arg(r));
  for (int t = 0; t < Chip.Tx; ++t) {
    P.drawText(QRectF(0, kAxis + t * H, kAxis, H), Qt::AlignCenter, QString("Tx%1").arg(t));
    for (int r = 0; r < Chip.Rx; ++r) {
      // Same kLiveColumns stride as CellRect, so the margin, failing flag and figure all index the
      // same channel.
      const auto c = static_cast<size_t>(t * kLiveColumns + r);
      const QRectF Cell = CellRect(static_cast<int>(c));
      P.setPen(QPen(Qt::darkGray));
      // A failing channel asks MarginColour for -1 instead of its own margin, so every failing
      // cell shares one colour.
      P.setBrush(QColor(Text(MarginColour(Failing[c] ? -1 : Margins[c]))));
      P.drawRect(Cell);
      // A non-finite count gives an empty Value, which skips the plate and draws no text.
      const QString Value = Number(FResult->Run.Figures.At(TQuantity::Count, static_cast<int>(c)), 0);
      if (Failing[c]) {
        // A thin cross, and the value on a plate above it, so that it stays readable.
        P.setPen(QPen(QColor(0, 0, 0, 150), 1.5));
        P.drawLine(Cell.topLeft() + QPointF(3, 3), Cell.bottomRight() - QPointF(3, 3));
        P.drawLine(Cell.topRight() + QPointF(-3, 3), Cell.bottomLeft() + QPointF(3, -3));
        if (!Value.isEmpty()) {
          // The text's bounds, padded 3 px on each side and 1 px above and below, centred on the
          // cell.
          QRectF Plate = P.fontMetrics().boundingRect(Value);
          Plate.adjust(-3, -1, 3, 1);
          Plate.moveCenter(Cell.center());
          P.setPen(Qt::NoPen);
          P.setBrush(QColor(255, 255, 255, 230));
          P.drawRoundedRect(Plate, 3, 3);
        }
      }
      // The value is drawn last so that it sits over both the cross and the plate.
      P.setPen(Qt::black);
      P.drawText(Cell, Qt::AlignCenter, Value);
    }
  }
}

TSocketTile::TSocketTile(QWidget* Parent) : QAbstractButton(Parent) {
  // Checkable so that the window can mark the tile of the shown socket as checked.
  setCheckable(true);
  // A click shows the socket; the keyboard's focus stays in the unit field for the scanner.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FTitle = new QLabel;
  QFont Bold = FTitle->font();
  Bold.setBold(true);
  FTitle->setFont(Bold);
  FUnit = new QLabel;
  // The labels are display only; with mouse events passed through below, every click reaches the
  // tile.
  FUnit->setTextInteractionFlags(Qt::NoTextInteraction);
  FProgress = new QProgressBar;
  FProgress->setMaximumHeight(12);
  // Only the bar's fill matters: indeterminate while measuring, full when done.
  FProgress->setTextVisible(false);
  FVerdict = new QLabel;
  QFont Big = FVerdict->font();
  Big.setPointSize(kTilePointSize);
  Big.setBold(true);
  FVerdict->setFont(Big);
  FVerdict->setAlignment(Qt::AlignCenter);
  FVerdict->setAutoFillBackground(true);
  // Its own colours, not the button's it would inherit.
  FVerdict->setBackgroundRole(QPalette::Window);
  FVerdict->setForegroundRole(QPalette::WindowText);
  FVerdict->setMinimumHeight(48);
  FAttempt = new QLabel;
  FReason = new QLabel;
  FReason->setWordWrap(true);
  FReason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // At least three lines tall even when empty, so a tile keeps its height as reasons come and go.
  FReason->setMinimumHeight(FReason->fontMetrics().lineSpacing() * 3);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(8, 6, 8, 6);
  Layout->setSpacing(3);
  for (QWidget* W : std::initializer_list<QWidget*>{FTitle, FUnit, FProgress, FVerdict, FAttempt, FReason}) {
    W->setAttribute(Qt::WA_TransparentForMouseEvents);  // the tile takes the clicks
    Layout->addWidget(W);
  }
}

// Fixed width hint of 220, with the height whatever the stacked labels need.
QSize TSocketTile::sizeHint() const { return {220, layout()->sizeHint().height()}; }

void TSocketTile::ShowSocket(const TProductionLine::TSocket& Socket) {
  using TPhase = TProductionLine::TSocketPhase;
  // Kept so the window can tell which socket a clicked tile stands for.
  FSerial = Socket.CtSerial;
  const QString Title = QString("Socket %1 \u00b7 %2").arg(Socket.Number).arg(Text(Socket.CtSerial));
  FTitle->setText(Title);
  const bool Measuring = Socket.Phase == TPhase::Measuring;
  const bool Done = Socket.Phase == TPhase::Done;
  FUnit->setText(Socket.Phase == TPhase::Idle  ? QString("No unit yet")
                 : Socket.UnitId.empty() ? QString("No unit ID")
                                         : "Unit " + Text(Socket.UnitId));
  // Busy while its unit is measured; full once its verdict is in.
  FProgress->setRange(0, Measuring ? 0 : 1);
  // A range of 0..0 is Qt's busy indicator; otherwise the bar is empty until Done sets it to 1 of
  // 1.
  FProgress->setValue(Done ? 1 : 0);
  const QString Word = Measuring ? "TESTING..." : Done ? Text(Socket.Verdict) : "READY";
  FVerdict->setText(Word);
  Paint(FVerdict, VerdictColour(Word));
  QString Attempt, Reason;
  if (Done) {
    const TUnitResult& R = Socket.Result;
    // Stays empty for a CannotTest unit, since AttemptText gives nothing for it.
    if (const QString A = AttemptText(R); !A.isEmpty()) Attempt = "attempt " + A;
    if (R.Reject()) Attempt += ": reject, take it off the line";
    Reason = ReasonText(R);
    // For a reject, the reason drops its first line: "a\nb" becomes "b".
    if (R.Reject()) Reason = Reason.section('\n', 1);
    // The socket's own message goes on a new line under the reason, or stands alone if there is no
    // reason.
    if (const QString M = Text(Socket.Message).trimmed(); !M.isEmpty()) Reason += (Reason.isEmpty() ? "" : "\n") + M;
  }
  FAttempt->setText(Attempt);
  FReason->setText(Reason);
  FReason->setToolTip(Reason);
  // For example, "Socket 2, Unit 123: PASS", reusing the unit label's text.
  setAccessibleName(QString("Socket %1, %2: %3").arg(Socket.Number).arg(FUnit->text()).arg(Word));
  // Line breaks in the reason become "; " so the description stays on one line.
  setAccessibleDescription("CT " + Text(Socket.CtSerial) + (Attempt.isEmpty() ? "" : "; " + Attempt) +
                           (Reason.isEmpty() ? "" : "; " + QString(Reason).replace('\n', "; ")));
  update();
}

void TSocketTile::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  const QRectF Box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // A checked tile gets a 3 px highlight border and the alternate base fill; others get a 1 px
  // mid-tone border.
  P.setPen(QPen(isChecked() ? palette().highlight().color() : palette().mid().color(), isChecked() ? 3 : 1));
  P.setBrush(isChecked() ? palette().alternateBase() : palette().base());
  P.drawRoundedRect(Box, 6, 6);
  // The dashed inner outline is the only focus cue, since the tile paints no text itself.
  if (hasFocus()) {
    P.setPen(QPen(palette().highlight().color(), 1, Qt::DashLine));
    P.setBrush(Qt::NoBrush);
    P.drawRoundedRect(Box.adjusted(3, 3, -3, -3), 4, 4);
  }
}

TProductionWindow::TProductionWindow(TProductionLine& Line, QWidget* Parent) : QWidget(Parent), FLine(Line) {
  InstallAccessibles();
  setWindowTitle("Production Test");
  setAccessibleName("Production Test");
  auto* Form = new QFormLayout;
  // Each control's accessible name repeats its form label, because the QFormLayout labels are
  // separate widgets.
  FLimitsEdit = Named(new QLineEdit(Text(Line.LimitsFile)), "Limits file:");
  FUnitEdit = Named(new QLineEdit(Text(Line.UnitId)), "Unit ID:");
  FUnitEdit->setPlaceholderText("Scan the unit's barcode");
  FLearnCheck = Named(new QCheckBox("Learn limits from these golden units"), "Learn limits from these golden units");
  FLearnCheck->setChecked(Line.LearnMode);
  FStartButton = Named(new QPushButton("Start test"), "Start test");
  auto* Browse = Named(new QPushButton("Browse..."), "Browse for the limits file");
  auto* LimitsRow = new QHBoxLayout;
  LimitsRow->addWidget(FLimitsEdit, 1);
  LimitsRow->addWidget(Browse);
  Form->addRow("Limits file:", LimitsRow);
  Form->addRow("Unit ID:", FUnitEdit);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FLearnCheck);
  Buttons->addStretch();
  Buttons->addWidget(FStartButton);
  Form->addRow(Buttons);

  FVerdictLabel = new QLabel("READY");
  QFont Big = FVerdictLabel->font();
  Big.setPointSize(kVerdictPointSize);
  Big.setBold(true);
  FVerdictLabel->setFont(Big);
  FVerdictLabel->setAlignment(Qt::AlignCenter);
  FVerdictLabel->setAutoFillBackground(true);
  FVerdictLabel->setMinimumHeight(90);
  FDetailLabel = new QLabel;
  QFont Medium = FDetailLabel->font();
  Medium.setPointSizeF(Medium.pointSizeF() * 1.4);
  FDetailLabel->setFont(Medium);
  FDetailLabel->setAlignment(Qt::AlignCenter);
  FDetailLabel->setWordWrap(true);
  FRefusalLabel = new QLabel;
  FRefusalLabel->setFont(Medium);
  FRefusalLabel->setWordWrap(true);
  FRefusalLabel->setAlignment(Qt::AlignCenter);
  FRefusalLabel->setStyleSheet("QLabel { background: #ff8f00; color: black; font-weight: bold; padding: 6px; }");
  FRefusalLabel->hide();
  FMessageLabel = new QLabel;
  FMessageLabel->setWordWrap(true);
  // A message of several lines (the units a learning refused) takes its room from the map.
  FMessageLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  FMessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Columns: CT, unit, verdict, failed test, attempt; SetRow fills them in that order.
  FUnitsTable = Named(new QTableWidget(0, 5), "Units");
  FUnitsTable->setHorizontalHeaderLabels({"CT", "Unit", "Verdict", "Failed test", "Attempt"});
  FUnitsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FUnitsTable->setSelectionMode(QAbstractItemView::SingleSelection);
  FUnitsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FUnitsTable->horizontalHeader()->setStretchLastSection(true);
  FUnitsTable->verticalHeader()->hide();
  // Overridden on every ShowState: 110 for one CT, 170 with sockets.
  FUnitsTable->setMaximumHeight(110);
  // One fixed row per test class; ShowUnit rewrites each row on every call.
  FTestsTable = Named(new QTableWidget(kTestClasses, 4), "Tests");
  FTestsTable->setHorizontalHeaderLabels({"Test", "Result", "Failing channels", "First failure"});
  FTestsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTestsTable->horizontalHeader()->setStretchLastSection(true);
  FTestsTable->verticalHeader()->hide();
  FMap = new TChannelMapWidget;
  FTodayLabel = new QLabel;

  auto* Right = new QVBoxLayout;
  Right->addWidget(new QLabel("Units:"));
  Right->addWidget(FUnitsTable);
  Right->addWidget(new QLabel("Tests:"));
  Right->addWidget(FTestsTable);
  auto* Middle = new QHBoxLayout;
  Middle->addWidget(FMap, 3);
  Middle->addLayout(Right, 2);
  // Hidden until sockets are in use; the layout created below is the one ShowSockets adds tiles
  // to.
  FTileRow = Named(new QWidget, "Sockets");
  auto* TileLayout = new QHBoxLayout(FTileRow);
  TileLayout->setContentsMargins(0, 0, 0, 0);
  FTileRow->hide();

  auto* TestPage = new QWidget;
  auto* Main = new QVBoxLayout(TestPage);
  Main->addLayout(Form);
  Main->addWidget(FTileRow);
  Main->addWidget(FVerdictLabel);
  Main->addWidget(FDetailLabel);
  Main->addWidget(FRefusalLabel);
  Main->addWidget(FMessageLabel);
  Main->addLayout(Middle, 1);
  Main->addWidget(FTodayLabel);

  FLinePage = new TLinePage(Line.Store());
  FPages = Named(new QTabWidget, "Pages");
  FPages->addTab(TestPage, "Test");
  FPages->addTab(FLinePage, "Line");
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(4, 4, 4, 4);
  Outer->addWidget(FPages);

  connect(Browse, &QPushButton::clicked, this, [this] {
    // In learn mode the file may be new.
    const QString File =
        FLearnCheck->isChecked()
            ? QFileDialog::getSaveFileName(this, "Limits File", FLimitsEdit->text(), "Limits files (*.ini)", nullptr,
                                           QFileDialog::DontConfirmOverwrite)
            : QFileDialog::getOpenFileName(this, "Limits File", FLimitsEdit->text(), "Limits files (*.ini)");
    // A cancelled dialog returns an empty string, which leaves the field unchanged.
    if (!File.isEmpty()) FLimitsEdit->setText(File);
  });
  // Enter from the barcode scanner and the button take the same path.
  connect(FUnitEdit, &QLineEdit::returnPressed, this, [this] { StartTest(); });
  connect(FStartButton, &QPushButton::clicked, this, [this] { StartTest(); });
  connect(FLearnCheck, &QCheckBox::toggled, this, [this](bool On) {
    // Written straight to the line so its mode follows the box even before the next StartTest.
    FLine.LearnMode = On;
    FStartButton->setText(On ? "Learn" : "Start test");
  });
  // Only the new row is used; the column and previous cell arguments are dropped.
  connect(FUnitsTable, &QTableWidget::currentCellChanged, this, [this](int Row) { ShowUnit(Row); });
  // Every change the line reports redraws the whole window from the line's state.
  FLine.Changed = [this] { ShowState(); };
  // A CT plugged in or out between units shows as a socket more or less.
  FPlugWatch = new QTimer(this);
  FPlugWatch->setInterval(2000);
  connect(FPlugWatch, &QTimer::timeout, this, [this] {
    // Refreshes only when no socket and no single-CT test is measuring, so the socket list never
    // changes under a running test.
    if (FLine.SocketMode && !FLine.SocketsMeasuring() && FLine.Phase() != TProductionLine::TPhase::Measuring)
      FLine.RefreshSockets();
  });
  // An initial refresh before the first ShowState lets the tiles reflect the CTs already plugged
  // in.
  if (FLine.SocketMode) {
    FLine.RefreshSockets();
    FPlugWatch->start();
  }
  ShowState();
  resize(1100, 800);
}

void TProductionWindow::ShowLinePage() {
  FPages->setCurrentWidget(FLinePage);
  // The page is refreshed on demand; ShowState refreshes it again only after a test ends while it
  // is visible.
  FLinePage->Refresh();
}

void TProductionWindow::StartTest() {
  // Fields are trimmed and copied into the line before Start, so the line uses what is on screen.
  FLine.LimitsFile = FLimitsEdit->text().trimmed().toStdString();
  FLine.UnitId = FUnitEdit->text().trimmed().toStdString();
  FLine.LearnMode = FLearnCheck->isChecked();
  // Whatever happens to this scan, the field is ready for the next one.
  FUnitEdit->clear();
  FLine.Start();
}

void TProductionWindow::ShowState() {
  const bool Sockets = FLine.SocketsInUse();
  // Sockets in use swap the large verdict for the tile row; ShowSockets does the rest.
  FTileRow->setVisible(Sockets);
  // A row per socket: four fit without scrolling.
  FUnitsTable->setMaximumHeight(Sockets ? 170 : 110);
  FVerdictLabel->setVisible(!Sockets);
  if (Sockets) return ShowSockets();
  const bool Measuring = FLine.Phase() == TProductionLine::TPhase::Measuring;
  // The unit field stays open while a test runs: a scan then is refused aloud, never lost.
  FStartButton->setEnabled(!Measuring);
  FLimitsEdit->setReadOnly(Measuring);
  FLearnCheck->setEnabled(!Measuring);
  QString Word = Measuring ? "TESTING..." : FLine.Verdict().empty() ? "READY" : Text(FLine.Verdict());
  const std::vector<TUnitResult>& Results = FLine.Results();
  // Any rejected unit among the results counts.
  const bool Reject = std::any_of(Results.begin(), Results.end(), [](const TUnitResult& R) { return R.Reject(); });
  Paint(FVerdictLabel, VerdictColour(Word));
  FVerdictLabel->setText(Word);

  // Under the verdict: the unit it belongs to, its attempt, and why.
  const QString Unit = FLine.VerdictUnitId().empty() ? QString() : "Unit " + Text(FLine.VerdictUnitId());
  QString Detail;
  QString Message = Text(FLine.Message()).trimmed();
  // Picks the detail: while measuring, only the unit; with one result, its full detail; with
  // several, a count and the first non-passing unit's detail; with none, the message for CANNOT
  // TEST or LEARNT.
  if (Measuring) {
    Detail = Unit;
  } else if (Results.size() == 1) {
    Detail = Text(VerdictDetail(Results[0]));
  } else if (!Results.empty()) {
    int Passed = 0;
    for (const TUnitResult& R : Results) Passed += R.Verdict.Outcome == TOutcome::Pass;
    // For example, "Unit 42: 2 of 3 units passed", followed by the detail of the first unit that
    // did not pass.
    Detail = QString("%1: %2 of %3 units passed").arg(Unit).arg(Passed).arg(Results.size());
    for (const TUnitResult& R : Results)
      if (R.Verdict.Outcome != TOutcome::Pass) {
        Detail += "\n" + Text(VerdictDetail(R));
        break;
      }
  } else if (Word == "CANNOT TEST") {
    // The message moves into the detail and is cleared so it is not shown twice.
    Detail = (Unit.isEmpty() ? QString() : Unit + "\n") + "Cannot test: " + Message;
    Message.clear();
  } else if (Word == "LEARNT") {
    Detail = Message;
    Message.clear();
  }
  // Only the multi-unit summary gets this line; a single result's detail is left as it is.
  if (Reject && Results.size() > 1) Detail += "\nReject: take the unit off the line";
  FDetailLabel->setText(Detail);
  FDetailLabel->setVisible(!Detail.isEmpty());
  FRefusalLabel->setText(Text(FLine.Refusal()));
  FRefusalLabel->setVisible(!FLine.Refusal().empty());
  FMessageLabel->setText(Message);

  // FRows points into the line's results vector. FRowSockets stays empty here, so ShowUnit never
  // switches sockets from this path.
  FRows.clear();
  FRowSockets.clear();
  for (const TUnitResult& R : Results) FRows.push_back(&R);
  FUnitsTable->setRowCount(static_cast<int>(Results.size()));
  // -1 with no results, so ShowUnit clears the map and the tests rows; otherwise it starts at row
  // 0.
  int Shown = Results.empty() ? -1 : 0;
  for (size_t i = 0; i < Results.size(); ++i) {
    const TUnitResult& R = Results[i];
    SetRow(FUnitsTable, static_cast<int>(i),
           {Text(R.Run.CtSerial), Text(R.UnitId), R.Reject() ? "reject" : Text(OutcomeWord(R.Verdict.Outcome)),
            R.Verdict.FailedTest ? Text(TestWord(*R.Verdict.FailedTest)) : Text(R.Verdict.Reason), AttemptText(R)});
    // Moves off row 0 only when row 0 passed: outcomes Pass, Fail, Fail show row 1, while Fail,
    // Pass stay on row 0. Once moved, Shown is no longer 0, so only the first such row counts.
    if (Shown == 0 && Results[0].Verdict.Outcome == TOutcome::Pass && R.Verdict.Outcome != TOutcome::Pass)
      Shown = static_cast<int>(i);  // the first unit that did not pass
  }
  // selectRow may also fire currentCellChanged; the explicit ShowUnit below still covers the
  // no-row case and a row that was already current.
  if (Shown >= 0) FUnitsTable->selectRow(Shown);
  ShowUnit(Shown);
  FUnitsTable->resizeColumnsToContents();
  FTestsTable->resizeColumnsToContents();
  ShowToday();
  // After a test ends, the focus goes back to the unit field for the next scan.
  if (FLine.Phase() == TProductionLine::TPhase::Done) {
    FUnitEdit->setFocus();
    if (!Measuring && FLinePage->isVisible()) FLinePage->Refresh();
  }
}

// The sockets: a tile each, a table row each for those with a unit, and the shown socket's unit
// in the map and the tests (a socket that has just ended is shown).
void TProductionWindow::ShowSockets() {
  using TPhase = TProductionLine::TSocketPhase;
  const std::vector<TProductionLine::TSocket>& Sockets = FLine.Sockets();
  const bool Measuring = FLine.SocketsMeasuring();
  // Always enabled: a scan goes to the next free socket even while others measure.
  FStartButton->setEnabled(true);
  FLimitsEdit->setReadOnly(false);
  FLearnCheck->setEnabled(!Measuring);

  std::vector<std::string> NowMeasuring;
  for (const auto& S : Sockets) {
    if (S.Phase == TPhase::Measuring) NowMeasuring.push_back(S.CtSerial);
    // Compared against the measuring set of the previous call; a socket that has ended since then
    // becomes the shown one, and if several ended, the last in socket order wins.
    const bool WasMeasuring =
        std::find(FMeasuringSockets.begin(), FMeasuringSockets.end(), S.CtSerial) != FMeasuringSockets.end();
    if (WasMeasuring && S.Phase == TPhase::Done) FShownSocket = S.CtSerial;
  }
  FMeasuringSockets = std::move(NowMeasuring);
  const auto Shown = std::find_if(Sockets.begin(), Sockets.end(),
                                  [this](const auto& S) { return S.CtSerial == FShownSocket; });
  // If the shown CT is gone, or none was set, falls back to the first socket, or to an empty
  // serial with no sockets.
  if (Shown == Sockets.end()) FShownSocket = Sockets.empty() ? std::string() : Sockets.front().CtSerial;

  while (FTiles.size() > Sockets.size()) {
    // Removes tiles from the end; each deleted tile takes its click connection with it.
    delete FTiles.back();
    FTiles.pop_back();
  }
  while (FTiles.size() < Sockets.size()) {
    auto* Tile = new TSocketTile(FTileRow);
    FTileRow->layout()->addWidget(Tile);
    // The tile is asked for its serial at click time, so the connection stays correct as the tile
    // is reused for other sockets.
    connect(Tile, &QAbstractButton::clicked, this, [this, Tile] { ShowSocket(Tile->CtSerial()); });
    FTiles.push_back(Tile);
  }
  for (size_t i = 0; i < Sockets.size(); ++i) {
    FTiles[i]->ShowSocket(Sockets[i]);
    FTiles[i]->setChecked(Sockets[i].CtSerial == FShownSocket);
  }

  FRows.clear();
  FRowSockets.clear();
  for (const auto& S : Sockets) {
    // Idle sockets get no row; a measuring socket gets a row with a null result.
    if (S.Phase == TPhase::Idle) continue;
    FRows.push_back(S.Phase == TPhase::Done ? &S.Result : nullptr);
    FRowSockets.push_back(S.CtSerial);
  }
  // Blocks currentCellChanged while rows are rebuilt and selected, so ShowUnit runs once,
  // explicitly, with the finished rows.
  const QSignalBlocker Quiet(FUnitsTable);
  FUnitsTable->setRowCount(static_cast<int>(FRows.size()));
  int ShownRow = -1;
  for (size_t i = 0; i < FRows.size(); ++i) {
    const TUnitResult* R = FRows[i];
    // Always found, since FRowSockets was just built from this same Sockets list.
    const auto& S = *std::find_if(Sockets.begin(), Sockets.end(),
                                  [this, i](const auto& Socket) { return Socket.CtSerial == FRowSockets[i]; });
    if (R)
      SetRow(FUnitsTable, static_cast<int>(i),
             {Text(S.CtSerial), Text(S.UnitId), R->Reject() ? "reject" : Text(OutcomeWord(R->Verdict.Outcome)),
              R->Verdict.FailedTest ? Text(TestWord(*R->Verdict.FailedTest)) : Text(R->Verdict.Reason),
              AttemptText(*R)});
    else
      SetRow(FUnitsTable, static_cast<int>(i), {Text(S.CtSerial), Text(S.UnitId), "testing", "", ""});
    if (S.CtSerial == FShownSocket) ShownRow = static_cast<int>(i);
  }
  if (ShownRow >= 0) FUnitsTable->selectRow(ShownRow);
  else FUnitsTable->clearSelection();
  ShowUnit(ShownRow);

  // Under the tiles: the shown socket's unit and why, and what went wrong with its run.
  QString Detail, Message = Text(FLine.Message()).trimmed();
  for (const auto& S : Sockets)
    if (S.CtSerial == FShownSocket && S.Phase == TPhase::Done) {
      Detail = QString("Socket %1: ").arg(S.Number) + Text(VerdictDetail(S.Result));
      if (const QString M = Text(S.Message).trimmed(); !M.isEmpty()) Message = M;
    }
  FDetailLabel->setText(Detail);
  FDetailLabel->setVisible(!Detail.isEmpty());
  FRefusalLabel->setText(Text(FLine.Refusal()));
  FRefusalLabel->setVisible(!FLine.Refusal().empty());
  FMessageLabel->setText(Message);
  FUnitsTable->resizeColumnsToContents();
  FTestsTable->resizeColumnsToContents();
  ShowToday();
  FUnitEdit->setFocus();
}

void TProductionWindow::ShowSocket(const std::string& CtSerial) {
  // A full redraw; ShowSockets keeps this CT unless another socket has just ended or this one is
  // gone.
  FShownSocket = CtSerial;
  ShowState();
}

void TProductionWindow::ShowUnit(int Row) {
  // An out-of-range row, such as -1, gives a null result, which clears the map and leaves every
  // tests row with only its test name.
  const TUnitResult* R = Row >= 0 && Row < static_cast<int>(FRows.size()) ? FRows[static_cast<size_t>(Row)] : nullptr;
  // In socket mode, picking a table row also moves the shown socket and the tile checks, without a
  // full ShowState.
  if (Row >= 0 && Row < static_cast<int>(FRowSockets.size()) && FRowSockets[static_cast<size_t>(Row)] != FShownSocket) {
    FShownSocket = FRowSockets[static_cast<size_t>(Row)];
    for (TSocketTile* Tile : FTiles) Tile->setChecked(Tile->CtSerial() == FShownSocket);
  }
  FMap->ShowResult(R);
  for (int t = 0; t < kTestClasses; ++t) {
    QString Result, Failures, First;
    const auto Test = static_cast<TTestClass>(t);
    if (R) {
      const TVerdict& V = R->Verdict;
      const int Count = V.FailuresPerTest[static_cast<size_t>(t)];
      // "not run" for a test that did not run, else "FAIL" when it has failures, else "pass".
      Result = !V.Ran[static_cast<size_t>(t)] ? "not run" : Count > 0 ? "FAIL" : "pass";
      // A CannotTest unit whose test 1 never ran shows "cannot test" on test 0's row instead.
      if (t == 0 && V.Outcome == TOutcome::CannotTest && !V.Ran[1]) Result = "cannot test";
      // Channels, each once; a failure of the unit as a whole (an ATI error) counts as the unit.
      const int Channels = FailingChannelCount(V, Test);
      const bool WholeUnit = std::any_of(V.Failures.begin(), V.Failures.end(),
                                         [Test](const TFailure& F) { return F.Test == Test && F.Channel < 0; });
      // Count counts failures, not channels: 3 failures over 2 channels plus one whole-unit
      // failure give "2 + the unit".
      Failures = Count == 0 ? QString() : QString::number(Channels) + (WholeUnit ? " + the unit" : "");
      // The first failure of this test in the verdict's order.
      for (const TFailure& F : V.Failures)
        if (F.Test == Test) {
          First = Text(FailureText(F));
          break;
        }
    }
    SetRow(FTestsTable, t, {Text(TestWord(Test)), Result, Failures, First});
    // The full text stays reachable when the stretched last column cuts it off.
    FTestsTable->item(t, 3)->setToolTip(First);
    // Only FAIL rows are tinted; since SetRow made new items, earlier tints are gone.
    if (R && Result == "FAIL")
      for (int c = 0; c < 4; ++c) FTestsTable->item(t, c)->setBackground(QColor(255, 205, 210));
  }
}

void TProductionWindow::ShowToday() {
  const TResultsStore::TDayCounts Today = FLine.Today();
  // The suffix marks counts that came from the central server.
  const QString Where = Today.FromServer ? " (central server)" : "";
  if (Today.Units == 0) {
    FTodayLabel->setText("Today: no unit tested yet" + Where);
    return;
  }
  // FirstPassYield is multiplied by 100 and shown with one decimal, so 0.75 shows as "75.0 %".
  FTodayLabel->setText(QString("Today: %1 %2, first-pass yield %3 %; %4 runs: %5 passed, %6 failed%7")
                           .arg(Today.Units)
                           .arg(Today.Units == 1 ? "unit" : "units")
                           .arg(QString::number(100 * Today.FirstPassYield(), 'f', 1))
                           .arg(Today.Runs)
                           .arg(Today.Passed)
                           .arg(Today.Failed)
                           .arg(Where));
}
