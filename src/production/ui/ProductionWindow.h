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
//   With several CTs used as sockets (TProductionLine::SocketsInUse) the large verdict gives way
//   to one tile per socket: its CT, the unit on it, its progress, its verdict in colour, its
//   attempt and the reason; a scan goes to the next free socket, and clicking a tile shows that
//   socket's unit in the channel map and the tables.
//   Line: the line report of the results database (LinePage.h).
// The window shows the line's state and forwards its actions. For screen readers it is a window,
// and its channel map lists each failing channel.

#include <QAbstractButton>
#include <QAccessible>
#include <QWidget>

#include <vector>

#include "production/ProductionLine.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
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

// One socket of the station: a button that shows its socket's state and, clicked, shows its
// unit in the window. Its accessible name says the socket, the unit and the verdict; its
// description the attempt and the reason.
class TSocketTile : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TSocketTile(QWidget* Parent = nullptr);
  void ShowSocket(const TProductionLine::TSocket& Socket);
  const std::string& CtSerial() const { return FSerial; }
  QLabel* UnitLabel() const { return FUnit; }
  QLabel* VerdictLabel() const { return FVerdict; }
  QLabel* AttemptLabel() const { return FAttempt; }
  QLabel* ReasonLabel() const { return FReason; }
  QProgressBar* Progress() const { return FProgress; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  std::string FSerial;
  QLabel* FTitle;
  QLabel* FUnit;
  QProgressBar* FProgress;
  QLabel* FVerdict;
  QLabel* FAttempt;
  QLabel* FReason;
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
  // The sockets' tiles, in the order of the sockets (none shown with a single CT).
  const std::vector<TSocketTile*>& Tiles() const { return FTiles; }
  // The CT of the socket whose unit the map and the tables show.
  const std::string& ShownSocket() const { return FShownSocket; }

  // The same as Enter in the unit ID field.
  void StartTest();
  // Brings the "Line" page forward.
  void ShowLinePage();

 private:
  void ShowState();
  void ShowUnit(int Row);
  void ShowToday();
  void ShowSockets();
  void ShowSocket(const std::string& CtSerial);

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
  QWidget* FTileRow = nullptr;
  std::vector<TSocketTile*> FTiles;
  std::string FShownSocket;
  std::vector<std::string> FMeasuringSockets;  // as last shown: one that ends is shown then
  // The table's rows: their results (null while measuring) and, with sockets, their CTs.
  std::vector<const TUnitResult*> FRows;
  std::vector<std::string> FRowSockets;
  QTimer* FPlugWatch = nullptr;
};
