#pragma once
// The window view of a message list: each item painted in its type's colours, the selected item
// and the item under the mouse highlighted, the newest item scrolled into view when the list's
// AutoScroll is on, and a horizontal scroll extent of the widest text + 5 pixels.

#include <QListView>

#include "common/VrlListBox.h"

class TVrlListModel;

class TVrlListBoxWidget : public QListView {
  Q_OBJECT

public:
  // List must outlive the widget.
  explicit TVrlListBoxWidget(TVrlListBox& List, QWidget* Parent = nullptr);
  ~TVrlListBoxWidget() override;

  TVrlListBox& List() const { return FList; }

  // Row height in pixels: 13 on ordinary displays, 18 above 96 pixels per inch.
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Value);

  // Width of the widest item's text + 5 pixels (0 when empty): how far the list scrolls sideways.
  int HorizontalExtent() const;

private:
  void ListChanged(const TVrlListChange& Change);

  TVrlListBox& FList;
  TVrlListModel* FModel;
  int FItemHeight = 13;
  int FListenerId = 0;
};
