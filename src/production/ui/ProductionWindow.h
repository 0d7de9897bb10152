#pragma once
// The "Production Test" window at the end of the line, on two pages.
//   Test: the limits file, the unit ID that a barcode scanner types (its Enter starts the test),
//   a large PASS or FAIL with the unit it belongs to, its attempt and the reason under it, the
//   channel map of a unit with its failing channels, a table of the tests, one row per CT's unit,
//   and today's counts with the first-pass yield from the results database. A scan that cannot be
//   tested now (a test runs, no ID, a reject) is refused aloud, naming the unit; the verdict on
//   screen keeps the ID it belongs to. In learn mode Enter measures golden units and learns the
//   limits from them; a unit that fails the hard limits refuses the learning (NOT LEARNT), and
//   the window names it with its failures, in the message and in the tables and map.
//   Line: the line report of the results database (LinePage.h).
// The window shows the line's state and forwards its actions. For screen readers it is a window,
// and its channel map lists each failing channel.

#include <QAccessible>
#include <QWidget>

#include <vector>

#include "production/ProductionLine.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class TLinePage;

// The channel matrix of one unit: each channel coloured by its smallest margin to a limit, the
// failing ones red and crossed out, with their value kept readable over the cross. Its
// accessible children are the failing channels, each named with what failed.
class TChannelMapWidget : public QWidget {
  Q_OBJECT  // its class name finds its accessible interface

 public:
  explicit TChannelMapWidget(QWidget* Parent = nullptr);
  ~TChannelMapWidget() override;
  void ShowResult(const TUnitResult* Result);
  QSize sizeHint() const override { return {420, 360}; }

  // The failing channels shown, with their accessible texts ("Tx 6 Rx 2: peak-to-peak noise ...").
  int FailingCount() const { return static_cast<int>(FCells.size()); }
  int FailingChannel(int Index) const { return FCells[static_cast<size_t>(Index)].Channel; }
  const QString& FailingText(int Index) const { return FCells[static_cast<size_t>(Index)].Text; }
  QAccessible::Id FailingId(int Index) const { return FCells[static_cast<size_t>(Index)].Id; }
  // A channel's cell on the widget.
  QRectF CellRect(int Channel) const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  struct TCell {
    int Channel;
    QString Text;
    QAccessible::Id Id;
  };
  void DropCells();
  const TUnitResult* FResult = nullptr;
  std::vector<TCell> FCells;
};

class TProductionWindow : public QWidget {
  Q_OBJECT  // its class name finds its accessible interface

 public:
  // Line must outlive the window; the window takes its Changed notification.
  explicit TProductionWindow(TProductionLine& Line, QWidget* Parent = nullptr);

  QLineEdit* LimitsEdit() const { return FLimitsEdit; }
  QLineEdit* UnitEdit() const { return FUnitEdit; }
  QCheckBox* LearnCheck() const { return FLearnCheck; }
  QPushButton* StartButton() const { return FStartButton; }
  QLabel* VerdictLabel() const { return FVerdictLabel; }
  QLabel* MessageLabel() const { return FMessageLabel; }
  // Under the verdict: its unit and attempt, and the reason.
  QLabel* DetailLabel() const { return FDetailLabel; }
  // A scan that was not tested, naming its unit.
  QLabel* RefusalLabel() const { return FRefusalLabel; }
  QTableWidget* UnitsTable() const { return FUnitsTable; }
  QTableWidget* TestsTable() const { return FTestsTable; }
  QLabel* TodayLabel() const { return FTodayLabel; }
  TChannelMapWidget* ChannelMap() const { return FMap; }
  QTabWidget* Pages() const { return FPages; }
  TLinePage* LinePage() const { return FLinePage; }

  // The same as Enter in the unit ID field.
  void StartTest();
  // Brings the "Line" page forward.
  void ShowLinePage();

 private:
  void ShowState();
  void ShowUnit(int Row);
  void ShowToday();

  TProductionLine& FLine;
  QTabWidget* FPages = nullptr;
  QLineEdit* FLimitsEdit = nullptr;
  QLineEdit* FUnitEdit = nullptr;
  QCheckBox* FLearnCheck = nullptr;
  QPushButton* FStartButton = nullptr;
  QLabel* FVerdictLabel = nullptr;
  QLabel* FDetailLabel = nullptr;
  QLabel* FRefusalLabel = nullptr;
  QLabel* FMessageLabel = nullptr;
  QTableWidget* FUnitsTable = nullptr;
  QTableWidget* FTestsTable = nullptr;
  QLabel* FTodayLabel = nullptr;
  TChannelMapWidget* FMap = nullptr;
  TLinePage* FLinePage = nullptr;
};
