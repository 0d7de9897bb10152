/*
 * Tests the list model behind the message list without any widget: its defaults, the prefix and
 * type of added items, AutoClear trimming, deletion, and the change reports sent to listeners.
 * TRecorder subscribes through AddListener and rebuilds a mirror of the texts from the reports
 * alone, reading each added item's text back at the reported index. Each report is a kind and an
 * index, and the index is -1 for changes that concern no single item.
 */
#include "common/VrlListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const TVrlListBox& List) {
  std::vector<std::string> Result;
  for (int Index = 0; Index < List.Count(); ++Index) Result.push_back(List.Items(Index).Text);
  return Result;
}

TEST(VrlListBox, DefaultsAreThoseOfTheMainWindow) {
  const TVrlListBox List;
  const TVrlListBoxStyle& Style = List.Style();
  EXPECT_EQ(Style.InfoBackgroundColor, (TVrlColor{192, 220, 192}));
  EXPECT_EQ(Style.InfoTextColor, (TVrlColor{0, 128, 0}));
  EXPECT_EQ(Style.ErrorBackgroundColor, (TVrlColor{255, 240, 240}));
  EXPECT_EQ(Style.ErrorTextColor, (TVrlColor{255, 0, 0}));
  EXPECT_EQ(Style.SelectedColor, (TVrlColor{215, 235, 255}));
  EXPECT_TRUE(Style.MouseHighlight);
  EXPECT_EQ(Style.MouseOverColor, (TVrlColor{233, 233, 233}));
  EXPECT_TRUE(List.AutoScroll());
  EXPECT_EQ(List.ItemsPrefix(), " ");
  EXPECT_EQ(List.AutoClear(), 20);
  EXPECT_EQ(List.Count(), 0);
}

// The prefix is applied when an item is added, so changing it leaves earlier items as they were;
// VrlAddItem returns the new item's index.
TEST(VrlListBox, AddedItemsCarryThePrefixAndTheirType) {
  TVrlListBox List;
  EXPECT_EQ(List.VrlAddItem("Starting Device | Please wait...", TVrlItemType::aInfo), 0);
  EXPECT_EQ(List.VrlAddItem("Error loading saved settings!", TVrlItemType::aError), 1);
  List.SetItemsPrefix("> ");
  EXPECT_EQ(List.VrlAddItem("Settings saved successfully", TVrlItemType::aInfo), 2);
  EXPECT_EQ(Texts(List), (std::vector<std::string>{" Starting Device | Please wait...",
                                                   " Error loading saved settings!", "> Settings saved successfully"}));
  EXPECT_EQ(List.Items(0).Type, TVrlItemType::aInfo);
  EXPECT_EQ(List.Items(1).Type, TVrlItemType::aError);
  EXPECT_EQ(List.Items(2).Type, TVrlItemType::aInfo);
}

// With AutoClear 20, an add to a list of 21 first drops the oldest item. After 30 adds, items 9 to
// 29 remain, and every add from the 21st on returns index 20.
TEST(VrlListBox, AutoClearKeepsAtMostTwentyOneItemsDroppingTheOldest) {
  TVrlListBox List;
  std::vector<int> Indexes;
  for (int Number = 0; Number < 30; ++Number) Indexes.push_back(List.VrlAddItem(std::to_string(Number), TVrlItemType::aInfo));

  ASSERT_EQ(List.Count(), 21);
  for (int Index = 0; Index < 21; ++Index) EXPECT_EQ(List.Items(Index).Text, " " + std::to_string(Index + 9));
  for (int Number = 0; Number < 30; ++Number) EXPECT_EQ(Indexes[Number], std::min(Number, 20)) << "item " << Number;
}

// Before appending, an add trims while the count exceeds AutoClear, so the list holds at most
// AutoClear + 1. A limit of 5 keeps 6 after 7 adds, a limit of 1 keeps 2, and 0 turns trimming
// off.
TEST(VrlListBox, AutoClearCountsTheItemsBeforeTheNewOne) {
  const struct {
    int AutoClear;
    int Added;
    int Count;
  } Cases[] = {{20, 21, 21}, {20, 22, 21}, {5, 3, 3}, {5, 6, 6}, {5, 7, 6}, {1, 10, 2}, {0, 50, 50}};
  for (const auto& Case : Cases) {
    TVrlListBox List;
    List.SetAutoClear(Case.AutoClear);
    for (int Number = 0; Number < Case.Added; ++Number) List.VrlAddItem(std::to_string(Number), TVrlItemType::aInfo);
    EXPECT_EQ(List.Count(), Case.Count) << "AutoClear " << Case.AutoClear << ", " << Case.Added << " added";
    EXPECT_EQ(List.Items(List.Count() - 1).Text, " " + std::to_string(Case.Added - 1)) << "the newest is kept";
  }
}

// Lowering the limit trims nothing by itself; the next add trims ten items down to three and then
// appends, keeping the newest.
TEST(VrlListBox, LowersAutoClearOnlyOnTheNextAdd) {
  TVrlListBox List;
  for (int Number = 0; Number < 10; ++Number) List.VrlAddItem(std::to_string(Number), TVrlItemType::aInfo);
  List.SetAutoClear(3);
  EXPECT_EQ(List.Count(), 10);
  List.VrlAddItem("10", TVrlItemType::aError);
  EXPECT_EQ(Texts(List), (std::vector<std::string>{" 7", " 8", " 9", " 10"}));
}

// Indexes outside the list, here -1 and 2 on a two-item list, are ignored and change nothing.
TEST(VrlListBox, VrlDeleteRemovesOneItemAndIgnoresBadIndexes) {
  TVrlListBox List;
  for (const char* Text : {"a", "b", "c"}) List.VrlAddItem(Text, TVrlItemType::aInfo);
  List.VrlDelete(1);
  EXPECT_EQ(Texts(List), (std::vector<std::string>{" a", " c"}));
  List.VrlDelete(-1);
  List.VrlDelete(2);
  EXPECT_EQ(Texts(List), (std::vector<std::string>{" a", " c"}));
}

// DeleteLast drops the most recent item, so a Please wait line can be replaced by its result; on
// an empty list it does nothing.
TEST(VrlListBox, APleaseWaitItemIsRemovedByDeletingTheLast) {
  TVrlListBox List;
  List.VrlAddItem("Device started", TVrlItemType::aInfo);
  List.VrlAddItem("Reading from device | Please wait...", TVrlItemType::aInfo);
  List.DeleteLast();
  List.VrlAddItem("All settings updated from device", TVrlItemType::aInfo);
  EXPECT_EQ(Texts(List), (std::vector<std::string>{" Device started", " All settings updated from device"}));

  TVrlListBox Empty;
  Empty.DeleteLast();
  EXPECT_EQ(Empty.Count(), 0);
}

// Records every change reported and rebuilds the list from the reports alone.
struct TRecorder {
  // The listener captures this, so a recorder must outlive its registration on the list.
  explicit TRecorder(TVrlListBox& List) : FList(List) {
    Id = List.AddListener([this](const TVrlListChange& Change) { Follow(Change); });
  }
  void Follow(const TVrlListChange& Change) {
    Changes.push_back(Change);
    switch (Change.Kind) {
      // The item is already in the list when Added is reported, so its text is read back at the
      // reported index.
      case TVrlListChangeKind::Added: Mirror.insert(Mirror.begin() + Change.Index, FList.Items(Change.Index).Text); break;
      case TVrlListChangeKind::Deleted: Mirror.erase(Mirror.begin() + Change.Index); break;
      case TVrlListChangeKind::Cleared: Mirror.clear(); break;
      case TVrlListChangeKind::Styled: break;
    }
  }
  TVrlListBox& FList;
  int Id = 0;
  std::vector<TVrlListChange> Changes;
  std::vector<std::string> Mirror;
};

// With AutoClear 2, the fourth add first reports deleting index 0 and then adding at 2.
// VrlDelete(7) is out of range and reports nothing. SetAutoScroll reports Styled and Clear reports
// Cleared, both with -1.
TEST(VrlListBox, ListenersHearEachChangeInOrder) {
  TVrlListBox List;
  List.SetAutoClear(2);
  TRecorder Recorder(List);
  List.VrlAddItem("a", TVrlItemType::aInfo);
  List.VrlAddItem("b", TVrlItemType::aInfo);
  List.VrlAddItem("c", TVrlItemType::aError);
  List.VrlAddItem("d", TVrlItemType::aInfo);
  List.VrlDelete(0);
  List.VrlDelete(7);
  List.SetAutoScroll(false);
  List.Clear();
  using K = TVrlListChangeKind;
  EXPECT_EQ(Recorder.Changes, (std::vector<TVrlListChange>{{K::Added, 0}, {K::Added, 1}, {K::Added, 2}, {K::Deleted, 0},
                                                           {K::Added, 2}, {K::Deleted, 0}, {K::Styled, -1},
                                                           {K::Cleared, -1}}));
}

// Mixes adds, deletes of the last item and deletes at index 1 under AutoClear 4, and checks after
// every step that the mirror built from reports matches the list.
TEST(VrlListBox, TheReportedChangesAreEnoughToFollowTheList) {
  TVrlListBox List;
  List.SetAutoClear(4);
  TRecorder Recorder(List);
  for (int Number = 0; Number < 12; ++Number) {
    List.VrlAddItem("step " + std::to_string(Number) + " | Please wait...", TVrlItemType::aInfo);
    if (Number % 3 == 0) List.DeleteLast();
    if (Number % 5 == 4) List.VrlDelete(1);
    EXPECT_EQ(Recorder.Mirror, Texts(List)) << "after step " << Number;
  }
}

// RemoveListener takes the id AddListener returned; the remaining listener keeps hearing changes.
TEST(VrlListBox, ARemovedListenerHearsNoMore) {
  TVrlListBox List;
  TRecorder First(List);
  TRecorder Second(List);
  List.VrlAddItem("a", TVrlItemType::aInfo);
  List.RemoveListener(First.Id);
  List.VrlAddItem("b", TVrlItemType::aInfo);
  EXPECT_EQ(First.Changes.size(), 1u);
  EXPECT_EQ(Second.Changes.size(), 2u);
}

// SetStyle keeps the whole style struct and sends one Styled report.
TEST(VrlListBox, StyleChangesAreKeptAndReported) {
  TVrlListBox List;
  TRecorder Recorder(List);
  TVrlListBoxStyle Style;
  Style.MouseHighlight = false;
  Style.ErrorTextColor = {128, 0, 0};
  List.SetStyle(Style);
  EXPECT_EQ(List.Style(), Style);
  ASSERT_EQ(Recorder.Changes.size(), 1u);
  EXPECT_EQ(Recorder.Changes[0].Kind, TVrlListChangeKind::Styled);
}

}  // namespace
