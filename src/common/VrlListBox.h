#pragma once
// The message list: one-line info and error items, the session's status line. This is the list
// itself, free of any window; views and the headless session follow it through change listeners.
// Used from the GUI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class TVrlItemType { aInfo, aError };

struct TVrlColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  friend bool operator==(const TVrlColor&, const TVrlColor&) = default;
};

struct TVrlListItem {
  std::string Text;  // as shown, ItemsPrefix included
  TVrlItemType Type = TVrlItemType::aInfo;
};

// How the items are drawn; the defaults are the main window's.
struct TVrlListBoxStyle {
  TVrlColor InfoBackgroundColor{192, 220, 192};
  TVrlColor InfoTextColor{0, 128, 0};
  TVrlColor ErrorBackgroundColor{255, 240, 240};
  TVrlColor ErrorTextColor{255, 0, 0};
  TVrlColor SelectedColor{215, 235, 255};
  bool MouseHighlight = true;
  TVrlColor MouseOverColor{233, 233, 233};
  friend bool operator==(const TVrlListBoxStyle&, const TVrlListBoxStyle&) = default;
};

enum class TVrlListChangeKind {
  Added,    // Index: the new item
  Deleted,  // Index: where the item was; later items moved up by one
  Cleared,  // every item removed
  Styled,   // the style or AutoScroll changed
};

struct TVrlListChange {
  TVrlListChangeKind Kind;
  int Index = -1;
  friend bool operator==(const TVrlListChange&, const TVrlListChange&) = default;
};

using TVrlListListener = std::function<void(const TVrlListChange& Change)>;

class TVrlListBox {
public:
  // Adds ItemsPrefix + Item. When AutoClear is above 0 the oldest items are dropped first until at
  // most AutoClear remain, so the list never holds more than AutoClear + 1 items. Gives the new index.
  int VrlAddItem(const std::string& Item, TVrlItemType ItemType);
  // Removes the item at Index; an index outside the list is ignored.
  void VrlDelete(int Index);
  // Removes the newest item, as a step that showed "... | Please wait..." does when it has finished.
  void DeleteLast();
  void Clear();

  int Count() const { return static_cast<int>(FItems.size()); }
  const TVrlListItem& Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }

  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  const TVrlListBoxStyle& Style() const { return FStyle; }
  void SetStyle(const TVrlListBoxStyle& Value);
  // Put in front of each text added from now on.
  const std::string& ItemsPrefix() const { return FItemsPrefix; }
  void SetItemsPrefix(const std::string& Value) { FItemsPrefix = Value; }
  // Number of items kept before a new one is added; 0 keeps every item.
  int AutoClear() const { return FAutoClear; }
  void SetAutoClear(int Value) { FAutoClear = Value < 0 ? 0 : Value; }

  // Listeners are called after each change, in the order they were added; the id removes one again.
  // A listener removed while a change is being reported still receives that one change.
  int AddListener(TVrlListListener Listener);
  void RemoveListener(int Id);

private:
  void Notify(TVrlListChangeKind Kind, int Index = -1) const;

  std::vector<TVrlListItem> FItems;
  bool FAutoScroll = true;
  TVrlListBoxStyle FStyle;
  std::string FItemsPrefix = " ";
  int FAutoClear = 20;
  std::vector<std::pair<int, TVrlListListener>> FListeners;
  int FNextListenerId = 1;
};
