// The channel grid of the Channels page: selection with the mouse (rectangles in any corner
// order, header clicks with and without Ctrl, the applied counts as limit), the pop-up menu's
// actions restricted to the cells in use, typed values into the group of the view, the counts
// from the combo boxes and by manual selection, the combined disabled flags, and what Apply of
// the Channels group does to the grid, the main window's counts and the view extent.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <utility>
#include <vector>

#include "common/TestApplication.h"
#include "settings/SettingsUnit.h"
#include "settings/MainWindowStandIn.h"

namespace {

using G = TSettingsGroup;

class ChannelGrid : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The form's timers, ShowTimer among them, are Qt objects and need a core application to exist
    // first.
    EnsureCoreApplication();
  }

  ChannelGrid() {
    // Every write reports success, so Apply takes each changed group as its new baseline.
    Form.Apply.WriteGroup = [](G) { return true; };
    Form.Apply.WriteSysControl = [] { return true; };
    Form.Apply.WriteConfSettings = [] { return true; };
    MainWindow.LinkTo(Grid);
    Grid.Repaint = [this] { ++Repaints; };
    // Each test starts from the default settings.
    Form.ResetDefault();
  }

  // Grid coordinates of a cell: the headers are column 0 and row 0.
  void Down(int Tx, int Rx, bool Ctrl = false) { Grid.ChannelGridMouseDown(TGridButton::Left, Ctrl, Rx + 1, Tx + 1); }
  // The grid handlers take the column (Rx + 1) before the row (Tx + 1): Tx runs down the rows and
  // Rx across the columns.
  void Move(int Tx, int Rx, bool Ctrl = false) { Grid.ChannelGridMouseMove(true, Ctrl, Rx + 1, Tx + 1); }
  void Up(int Tx, int Rx, bool Ctrl = false) { Grid.ChannelGridMouseUp(TGridButton::Left, Ctrl, Rx + 1, Tx + 1); }
  // Press at From, a single move to To and release at To, with Ctrl held for all three when asked.
  void Drag(std::pair<int, int> From, std::pair<int, int> To, bool Ctrl = false) {
    Down(From.first, From.second, Ctrl);
    Move(To.first, To.second, Ctrl);
    Up(To.first, To.second, Ctrl);
  }

  // Lists the selected cells Tx first and then Rx, the same order Rect produces, so the two
  // vectors compare directly.
  std::vector<std::pair<int, int>> Selected() const {
    std::vector<std::pair<int, int>> Cells;
    for (int Tx = 0; Tx < kGridTxs; ++Tx)
      for (int Rx = 0; Rx < kGridRxs; ++Rx)
        if (Grid.GridSelect[Tx][Rx]) Cells.push_back({Tx, Rx});
    return Cells;
  }

  // Every cell of the inclusive rectangle, in Tx-then-Rx order; Rect(2, 3, 2, 5) is (2,3), (2,4),
  // (2,5).
  static std::vector<std::pair<int, int>> Rect(int Tx0, int Rx0, int Tx1, int Rx1) {
    std::vector<std::pair<int, int>> Cells;
    for (int Tx = Tx0; Tx <= Tx1; ++Tx)
      for (int Rx = Rx0; Rx <= Rx1; ++Rx) Cells.push_back({Tx, Rx});
    return Cells;
  }

  // The counts as the combo boxes set them (and as applied counts of the main window).
  void SetCounts(int Txs, int Rxs) {
    // The combos hold count minus one: 8 Tx is index 7.
    Form.Controls.SetValue("TxChannelsComboBox", Txs - 1);
    Form.Controls.SetValue("RxChannelsComboBox", Rxs - 1);
    // This one handler reads both combos; the test at TheCountCombosDisableTheRowsBeyond shows the
    // Tx count changing through it.
    Grid.RxChannelsComboBoxChange();
    // MaxTxs and MaxRxs act as the main window's applied counts, which the form reads through
    // pointers and which limit what can be selected.
    MaxTxs = Txs;
    MaxRxs = Rxs;
  }

  void Type(const std::string& Keys) {
    // One key press per character, as typed.
    for (char Key : Keys) Grid.ChannelGridKeyPress(Key);
  }

  TRegisterAddresses Addresses;
  int MaxMultiTouches = 2;
  bool PowerOn = true;
  // Passed by reference, so the test sees the view extent that Apply sets.
  int MaxTxsView = 15;
  int MaxRxsView = 10;
  int MaxTxs = 15;
  int MaxRxs = 10;
  // The power callback reads PowerOn each time it is called, so a test can switch the device off
  // later.
  TSettingsForm Form{TSettingsFormLinks{Addresses, MaxMultiTouches, [this] { return PowerOn; }, MaxTxsView,
                                        MaxRxsView, &MaxTxs, &MaxRxs}};
  // Shortcuts into the form: the editor that handles input, and the model's cell tables.
  TChannelGridEditor& Grid = Form.GridEditor;
  TChannelGridCells& Cells = Form.Model.Grid;
  TMainWindowStandIn MainWindow;
  int Repaints = 0;
};

struct TDragCase {
  std::pair<int, int> From, To;
};

// Each case drags From to To; the selection must be the same rectangle whichever corner comes
// first.
class GridDrag : public ChannelGrid, public testing::WithParamInterface<TDragCase> {};

TEST_P(GridDrag, SelectsTheSpannedRectangleFromAnyCorner) {
  const TDragCase C = GetParam();
  Drag(C.From, C.To);
  EXPECT_EQ(Selected(), Rect(std::min(C.From.first, C.To.first), std::min(C.From.second, C.To.second),
                             std::max(C.From.first, C.To.first), std::max(C.From.second, C.To.second)));
  EXPECT_TRUE(Grid.MightEdit);
  // The main window redraws at least once, to show the selection.
  EXPECT_GT(MainWindow.Redraws, 0) << "the main window shows the selection";
}

// The first four cases are the four corner orders of Tx 2–5 and Rx 3–7; then the whole 15 × 10
// grid and a drag that never leaves one cell.
INSTANTIATE_TEST_SUITE_P(Corners, GridDrag,
                         testing::Values(TDragCase{{2, 3}, {5, 7}}, TDragCase{{5, 7}, {2, 3}}, TDragCase{{5, 3}, {2, 7}},
                                         TDragCase{{2, 7}, {5, 3}}, TDragCase{{0, 0}, {14, 9}}, TDragCase{{4, 4}, {4, 4}}));

TEST_F(ChannelGrid, ANewDragReplacesTheSelectionAndCtrlKeepsIt) {
  Drag({0, 0}, {1, 1});
  Drag({3, 3}, {4, 4});
  EXPECT_EQ(Selected(), Rect(3, 3, 4, 4));
  // With Ctrl the new rectangle is added, and the first rectangle's cells sort ahead of the
  // second's in Selected().
  Drag({0, 0}, {1, 1}, true);
  auto Both = Rect(0, 0, 1, 1);
  for (auto Cell : Rect(3, 3, 4, 4)) Both.push_back(Cell);
  EXPECT_EQ(Selected(), Both);
}

// Counts 8 × 6 leave Tx 0–7 and Rx 0–5 in use, so the drag from (7,5) to (10,9) keeps only (7,5).
TEST_F(ChannelGrid, CellsOutsideTheAppliedCountsAreNeverSelected) {
  SetCounts(8, 6);
  Drag({7, 5}, {10, 9});
  EXPECT_EQ(Selected(), Rect(7, 5, 7, 5));
}

// Header clicks are clipped to the counts: the row of Tx 2 gives Rx 0–5 and the column of Rx 4
// gives Tx 0–7.
TEST_F(ChannelGrid, HeaderClicksSelectTheRowOrColumnInUseAndCtrlAdds) {
  SetCounts(8, 6);
  Grid.ChannelGridMouseDown(TGridButton::Left, false, 0, 3);  // row header Tx 2
  EXPECT_EQ(Selected(), Rect(2, 0, 2, 5));
  Grid.ChannelGridMouseDown(TGridButton::Left, false, 5, 0);  // column header Rx 4 replaces it
  EXPECT_EQ(Selected(), Rect(0, 4, 7, 4));
  Grid.ChannelGridMouseDown(TGridButton::Left, true, 0, 1);  // with Ctrl, Tx 0 is added
  std::vector<std::pair<int, int>> Expected = Rect(0, 0, 0, 5);
  // (0,4) is already in Tx 0's row, so the Rx 4 column is added from Tx 1 onwards, in Selected()'s
  // order.
  for (int Tx = 1; Tx < 8; ++Tx) Expected.push_back({Tx, 4});
  EXPECT_EQ(Selected(), Expected);
  Grid.ChannelGridMouseDown(TGridButton::Left, false, 0, 0);  // the corner only clears
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ChannelGrid, CtrlClickTogglesACell) {
  Down(1, 1);
  Up(1, 1);
  Down(2, 2, true);
  Up(2, 2, true);
  // A plain click selects one cell; a Ctrl click adds the next one and, on a selected cell,
  // removes it.
  EXPECT_EQ(Selected(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
  Down(1, 1, true);
  Up(1, 1, true);
  EXPECT_EQ(Selected(), (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST_F(ChannelGrid, RightClickOpensTheMenuOnlyOutsideManualSelection) {
  int Menus = 0;
  Grid.PopupMenu = [&](int, int) { ++Menus; };
  Grid.ChannelGridMouseDown(TGridButton::Right, false, 2, 2);
  // The release passes the screen position on to the pop-up; here it is 10, 10.
  Grid.ChannelGridMouseUp(TGridButton::Right, false, 2, 2, 10, 10);
  EXPECT_EQ(Menus, 1);
  // Switches manual count selection on; while it is on, a right click must not open the menu.
  Grid.TotalChSpButtonClick();
  Grid.ChannelGridMouseDown(TGridButton::Right, false, 2, 2);
  Grid.ChannelGridMouseUp(TGridButton::Right, false, 2, 2, 10, 10);
  EXPECT_EQ(Menus, 1);
}

TEST_F(ChannelGrid, DisableAndEnableActOnSelectedCellsInUseAndMarkAcChannelsChanged) {
  SetCounts(8, 6);
  Form.Model.TakeControlsAsBaseline(G::Channels);
  Form.Model.TakeControlsAsBaseline(G::AcChannels);
  Down(1, 1);
  Up(1, 1);
  Grid.GridSelect[10][8] = true;  // outside the counts (as a manual blink leaves it)
  // Only (1,1) is disabled: (10,8) lies outside the 8 × 6 counts and is left alone. The selection
  // is cleared afterwards.
  Grid.DisChannlesButtonClick();
  EXPECT_TRUE(Cells.GridAcChDisabled[1][1]);
  EXPECT_FALSE(Cells.GridAcChDisabled[10][8]);
  EXPECT_FALSE(Grid.GridSelect[1][1]);
  EXPECT_TRUE(Form.Model.FAcChSetupChanged);
  EXPECT_TRUE(Form.FChanged);
  // Tx 1, Rx 1 < 8: bit 1 of entry 2 x 1 + 1.
  EXPECT_EQ(Form.Model.FAcChValues[3] & 0x02, 0);
  // The baseline still has the bit set, which is what makes the group changed.
  EXPECT_NE(Form.Model.FPrevAcChValues[3] & 0x02, 0);

  Down(1, 1);
  Up(1, 1);
  Grid.EnChannlesButtonClick();
  EXPECT_FALSE(Cells.GridAcChDisabled[1][1]);
  EXPECT_TRUE(Selected().empty());
  // Enabling the cell again matches the baseline, so the group stops counting as changed.
  EXPECT_FALSE(Form.Model.FAcChSetupChanged);
}

TEST_F(ChannelGrid, SnapItemsSetAndClearSnapOnTheSelection) {
  Drag({0, 8}, {1, 9});
  Grid.EnSnapChannlesButtonClick();
  // Every cell of the Tx 0–1 by Rx 8–9 rectangle is flagged as snap.
  for (auto [Tx, Rx] : Rect(0, 8, 1, 9)) EXPECT_TRUE(Cells.GridSnap[Tx][Rx]);
  EXPECT_TRUE(Form.Model.FSnapChSetupChanged);
  // Tx 1, Rx 9 >= 8: bit 1 of entry 2 x 1.
  EXPECT_EQ(Form.Model.FSnapChValues[2] & 0x02, 0x02);
  Drag({0, 8}, {1, 9});
  Grid.DisSnapChannlesButtonClick();
  EXPECT_FALSE(Cells.GridSnap[1][9]);
  // Clearing snap again matches the baseline, so the flag goes back to false.
  EXPECT_FALSE(Form.Model.FSnapChSetupChanged);
}

TEST_F(ChannelGrid, InvertSelectionFlipsTheCellsInUse) {
  SetCounts(2, 2);
  Down(0, 0);
  Up(0, 0);
  Grid.InvertSelection1Click();
  // With 2 × 2 in use, inverting one selected cell gives the other three; cells beyond the counts
  // stay unselected.
  EXPECT_EQ(Selected(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {1, 1}}));
}

TEST_F(ChannelGrid, TypedValuesGoIntoTheGroupOfTheView) {
  Grid.DisChRowColRadioClick(TGridView::Thresholds);
  EXPECT_TRUE(Form.Controls["DisChThrRadio"].Checked);
  EXPECT_TRUE(Form.Controls["DisThrMenu"].Checked);
  EXPECT_FALSE(Form.Controls["DisRowColMenu"].Checked);
  Drag({0, 0}, {0, 2});
  // All three cells of the selection show the typed text; the group's values are indexed Tx × 10 +
  // Rx, so FTThrValues[1] is Tx 0, Rx 1.
  Type("-12");
  for (int Rx = 0; Rx < 3; ++Rx) EXPECT_EQ(Grid.GridText[0][Rx], "-12");
  EXPECT_EQ(Form.Model.FTThrValues[1], -12);
  EXPECT_TRUE(Form.Model.FTThrSetupChanged);
  Grid.ChannelGridKeyUp(true);
  // Each key-up removes one character here, "-12" → "-1" → "-"; the cell keeps "-" as text, but
  // the stored value for the lone minus is 0.
  Grid.ChannelGridKeyUp(true);
  EXPECT_EQ(Grid.GridText[0][0], "-");
  EXPECT_EQ(Cells.GridThr[0][0], "0");
  EXPECT_EQ(Form.Model.FTThrValues[0], 0);

  Grid.DisChRowColRadioClick(TGridView::AtiC);
  Down(3, 3);
  Up(3, 3);
  Type("7");
  // Tx 3, Rx 3 is entry 3 × 10 + 3 = 33 of the ATI C values.
  EXPECT_EQ(Form.Model.FAtiCValues[33], 7);
  EXPECT_TRUE(Form.Model.FAtiCSetupChanged);
  EXPECT_TRUE(Form.Model.FTThrSetupChanged) << "the threshold edit stays pending";

  Grid.DisChRowColRadioClick(TGridView::Compensation);
  Down(4, 4);
  Up(4, 4);
  Type("-");
  // In the compensation view a minus is never kept: it empties the cell, and "-200" ends as 200 in
  // entry 4 × 10 + 4 = 44.
  EXPECT_EQ(Grid.GridText[4][4], "") << "a minus only empties the new selection";
  EXPECT_EQ(Form.Model.FCompValues[44], 0);
  Type("-200");
  EXPECT_EQ(Grid.GridText[4][4], "200");
  EXPECT_EQ(Form.Model.FCompValues[44], 200);
  EXPECT_TRUE(Form.Model.FCompSetupChanged);
  EXPECT_TRUE(Form.Model.FAtiCSetupChanged);
}

TEST_F(ChannelGrid, TypingIsIgnoredOutsideTheValueViews) {
  Drag({0, 0}, {1, 1});
  Type("5");
  // "0,0" is what the default view shows for this cell, and it is unchanged after typing.
  EXPECT_EQ(Grid.GridText[0][0], "0,0");
  Grid.DisChRowColRadioClick(TGridView::TxRx);
  Type("5");
  EXPECT_EQ(Grid.GridText[0][0], "0,0");
  EXPECT_FALSE(Form.FChanged);
}

TEST_F(ChannelGrid, TheCountCombosDisableTheRowsBeyond) {
  Form.Model.TakeControlsAsBaseline(G::Channels);
  Form.Controls.SetValue("TxChannelsComboBox", 7);
  Grid.RxChannelsComboBoxChange();
  // Combo index 7 gives 8 Tx in use: Tx 0–7 count as used at Rx 0, and Tx 8–14 are disabled there.
  EXPECT_EQ(Form.Model.TempMaxTx, 8);
  for (int Tx = 0; Tx < kGridTxs; ++Tx) {
    EXPECT_EQ(Cells.GridTotal[Tx][0], Tx < 8);
    EXPECT_EQ(Cells.GridDisabled[Tx][0], Tx >= 8);
  }
  EXPECT_TRUE(Form.Model.FChSetupChanged);
  // Entry 1 of the channel values holds the Tx count; entry 0 holds the Rx count (see the
  // manual-selection test).
  EXPECT_EQ(Form.Model.FChValues[1], 8);
}

TEST_F(ChannelGrid, ManualSelectionBlinksThreeTimesAndEndsWithTheCounts) {
  Grid.TotalChSpButtonClick();
  EXPECT_TRUE(Grid.TotalSelect);
  EXPECT_TRUE(Form.Controls["TotalChSpButton"].Checked);
  std::vector<bool> AllSelected;
  // Steps the blink timer by hand until it stops: six ticks, alternating all cells selected and
  // none.
  while (Grid.ShowTimer.isActive()) {
    Grid.ShowTimerTimer();
    AllSelected.push_back(Selected().size() == static_cast<size_t>(kGridChannels));
  }
  EXPECT_EQ(AllSelected, (std::vector<bool>{true, false, true, false, true, false}));

  // With the button up, the move already spans from Tx 0, Rx 0 to the cell under the pointer.
  Grid.ChannelGridMouseMove(false, false, 7, 5);  // Tx 4, Rx 6: the rectangle from Tx 0, Rx 0
  EXPECT_EQ(Selected(), Rect(0, 0, 4, 6));
  Grid.ChannelGridMouseUp(TGridButton::Left, false, 7, 5);
  EXPECT_FALSE(Grid.TotalSelect);
  EXPECT_FALSE(Form.Controls["TotalChSpButton"].Checked);
  // The release ends manual selection: (4,6) gives 5 Tx and 7 Rx, the combos take 4 and 6 (count
  // minus one), cells beyond are disabled and the selection is cleared.
  EXPECT_EQ(Form.Model.TempMaxTx, 5);
  EXPECT_EQ(Form.Model.TempMaxRx, 7);
  EXPECT_EQ(Form.Controls["TxChannelsComboBox"].Value, 4);
  EXPECT_EQ(Form.Controls["RxChannelsComboBox"].Value, 6);
  EXPECT_TRUE(Cells.GridTotal[4][6]);
  EXPECT_TRUE(Cells.GridDisabled[5][0]);
  EXPECT_TRUE(Cells.GridDisabled[0][7]);
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(Form.Model.FChValues[0], 7);
  EXPECT_EQ(Form.Model.FChValues[1], 5);
}

TEST_F(ChannelGrid, UpdateFinalDisabledCombinesCountsAndDisabledChannels) {
  // Counts 3 × 3: (3,0) lies beyond the Tx count, (0,3) beyond the Rx count, and (1,1) is a
  // disabled channel; (2,2) is none of these.
  SetCounts(3, 3);
  Cells.GridAcChDisabled[1][1] = true;
  Cells.UpdateFinalDisabled();
  EXPECT_TRUE(Cells.GridFinalDisabled[1][1]);
  EXPECT_TRUE(Cells.GridFinalDisabled[3][0]);
  EXPECT_TRUE(Cells.GridFinalDisabled[0][3]);
  EXPECT_FALSE(Cells.GridFinalDisabled[2][2]);
}

TEST_F(ChannelGrid, ApplyOfTheChannelsTakesCountsExtentLabelsAndClearsTheSelection) {
  int ExtentChanges = 0;
  Form.ViewExtentChanged = [&] { ++ExtentChanges; };
  Form.Controls.SetValue("TxChannelsComboBox", 7);
  Form.Controls.SetValue("RxChannelsComboBox", 5);
  Grid.RxChannelsComboBoxChange();
  // Maps Rx 0 to 9. The Tx/Rx view keeps showing the applied "0,0" until Apply, then shows "0,9".
  Form.Controls.SetValue("GridRxCombo0", 9);
  Grid.TxRxComboChange();
  Grid.DisChRowColRadioClick(TGridView::TxRx);
  EXPECT_EQ(Grid.GridText[0][0], "0,0") << "the Tx/Rx view shows the applied mapping";
  Drag({0, 0}, {2, 2});
  Form.ApplyButtonClick();
  EXPECT_EQ(MaxTxs, 8);
  EXPECT_EQ(MaxRxs, 6);
  EXPECT_EQ(MaxTxsView, 8);
  EXPECT_EQ(MaxRxsView, 6);
  // Apply sets the applied counts and the view extent to 8 × 6, signals the extent change exactly
  // once, marks Tx 8 disabled and clears the selection.
  EXPECT_EQ(ExtentChanges, 1);
  EXPECT_EQ(Grid.GridText[0][0], "0,9");
  EXPECT_TRUE(Cells.GridFinalDisabled[8][0]);
  EXPECT_TRUE(Selected().empty());
  EXPECT_FALSE(Form.FChanged);
}

TEST_F(ChannelGrid, ChannelsFromDataSetTheAppliedCountsAndTheMapping) {
  std::array<int, 34> Data = Form.Model.FChValues;
  // Entry 0 is the Rx count (6), entry 1 the Tx count (8), and entry 2 the Rx mapped to column 0,
  // shown as "0,3".
  Data[0] = 6;
  Data[1] = 8;
  Data[2] = 3;
  Form.Model.SetChValues(Data);
  EXPECT_EQ(MaxTxs, 8);
  EXPECT_EQ(MaxRxs, 6);
  EXPECT_EQ(Grid.GridTxRx[0][0], "0,3");
}

TEST_F(ChannelGrid, FlipMappingReversesTheCombosInUse) {
  MaxRxs = 4;
  // Only the first MaxRxs combos are reversed: with 4 in use, 0–3 become 3, 2, 1, 0 and the rest
  // keep their order.
  Grid.RxAscendingButtonClick(true);
  std::vector<int> Items;
  for (int Rx = 0; Rx < kGridRxs; ++Rx) Items.push_back(Form.Controls["GridRxCombo" + std::to_string(Rx)].Value);
  EXPECT_EQ(Items, (std::vector<int>{3, 2, 1, 0, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(Form.Model.FChSetupChanged);
}

TEST_F(ChannelGrid, ACubeClickTogglesItsCellInUse) {
  SetCounts(8, 6);
  // The arguments are Tx and then Rx; Tx 9 lies beyond the 8 Tx in use, so that toggle does
  // nothing.
  Grid.ToggleCell(3, 2);
  EXPECT_TRUE(Grid.GridSelect[3][2]);
  Grid.ToggleCell(3, 2);
  EXPECT_FALSE(Grid.GridSelect[3][2]);
  Grid.ToggleCell(9, 2);
  EXPECT_FALSE(Grid.GridSelect[9][2]);
}

TEST_F(ChannelGrid, UndoShowsTheUndoneValuesInTheirView) {
  Grid.DisChRowColRadioClick(TGridView::Thresholds);
  Down(2, 2);
  Up(2, 2);
  Type("9");
  Grid.DisChRowColRadioClick(TGridView::Compensation);
  Down(2, 2);
  Up(2, 2);
  Type("99");
  Grid.DisChRowColRadioClick(TGridView::RowCol);
  ASSERT_TRUE(Form.Model.FTThrSetupChanged && Form.Model.FCompSetupChanged);
  // Undo ends in the view of the group undone last, here thresholds; that cell goes back to its
  // default of 24 and the compensation cell goes back to 0.
  Form.CancelButtonClick();
  EXPECT_EQ(Grid.View, TGridView::Thresholds) << "TouchThr is undone after Comp";
  EXPECT_EQ(Grid.GridText[2][2], "24");
  EXPECT_EQ(Cells.GridComp[2][2], "0");
  EXPECT_FALSE(Form.FChanged);
}

TEST_F(ChannelGrid, NothingIsReadWhileSettingsLoad) {
  // While the main window is loading, the disable still marks the cell, but the group is not
  // marked changed.
  MainWindow.Loading = true;
  Drag({0, 0}, {0, 0});
  Grid.DisChannlesButtonClick();
  EXPECT_TRUE(Cells.GridAcChDisabled[0][0]);
  EXPECT_FALSE(Form.Model.FAcChSetupChanged);
}

}  // namespace
