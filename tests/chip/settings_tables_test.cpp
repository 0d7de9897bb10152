// The group tables: their consistency, and the computed display texts.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "chip/SettingsTables.h"

namespace {

// Copies the descriptor's name into a std::string so that it can be joined with + in traces and
// failure messages.
std::string GroupName(TSettingsGroup Group) { return std::string(GroupDescriptor(Group).Name); }

// Bits of one entry that a field occupies.
int OwnedBits(const TSettingsField& Field, TEntryType Type) {
  // Bits and Command fields own their mask shifted up to BitLow, e.g. a mask of 3 at BitLow 2 owns
  // 12. Every other kind owns the whole entry: all bits for Int32 entries and the low 8 bits
  // otherwise.
  switch (Field.Kind) {
    case TFieldKind::Bits:
    case TFieldKind::Command: return Field.Mask() << Field.BitLow;
    default: return Type == TEntryType::Int32 ? ~0 : 0xFF;
  }
}

// The default variant, each chip flag alone, and KTP830 with each project flag. Overlap is checked
// separately for each variant, so fields that never apply together may share bits.
const TChipVariant kVariants[] = {{}, {.KTP810 = true}, {.KTP820 = true}, {.KTP830 = true},
                                  {.KTP830 = true, .Proj_Vandor = true}, {.KTP830 = true, .Proj_Quell = true}};

}  // namespace

TEST(SettingsTables, FieldsCoverTheirGroupAndNeverShareBitsWithinAVariant) {
  for (TSettingsGroup group : AllSettingsGroups()) {
    const TGroupDescriptor& d = GroupDescriptor(group);
    EXPECT_EQ(d.Group, group);
    // Filled for every field before the variant filter, so an entry counts as covered if any
    // variant uses it.
    std::set<int> anyOwner;
    for (const TChipVariant& variant : kVariants) {
      // Rebuilt for each variant, because overlap only matters between fields that are active at
      // the same time.
      std::map<int, int> owned;  // entry -> bits
      for (const TSettingsField& f : d.Fields) {
        SCOPED_TRACE(GroupName(group) + " " + f.Control + " entry " + std::to_string(f.Entry));
        // A Pair16 field spans two entries, Entry and Entry + 1, and every other kind spans one.
        const int last = f.Kind == TFieldKind::Pair16 ? f.Entry + 1 : f.Entry;
        ASSERT_GE(f.Entry, 0);
        ASSERT_LT(last, d.Entries);
        if (f.Kind == TFieldKind::Bits) {
          EXPECT_GE(f.BitCount, 1);
          // A Bits field must fit in the low 16 bits of an Int32 entry or in the 8 bits of any
          // other entry.
          EXPECT_LE(f.BitLow + f.BitCount, d.EntryType == TEntryType::Int32 ? 16 : 8);
        }
        for (int e = f.Entry; e <= last; ++e) anyOwner.insert(e);
        // A field whose rule does not apply to this variant is skipped, unless
        // RuleKeepsWhenInactive says it still reserves its bits.
        if (!RuleApplies(f.Variant, variant) && !RuleKeepsWhenInactive(f.Variant)) continue;
        for (int e = f.Entry; e <= last; ++e) {
          const int bits = OwnedBits(f, d.EntryType);
          EXPECT_EQ(owned[e] & bits, 0) << "overlapping bits";
          owned[e] |= bits;
        }
      }
    }
    // Every entry has already been checked to lie in 0 to Entries - 1, so a set of size Entries
    // means each index has at least one field.
    EXPECT_EQ(static_cast<int>(anyOwner.size()), d.Entries) << GroupName(group) << " has entries without a field";
  }
}

// Only fields with a control are checked. Initial must lie in Min to Max, and an item list needs
// one item per value, e.g. Min 0 and Max 3 need 4 items.
TEST(SettingsTables, RangesInitialValuesAndItemsAgree) {
  for (TSettingsGroup group : AllSettingsGroups())
    for (const TSettingsField& f : GroupDescriptor(group).Fields) {
      if (!f.HasControl()) continue;
      SCOPED_TRACE(GroupName(group) + " " + f.Control);
      EXPECT_FALSE(f.Control.empty());
      EXPECT_LE(f.Min, f.Initial);
      EXPECT_LE(f.Initial, f.Max);
      if (f.Kind == TFieldKind::Bits) {
        EXPECT_LE(f.Max, f.Mask());
      }
      if (f.Kind == TFieldKind::Pair16) {
        EXPECT_LE(f.Max, 65535);
      }
      if (!f.Items.empty()) {
        EXPECT_EQ(static_cast<int>(f.Items.size()), f.Max - f.Min + 1);
      }
      // A grid control kind and a Grid array must come together, and a grid field's Cell must be a
      // valid channel index.
      const bool isGrid = f.ControlKind == TControlKind::GridFlag || f.ControlKind == TControlKind::GridText;
      EXPECT_EQ(isGrid, f.Grid != TGridArray::None);
      if (isGrid) {
        EXPECT_GE(f.Cell, 0);
        EXPECT_LT(f.Cell, kGridChannels);
      }
    }
}

TEST(SettingsTables, EveryControlAndGridCellBelongsToExactlyOneField) {
  // Keyed by control name and cell, so a name may repeat only with a different cell. Fields
  // without a control are ignored.
  std::set<std::pair<std::string, int>> seen;
  for (TSettingsGroup group : AllSettingsGroups())
    for (const TSettingsField& f : GroupDescriptor(group).Fields)
      if (!f.Control.empty()) {
        EXPECT_TRUE(seen.insert({f.Control, f.Cell}).second) << f.Control << " " << f.Cell;
      }
  // The five per-channel views each cover the whole grid.
  for (const char* grid : {"GridAcChDisabled", "GridSnap", "GridComp", "GridThr", "GridAtiC"})
    for (int cell = 0; cell < kGridChannels; ++cell) EXPECT_TRUE(seen.count({grid, cell})) << grid << " " << cell;
}

TEST(SettingsTables, RegisterBlocksCoverEachOnChipEntryOnce) {
  for (TSettingsGroup group : AllSettingsGroups()) {
    const TGroupDescriptor& d = GroupDescriptor(group);
    // Groups not on the chip are skipped. For the others, the blocks must follow each other
    // without gaps from entry 0 and end exactly at Entries, e.g. ATIC's 150 + 1 = 151.
    if (!d.OnChip()) continue;
    int next = 0;
    for (const TRegisterBlock& b : d.Blocks) {
      EXPECT_EQ(b.FirstEntry, next) << GroupName(group);
      EXPECT_TRUE(b.Start.starts_with("adr_"));
      next += b.Count;
    }
    EXPECT_EQ(next, d.Entries) << GroupName(group);
  }
}

TEST(SettingsTables, GroupsAndTheirFileAndRegisterNames) {
  // Blocks lists each register block as name:count followed by a space, and Streaming and GUI list
  // none.
  struct Case { TSettingsGroup Group; const char* Section; const char* Key; int Entries; const char* Blocks; };
  const Case cases[] = {
      {TSettingsGroup::Streaming, "Streaming", "Setup", 1, ""},
      {TSettingsGroup::GUI, "GUI", "Setup", 6, ""},
      {TSettingsGroup::SysControl, "SysControl", "Setup", 4, "adr_SystemControl0:2 adr_ConfigSettings0:2 "},
      {TSettingsGroup::ATI, "ATI", "Setup", 13, "adr_LPATIC:12 adr_SuspectDecrThreshold:1 "},
      {TSettingsGroup::Filters, "Filters", "Setup", 9, "adr_FilterSettings0:9 "},
      {TSettingsGroup::XY, "XY", "Setup", 13, "adr_XYConfig0:13 "},
      {TSettingsGroup::HW, "HW", "Setup", 7, "adr_HardwareSettings0:7 "},
      {TSettingsGroup::Thresholds, "Thresholds", "Setup", 8, "adr_SnapThreshold:6 adr_ProxDebounce:2 "},
      {TSettingsGroup::Timings, "Timings", "Setup", 17, "adr_ActiveModeReportRate:17 "},
      {TSettingsGroup::Gestures, "Gestures", "Setup", 25, "adr_GestureParameterStart:25 "},
      {TSettingsGroup::Channels, "Channels", "Setup", 34, "adr_TotalRxs:34 "},
      {TSettingsGroup::AcChannels, "AcChannels", "Active", 30, "adr_ActiveChannelStart:30 "},
      {TSettingsGroup::SnapCh, "SnapCh", "Active", 30, "adr_SnapEnabledChannelStart:30 "},
      {TSettingsGroup::Comp, "Comp", "Value", 150, "adr_ATICompensationStart:150 "},
      {TSettingsGroup::TouchThr, "TouchThr", "Value", 150, "adr_TTAdjustStart:150 "},
      {TSettingsGroup::ATIC, "ATIC", "Value", 151, "adr_ATICAdjustStart:150 adr_ATIC:1 "},
  };
  for (const Case& c : cases) {
    const TGroupDescriptor& d = GroupDescriptor(c.Group);
    EXPECT_EQ(d.Name, c.Section);
    EXPECT_EQ(d.KeyPrefix, c.Key);
    EXPECT_EQ(d.Entries, c.Entries);
    std::string blocks;
    for (const TRegisterBlock& b : d.Blocks) blocks += std::string(b.Start) + ":" + std::to_string(b.Count) + " ";
    EXPECT_EQ(blocks, c.Blocks) << c.Section;
  }
}

// ReportRateHz matches 1000 divided by the value, rounded half to even (1000 / 3 gives 333), and
// shows 0 as a dash instead of dividing. LP1Timeout counts 20 s steps (4 gives 80 s, shown as 1min
// 20s), and PalmTimeout counts 32 ms steps.
TEST(SettingsTables, DisplayTexts) {
  struct Case { TDisplay Display; int Value; const char* Text; };
  const Case cases[] = {
      {TDisplay::ReportRateHz, 16, "62 Hz"},   // 62.5 rounds to the even 62
      {TDisplay::ReportRateHz, 8, "125 Hz"},
      {TDisplay::ReportRateHz, 400, "2 Hz"},   // 2.5 rounds to the even 2
      {TDisplay::ReportRateHz, 3, "333 Hz"},
      {TDisplay::ReportRateHz, 0, "- Hz"},
      {TDisplay::LP1Timeout, 30, "10min 0s"},
      {TDisplay::LP1Timeout, 255, "85min 0s"},
      {TDisplay::LP1Timeout, 4, "1min 20s"},
      {TDisplay::PalmTimeout, 3, "= 96ms"},
      {TDisplay::Angle64Tan, 64, " = 45\u00B0"},
      {TDisplay::Angle64Tan, 23, " = 19.77\u00B0"},
      {TDisplay::Angle64Tan, 1, " = 0.8952\u00B0"},
      {TDisplay::Angle64Tan, 0, " = 0\u00B0"},
  };
  // Angle64Tan shows the arctangent of value / 64 in degrees to four significant digits without
  // trailing zeros: atan(23/64) is about 19.77, and 64 gives 45. Its prefix starts with a space,
  // unlike PalmTimeout's.
  for (const Case& c : cases) EXPECT_EQ(DisplayText(c.Display, c.Value), c.Text) << c.Value;
}

// RxToTxChips applies to KTP820, to KTP830 and to a Quell project with no chip flag, but not to
// KTP810. NotKTP830 fails for Quell because that variant also sets KTP830.
TEST(SettingsTables, VariantRules) {
  const TChipVariant ktp810{.KTP810 = true}, ktp820{.KTP820 = true}, ktp830{.KTP830 = true};
  const TChipVariant quell{.KTP830 = true, .Proj_Quell = true}, vandor{.KTP830 = true, .Proj_Vandor = true};
  EXPECT_FALSE(RuleApplies(TVariantRule::RxToTxChips, ktp810));
  EXPECT_TRUE(RuleApplies(TVariantRule::RxToTxChips, ktp820));
  EXPECT_TRUE(RuleApplies(TVariantRule::RxToTxChips, ktp830));
  EXPECT_TRUE(RuleApplies(TVariantRule::RxToTxChips, TChipVariant{.Proj_Quell = true}));
  EXPECT_TRUE(RuleApplies(TVariantRule::VandorOnly, vandor));
  EXPECT_FALSE(RuleApplies(TVariantRule::VandorOnly, quell));
  EXPECT_FALSE(RuleApplies(TVariantRule::NotVandor, vandor));
  EXPECT_FALSE(RuleApplies(TVariantRule::NotKTP830, quell));
  EXPECT_TRUE(RuleApplies(TVariantRule::NotKTP830, ktp820));
}
