/*
 * Draws the channel grid and builds the Channels page around it. TChannelGridWidget paints every
 * cell from the state held by TChannelGridEditor, turns mouse, key and popup-menu actions into
 * editor calls, and repaints after them. TChannelsPageWidget creates the mapping combo boxes, the
 * counts box and the tabs, and records each bound widget in FBindings under a control name. User
 * edits are written into the settings controls, and Show copies a control's state back with the
 * widget's signals blocked so the write does not echo. The editor's Repaint callback and the
 * controls' subscription lead back to Refresh or ShowControl, so the page follows changes made by
 * the logic.
 */
#include "settings/ui/ChannelsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/ui/DrawGradient.h"
#include "settings/SettingsUnit.h"

namespace {

// Fill of a header cell whose number is above the editor's limit; headers within the limit use
// kSilver.
const QColor kHeaderOut(228, 228, 228);
const QColor kSilver(192, 192, 192);
const QColor kHeaderText(46, 46, 46);
const QColor kDisabledFill(242, 242, 242);
const QColor kDisabledSelectedTop(168, 242, 255), kDisabledSelectedBottom(66, 226, 255);
const QColor kSelectedTop(255, 222, 176), kSelectedBottom(255, 147, 0);
const QColor kSelectedFrame(46, 46, 46);
const QColor kChannelFill(0, 255, 128);
const QColor kSnapBar(128, 128, 128);

// Pixel offsets of the header text and the cell text from the cell's top-left corner.
constexpr int kHeaderTextX = 6, kHeaderTextY = 4;
constexpr int kCellTextX = 3, kCellTextY = 3;
// The snap bar sits kSnapBarRight pixels in from the cell's right edge, is kSnapBarWidth wide, and
// is kept kSnapBarInset pixels from the top and bottom.
constexpr int kSnapBarRight = 3, kSnapBarWidth = 5, kSnapBarInset = 6;
// Space kept left of and above the grid for the Tx and Rx mapping combo boxes.
constexpr int kComboWidth = 44, kComboHeight = 22;

// Items "0" to Count-1, so a combo box's index equals the number it shows.
QStringList NumberItems(int Count) {
  QStringList Items;
  for (int I = 0; I < Count; ++I) Items << QString::number(I);
  return Items;
}

// A popup-menu entry: the action's control name and the editor member it calls.
struct TMenuItem {
  const char* Name;
  void (TChannelGridEditor::*Click)();
};

}  // namespace

// ---- The grid ---------------------------------------------------------------------------------

TChannelGridWidget::TChannelGridWidget(TChannelGridEditor& Editor, QWidget* Parent) : QWidget(Parent), FEditor(Editor) {
  setObjectName("ChannelGrid");
  setMouseTracking(true);  // manual selection follows the pointer without a button
  // Strong focus lets both clicks and Tab give the grid focus, so key presses reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // At least 24 by 14 pixels per cell; the one-pixel grid lines are not counted here.
  setMinimumSize(kGridColumns * 24, kGridRows * 14);
  // BuildMenu also hands the editor its PopupMenu callback, so the editor can open the menu only
  // once a grid widget exists.
  BuildMenu();
}

// Width and height are shared equally among the cells after one pixel of line per cell; e.g. a
// width of 275 with 11 columns gives (275 - 11) / 11 = 24 pixels, a pitch of 25. Leftover pixels
// stay blank at the right and bottom. At a width of 0 the quotient is -1, and without the floor of
// 1 the division in CellAt would be by zero.
int TChannelGridWidget::ColumnWidth() const { return std::max(1, (width() - kGridColumns) / kGridColumns); }
int TChannelGridWidget::RowHeight() const { return std::max(1, (height() - kGridRows) / kGridRows); }

// One pixel of grid line after every cell.
QRect TChannelGridWidget::CellRect(int ACol, int ARow) const {
  // Cell ACol starts at ACol times the pitch (cell plus line); with 24-pixel columns, cell 2
  // covers x 50 to 73 and x 74 is its line.
  return QRect(ACol * (ColumnWidth() + 1), ARow * (RowHeight() + 1), ColumnWidth(), RowHeight());
}

bool TChannelGridWidget::CellAt(QPoint Point, int& ACol, int& ARow) const {
  // Negative points are rejected first, because integer division would round them toward column 0.
  if (Point.x() < 0 || Point.y() < 0) return false;
  // A point on a grid line counts as the cell before it: with a 25-pixel pitch, x 24 gives column
  // 0 and x 25 gives column 1.
  ACol = Point.x() / (ColumnWidth() + 1);
  ARow = Point.y() / (RowHeight() + 1);
  // Points in the blank remainder past the last cell give an index beyond the grid and fail here.
  return ACol < kGridColumns && ARow < kGridRows;
}

void TChannelGridWidget::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  // The white shows through as the one-pixel grid lines between the cells.
  Painter.fillRect(rect(), Qt::white);
  for (int ARow = 0; ARow < kGridRows; ++ARow)
    for (int ACol = 0; ACol < kGridColumns; ++ACol) DrawCell(Painter, ACol, ARow);
}

void TChannelGridWidget::DrawCell(QPainter& Painter, int ACol, int ARow) {
  const QRect Cell = CellRect(ACol, ARow);
  // drawRect with a one-pixel pen covers one pixel beyond the rectangle, so the frame is shrunk to
  // stay inside the cell.
  const QRect Frame = Cell.adjusted(0, 0, -1, -1);
  // The corner cell has no number and no state.
  if (ACol == 0 && ARow == 0) {
    Painter.fillRect(Cell, Qt::white);
    Painter.setPen(Qt::black);
    Painter.drawRect(Frame);
    return;
  }
  // Column 0 holds the numbers of the Tx rows and row 0 the numbers of the Rx columns; the label
  // shown is one less, so row 1 reads 0.
  if (ACol == 0 || ARow == 0) {
    const int Number = ACol == 0 ? ARow : ACol;
    // A header past the editor's current limit is drawn lighter; e.g. with TempMaxTx() at 4, rows
    // 5 and up (labels 4 and up) get kHeaderOut.
    const int Limit = ACol == 0 ? FEditor.TempMaxTx() : FEditor.TempMaxRx();
    Painter.fillRect(Cell, Number > Limit ? kHeaderOut : kSilver);
    Painter.setPen(Qt::black);
    Painter.drawRect(Frame);
    Painter.setPen(kHeaderText);
    Painter.drawText(Cell.adjusted(kHeaderTextX, kHeaderTextY, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     QString::number(Number - 1));
    return;
  }
  // Body cells are shifted by the header row and column, so cell (ACol 3, ARow 1) is Tx 0, Rx 2 in
  // the editor's arrays, which are indexed [Tx][Rx].
  const int Tx = ARow - 1, Rx = ACol - 1;
  const TChannelGridCells& Cells = FEditor.Cells;
  const bool Selected = FEditor.GridSelect[Tx][Rx];
  // Either disable array marks the cell disabled; such a cell shows its selection with the
  // disabled gradient but never shows text or a snap bar.
  const bool Disabled = Cells.GridDisabled[Tx][Rx] || Cells.GridAcChDisabled[Tx][Rx];
  if (Disabled) {
    if (Selected)
      DrawGradient(Painter, Cell, kDisabledSelectedTop, kDisabledSelectedBottom);
    else
      Painter.fillRect(Cell, kDisabledFill);
    Painter.setPen(kSilver);
    Painter.drawRect(Frame);
    return;
  }
  if (Selected)
    DrawGradient(Painter, Cell, kSelectedTop, kSelectedBottom);
  else
    Painter.fillRect(Cell, kChannelFill);
  Painter.setPen(Selected ? kSelectedFrame : QColor(Qt::black));
  Painter.drawRect(Frame);
  // Text is drawn only when the editor's display flag is on, over the fill and the frame.
  if (FEditor.DisplayText()) {
    Painter.setPen(Qt::black);
    Painter.drawText(Cell.adjusted(kCellTextX, kCellTextY, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(FEditor.GridText[Tx][Rx]));
  }
  // The snap bar needs both the cell's snap flag and the editor's ShowSnap switch.
  if (Cells.GridSnap[Tx][Rx] && FEditor.ShowSnap()) {
    // Right is one past the cell's last pixel, less the margin. For a cell covering x 0 to 23 it
    // is 21, and the inclusive corners Right - 5 and Right - 1 give a 5-pixel bar over x 16 to 20.
    const int Right = Cell.right() + 1 - kSnapBarRight;
    Painter.fillRect(QRect(QPoint(Right - kSnapBarWidth, Cell.top() + kSnapBarInset),
                           QPoint(Right - 1, Cell.bottom() - kSnapBarInset)),
                     kSnapBar);
  }
}

void TChannelGridWidget::BuildMenu() {
  // The menu is a child of the grid, so Qt deletes it together with the grid.
  FMenu = new QMenu(this);
  FMenu->setObjectName("GridPopupMenu");
  TControlStates& Controls = FEditor.Controls();
  // Each action takes its caption from the control of the same name when the menu is built, and is
  // named after that control so the aboutToShow handler can find its state. After a click the grid
  // repaints. The Controls reference is used only while building, not inside the connected
  // handler.
  auto Item = [&](QMenu* Menu, const char* Name, std::function<void()> Click, bool Checkable = false) {
    QAction* Action = Menu->addAction(QString::fromStdString(Controls[Name].Caption));
    Action->setObjectName(Name);
    Action->setCheckable(Checkable);
    connect(Action, &QAction::triggered, this, [this, Click] {
      Click();
      update();
    });
  };
  // Pointer-to-member table: when an action triggers, its editor member is called on FEditor.
  const TMenuItem Actions[] = {
      {"EnChannlesButton", &TChannelGridEditor::EnChannlesButtonClick},
      {"DisChannlesButton", &TChannelGridEditor::DisChannlesButtonClick},
      {"EnSnapChannlesButton", &TChannelGridEditor::EnSnapChannlesButtonClick},
      {"DisSnapChannlesButton", &TChannelGridEditor::DisSnapChannlesButtonClick},
      {"InvertSelection1", &TChannelGridEditor::InvertSelection1Click},
  };
  for (const TMenuItem& A : Actions) Item(FMenu, A.Name, [this, Click = A.Click] { (FEditor.*Click)(); });
  QMenu* Display = FMenu->addMenu("Display");
  Display->setObjectName("DisplayMenu");
  // The display items are checkable; their checks are set from the control states just before the
  // menu opens.
  Item(Display, "DisTextMenu", [this] { FEditor.DisTextMenuClick(); }, true);
  Item(Display, "DisSnapMenu", [this] { FEditor.DisSnapMenuClick(); }, true);
  Display->addSeparator();
  // One checkable item per grid view, each calling the editor with its own view.
  for (const TGridViewControls& V : GridViewControls())
    Item(Display, V.MenuItem, [this, View = V.View] { FEditor.DisChRowColRadioClick(View); }, true);
  // The check items show the controls' state when the menu opens.
  connect(FMenu, &QMenu::aboutToShow, this, [this, Display] {
    // Only checkable actions of the Display submenu are synced; an action with no state of its
    // name keeps its current check.
    for (QAction* Action : Display->actions())
      if (Action->isCheckable())
        if (const TControlState* State = FEditor.Controls().Find(Action->objectName().toStdString()))
          Action->setChecked(State->Checked);
  });
  // The editor passes grid-local pixel coordinates, which are mapped to screen coordinates for the
  // popup.
  FEditor.PopupMenu = [this](int X, int Y) { FMenu->popup(mapToGlobal(QPoint(X, Y))); };
}

void TChannelGridWidget::mousePressEvent(QMouseEvent* Event) {
  int ACol = 0, ARow = 0;
  // Presses outside the cells, including the blank remainder past the last column or row, are
  // dropped.
  if (!CellAt(Event->position().toPoint(), ACol, ARow)) return;
  // Taking focus here sends later key presses to this grid.
  setFocus();
  const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
  // Any button other than the right one counts as the left.
  FEditor.ChannelGridMouseDown(Event->button() == Qt::RightButton ? TGridButton::Right : TGridButton::Left, Ctrl, ACol,
                               ARow);
  update();
}

void TChannelGridWidget::mouseMoveEvent(QMouseEvent* Event) {
  int ACol = 0, ARow = 0;
  if (!CellAt(Event->position().toPoint(), ACol, ARow)) return;
  // With mouse tracking on, moves arrive even with no button held; the editor is told whether the
  // left button is down.
  FEditor.ChannelGridMouseMove(Event->buttons() & Qt::LeftButton, Event->modifiers() & Qt::ControlModifier, ACol, ARow);
}

void TChannelGridWidget::mouseReleaseEvent(QMouseEvent* Event) {
  // Unlike a press or a move, a release is always forwarded. Outside the cells the indices may
  // stay -1 (left of or above the grid) or lie past the grid, and the raw pixel position is passed
  // along too.
  int ACol = -1, ARow = -1;
  const QPoint At = Event->position().toPoint();
  CellAt(At, ACol, ARow);
  FEditor.ChannelGridMouseUp(Event->button() == Qt::RightButton ? TGridButton::Right : TGridButton::Left,
                             Event->modifiers() & Qt::ControlModifier, ACol, ARow, At.x(), At.y());
  update();
}

void TChannelGridWidget::keyPressEvent(QKeyEvent* Event) {
  const QString Text = Event->text();
  // Backspace is sent as '\b' and a single ASCII character as itself; keys with other text or
  // none, such as arrows or function keys, go to QWidget.
  if (Event->key() == Qt::Key_Backspace)
    FEditor.ChannelGridKeyPress('\b');
  else if (Text.size() == 1 && Text[0].unicode() < 128)
    FEditor.ChannelGridKeyPress(static_cast<char>(Text[0].unicode()));
  else
    QWidget::keyPressEvent(Event);
  update();
}

void TChannelGridWidget::keyReleaseEvent(QKeyEvent* Event) {
  // Only the real release of Delete counts; auto-repeat releases are skipped, so a held key calls
  // ChannelGridKeyUp once.
  if (Event->key() == Qt::Key_Delete && !Event->isAutoRepeat()) FEditor.ChannelGridKeyUp(true);
  update();
}

// ---- The page ---------------------------------------------------------------------------------

TChannelsPageWidget::TChannelsPageWidget(TSettingsForm& Form, QWidget* Parent)
    : QWidget(Parent), FEditor(Form.GridEditor), FControls(Form.Controls) {
  // The grid area is on the left and takes the spare width, the counts box is top-aligned to its
  // right, and the note label and the tabs sit below.
  setObjectName("ChannelsPage");
  auto* Layout = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  Top->addWidget(BuildGridArea(), 1);
  Top->addWidget(BuildCountsBox(), 0, Qt::AlignTop);
  Layout->addLayout(Top, 1);
  auto* Note = new QLabel(QString::fromStdString(FControls["ChannelGridNoteLabel"].Caption), this);
  Note->setObjectName("ChannelGridNoteLabel");
  Layout->addWidget(Note);
  Layout->addWidget(BuildTabs());
  // The editor repaints the page through this callback; Refresh also repaints the grid.
  FEditor.Repaint = [this] { Refresh(); };
  // A first full pass, run once every binding exists.
  Refresh();
  // Subscribed last, after every binding is recorded, so each change notification finds its
  // widgets.
  FControlsSubscription = FControls.Subscribe([this](const std::string& Name) { ShowControl(Name); });
}

QWidget* TChannelsPageWidget::BuildGridArea() {
  FGridArea = new QWidget(this);
  FGridArea->setObjectName("ChannelGridArea");
  // The grid and the combo boxes are placed by hand in LayOutGridArea; the area has no layout.
  FGrid = new TChannelGridWidget(FEditor, FGridArea);
  for (int Rx = 0; Rx < kGridRxs; ++Rx)
    FRxCombos[Rx] = Combo("GridRxCombo" + std::to_string(Rx), NumberItems(kGridRxs));
  for (int Tx = 0; Tx < kGridTxs; ++Tx)
    FTxCombos[Tx] = Combo("GridTxCombo" + std::to_string(Tx), NumberItems(kGridTxs));
  for (int Rx = 0; Rx < kGridRxs; ++Rx) FRxCombos[Rx]->setAccessibleName(QString("Rx %1 mapping").arg(Rx));
  for (int Tx = 0; Tx < kGridTxs; ++Tx) FTxCombos[Tx]->setAccessibleName(QString("Tx %1 mapping").arg(Tx));
  // Combo creates its boxes as children of the page; they are moved into the grid area so their
  // geometry is relative to it.
  for (QComboBox* C : FRxCombos) C->setParent(FGridArea);
  for (QComboBox* C : FTxCombos) C->setParent(FGridArea);
  // Allows at least 40 by 22 pixels per cell, room for a combo box over each column.
  FGridArea->setMinimumSize(kComboWidth + kGridColumns * 40, kComboHeight + kGridRows * 22);
  // Resizes of the area reach eventFilter, which lays it out again.
  FGridArea->installEventFilter(this);
  return FGridArea;
}

// The mapping combo boxes sit above the grid's columns and beside its rows.
void TChannelsPageWidget::LayOutGridArea() {
  if (!FGridArea) return;
  // The grid fills what remains to the right of and below the combo strips.
  FGrid->setGeometry(kComboWidth, kComboHeight, FGridArea->width() - kComboWidth, FGridArea->height() - kComboHeight);
  for (int Rx = 0; Rx < kGridRxs; ++Rx) {
    // Column Rx+1 because column 0 holds the Tx headers; e.g. 24-pixel columns put Rx 0 at x 44 +
    // 25 = 69, 24 pixels wide.
    const QRect Cell = FGrid->CellRect(Rx + 1, 0);
    FRxCombos[Rx]->setGeometry(kComboWidth + Cell.x(), 0, Cell.width(), kComboHeight);
  }
  for (int Tx = 0; Tx < kGridTxs; ++Tx) {
    // Row Tx+1 because row 0 holds the Rx headers; the combo box takes that row's height.
    const QRect Cell = FGrid->CellRect(0, Tx + 1);
    FTxCombos[Tx]->setGeometry(0, kComboHeight + Cell.y(), kComboWidth, Cell.height());
  }
}

bool TChannelsPageWidget::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FGridArea && Event->type() == QEvent::Resize) LayOutGridArea();
  // The event is passed on rather than consumed, so the area still resizes normally.
  return QWidget::eventFilter(Watched, Event);
}

QWidget* TChannelsPageWidget::BuildCountsBox() {
  auto* Box = new QGroupBox("Channels", this);
  auto* Layout = new QGridLayout(Box);
  Layout->addWidget(new QLabel(QString::fromStdString(FControls["TxChannelsComboBox"].Caption), Box), 0, 0);
  // The counts run from 1 to kGridTxs, so the stored index is one less than the count: choosing 4
  // stores 3.
  Layout->addWidget(Combo("TxChannelsComboBox", [] {
                      QStringList Items;
                      for (int I = 1; I <= kGridTxs; ++I) Items << QString::number(I);
                      return Items;
                    }()), 0, 1);
  Layout->addWidget(new QLabel(QString::fromStdString(FControls["RxChannelsComboBox"].Caption), Box), 1, 0);
  Layout->addWidget(Combo("RxChannelsComboBox", [] {
                      QStringList Items;
                      for (int I = 1; I <= kGridRxs; ++I) Items << QString::number(I);
                      return Items;
                    }()), 1, 1);
  // The only push button with a binding: its checked state follows the control through Show, while
  // a click runs the editor and then Refresh through Button.
  QAbstractButton* Manual = Button("TotalChSpButton", [this] { FEditor.TotalChSpButtonClick(); });
  Manual->setCheckable(true);
  FBindings.push_back({Manual, "TotalChSpButton", TBindKind::Check, 0});
  Layout->addWidget(Manual, 2, 0, 1, 2);
  // Both flip buttons call the same editor member; true selects Rx and false selects Tx.
  Layout->addWidget(Button("FlipRxMapButton", [this] { FEditor.RxAscendingButtonClick(true); }), 3, 0, 1, 2);
  Layout->addWidget(Button("FlipTxMapButton", [this] { FEditor.RxAscendingButtonClick(false); }), 4, 0, 1, 2);
  return Box;
}

QTabWidget* TChannelsPageWidget::BuildTabs() {
  auto* Tabs = new QTabWidget(this);
  FTabs = Tabs;
  Tabs->setObjectName("ChannelsTabs");
  Tabs->addTab(BuildDisplayTab(), "Display");
  Tabs->addTab(BuildALPTab(), "ALP Channel");
  // Kept so that ShowVariantTab can find this tab's index and hide it.
  FRxToTxTab = BuildRxToTxTab();
  Tabs->addTab(FRxToTxTab, "RX To TX");
  // Only the ATI tab gets the extra read buttons and the nominal spin box.
  Tabs->addTab(BuildReadTab("PCCReadAllButton", "Read ATI Compensation",
                            "* Edit individual ATI C values and Compensation in the Channels Grid above",
                            &TChannelGridEditor::PCCReadAllButtonClick, true),
               "ATI Values");
  Tabs->addTab(BuildReadTab("ReadTouchThrButton", "Read Touch Thresholds",
                            "* Edit individual Touch Thresholds in the Channels Grid above",
                            &TChannelGridEditor::ReadTouchThrButtonClick, false),
               "Touch Thresholds");
  Tabs->addTab(BuildSnapTab(), "Snap");
  return Tabs;
}

QWidget* TChannelsPageWidget::BuildDisplayTab() {
  auto* Tab = new QWidget;
  auto* Layout = new QGridLayout(Tab);
  int Row = 0;
  // The view radios share the tab as their parent, so Qt's auto-exclusivity unchecks the others
  // when one is clicked. The model only gets SetChecked(name, true); Show then reflects what it
  // decided for each radio.
  for (const TGridViewControls& V : GridViewControls()) {
    auto* Radio = new QRadioButton(V.RadioCaption, Tab);
    Radio->setObjectName(V.Radio);
    FBindings.push_back({Radio, V.Radio, TBindKind::Check, 0});
    connect(Radio, &QRadioButton::clicked, this, [this, Name = std::string(V.Radio)] { FControls.SetChecked(Name, true); });
    Layout->addWidget(Radio, Row++, 0);
  }
  // The check boxes fill column 1 beside the radios; the stretching row goes below the last radio.
  Layout->addWidget(Check("TextCheck"), 0, 1);
  Layout->addWidget(Check("SnapShowCheck"), 1, 1);
  Layout->addWidget(Check("ShowSelChCheck"), 2, 1);
  Layout->setRowStretch(Row, 1);
  return Tab;
}

QWidget* TChannelsPageWidget::BuildALPTab() {
  auto* Tabs = new QTabWidget;
  auto* Options = new QWidget;
  auto* OptionsLayout = new QVBoxLayout(Options);
  OptionsLayout->addWidget(Check("ALPImplementedCheckBox"));
  OptionsLayout->addWidget(Check("ReverseENCheckBox"));
  // Each group is one control whose value is the index of the chosen item, 0 or 1; each radio is
  // bound with its index and shows checked when the value equals it.
  for (const char* Group : {"ALPChargingTypeRadioGroup", "ALPRxGroupRadioGroup"}) {
    auto* Box = new QGroupBox(QString::fromStdString(FControls[Group].Caption), Options);
    Box->setObjectName(Group);
    auto* BoxLayout = new QHBoxLayout(Box);
    const QStringList Items = Group == std::string("ALPChargingTypeRadioGroup") ? QStringList{"Projected", "Self"}
                                                                               : QStringList{"RxA", "RxB"};
    for (int Item = 0; Item < Items.size(); ++Item) {
      auto* Radio = new QRadioButton(Items[Item], Box);
      FBindings.push_back({Radio, Group, TBindKind::Radio, Item});
      connect(Radio, &QRadioButton::clicked, this,
              [this, Group = std::string(Group), Item] { FControls.SetValue(Group, Item); });
      BoxLayout->addWidget(Radio);
    }
    OptionsLayout->addWidget(Box);
  }
  OptionsLayout->addStretch();
  Tabs->addTab(Options, "Options");

  auto* Select = new QWidget;
  auto* SelectLayout = new QGridLayout(Select);
  // Rx pairs fill row 0, with the highest Rx at the left.
  for (int Rx = kGridRxs - 1; Rx >= 0; --Rx)
    SelectLayout->addWidget(EnablePair("RxBit" + std::to_string(Rx) + "RadioGroup", QString("Rx%1").arg(Rx)), 0,
                            kGridRxs - 1 - Rx);
  // Tx pairs wrap in rows of kGridRxs starting at row 1, highest first; e.g. with 10 Rx and 15 Tx,
  // Tx 14 sits at row 1, column 0 and Tx 4 at row 2, column 0.
  for (int Tx = kGridTxs - 1; Tx >= 0; --Tx)
    SelectLayout->addWidget(EnablePair("TxBit" + std::to_string(Tx) + "RadioGroup", QString("Tx%1").arg(Tx)),
                            1 + (kGridTxs - 1 - Tx) / kGridRxs, (kGridTxs - 1 - Tx) % kGridRxs);
  Tabs->addTab(Select, "Rx/Tx Select");
  return Tabs;
}

QWidget* TChannelsPageWidget::BuildRxToTxTab() {
  auto* Tab = new QWidget;
  // Named after the control that ShowControl treats as this tab's visibility.
  Tab->setObjectName("KTP820Tab");
  auto* Layout = new QHBoxLayout(Tab);
  // Eight pairs, with bit 7 at the left.
  for (int Bit = 7; Bit >= 0; --Bit)
    Layout->addWidget(EnablePair("RxTxBit" + std::to_string(Bit) + "RadioGroup", QString("Rx %1").arg(Bit)));
  return Tab;
}

QWidget* TChannelsPageWidget::BuildReadTab(const char* Name, const char* Caption, const char* Note,
                                           void (TChannelGridEditor::*Click)(), bool WithNominal) {
  auto* Tab = new QWidget;
  auto* Layout = new QVBoxLayout(Tab);
  // The caption is stored before Button reads it from the control to label the push button.
  FControls[Name].Caption = Caption;
  Layout->addWidget(Button(Name, [this, Click] { (FEditor.*Click)(); }));
  if (WithNominal) {
    FControls["ReadATICButton"].Caption = "Read ATI C";
    Layout->addWidget(Button("ReadATICButton", [this] { FEditor.ReadATICButtonClick(); }));
    FControls["ALPPCCReadAllButton"].Caption = "Read ALP ATI Compensation";
    Layout->addWidget(Button("ALPPCCReadAllButton", [this] { FEditor.ALPPCCReadAllButtonClick(); }));
    auto* Row = new QHBoxLayout;
    auto* Caption = new QLabel("ATI C (nominal)", Tab);
    Row->addWidget(Caption);
    auto* Spin = new QSpinBox(Tab);
    Spin->setObjectName("ATICNomSpin");
    // The same range as the ATI C spin box and slider of the ATI page.
    Spin->setRange(0, 31);
    // The buddy links the label to the spin box for keyboard navigation and accessibility.
    Caption->setBuddy(Spin);
    FBindings.push_back({Spin, "ATICNomSpin", TBindKind::Spin, 0});
    // Show sets this spin box with its signals blocked, so only user edits write the value back.
    connect(Spin, &QSpinBox::valueChanged, this, [this](int Value) { FControls.SetValue("ATICNomSpin", Value); });
    Row->addWidget(Spin);
    Row->addStretch();
    Layout->addLayout(Row);
    Layout->addWidget(new QLabel("* All read values are displayed in the Channels Grid above", Tab));
  }
  Layout->addWidget(new QLabel(Note, Tab));
  Layout->addStretch();
  return Tab;
}

QWidget* TChannelsPageWidget::BuildSnapTab() {
  auto* Tab = new QWidget;
  auto* Layout = new QVBoxLayout(Tab);
  auto* Text = new QLabel(
      "When you have selected the channels that you want to enable 'Snap', right click on the channel grid above for "
      "the Snap options.",
      Tab);
  Text->setWordWrap(true);
  Layout->addWidget(Text);
  Layout->addStretch();
  return Tab;
}

QWidget* TChannelsPageWidget::EnablePair(const std::string& Name, const QString& Legend) {
  // Created without a parent; adding it to the caller's layout reparents it.
  auto* Box = new QGroupBox(Legend);
  Box->setObjectName(QString::fromStdString(Name));
  auto* Layout = new QVBoxLayout(Box);
  // The button group keeps Enable (item 0) and Disable (item 1) exclusive within the box; a click
  // stores that item index as the control's value.
  auto* Group = new QButtonGroup(Box);
  int Item = 0;
  for (const char* Caption : {"Enable", "Disable"}) {
    auto* Radio = new QRadioButton(Caption, Box);
    Group->addButton(Radio, Item);
    FBindings.push_back({Radio, Name, TBindKind::Radio, Item});
    Radio->setAccessibleName(Legend + " " + Caption);
    connect(Radio, &QRadioButton::clicked, this, [this, Name, Item] { FControls.SetValue(Name, Item); });
    Layout->addWidget(Radio);
    ++Item;
  }
  return Box;
}

QComboBox* TChannelsPageWidget::Combo(const std::string& Name, const QStringList& Items) {
  // Parented to the page; BuildGridArea moves its mapping combo boxes elsewhere.
  auto* Box = new QComboBox(this);
  Box->setObjectName(QString::fromStdString(Name));
  Box->addItems(Items);
  // Declared as a number so that the index has a control state to go into.
  FControls.Declare(Name, TValueKind::Number);
  FBindings.push_back({Box, Name, TBindKind::Combo, 0});
  // currentIndexChanged fires for programmatic changes too, but Show sets the index with signals
  // blocked, so only user choices reach SetValue.
  connect(Box, &QComboBox::currentIndexChanged, this, [this, Name](int Index) { FControls.SetValue(Name, Index); });
  return Box;
}

QAbstractButton* TChannelsPageWidget::Check(const std::string& Name) {
  auto* Box = new QCheckBox(QString::fromStdString(FControls[Name].Caption), this);
  Box->setObjectName(QString::fromStdString(Name));
  FControls.Declare(Name, TValueKind::Check);
  FBindings.push_back({Box, Name, TBindKind::Check, 0});
  // clicked fires only for user clicks, not for setChecked.
  connect(Box, &QCheckBox::clicked, this, [this, Name](bool Checked) { FControls.SetChecked(Name, Checked); });
  return Box;
}

QAbstractButton* TChannelsPageWidget::Button(const std::string& Name, std::function<void()> Then) {
  // Plain push buttons get no binding, so Show never updates them; ControlWidget finds them by
  // object name.
  auto* Push = new QPushButton(QString::fromStdString(FControls[Name].Caption), this);
  Push->setObjectName(QString::fromStdString(Name));
  // Every click goes through Changed, so the page refreshes after the editor acts.
  connect(Push, &QPushButton::clicked, this, [this, Then] { Changed(Then); });
  return Push;
}

// A user action, then every widget shows what the logic made of it.
void TChannelsPageWidget::Changed(const std::function<void()>& Action) {
  Action();
  Refresh();
}

QWidget* TChannelsPageWidget::ControlWidget(const std::string& Name) const {
  // A control with several bindings, such as a radio group, returns its first one, the item-0
  // button. Unbound widgets such as push buttons are found instead by a search on the object name.
  for (const TBinding& B : FBindings)
    if (B.Name == Name) return B.Widget;
  return findChild<QWidget*>(QString::fromStdString(Name));
}

void TChannelsPageWidget::Show(const TBinding& B) {
  const TControlState* State = FControls.Find(B.Name);
  // A binding whose control has no state is left as it is.
  if (!State) return;
  // Blocking signals stops these setters from firing the handlers that write back to the controls.
  const QSignalBlocker Block(B.Widget);
  B.Widget->setEnabled(State->Enabled);
  switch (B.Kind) {
    case TBindKind::Check: static_cast<QAbstractButton*>(B.Widget)->setChecked(State->Checked); break;
    case TBindKind::Combo: static_cast<QComboBox*>(B.Widget)->setCurrentIndex(State->Value); break;
    case TBindKind::Spin: static_cast<QSpinBox*>(B.Widget)->setValue(State->Value); break;
    // A radio is checked exactly when the group's value is its item index, so every other radio of
    // the group is unchecked by the same test.
    case TBindKind::Radio: static_cast<QAbstractButton*>(B.Widget)->setChecked(State->Value == B.Item); break;
  }
}

void TChannelsPageWidget::ShowControl(const std::string& Name) {
  // This name stands for the RX To TX tab's visibility, not for a binding.
  if (Name == "KTP820Tab") return ShowVariantTab();
  // Every binding of the name is shown, e.g. both radios of an Enable/Disable pair.
  for (const TBinding& B : FBindings)
    if (B.Name == Name) Show(B);
}

void TChannelsPageWidget::ShowVariantTab() {
  // Nothing happens until both the state and the tab widget exist.
  if (const TControlState* Variant = FControls.Find("KTP820Tab"); Variant && FTabs)
    FTabs->setTabVisible(FTabs->indexOf(FRxToTxTab), Variant->Visible);
}

void TChannelsPageWidget::Refresh() {
  // Every binding, then the tab's visibility, then a grid repaint.
  for (const TBinding& B : FBindings) Show(B);
  ShowVariantTab();
  if (FGrid) FGrid->update();
}
