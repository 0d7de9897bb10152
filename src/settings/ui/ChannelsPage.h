#pragma once
// The Channels page of the settings window as one widget: the channel grid with its mapping
// combo boxes, the counts and mapping buttons, and the tabs "Display", "ALP Channel", "RX To TX",
// "ATI Values", "Touch Thresholds" and "Snap". It shows the state of TChannelGridEditor and of
// the settings model's controls, and forwards every user action to the editor.

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/Listeners.h"
#include "settings/ChannelGrid.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QMenu;
class QSpinBox;
class QTabWidget;
class TControlStates;
class TSettingsForm;

// The grid itself (ChannelGrid): 11 columns and 16 rows with the headers, drawn cell by cell.
class TChannelGridWidget : public QWidget {
public:
  TChannelGridWidget(TChannelGridEditor& Editor, QWidget* Parent = nullptr);

  int ColumnWidth() const;
  int RowHeight() const;
  // The cell at grid column ACol and row ARow (headers included), in widget pixels.
  QRect CellRect(int ACol, int ARow) const;
  // The grid column and row under a point; false outside the cells.
  bool CellAt(QPoint Point, int& ACol, int& ARow) const;
  QMenu* PopupMenu() const { return FMenu; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;

private:
  void DrawCell(QPainter& Painter, int ACol, int ARow);
  void BuildMenu();

  TChannelGridEditor& FEditor;
  QMenu* FMenu = nullptr;
};

class TChannelsPageWidget : public QWidget {
public:
  explicit TChannelsPageWidget(TSettingsForm& Form, QWidget* Parent = nullptr);

  TChannelGridWidget* Grid() const { return FGrid; }
  // The widget showing control Name (a check box, combo box, spin, button or radio button).
  QWidget* ControlWidget(const std::string& Name) const;
  // Every widget shows its control's state again.
  void Refresh();

protected:
  // The grid and its mapping combo boxes follow the size of their area.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  enum class TBindKind { Check, Combo, Spin, Radio };
  struct TBinding {
    QWidget* Widget;
    std::string Name;
    TBindKind Kind;
    int Item;  // Radio: the item index the button stands for
  };

  QWidget* BuildGridArea();
  QWidget* BuildCountsBox();
  QTabWidget* BuildTabs();
  QWidget* BuildDisplayTab();
  QWidget* BuildALPTab();
  QWidget* BuildRxToTxTab();
  QWidget* BuildReadTab(const char* Button, const char* Caption, const char* Note, void (TChannelGridEditor::*Click)(),
                        bool WithNominal);
  QWidget* BuildSnapTab();
  // An Enable/Disable pair for radio group Name.
  QWidget* EnablePair(const std::string& Name, const QString& Legend);
  QComboBox* Combo(const std::string& Name, const QStringList& Items);
  QAbstractButton* Check(const std::string& Name);
  QAbstractButton* Button(const std::string& Name, std::function<void()> Clicked);
  void LayOutGridArea();
  void Changed(const std::function<void()>& Action);
  void Show(const TBinding& Binding);
  void ShowControl(const std::string& Name);
  void ShowVariantTab();

  TChannelGridEditor& FEditor;
  TControlStates& FControls;
  TChannelGridWidget* FGrid = nullptr;
  QWidget* FGridArea = nullptr;
  QTabWidget* FTabs = nullptr;
  QWidget* FRxToTxTab = nullptr;
  std::array<QComboBox*, kGridRxs> FRxCombos{};
  std::array<QComboBox*, kGridTxs> FTxCombos{};
  std::vector<TBinding> FBindings;
  TSubscription FControlsSubscription;  // last: ends before the widgets go
};
