/*
 * Keeps the message items in a vector and reports each change to every listener after making it,
 * as a change kind and an index. Adding first trims the oldest items, and each trim is reported as
 * its own Deleted at index 0 before the Added.
 */
#include "common/VrlListBox.h"

#include <algorithm>

int TVrlListBox::VrlAddItem(const std::string& Item, TVrlItemType ItemType) {
  while (FAutoClear > 0 && Count() > FAutoClear) VrlDelete(0);
  FItems.push_back({FItemsPrefix + Item, ItemType});
  const int Index = Count() - 1;
  Notify(TVrlListChangeKind::Added, Index);
  return Index;
}

void TVrlListBox::VrlDelete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  FItems.erase(FItems.begin() + Index);
  Notify(TVrlListChangeKind::Deleted, Index);
}

// On an empty list the index is -1, which VrlDelete ignores.
void TVrlListBox::DeleteLast() { VrlDelete(Count() - 1); }

void TVrlListBox::Clear() {
  FItems.clear();
  Notify(TVrlListChangeKind::Cleared);
}

void TVrlListBox::SetAutoScroll(bool Value) {
  FAutoScroll = Value;
  Notify(TVrlListChangeKind::Styled);
}

void TVrlListBox::SetStyle(const TVrlListBoxStyle& Value) {
  FStyle = Value;
  Notify(TVrlListChangeKind::Styled);
}

int TVrlListBox::AddListener(TVrlListListener Listener) {
  FListeners.emplace_back(FNextListenerId, std::move(Listener));
  // Ids start at 1 and are never reused, so removing an unknown or already removed id removes
  // nothing.
  return FNextListenerId++;
}

void TVrlListBox::RemoveListener(int Id) {
  std::erase_if(FListeners, [Id](const auto& Entry) { return Entry.first == Id; });
}

void TVrlListBox::Notify(TVrlListChangeKind Kind, int Index) const {
  // A listener may remove itself or others while being called, so go over a copy.
  const auto Listeners = FListeners;
  for (const auto& Entry : Listeners) Entry.second({Kind, Index});
}
