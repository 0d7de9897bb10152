#include "production/ui/ProductionWindow.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "production/ProductionReport.h"

namespace {

constexpr int kVerdictPointSize = 48;

QString Text(const std::string& S) { return QString::fromStdString(S); }

// The label's text is the control's accessible name.
template <typename T>
T* Named(T* Control, const QString& Name) {
  Control->setAccessibleName(Name);
  return Control;
}

QString Number(double Value, int Decimals = 2) {
  return std::isfinite(Value) ? QString::number(Value, 'f', Decimals) : QString();
}

QString ChannelText(int Channel) {
  return Channel < 0 ? QString("unit") : QString("Tx %1 Rx %2").arg(Channel / kLiveColumns).arg(Channel % kLiveColumns);
}

void SetRow(QTableWidget* Table, int Row, const QStringList& Cells) {
  for (int c = 0; c < Cells.size(); ++c) Table->setItem(Row, c, new QTableWidgetItem(Cells[c]));
}

}  // namespace

TChannelMapWidget::TChannelMapWidget(QWidget* Parent) : QWidget(Parent) {
  setMinimumSize(320, 260);
  setAccessibleName("Channel map");
}

void TChannelMapWidget::ShowResult(const TUnitResult* Result) {
  FResult = Result;
  update();
}

void TChannelMapWidget::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().window());
  if (!FResult || FResult->Run.Chip.Tx == 0 || !FResult->Run.Error.empty()) {
    P.drawText(rect(), Qt::AlignCenter, "No channel map");
    return;
  }
  const TChipSnapshot& Chip = FResult->Run.Chip;
  const std::array<double, kLiveChannels> Margins = ChannelMargins(*FResult);
  const std::array<bool, kLiveChannels> Failing = FailingChannels(*FResult);
  constexpr int kAxis = 34;
  const double W = (width() - kAxis - 2) / static_cast<double>(Chip.Rx);
  const double H = (height() - kAxis - 2) / static_cast<double>(Chip.Tx);
  QFont Small = font();
  Small.setPointSizeF(std::max(6.0, std::min(W, H) / 4.5));
  P.setFont(Small);
  for (int r = 0; r < Chip.Rx; ++r)
    P.drawText(QRectF(kAxis + r * W, 0, W, kAxis), Qt::AlignCenter, QString("Rx%1").arg(r));
  for (int t = 0; t < Chip.Tx; ++t) {
    P.drawText(QRectF(0, kAxis + t * H, kAxis, H), Qt::AlignCenter, QString("Tx%1").arg(t));
    for (int r = 0; r < Chip.Rx; ++r) {
      const auto c = static_cast<size_t>(t * kLiveColumns + r);
      const QRectF Cell(kAxis + r * W, kAxis + t * H, W, H);
      P.setPen(QPen(Qt::darkGray));
      P.setBrush(QColor(Text(MarginColour(Failing[c] ? -1 : Margins[c]))));
      P.drawRect(Cell);
      if (Failing[c]) {
        P.setPen(QPen(Qt::black, 2));
        P.drawLine(Cell.topLeft() + QPointF(4, 4), Cell.bottomRight() - QPointF(4, 4));
        P.drawLine(Cell.topRight() + QPointF(-4, 4), Cell.bottomLeft() + QPointF(4, -4));
      }
      P.setPen(Qt::black);
      P.drawText(Cell, Qt::AlignCenter, Number(FResult->Run.Figures.At(TQuantity::Count, static_cast<int>(c)), 0));
    }
  }
}

TProductionWindow::TProductionWindow(TProductionLine& Line, QWidget* Parent) : QWidget(Parent), FLine(Line) {
  setWindowTitle("Production Test");
  auto* Form = new QFormLayout;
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
  FMessageLabel = new QLabel;
  FMessageLabel->setWordWrap(true);
  // A message of several lines (the units a learning refused) takes its room from the map.
  FMessageLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  FMessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  FUnitsTable = Named(new QTableWidget(0, 4), "Units");
  FUnitsTable->setHorizontalHeaderLabels({"CT", "Unit", "Verdict", "Failed test"});
  FUnitsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FUnitsTable->setSelectionMode(QAbstractItemView::SingleSelection);
  FUnitsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FUnitsTable->horizontalHeader()->setStretchLastSection(true);
  FUnitsTable->verticalHeader()->hide();
  FUnitsTable->setMaximumHeight(110);
  FTestsTable = Named(new QTableWidget(kTestClasses, 4), "Tests");
  FTestsTable->setHorizontalHeaderLabels({"Test", "Result", "Failures", "First failure"});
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
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Form);
  Main->addWidget(FVerdictLabel);
  Main->addWidget(FMessageLabel);
  Main->addLayout(Middle, 1);
  Main->addWidget(FTodayLabel);

  connect(Browse, &QPushButton::clicked, this, [this] {
    // In learn mode the file may be new.
    const QString File =
        FLearnCheck->isChecked()
            ? QFileDialog::getSaveFileName(this, "Limits File", FLimitsEdit->text(), "Limits files (*.ini)", nullptr,
                                           QFileDialog::DontConfirmOverwrite)
            : QFileDialog::getOpenFileName(this, "Limits File", FLimitsEdit->text(), "Limits files (*.ini)");
    if (!File.isEmpty()) FLimitsEdit->setText(File);
  });
  connect(FUnitEdit, &QLineEdit::returnPressed, this, [this] { StartTest(); });
  connect(FStartButton, &QPushButton::clicked, this, [this] { StartTest(); });
  connect(FLearnCheck, &QCheckBox::toggled, this, [this](bool On) {
    FLine.LearnMode = On;
    FStartButton->setText(On ? "Learn" : "Start test");
  });
  connect(FUnitsTable, &QTableWidget::currentCellChanged, this, [this](int Row) { ShowUnit(Row); });
  FLine.Changed = [this] { ShowState(); };
  ShowState();
  resize(1100, 760);
}

void TProductionWindow::StartTest() {
  FLine.LimitsFile = FLimitsEdit->text().trimmed().toStdString();
  FLine.UnitId = FUnitEdit->text().trimmed().toStdString();
  FLine.LearnMode = FLearnCheck->isChecked();
  FLine.Start();
}

void TProductionWindow::ShowState() {
  const bool Measuring = FLine.Phase() == TProductionLine::TPhase::Measuring;
  FStartButton->setEnabled(!Measuring);
  FUnitEdit->setReadOnly(Measuring);
  FLimitsEdit->setReadOnly(Measuring);
  FLearnCheck->setEnabled(!Measuring);
  QString Word = Measuring ? "TESTING..." : FLine.Verdict().empty() ? "READY" : Text(FLine.Verdict());
  QColor Back = Word == "PASS"          ? QColor(46, 125, 50)
                : Word == "FAIL"        ? QColor(198, 40, 40)
                : Word == "CANNOT TEST" ? QColor(109, 76, 65)
                : Word == "LEARNT"      ? QColor(21, 101, 192)
                : Word == "NOT LEARNT"  ? QColor(230, 81, 0)
                                        : QColor(96, 96, 96);
  QPalette Palette = FVerdictLabel->palette();
  Palette.setColor(QPalette::Window, Back);
  Palette.setColor(QPalette::WindowText, Qt::white);
  FVerdictLabel->setPalette(Palette);
  FVerdictLabel->setText(Word);
  FMessageLabel->setText(Text(FLine.Message()).trimmed());

  const std::vector<TUnitResult>& Results = FLine.Results();
  FUnitsTable->setRowCount(static_cast<int>(Results.size()));
  int Shown = Results.empty() ? -1 : 0;
  for (size_t i = 0; i < Results.size(); ++i) {
    const TUnitResult& R = Results[i];
    SetRow(FUnitsTable, static_cast<int>(i),
           {Text(R.Run.CtSerial), Text(R.UnitId), OutcomeName(R.Verdict.Outcome),
            R.Verdict.FailedTest ? TestClassName(*R.Verdict.FailedTest) : Text(R.Verdict.Reason)});
    if (Shown == 0 && Results[0].Verdict.Outcome == TOutcome::Pass && R.Verdict.Outcome != TOutcome::Pass)
      Shown = static_cast<int>(i);  // the first unit that did not pass
  }
  if (Shown >= 0) FUnitsTable->selectRow(Shown);
  ShowUnit(Shown);
  FUnitsTable->resizeColumnsToContents();
  FTestsTable->resizeColumnsToContents();
  ShowToday();
  if (FLine.Phase() == TProductionLine::TPhase::Done) {
    FUnitEdit->clear();  // ready for the next scan
    FUnitEdit->setFocus();
  }
}

void TProductionWindow::ShowUnit(int Row) {
  const std::vector<TUnitResult>& Results = FLine.Results();
  const TUnitResult* R =
      Row >= 0 && Row < static_cast<int>(Results.size()) ? &Results[static_cast<size_t>(Row)] : nullptr;
  FMap->ShowResult(R);
  for (int t = 0; t < kTestClasses; ++t) {
    QString Result, Failures, First;
    if (R) {
      const TVerdict& V = R->Verdict;
      const int Count = V.FailuresPerTest[static_cast<size_t>(t)];
      Result = !V.Ran[static_cast<size_t>(t)] ? "not run" : Count > 0 ? "FAIL" : "pass";
      if (t == 0 && V.Outcome == TOutcome::CannotTest && !V.Ran[1]) Result = "cannot test";
      Failures = QString::number(Count);
      for (const TFailure& F : V.Failures)
        if (static_cast<int>(F.Test) == t) {
          First = QString("%1 %2: %3 (limit %4)")
                      .arg(Text(F.What), ChannelText(F.Channel), Number(F.Value), Number(F.Limit));
          break;
        }
    }
    SetRow(FTestsTable, t, {TestClassName(static_cast<TTestClass>(t)), Result, Failures, First});
    FTestsTable->item(t, 3)->setToolTip(First);
    if (R && Result == "FAIL")
      for (int c = 0; c < 4; ++c) FTestsTable->item(t, c)->setBackground(QColor(255, 205, 210));
  }
}

void TProductionWindow::ShowToday() {
  const TResultsStore::TDayCounts Today = FLine.Today();
  FTodayLabel->setText(
      QString("Today: %1 tested, %2 passed, %3 failed; %4 units, first-pass yield %5 %")
          .arg(Today.Runs)
          .arg(Today.Passed)
          .arg(Today.Failed)
          .arg(Today.Units)
          .arg(Today.Units > 0 ? QString::number(100 * Today.FirstPassYield(), 'f', 1) : QString("-")));
}
