/*
 * Turns the grid widget's mouse, key and menu events into changes of the selection and of the
 * model's per-cell buffers, then records them through ChChange and repaints. The constructor
 * builds the label texts, sets up the controls in the shared TControlStates and subscribes to
 * group notices, so data set elsewhere show at once. A press sets StartPos, moves stretch the
 * rectangle to EndPos, and a release arms MightEdit so the next key replaces the selected texts.
 * Manual selection (TotalSelect) reroutes the same handlers to draw the counts from the top-left
 * cell, with ShowTimer blinking the grid first.
 */
#include "settings/ChannelGrid.h"

#include <algorithm>
#include <cctype>

namespace {

// Typed texts stay well inside a 32-bit integer: a sign and six digits.
constexpr size_t kMaxTypedLength = 7;

// Keys of the shared TControlStates; the same names are used wherever those controls are read or
// set.
constexpr const char* kTextCheck = "TextCheck";
constexpr const char* kSnapShowCheck = "SnapShowCheck";
constexpr const char* kShowSelChCheck = "ShowSelChCheck";
constexpr const char* kDisTextMenu = "DisTextMenu";
constexpr const char* kDisSnapMenu = "DisSnapMenu";
constexpr const char* kTotalChSpButton = "TotalChSpButton";
constexpr const char* kTxCountCombo = "TxChannelsComboBox";
constexpr const char* kRxCountCombo = "RxChannelsComboBox";
constexpr const char* kALPImplementedCheck = "ALPImplementedCheckBox";

// The mapping combo of grid column 3 is "GridRxCombo3", and the one of row 3 is "GridTxCombo3".
std::string RxComboName(int Column) { return "GridRxCombo" + std::to_string(Column); }
std::string TxComboName(int Row) { return "GridTxCombo" + std::to_string(Row); }

}  // namespace

const std::array<TGridViewControls, 5>& GridViewControls() {
  // One entry per TGridView; the radio reactions and the view switch both walk this table.
  static const std::array<TGridViewControls, 5> kViews{{
      {TGridView::RowCol, "DisChRowColRadio", "Show Channel Row/Col", "DisRowColMenu", "Show Channel Row\\Column"},
      {TGridView::TxRx, "DisChTxRxRadio", "Show Channel Tx/Rx ", "DisTxRxMenu", "Show Channel Tx/Rx"},
      {TGridView::Thresholds, "DisChThrRadio", "Show Channel Thresholds", "DisThrMenu", "Show Channel Thresholds"},
      {TGridView::AtiC, "DisChAtiCRadio", "Show Channel ATI C Values", "DisAtiCMenu", "Show Channel ATI C Values"},
      {TGridView::Compensation, "DisChCompRadio", "Show Channel Compensation", "DisCompMenu",
       "Show Channel Compensation"},
  }};
  return kViews;
}

TChannelGridEditor::TChannelGridEditor(const TChannelGridLinks& Links)
    : Cells(Links.Model.Grid), FLinks(Links), FModel(Links.Model), FControls(Links.Model.Controls) {
  // Tx 2, Rx 5 gives "2,5" in GridRowCol and "5,2" in GridColRow; GridTxRx starts as a copy until
  // UpdateRxTxSelection applies the mapping.
  for (int Tx = 0; Tx < kGridTxs; ++Tx)
    for (int Rx = 0; Rx < kGridRxs; ++Rx) {
      GridRowCol[Tx][Rx] = std::to_string(Tx) + "," + std::to_string(Rx);
      GridColRow[Tx][Rx] = std::to_string(Rx) + "," + std::to_string(Tx);
      GridTxRx[Tx][Rx] = GridRowCol[Tx][Rx];
    }
  // The mapping starts as the identity, matching the initial GridTxRx texts.
  for (int Rx = 0; Rx < kGridRxs; ++Rx) GridRx[Rx] = Rx;
  for (int Tx = 0; Tx < kGridTxs; ++Tx) GridTx[Tx] = Tx;
  // View starts as RowCol, so the shown texts start as the row/column labels.
  GridText = GridRowCol;
  CreateControls();
  ShowTimer.setInterval(kShowTimerInterval);
  // The timeout drives the blinking at the start of manual selection.
  QObject::connect(&ShowTimer, &QTimer::timeout, [this] { ShowTimerTimer(); });
  // Data reaching the channel groups show in the grid at once.
  FGroupSetSubscription = FModel.Notices.GroupSet.Subscribe([this](TSettingsGroup Group) {
    using G = TSettingsGroup;
    // Mapping combos may have changed with the Channels group, so the Tx/Rx labels are rebuilt.
    if (Group == G::Channels) UpdateRxTxSelection();
    // Value texts are refreshed only when the arriving group is the one the current view shows.
    const bool Shown = (Group == G::Comp && View == TGridView::Compensation) ||
                       (Group == G::TouchThr && View == TGridView::Thresholds) ||
                       (Group == G::ATIC && View == TGridView::AtiC);
    if (Shown) RefreshViewText();
    if (Group == G::Channels || Group == G::AcChannels || Group == G::SnapCh || Shown) DoRepaint();
  });
}

void TChannelGridEditor::CreateControls() {
  const std::pair<const char*, const char*> Captions[] = {
      {"EnChannlesButton", "Enable Selected Channels"},
      {"DisChannlesButton", "Disable Selected Channels"},
      {"EnSnapChannlesButton", "Enable Snap On Selected Channels"},
      {"DisSnapChannlesButton", "Disable Snap On Selected Channels"},
      {"InvertSelection1", "Invert Selection"},
      {kDisTextMenu, "Display Text"},
      {kDisSnapMenu, "Display Snap Channels"},
      {kTextCheck, "Display Text"},
      {kSnapShowCheck, "Show Snap Channels"},
      {kShowSelChCheck, "Show Selected Channels"},
      {kTotalChSpButton, "Manual Selection"},
      {"FlipRxMapButton", "Flip Rx Mapping"},
      {"FlipTxMapButton", "Flip Tx Mapping"},
      {"ClearSelButton", "Clear Selection"},
      {"ChannelGridNoteLabel", kGridNoteText},
  };
  for (const auto& [Name, Caption] : Captions) FControls[Name].Caption = Caption;
  for (const char* Name : {kTextCheck, kDisTextMenu, kSnapShowCheck, kDisSnapMenu, kShowSelChCheck})
    FControls[Name].Checked = true;
  for (const TGridViewControls& V : GridViewControls()) {
    FControls[V.Radio].Caption = V.RadioCaption;
    FControls[V.MenuItem].Caption = V.MenuCaption;
    // Only the radio and menu item of the current view start checked.
    FControls[V.Radio].Checked = FControls[V.MenuItem].Checked = V.View == View;
  }
  RegisterReactions();
}

// The editor's own reactions; every settings field also runs its group's change handler.
void TChannelGridEditor::RegisterReactions() {
  for (const char* Name : {kTextCheck, kDisTextMenu, kSnapShowCheck, kDisSnapMenu, kShowSelChCheck})
    FControls.Declare(Name, TValueKind::Check);
  FControls.React(kTextCheck, [this] { TextCheckClick(); });
  FControls.React(kSnapShowCheck, [this] { SnapShowCheckClick(); });
  FControls.React(kShowSelChCheck, [this] { ShowSelChCheckClick(); });
  for (const TGridViewControls& V : GridViewControls()) {
    FControls.Declare(V.Radio, TValueKind::Check);
    FControls.Declare(V.MenuItem, TValueKind::Check);
    // Checking one radio unchecks the others, and their reactions fire too; only the newly checked
    // radio switches the view.
    FControls.React(V.Radio, [this, Radio = std::string(V.Radio), Shown = V.View] {
      if (FControls.IsChecked(Radio)) DisChRowColRadioClick(Shown);
    });
  }
  FControls.React(kALPImplementedCheck, [this] { ALPImplementedCheckBoxClick(); });
  for (const char* Name : {kTxCountCombo, kRxCountCombo}) FControls.React(Name, [this] { RxChannelsComboBoxChange(); });
}

// ---- Mouse and keys ---------------------------------------------------------------------------

void TChannelGridEditor::ChannelGridMouseDown(TGridButton Button, bool Ctrl, int ACol, int ARow) {
  // A right press is only noted; the pop-up opens on release if that press was right as well.
  if (Button == TGridButton::Right) {
    WasRightClick = true;
    return;
  }
  WasRightClick = false;
  // During manual selection the press is ignored; move and release do the work.
  if (TotalSelect) return;
  DoMoveSelect = false;
  // Without Ctrl a press starts a fresh selection; with Ctrl it adds to the existing one.
  if (!Ctrl) SelectAllInGrid(false);
  // Grid coordinates count the headers, so grid column 3 is Rx 2.
  const int Tx = ARow - 1, Rx = ACol - 1;
  if (ACol == 0 || ARow == 0) {
    // A header: the whole row or column within the counts; no drag starts from it.
    StartPos = EndPos = TGridPos{};
    // OR with GridTotal, so a header click adds only cells inside the counts and keeps any earlier
    // Ctrl selection.
    if (ARow == 0 && ACol > 0 && Rx < kGridRxs)
      for (int Each = 0; Each < kGridTxs; ++Each) GridSelect[Each][Rx] = GridSelect[Each][Rx] || Cells.GridTotal[Each][Rx];
    else if (ACol == 0 && ARow > 0 && Tx < kGridTxs)
      for (int Each = 0; Each < kGridRxs; ++Each) GridSelect[Tx][Each] = GridSelect[Tx][Each] || Cells.GridTotal[Tx][Each];
  } else if (Inside(Tx, Rx, kGridTxs, kGridRxs)) {
    StartPos = {Rx, Tx};
    EndPos = TGridPos{};
    bool& Selected = GridSelect[Tx][Rx];
    // Ctrl on a selected cell deselects it; otherwise the cell is selected only when it lies
    // inside the counts.
    if (Ctrl && Selected)
      Selected = false;
    else if (Cells.GridTotal[Tx][Rx])
      Selected = true;
  }
  DoRepaint();
}

void TChannelGridEditor::ChannelGridMouseMove(bool Left, bool Ctrl, int ACol, int ARow) {
  const int Tx = ARow - 1, Rx = ACol - 1;
  // The pointer draws the rectangle from (0,0) with no button held. For example, grid column 4,
  // row 6 selects Tx 0-5 by Rx 0-3.
  if (TotalSelect) {
    ShowTimer.stop();
    const TGridPos Cell{Rx, Tx};
    if (!Inside(Tx, Rx, kGridTxs, kGridRxs) || Cell == EndPos) return;
    StartPos = {0, 0};
    EndPos = Cell;
    SelectGridRect(false);
    return;
  }
  // A drag needs the left button, a cell inside the applied counts and a start cell set by a
  // press.
  if (!Left || !InsideApplied(Tx, Rx) || StartPos.X < 0) return;
  const TGridPos Cell{Rx, Tx};
  // Latches once the pointer leaves the start cell; before that the press's own Ctrl toggle is
  // left as it is.
  if (Cell != StartPos) DoMoveSelect = true;
  if (DoMoveSelect && Cell != EndPos) {
    EndPos = Cell;
    SelectGridRect(Ctrl);
  }
}

void TChannelGridEditor::ChannelGridMouseUp(TGridButton Button, bool Ctrl, int ACol, int ARow, int X, int Y) {
  const int Tx = ARow - 1, Rx = ACol - 1;
  if (Button == TGridButton::Right) {
    if (WasRightClick && !TotalSelect && PopupMenu) PopupMenu(X, Y);
    WasRightClick = false;
    return;
  }
  if (TotalSelect) {
    // A release ends manual selection with whatever rectangle is selected; the position arguments
    // are not used.
    if (Inside(Tx, Rx, kGridTxs, kGridRxs)) EndManualSelection(Tx, Rx);
    return;
  }
  if (!InsideApplied(Tx, Rx)) return;
  // The next key press first clears the selected texts instead of appending to them.
  MightEdit = true;
  EndPos = {Rx, Tx};
  // The rectangle is reapplied only when the release lands away from the start cell.
  if (StartPos.X >= 0 && EndPos != StartPos) SelectGridRect(Ctrl);
  DoMainRedraw();
}

void TChannelGridEditor::ChannelGridKeyPress(char Key) { ProcessKeyPress(Key); }

void TChannelGridEditor::ChannelGridKeyUp(bool Delete) {
  if (Delete) ProcessKeyPress('\b');
}

// RowCol and TxRx point at the editor's own label grids; the three value views point at the
// model's edit buffers.
TChannelGridEditor::TCells<std::string>* TChannelGridEditor::ViewBuffer() {
  switch (View) {
    case TGridView::RowCol: return &GridRowCol;
    case TGridView::TxRx: return &GridTxRx;
    case TGridView::Thresholds: return &Cells.GridThr;
    case TGridView::AtiC: return &Cells.GridAtiC;
    case TGridView::Compensation: return &Cells.GridComp;
  }
  return nullptr;
}

void TChannelGridEditor::ProcessKeyPress(char Key) {
  // Only the three value views take typing.
  if (View != TGridView::Thresholds && View != TGridView::AtiC && View != TGridView::Compensation) return;
  // Compensation values take no minus sign.
  const bool Signed = View != TGridView::Compensation;
  // Pass 0 runs only when MightEdit is set and empties the selected texts; pass 1 applies the key.
  // Typing "5" then "3" on a new selection gives "" then "5", then "53".
  for (int Pass = 0; Pass < 2; ++Pass) {
    if (Pass == 0 && !MightEdit) continue;
    for (int Tx = 0; Tx < kGridTxs; ++Tx)
      for (int Rx = 0; Rx < kGridRxs; ++Rx) {
        // Only selected cells inside the edited counts (TempMaxTx, TempMaxRx) change.
        if (!GridSelect[Tx][Rx] || !InsideEdited(Tx, Rx)) continue;
        std::string& Text = GridText[Tx][Rx];
        if (Pass == 0) {
          Text.clear();  // the first key after a new selection replaces the texts
        } else if (Key == '\b') {
          if (!Text.empty()) Text.pop_back();
        } else if (Key == '-') {
          // A minus is accepted only as the first character.
          if (Signed && Text.empty()) Text = "-";
        } else if (std::isdigit(static_cast<unsigned char>(Key)) && Text.size() < kMaxTypedLength) {
          Text += Key;
        }
      }
  }
  MightEdit = false;
  TCells<std::string>& Buffer = *ViewBuffer();
  for (int Tx = 0; Tx < kGridTxs; ++Tx)
    for (int Rx = 0; Rx < kGridRxs; ++Rx) {
      const std::string& Text = GridText[Tx][Rx];
      // Every cell is copied back into the view's buffer; blank text and a lone "-" are stored as
      // "0", while the cell still shows what was typed.
      Buffer[Tx][Rx] = Text.empty() || (Signed && Text == "-") ? "0" : Text;
    }
  ChChange();
  DoRepaint();
}

// ---- Selection --------------------------------------------------------------------------------

void TChannelGridEditor::SelectGridRect(bool Keep) {
  // Normally the applied counts bound the selection; manual selection may reach every cell.
  const int Txs = TotalSelect ? kGridTxs : FLinks.MaxTxs;
  const int Rxs = TotalSelect ? kGridRxs : FLinks.MaxRxs;
  const int Left = std::min(StartPos.X, EndPos.X), Right = std::max(StartPos.X, EndPos.X);
  const int Top = std::min(StartPos.Y, EndPos.Y), Bottom = std::max(StartPos.Y, EndPos.Y);
  for (int Tx = 0; Tx < std::min(Txs, kGridTxs); ++Tx)
    for (int Rx = 0; Rx < std::min(Rxs, kGridRxs); ++Rx) {
      const bool InRect = Rx >= Left && Rx <= Right && Tx >= Top && Tx <= Bottom;
      if (InRect) {
        // Cells outside the counts (GridTotal false) can be selected only during manual selection.
        if (Cells.GridTotal[Tx][Rx] || TotalSelect) GridSelect[Tx][Rx] = true;
      } else if (!Keep) {
        GridSelect[Tx][Rx] = false;
      }
    }
  DoRepaint();
  DoMainRedraw();
}

void TChannelGridEditor::SelectAllInGrid(bool Selected) {
  for (auto& Row : GridSelect) Row.fill(Selected);
}

void TChannelGridEditor::ClearGridSelection() {
  SelectAllInGrid(false);
  DoRepaint();
  DoMainRedraw();
}

void TChannelGridEditor::ClearSelButtonClick() { ClearGridSelection(); }

void TChannelGridEditor::ToggleCell(int Tx, int Rx) {
  if (!Inside(Tx, Rx, kGridTxs, kGridRxs)) return;
  bool& Selected = GridSelect[Tx][Rx];
  // A selected cell becomes unselected; an unselected one becomes selected only when GridTotal is
  // set.
  Selected = !Selected && Cells.GridTotal[Tx][Rx];
  DoRepaint();
  DoMainRedraw();
}

bool TChannelGridEditor::AnySelected() const {
  for (const auto& Row : GridSelect)
    for (bool Selected : Row)
      if (Selected) return true;
  return false;
}

// ---- Pop-up menu ------------------------------------------------------------------------------

void TChannelGridEditor::EnableChannels(bool Snap) {
  for (int Tx = 0; Tx < kGridTxs; ++Tx)
    for (int Rx = 0; Rx < kGridRxs; ++Rx) {
      // Only selected cells inside the counts change, and the whole selection is cleared
      // afterwards.
      if (!GridSelect[Tx][Rx] || !Cells.GridTotal[Tx][Rx]) continue;
      if (Snap)
        Cells.GridSnap[Tx][Rx] = true;
      else
        Cells.GridAcChDisabled[Tx][Rx] = false;
    }
  SelectAllInGrid(false);
  DoRepaint();
  ChChange();
  DoMainRedraw();
}

void TChannelGridEditor::DisableChannels(bool Snap) {
  for (int Tx = 0; Tx < kGridTxs; ++Tx)
    for (int Rx = 0; Rx < kGridRxs; ++Rx) {
      // Cells beyond the edited counts are skipped, so their selection stays; every cell inside is
      // deselected.
      if (!InsideEdited(Tx, Rx)) continue;
      if (GridSelect[Tx][Rx] && Cells.GridTotal[Tx][Rx]) {
        if (Snap)
          Cells.GridSnap[Tx][Rx] = false;
        else
          Cells.GridAcChDisabled[Tx][Rx] = true;
      }
      GridSelect[Tx][Rx] = false;
    }
  DoRepaint();
  ChChange();
  DoMainRedraw();
}

void TChannelGridEditor::InvertSelection1Click() {
  if (TotalSelect) return;
  // Flips every cell inside the applied counts; cells beyond them keep their flags.
  for (int Tx = 0; Tx < std::min(FLinks.MaxTxs, kGridTxs); ++Tx)
    for (int Rx = 0; Rx < std::min(FLinks.MaxRxs, kGridRxs); ++Rx) GridSelect[Tx][Rx] = !GridSelect[Tx][Rx];
  DoRepaint();
  DoMainRedraw();
}

void TChannelGridEditor::DisTextMenuClick() {
  // The menu item flips the check box, then the check box's handler keeps the menu item in step.
  FControls.SetChecked(kTextCheck, !DisplayText());
  TextCheckClick();
}

void TChannelGridEditor::DisSnapMenuClick() {
  FControls.SetChecked(kSnapShowCheck, !ShowSnap());
  SnapShowCheckClick();
}

// ---- Views ------------------------------------------------------------------------------------

void TChannelGridEditor::DisChRowColRadioClick(TGridView Chosen) {
  const TControlStates::TQuiet Quiet(FControls);  // the other views' radios and items follow
  View = Chosen;
  for (const TGridViewControls& V : GridViewControls()) {
    FControls.SetChecked(V.Radio, V.View == Chosen);
    FControls.SetChecked(V.MenuItem, V.View == Chosen);
  }
  RefreshViewText();
  // Choosing a view always turns text display on, so the new texts are visible.
  FControls.SetChecked(kTextCheck, true);
  FControls.SetChecked(kDisTextMenu, true);
  DoRepaint();
}

void TChannelGridEditor::RefreshViewText() { GridText = *ViewBuffer(); }

void TChannelGridEditor::TextCheckClick() {
  FControls.SetChecked(kDisTextMenu, DisplayText());
  DoRepaint();
}

void TChannelGridEditor::SnapShowCheckClick() {
  FControls.SetChecked(kDisSnapMenu, ShowSnap());
  DoRepaint();
}

void TChannelGridEditor::ShowSelChCheckClick() {
  ShowSelectedChannelsToggled();
  DoMainRedraw();
}

bool TChannelGridEditor::DisplayText() const { return FControls.IsChecked(kTextCheck); }

bool TChannelGridEditor::ShowSnap() const { return FControls.IsChecked(kSnapShowCheck); }

// ---- Counts and mapping -----------------------------------------------------------------------

void TChannelGridEditor::RxChannelsComboBoxChange() {
  // Combo indexes are zero-based: index 7 gives a count of 8, clamped to 1..kGridTxs.
  FModel.TempMaxTx = std::clamp(FControls.Number(kTxCountCombo) + 1, 1, kGridTxs);
  FModel.TempMaxRx = std::clamp(FControls.Number(kRxCountCombo) + 1, 1, kGridRxs);
  Cells.SetCounts(FModel.TempMaxTx, FModel.TempMaxRx);
  ChChange();
  DoRepaint();
}

void TChannelGridEditor::TotalChSpButtonClick() {
  // A second click ends manual selection and discards the selection, so the counts are left as
  // they were.
  if (TotalSelect) {
    FinishManualSelection();
    ClearGridSelection();
    return;
  }
  TotalSelect = true;
  FControls.SetChecked(kTotalChSpButton, true);
  ShowCount = 0;
  ShowTimer.start(kShowTimerInterval);
}

void TChannelGridEditor::ShowTimerTimer() {
  // Even counts select every cell and odd counts clear them. ShowCount 0-5 gives three on/off
  // pairs and leaves the grid cleared when the timer stops.
  SelectAllInGrid(ShowCount % 2 == 0);
  if (ShowCount >= kShowBlinks) ShowTimer.stop();
  ++ShowCount;
  DoRepaint();
}

void TChannelGridEditor::FinishManualSelection() {
  TotalSelect = false;
  ShowTimer.stop();
  FControls.SetChecked(kTotalChSpButton, false);
}

// The selected rectangle becomes the counts.
void TChannelGridEditor::EndManualSelection(int, int) {
  // The scan goes row by row, so LastTx is the highest selected Tx and LastRx the highest Rx in
  // that row. Tx 0-5 by Rx 0-3 gives counts of 6 and 4.
  int LastTx = -1, LastRx = -1;
  for (int Tx = 0; Tx < kGridTxs; ++Tx)
    for (int Rx = 0; Rx < kGridRxs; ++Rx) {
      const bool Selected = GridSelect[Tx][Rx];
      // The selection becomes the set of existing channels; cells outside it are marked disabled.
      Cells.GridTotal[Tx][Rx] = Selected;
      Cells.GridDisabled[Tx][Rx] = !Selected;
      GridSelect[Tx][Rx] = false;
      if (Selected) {
        LastTx = Tx;
        LastRx = Rx;
      }
    }
  FinishManualSelection();
  // With nothing selected the counts keep their previous values.
  if (LastTx >= 0) {
    FModel.TempMaxTx = LastTx + 1;
    FModel.TempMaxRx = LastRx + 1;
  }
  ShowCounts();
  ChChange();
  DoRepaint();
  DoMainRedraw();
}

// The counts the selection gave; their change is recorded by the caller.
void TChannelGridEditor::ShowCounts() {
  const TControlStates::TQuiet Quiet(FControls);
  // Combo values are indexes, so a count of 6 is written as 5.
  FControls.SetValue(kTxCountCombo, TempMaxTx() - 1);
  FControls.SetValue(kRxCountCombo, TempMaxRx() - 1);
}

void TChannelGridEditor::RxAscendingButtonClick(bool Rx) {
  // The mapping is mirrored within the applied count. A count of 4 swaps 0 with 3 and 1 with 2;
  // with an odd count the middle one stays.
  const int Count = std::clamp(Rx ? FLinks.MaxRxs : FLinks.MaxTxs, 0, Rx ? kGridRxs : kGridTxs);
  for (int Low = 0, High = Count - 1; Low < High; ++Low, --High) {
    const std::string A = Rx ? RxComboName(Low) : TxComboName(Low);
    const std::string B = Rx ? RxComboName(High) : TxComboName(High);
    const int ValueA = FControls.Number(A);
    FControls.SetValue(A, FControls.Number(B));
    FControls.SetValue(B, ValueA);
  }
  ChChange();
}

void TChannelGridEditor::TxRxComboChange() { ChChange(); }

void TChannelGridEditor::UpdateRxTxSelection() {
  // The labels follow the combos: GridTx[2] = 7 and GridRx[5] = 1 give "7,1" at Tx 2, Rx 5.
  for (int Rx = 0; Rx < kGridRxs; ++Rx) GridRx[Rx] = FControls.Number(RxComboName(Rx));
  for (int Tx = 0; Tx < kGridTxs; ++Tx) GridTx[Tx] = FControls.Number(TxComboName(Tx));
  for (int Tx = 0; Tx < kGridTxs; ++Tx)
    for (int Rx = 0; Rx < kGridRxs; ++Rx) GridTxRx[Tx][Rx] = std::to_string(GridTx[Tx]) + "," + std::to_string(GridRx[Rx]);
  if (View == TGridView::TxRx) {
    RefreshViewText();
    DoRepaint();
  }
}

// ---- ALP channel, nominal ATI C ---------------------------------------------------------------

void TChannelGridEditor::ALPImplementedCheckBoxClick() {
  if (!FControls.IsChecked(kALPImplementedCheck))
    for (const char* Option : {"StrALPCountCheck", "StrALPLTACheck", "StrALPProxCheck"}) FControls.SetChecked(Option, false);
}

// ---- Reads ------------------------------------------------------------------------------------

void TChannelGridEditor::ListUnset(std::vector<std::string>& Unset) const {
  // Each unset required link appends its name to Unset.
  for (const auto* Read : {&ReadAllComp, &ReadAllAtiC, &ReadAllTThr, &ReadAllALPComp, &LoadingSettings}) Read->ListIfUnset(Unset);
  MainRedraw.ListIfUnset(Unset);
  ShowSelectedChannelsToggled.ListIfUnset(Unset);
  ShowALPCompDialog.ListIfUnset(Unset);
}

void TChannelGridEditor::ReadInto(const TRequired<bool()>& Read, TGridView Shown, const char* Done) {
  // The selection is cleared even when the read then fails.
  ClearGridSelection();
  if (!Read()) return;
  // A successful read switches to the view that shows the data just read.
  DisChRowColRadioClick(Shown);
  if (ChangeLabel) ChangeLabel(Done);
}

void TChannelGridEditor::PCCReadAllButtonClick() {
  ReadInto(ReadAllComp, TGridView::Compensation, "Compensation values read");
}

void TChannelGridEditor::ReadATICButtonClick() { ReadInto(ReadAllAtiC, TGridView::AtiC, "Individual ATIC values read"); }

void TChannelGridEditor::ReadTouchThrButtonClick() {
  ReadInto(ReadAllTThr, TGridView::Thresholds, "Individual Touch Thr read");
}

void TChannelGridEditor::ALPPCCReadAllButtonClick() {
  ClearGridSelection();
  // The ALP values have no grid view, so a successful read opens the dialog instead.
  if (!ReadAllALPComp()) {
    if (ErrorLabel) ErrorLabel("Error reading ALP Compensation Values");
    return;
  }
  if (ChangeLabel) ChangeLabel("ALP Compensation values read");
  ShowALPCompDialog();
}

// ---- Change detection -------------------------------------------------------------------------

void TChannelGridEditor::ChChange() {
  // While a settings file loads, edits are not reported as changes.
  if (LoadingSettings()) return;
  using G = TSettingsGroup;
  // The channel flag groups are marked on every change. Comp and TouchThr are marked only when
  // their view is shown, since typing is the only way the grid edits them.
  for (G Group : {G::Channels, G::AcChannels, G::SnapCh}) FModel.ControlsChanged(Group);
  if (View == TGridView::Compensation) FModel.ControlsChanged(G::Comp);
  if (View == TGridView::Thresholds) FModel.ControlsChanged(G::TouchThr);
  FModel.ControlsChanged(G::ATIC);
  if (CheckChanges) CheckChanges();
}

void TChannelGridEditor::ChannelsApplied() {
  UpdateRxTxSelection();
  Cells.UpdateFinalDisabled();
  DoRepaint();
}
