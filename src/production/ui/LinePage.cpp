#include "production/ui/LinePage.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>

#include "production/ProductionReport.h"

namespace {

constexpr int kParetoBars = 10;
constexpr int kDayBars = 14;
constexpr int kAxis = 30;

QString Text(const std::string& S) { return QString::fromStdString(S); }

template <typename T>
T* Named(T* Control, const QString& Name) {
  Control->setAccessibleName(Name);
  return Control;
}

QString Percent(double Share) { return QString::number(100 * Share, 'f', 1) + " %"; }

QColor ClassColour(TCapabilityClass Class) {
  switch (Class) {
    case TCapabilityClass::Capable:
      return QColor(102, 187, 106);
    case TCapabilityClass::Marginal:
      return QColor(255, 202, 40);
    case TCapabilityClass::NotCapable:
      return QColor(229, 57, 53);
  }
  return Qt::gray;
}

QChartView* ChartView(QChart* Chart, const QString& Title, const QString& Name) {
  Chart->setTitle(Title);
  Chart->legend()->setAlignment(Qt::AlignBottom);
  Chart->setMargins(QMargins(2, 2, 2, 2));
  auto* View = Named(new QChartView(Chart), Name);
  View->setRenderHint(QPainter::Antialiasing);
  View->setMinimumHeight(200);
  return View;
}

// Replaces the chart's series and axes with bars: one set per entry of Sets over Categories.
void ShowBars(QChart* Chart, const QStringList& Categories, const std::vector<std::pair<QString, QList<qreal>>>& Sets,
              const QString& Unit, qreal Top) {
  Chart->removeAllSeries();
  for (QAbstractAxis* Axis : Chart->axes()) {
    Chart->removeAxis(Axis);
    delete Axis;
  }
  auto* Series = new QBarSeries;
  for (const auto& [Name, Values] : Sets) {
    auto* Set = new QBarSet(Name);
    Set->append(Values);
    Series->append(Set);
  }
  Chart->addSeries(Series);
  auto* X = new QBarCategoryAxis;
  X->append(Categories.isEmpty() ? QStringList{"-"} : Categories);
  auto* Y = new QValueAxis;
  Y->setRange(0, Top);
  Y->setTitleText(Unit);
  Y->setLabelFormat("%.0f");
  Chart->addAxis(X, Qt::AlignBottom);
  Chart->addAxis(Y, Qt::AlignLeft);
  Series->attachAxis(X);
  Series->attachAxis(Y);
  Chart->legend()->setVisible(Sets.size() > 1);
}

}  // namespace

TCapabilityMapWidget::TCapabilityMapWidget(QWidget* Parent) : QWidget(Parent) {
  setMinimumSize(300, 220);
  setAccessibleName("Capability map");
}

void TCapabilityMapWidget::ShowReport(const TLineReport* Report) {
  FReport = Report;
  QString Description;
  if (Report)
    for (const TCapabilityRow& C : Report->Capability)
      if (C.Class != TCapabilityClass::Capable)
        Description += Text(ChannelWords(C.Channel) + " " + WhatText(QuantityName(C.Quantity)) + ": Cpk ") +
                       QString::number(C.Cpk, 'f', 2) + " " + CapabilityClassName(C.Class) + "\n";
  setAccessibleDescription(Description.isEmpty() ? "Every channel with enough runs is capable" : Description);
  update();
}

void TCapabilityMapWidget::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().base());
  const QRectF Title(0, 0, width(), 20);
  QFont Bold = font();
  Bold.setBold(true);
  P.setFont(Bold);
  P.drawText(Title, Qt::AlignCenter, "Capability per channel (lowest Cpk)");
  P.setFont(font());
  if (!FReport || FReport->Tx <= 0 || FReport->Rx <= 0) {
    P.drawText(rect(), Qt::AlignCenter, "No judged runs");
    return;
  }
  std::map<int, const TCapabilityRow*> Worst;
  for (const TCapabilityRow& C : FReport->Capability)
    if (!Worst.count(C.Channel) || C.Cpk < Worst[C.Channel]->Cpk) Worst[C.Channel] = &C;
  const int Tx = FReport->Tx, Rx = FReport->Rx;
  constexpr int kTop = 22, kLegend = 20;
  const double W = (width() - kAxis - 2) / static_cast<double>(Rx);
  const double H = (height() - kTop - kAxis - kLegend - 2) / static_cast<double>(Tx);
  QFont Small = font();
  Small.setPointSizeF(std::clamp(std::min(W, H) / 3.6, 6.0, 11.0));
  P.setFont(Small);
  for (int r = 0; r < Rx; ++r)
    P.drawText(QRectF(kAxis + r * W, kTop, W, kAxis), Qt::AlignCenter, QString("Rx%1").arg(r));
  for (int t = 0; t < Tx; ++t) {
    P.drawText(QRectF(0, kTop + kAxis + t * H, kAxis, H), Qt::AlignCenter, QString("Tx%1").arg(t));
    for (int r = 0; r < Rx; ++r) {
      const QRectF Cell(kAxis + r * W, kTop + kAxis + t * H, W, H);
      const auto It = Worst.find(t * kLiveColumns + r);
      P.setPen(QPen(Qt::darkGray));
      P.setBrush(It == Worst.end() ? QColor(221, 221, 221) : ClassColour(It->second->Class));
      P.drawRect(Cell);
      P.setPen(Qt::black);
      if (It != Worst.end())
        P.drawText(Cell, Qt::AlignCenter,
                   std::isinf(It->second->Cpk) ? QString("∞") : QString::number(It->second->Cpk, 'f', 2));
    }
  }
  double X = kAxis;
  const double Y = height() - kLegend + 2;
  for (const auto& [Class, Label] : {std::pair{TCapabilityClass::Capable, "capable >= 1.33"},
                                     std::pair{TCapabilityClass::Marginal, "marginal 1.0-1.33"},
                                     std::pair{TCapabilityClass::NotCapable, "not capable < 1.0"}}) {
    P.setBrush(ClassColour(Class));
    P.setPen(Qt::darkGray);
    P.drawRect(QRectF(X, Y + 3, 12, 12));
    P.setPen(Qt::black);
    P.drawText(QPointF(X + 16, Y + 13), Label);
    X += 24 + P.fontMetrics().horizontalAdvance(Label);
  }
}

TLinePage::TLinePage(TResultsStore& Store, QWidget* Parent) : QWidget(Parent), FStore(Store) {
  FSinceEdit = Named(new QLineEdit, "Since:");
  FSinceEdit->setPlaceholderText("YYYY-MM-DD");
  FUntilEdit = Named(new QLineEdit, "Until:");
  FUntilEdit->setPlaceholderText("YYYY-MM-DD");
  FStationEdit = Named(new QLineEdit, "Station:");
  FStationEdit->setPlaceholderText("every station");
  FRefreshButton = Named(new QPushButton("Refresh"), "Refresh");
  auto* Filters = new QHBoxLayout;
  for (const auto& [Label, Edit] : {std::pair{"Since:", FSinceEdit}, std::pair{"Until:", FUntilEdit},
                                    std::pair{"Station:", FStationEdit}}) {
    Filters->addWidget(new QLabel(Label));
    Filters->addWidget(Edit);
  }
  Filters->addWidget(FRefreshButton);
  Filters->addStretch();

  FSummaryLabel = new QLabel;
  QFont Larger = FSummaryLabel->font();
  Larger.setPointSizeF(Larger.pointSizeF() * 1.25);
  FSummaryLabel->setFont(Larger);
  FSummaryLabel->setWordWrap(true);
  auto* Rules = new QLabel(Text("Counting rules: " + LineCountingRules()));
  Rules->setWordWrap(true);
  QFont Small = Rules->font();
  Small.setPointSizeF(Small.pointSizeF() * 0.85);
  Rules->setFont(Small);
  FDriftLabel = new QLabel;
  FDriftLabel->setWordWrap(true);

  FYieldChart = new QChart;
  FTestsChart = new QChart;
  FChannelsChart = new QChart;
  FCapability = new TCapabilityMapWidget;
  FGroupsTable = Named(new QTableWidget(0, 6), "Yield by station, CT and limits");
  FGroupsTable->setHorizontalHeaderLabels({"Group", "Units", "First-pass", "Final", "Retest rate", "Retests"});
  FGroupsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGroupsTable->verticalHeader()->hide();
  FGroupsTable->horizontalHeader()->setStretchLastSection(true);

  auto* Grid = new QGridLayout;
  Grid->addWidget(ChartView(FYieldChart, "Yield per day", "Yield per day"), 0, 0);
  Grid->addWidget(ChartView(FTestsChart, "Failed runs by test", "Failures by test"), 0, 1);
  Grid->addWidget(ChartView(FChannelsChart, "Units failed per channel", "Failures by channel"), 1, 0);
  Grid->addWidget(FCapability, 1, 1);
  Grid->setRowStretch(0, 1);
  Grid->setRowStretch(1, 1);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FGroupsTable, 3);
  Bottom->addWidget(FDriftLabel, 2);

  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Filters);
  Main->addWidget(FSummaryLabel);
  Main->addWidget(Rules);
  Main->addLayout(Grid, 1);
  Main->addLayout(Bottom);
  connect(FRefreshButton, &QPushButton::clicked, this, [this] { Refresh(); });
  for (QLineEdit* Edit : {FSinceEdit, FUntilEdit, FStationEdit})
    connect(Edit, &QLineEdit::returnPressed, this, [this] { Refresh(); });
  ShowReport();
}

void TLinePage::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  Refresh();
}

bool TLinePage::Refresh() {
  TLineFilter Filter;
  Filter.Since = FSinceEdit->text().trimmed().toStdString();
  Filter.Until = FUntilEdit->text().trimmed().toStdString();
  Filter.Station = FStationEdit->text().trimmed().toStdString();
  std::string Error;
  TLineReport Report;
  if (!BuildLineReport(FStore, Filter, Report, Error)) {
    FSummaryLabel->setText(Text(Error));
    return false;
  }
  FReport = std::move(Report);
  ShowReport();
  return true;
}

void TLinePage::ShowReport() {
  const TLineReport& R = FReport;
  const TYieldRow& T = R.Total;
  QString Summary =
      T.Units == 0
          ? QString("No unit tested in this period.")
          : QString("%1 units: first-pass yield <b>%2</b>, final yield <b>%3</b>, retest rate %4 (%5 retests).")
                .arg(T.Units)
                .arg(Percent(T.FirstPassYield()), Percent(T.FinalYield()), Percent(T.RetestRate()))
                .arg(T.Retests());
  Summary += QString("<br>Left out of the yield: %1 cannot-test runs, %2 learn runs, %3 runs without a unit ID. "
                     "Marginal: %4 runs with values in the guard band.")
                 .arg(R.CannotTest)
                 .arg(R.Learn)
                 .arg(R.Unnamed)
                 .arg(R.MarginalRuns);
  FSummaryLabel->setText(Summary);

  // Yield per day: the last days of the period.
  QStringList Days;
  QList<qreal> First, Final, Retest;
  const size_t From = R.ByDay.size() > kDayBars ? R.ByDay.size() - kDayBars : 0;
  for (size_t i = From; i < R.ByDay.size(); ++i) {
    const TYieldRow& Y = R.ByDay[i];
    Days << Text(Y.Key.size() == 10 ? Y.Key.substr(5) : Y.Key);
    First << 100 * Y.FirstPassYield();
    Final << 100 * Y.FinalYield();
    Retest << 100 * Y.RetestRate();
  }
  ShowBars(FYieldChart, Days, {{"First-pass yield", First}, {"Final yield", Final}, {"Retest rate", Retest}}, "%",
           100);

  QStringList Tests;
  QList<qreal> TestCounts;
  qreal Most = 1;
  for (const TParetoRow& P : R.FailedTests) {
    const auto Test = [&P]() -> std::string {
      for (int t = 0; t < kTestClasses; ++t)
        if (P.Key == TestClassName(static_cast<TTestClass>(t))) return TestWord(static_cast<TTestClass>(t));
      return P.Key.empty() ? std::string("(none)") : P.Key;
    }();
    Tests << Text(Test);
    TestCounts << P.Count;
    Most = std::max<qreal>(Most, P.Count);
  }
  ShowBars(FTestsChart, Tests, {{"Failed runs", TestCounts}}, "runs", std::ceil(Most * 1.1));

  QStringList Channels;
  QList<qreal> ChannelCounts;
  Most = 1;
  for (size_t i = 0; i < R.FailedChannels.size() && i < static_cast<size_t>(kParetoBars); ++i) {
    const TParetoRow& P = R.FailedChannels[i];
    Channels << QString("T%1R%2").arg(P.Channel / kLiveColumns).arg(P.Channel % kLiveColumns);
    ChannelCounts << P.Count;
    Most = std::max<qreal>(Most, P.Count);
  }
  ShowBars(FChannelsChart, Channels, {{"Units failed", ChannelCounts}}, "units", std::ceil(Most * 1.1));

  FCapability->ShowReport(&FReport);

  std::vector<std::pair<std::string, const TYieldRow*>> Groups;
  for (const TYieldRow& Y : R.ByStation) Groups.push_back({"Station " + Y.Key, &Y});
  for (const TYieldRow& Y : R.ByCt) Groups.push_back({"CT " + Y.Key, &Y});
  for (const TYieldRow& Y : R.ByLimits) Groups.push_back({"Limits " + Y.Key.substr(0, 12), &Y});
  FGroupsTable->setRowCount(static_cast<int>(Groups.size()));
  for (size_t i = 0; i < Groups.size(); ++i) {
    const TYieldRow& Y = *Groups[i].second;
    const QStringList Cells{Text(Groups[i].first),      QString::number(Y.Units),      Percent(Y.FirstPassYield()),
                            Percent(Y.FinalYield()),    Percent(Y.RetestRate()),       QString::number(Y.Retests())};
    for (int c = 0; c < Cells.size(); ++c) FGroupsTable->setItem(static_cast<int>(i), c, new QTableWidgetItem(Cells[c]));
  }
  FGroupsTable->resizeColumnsToContents();

  QString Drift = QString("<b>Drift</b> (median of the last %1 runs against the learn units, alarm beyond %2 MAD): ")
                      .arg(R.Filter.DriftUnits)
                      .arg(R.Filter.DriftK);
  if (!R.DriftNote.empty()) {
    Drift += Text(R.DriftNote);
  } else if (R.DriftAlarms() == 0) {
    Drift += QString("no alarm (%1 channel figures judged over %2 runs).").arg(R.Drift.size()).arg(R.DriftRuns);
  } else {
    Drift += QString("<span style=\"color:#c62828\"><b>%1 %2</b></span>")
                 .arg(R.DriftAlarms())
                 .arg(R.DriftAlarms() == 1 ? "alarm" : "alarms");
    int Shown = 0;
    for (const TDriftRow& D : R.Drift) {
      if (!D.Alarm || ++Shown > 8) continue;
      Drift += QString("<br>%1, %2: median %3, learnt %4 (%5 MAD)")
                   .arg(Text(ChannelWords(D.Channel)), Text(WhatText(QuantityName(D.Quantity))))
                   .arg(D.RecentMedian, 0, 'f', 2)
                   .arg(D.LearnMedian, 0, 'f', 2)
                   .arg(D.Shift, 0, 'f', 1);
    }
  }
  FDriftLabel->setText(Drift);
}
