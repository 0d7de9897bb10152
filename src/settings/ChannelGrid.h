#pragma once
// The channel grid of the Channels page without its widget: the 15 x 10 picture of the trackpad
// (rows Tx 0-14, columns Rx 0-9) with its header row and column, the selection made on it with
// the mouse (and from the main window's 3D view), the pop-up menu's actions on the selection,
// values typed into the selected cells, the Tx/Rx counts (from the count combo boxes or by
// manual selection), the Tx/Rx mapping, and the change detection of the six channel groups.
//
// The per-channel flags and edit buffers that the settings groups are read from live in the
// settings model (TChannelGridCells); this class adds the selection and the texts shown. Grid
// coordinates of the mouse handlers count the headers: column 0 and row 0 are the headers,
// cell (Tx t, Rx r) is grid column r + 1, grid row t + 1.

#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "chip/SettingsGroups.h"
#include "chip/SettingsModel.h"
#include "common/Required.h"

inline constexpr int kGridColumns = kGridRxs + 1;  // with the row headers
inline constexpr int kGridRows = kGridTxs + 1;     // with the column headers
inline constexpr int kShowTimerInterval = 150;
inline constexpr int kShowBlinks = 5;  // the last ShowCount of the blinking (three blinks)
inline constexpr const char* kGridNoteText = "* Note : Right click on the channel grid above for additional options";

// A cell of the grid: X = column (Rx 0-9), Y = row (Tx 0-14); (-1, -1) when unset.
struct TGridPos {
  int X = -1, Y = -1;
  friend bool operator==(const TGridPos&, const TGridPos&) = default;
};

// What the grid shows in its cells.
enum class TGridView { RowCol, TxRx, Thresholds, AtiC, Compensation };

enum class TGridButton { Left, Right };

// The view radio buttons and the matching items of the pop-up menu's "Display" submenu.
struct TGridViewControls {
  TGridView View;
  const char* Radio;
  const char* RadioCaption;
  const char* MenuItem;
  const char* MenuCaption;
};
const std::array<TGridViewControls, 5>& GridViewControls();

// What the grid needs of its owners.
struct TChannelGridLinks {
  TSettingsModel& Model;
  int& MaxTxs;  // the main window's applied counts (FMaxTxs, FMaxRxs)
  int& MaxRxs;
};

class TChannelGridEditor {
public:
  template <typename T>
  using TCells = TChannelGridCells::TCells<T>;

  explicit TChannelGridEditor(const TChannelGridLinks& Links);
  TChannelGridEditor(const TChannelGridEditor&) = delete;
  TChannelGridEditor& operator=(const TChannelGridEditor&) = delete;

  // ---- Per-cell state, indexed [tx][rx] (the flags and edit buffers are the model's) ----
  TChannelGridCells& Cells;
  TCells<bool> GridSelect{};
  TCells<std::string> GridText;    // what the cells show in the current view
  TCells<std::string> GridRowCol;  // "Tx,Rx"
  TCells<std::string> GridColRow;  // "Rx,Tx"
  TCells<std::string> GridTxRx;    // "Tx electrode,Rx electrode" after mapping
  std::array<int, kGridRxs> GridRx{};
  std::array<int, kGridTxs> GridTx{};

  TGridPos StartPos, EndPos;
  bool DoMoveSelect = false;
  bool WasRightClick = false;
  bool TotalSelect = false;
  bool MightEdit = false;
  int ShowCount = 0;
  QTimer ShowTimer;
  TGridView View = TGridView::RowCol;

  // The counts being edited (the model's TempMaxTx, TempMaxRx).
  int TempMaxTx() const { return FModel.TempMaxTx; }
  int TempMaxRx() const { return FModel.TempMaxRx; }

  // ---- What the grid tells its owners ----
  std::function<void()> Repaint;           // the grid widget repaints
  TRequired<void()> MainRedraw{"Channel grid MainRedraw"};  // the main window's view redraws (selection shown there)
  std::function<void()> CheckChanges;      // the settings window's pending-change indication
  TRequired<bool()> LoadingSettings{"Channel grid LoadingSettings"};  // a settings file is being loaded
  // Flips the main window's ShowSelectedChannels.
  TRequired<void()> ShowSelectedChannelsToggled{"Channel grid ShowSelectedChannelsToggled"};
  std::function<void(int X, int Y)> PopupMenu;        // the pop-up menu at a grid position

  // ---- Mouse and keys (grid coordinates with headers) ----
  void ChannelGridMouseDown(TGridButton Button, bool Ctrl, int ACol, int ARow);
  // Left: the left button is held. Without it only manual selection follows the pointer.
  void ChannelGridMouseMove(bool Left, bool Ctrl, int ACol, int ARow);
  // X, Y: where the pop-up menu opens after a right click.
  void ChannelGridMouseUp(TGridButton Button, bool Ctrl, int ACol, int ARow, int X = 0, int Y = 0);
  void ChannelGridKeyPress(char Key);
  // The Delete key counts as a backspace.
  void ChannelGridKeyUp(bool Delete);
  void ProcessKeyPress(char Key);

  // ---- Selection ----
  // Selects the rectangle spanned by StartPos and EndPos within the applied counts (all cells
  // during manual selection); cells outside are deselected unless Keep.
  void SelectGridRect(bool Keep);
  void ClearGridSelection();
  void ClearSelButtonClick();
  // A click on the channel's cube in the main window's view: the cell's selection flips (a cell
  // outside the counts is never selected).
  void ToggleCell(int Tx, int Rx);
  bool AnySelected() const;

  // ---- Pop-up menu ----
  void EnableChannels(bool Snap);
  void DisableChannels(bool Snap);
  void EnChannlesButtonClick() { EnableChannels(false); }
  void DisChannlesButtonClick() { DisableChannels(false); }
  void EnSnapChannlesButtonClick() { EnableChannels(true); }
  void DisSnapChannlesButtonClick() { DisableChannels(true); }
  void InvertSelection1Click();
  // "Display Text" and "Display Snap Channels" of the menu: flip the matching check box.
  void DisTextMenuClick();
  void DisSnapMenuClick();

  // ---- Views ----
  // The view radio buttons and menu items: the view's texts are shown, "Display Text" ticked.
  void DisChRowColRadioClick(TGridView Chosen);
  void TextCheckClick();
  void SnapShowCheckClick();
  void ShowSelChCheckClick();
  bool DisplayText() const;
  bool ShowSnap() const;
  // The texts of the current view again from its buffer (after data were set).
  void RefreshViewText();

  // ---- Counts and mapping ----
  // Either count combo box changed.
  void RxChannelsComboBoxChange();
  void TotalChSpButtonClick();
  void ShowTimerTimer();
  // "Flip Rx Mapping" (Rx true) and "Flip Tx Mapping".
  void RxAscendingButtonClick(bool Rx);
  void TxRxComboChange();
  void UpdateRxTxSelection();

  // ---- ALP channel, nominal ATI C ----
  // Unticking "ALP Channel" also unticks the three ALP stream options.
  void ALPImplementedCheckBoxClick();

  // ---- Reads (each clears the selection first; a failed read leaves the grid as it was) ----
  TRequired<bool()> ReadAllComp{"Channel grid ReadAllComp"};  // the session's transfers
  TRequired<bool()> ReadAllAtiC{"Channel grid ReadAllAtiC"};
  TRequired<bool()> ReadAllTThr{"Channel grid ReadAllTThr"};
  TRequired<bool()> ReadAllALPComp{"Channel grid ReadAllALPComp"};
  TRequired<void()> ShowALPCompDialog{"Channel grid ShowALPCompDialog"};  // the "ALP Compensation" dialog
  std::function<void(const std::string& Text)> ChangeLabel;  // the settings window's status labels
  std::function<void(const std::string& Text)> ErrorLabel;
  // The main window's links above that are not set.
  void ListUnset(std::vector<std::string>& Unset) const;
  void PCCReadAllButtonClick();     // "Read ATI Compensation"
  void ReadATICButtonClick();       // "Read ATI C"
  void ReadTouchThrButtonClick();   // "Read Touch Thresholds"
  void ALPPCCReadAllButtonClick();  // "Read ALP ATI Compensation"

  // ---- Change detection ----
  void ChChange();

  TControlStates& Controls() { return FControls; }

  // Apply of the Channels group reached the chip: labels, combined flags.
  void ChannelsApplied();

private:
  bool Inside(int Tx, int Rx, int Txs, int Rxs) const { return Tx >= 0 && Rx >= 0 && Tx < Txs && Rx < Rxs; }
  bool InsideApplied(int Tx, int Rx) const { return Inside(Tx, Rx, FLinks.MaxTxs, FLinks.MaxRxs); }
  bool InsideEdited(int Tx, int Rx) const { return Inside(Tx, Rx, TempMaxTx(), TempMaxRx()); }
  void SelectAllInGrid(bool Selected);
  void EndManualSelection(int Tx, int Rx);
  void FinishManualSelection();
  TCells<std::string>* ViewBuffer();
  void ShowCounts();
  void DoRepaint() const {
    if (Repaint) Repaint();
  }
  void DoMainRedraw() const { MainRedraw(); }
  void CreateControls();
  void RegisterReactions();
  void ReadInto(const TRequired<bool()>& Read, TGridView Shown, const char* Done);

  TChannelGridLinks FLinks;
  TSettingsModel& FModel;
  TControlStates& FControls;
  TSubscription FGroupSetSubscription;
};
