#pragma once
// The "Production Test" window at the end of the line: the limits file, the unit ID that a
// barcode scanner types (its Enter starts the test), a large PASS or FAIL, the channel map of a
// unit with its failing channels, a table of the tests, one row per CT's unit, and today's counts
// with the first-pass yield from the results database. In learn mode Enter measures golden units
// and learns the limits from them; a unit that fails the hard limits refuses the learning (NOT
// LEARNT), and the window names it with its failures, in the message and in the tables and map.
// The window shows the line's state and forwards its actions.

#include <QWidget>

#include "production/ProductionLine.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The channel matrix of one unit: each channel coloured by its smallest margin to a limit, the
// failing ones red and crossed out.
class TChannelMapWidget : public QWidget {
 public:
  explicit TChannelMapWidget(QWidget* Parent = nullptr);
  void ShowResult(const TUnitResult* Result);
  QSize sizeHint() const override { return {420, 360}; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  const TUnitResult* FResult = nullptr;
};

class TProductionWindow : public QWidget {
 public:
  // Line must outlive the window; the window takes its Changed notification.
  explicit TProductionWindow(TProductionLine& Line, QWidget* Parent = nullptr);

  QLineEdit* LimitsEdit() const { return FLimitsEdit; }
  QLineEdit* UnitEdit() const { return FUnitEdit; }
  QCheckBox* LearnCheck() const { return FLearnCheck; }
  QPushButton* StartButton() const { return FStartButton; }
  QLabel* VerdictLabel() const { return FVerdictLabel; }
  QLabel* MessageLabel() const { return FMessageLabel; }
  QTableWidget* UnitsTable() const { return FUnitsTable; }
  QTableWidget* TestsTable() const { return FTestsTable; }
  QLabel* TodayLabel() const { return FTodayLabel; }
  TChannelMapWidget* ChannelMap() const { return FMap; }

  // The same as Enter in the unit ID field.
  void StartTest();

 private:
  void ShowState();
  void ShowUnit(int Row);
  void ShowToday();

  TProductionLine& FLine;
  QLineEdit* FLimitsEdit = nullptr;
  QLineEdit* FUnitEdit = nullptr;
  QCheckBox* FLearnCheck = nullptr;
  QPushButton* FStartButton = nullptr;
  QLabel* FVerdictLabel = nullptr;
  QLabel* FMessageLabel = nullptr;
  QTableWidget* FUnitsTable = nullptr;
  QTableWidget* FTestsTable = nullptr;
  QLabel* FTodayLabel = nullptr;
  TChannelMapWidget* FMap = nullptr;
};
