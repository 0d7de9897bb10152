#pragma once
// The "Line" page of the "Production Test" window: the line report (production/LineReport.h) of
// the results database for a period and station: yield per day as bars (first-pass, final,
// retest rate), the failures by test class and by channel (Pareto), the capability of each
// channel as a map (its lowest Cpk over its quantities, coloured capable, marginal, not capable),
// the drift alarms and the counting rules. Refresh works the report out again; so does showing
// the page.

#include <QWidget>

#include "production/LineReport.h"

class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Each channel's lowest Cpk of the newest limits, coloured by its class; grey: fewer than 30 runs.
class TCapabilityMapWidget : public QWidget {
 public:
  explicit TCapabilityMapWidget(QWidget* Parent = nullptr);
  void ShowReport(const TLineReport* Report);
  QSize sizeHint() const override { return {380, 300}; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  const TLineReport* FReport = nullptr;
};

class TLinePage : public QWidget {
 public:
  // Store must outlive the page.
  explicit TLinePage(TResultsStore& Store, QWidget* Parent = nullptr);

  QLineEdit* SinceEdit() const { return FSinceEdit; }
  QLineEdit* UntilEdit() const { return FUntilEdit; }
  QLineEdit* StationEdit() const { return FStationEdit; }
  QPushButton* RefreshButton() const { return FRefreshButton; }
  QLabel* SummaryLabel() const { return FSummaryLabel; }
  QLabel* DriftLabel() const { return FDriftLabel; }
  QTableWidget* GroupsTable() const { return FGroupsTable; }
  QChart* YieldChart() const { return FYieldChart; }
  QChart* TestsChart() const { return FTestsChart; }
  QChart* ChannelsChart() const { return FChannelsChart; }
  const TLineReport& Report() const { return FReport; }

  // Works the report out again from the filters; false (shown on the page) when it cannot.
  bool Refresh();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void ShowReport();

  TResultsStore& FStore;
  TLineReport FReport;
  QLineEdit* FSinceEdit = nullptr;
  QLineEdit* FUntilEdit = nullptr;
  QLineEdit* FStationEdit = nullptr;
  QPushButton* FRefreshButton = nullptr;
  QLabel* FSummaryLabel = nullptr;
  QLabel* FDriftLabel = nullptr;
  QTableWidget* FGroupsTable = nullptr;
  QChart* FYieldChart = nullptr;
  QChart* FTestsChart = nullptr;
  QChart* FChannelsChart = nullptr;
  TCapabilityMapWidget* FCapability = nullptr;
};
