// The settings model: Set and Get of every group through the control store, variants, change
// tracking, the settings image and the gesture demo.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "chip/SettingsModel.h"

namespace {

using G = TSettingsGroup;

// Records the text and type of every dialog the model asks for and always answers mrOk, so a test
// can count the dialogs raised and read them back without any user interaction.
class RecordingPrompt : public IPrompt {
public:
  // Buttons is ignored. Both vectors grow together on each call, so index i of Messages and index
  // i of Types describe the same dialog.
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override {
    Messages.push_back(Text);
    Types.push_back(Type);
    return TModalResult::mrOk;
  }
  std::vector<std::string> Messages;
  std::vector<TMsgDlgType> Types;
};

// Value-initialised, so every variant flag is false. The designated initialisers below set only
// the flags they name, which requires C++20.
const TChipVariant kDefault{};
const TChipVariant kKTP810{.KTP810 = true};
const TChipVariant kKTP820{.KTP820 = true};
const TChipVariant kKTP830{.KTP830 = true};
// Vandor and Quell also set KTP830, so any rule keyed on KTP830 applies to them too; the Rx-to-Tx
// and legend tests below rely on this.
const TChipVariant kVandor{.KTP830 = true, .Proj_Vandor = true};
const TChipVariant kQuell{.KTP830 = true, .Proj_Quell = true};

// Builds a whole group array of zeros, sized by the group's descriptor, then overwrites the listed
// index/value pairs. Each key must be below Entries, because operator[] does no bounds check. A
// later pair with the same key wins.
std::vector<int> Sparse(G Group, std::initializer_list<std::pair<int, int>> Values) {
  std::vector<int> entries(GroupDescriptor(Group).Entries, 0);
  for (auto [k, v] : Values) entries[k] = v;
  return entries;
}

// Copies the span into a vector so EXPECT_EQ can compare whole groups and print them on failure.
std::vector<int> CurrentOf(const TSettingsModel& Model, G Group) {
  const std::span<const int> s = Model.Current(Group);
  return {s.begin(), s.end()};
}

// Walks every group's fields in order and returns the first one with a negative Cell whose Control
// or Partner carries the name. Fields with a non-negative Cell are never matched. Returns nullptr
// when nothing matches.
const TSettingsField* FieldByControl(const std::string& Name) {
  for (G group : AllSettingsGroups())
    for (const TSettingsField& f : GroupDescriptor(group).Fields)
      if (f.Cell < 0 && (f.Control == Name || f.Partner == Name)) return &f;
  return nullptr;
}

// A name that no field owns counts as a value control, so Shown and UserSets fall back to Value
// for it.
bool IsCheckKind(const std::string& Name) {
  const TSettingsField* f = FieldByControl(Name);
  return f && (f->ControlKind == TControlKind::CheckBox || f->ControlKind == TControlKind::RadioButtons);
}

// What a control shows: its check state for check boxes and radio buttons, else its value.
int Shown(const TSettingsModel& Model, const std::string& Name) {
  // A missing control is recorded as a non-fatal failure, and -1 is returned so the caller's own
  // comparison fails as well while the test carries on.
  const TControlState* c = Model.Controls.Find(Name);
  if (!c) {
    ADD_FAILURE() << "no control " << Name;
    return -1;
  }
  return IsCheckKind(Name) ? (c->Checked ? 1 : 0) : c->Value;
}

// ASSERT_NE only returns from this helper on failure; the calling test continues. For check boxes
// and radio buttons, any non-zero Value means checked.
void UserSets(TSettingsModel& Model, const std::string& Name, int Value) {
  ASSERT_NE(Model.Controls.Find(Name), nullptr) << Name;
  if (IsCheckKind(Name))
    Model.Controls.SetChecked(Name, Value != 0);
  else
    Model.Controls.SetValue(Name, Value);
}

// Entries that survive Set then Get unchanged: every field inside its range, command bits and
// bits that no field owns 0, kept entries arbitrary.
std::vector<int> CanonicalEntries(G Group, const TChipVariant& Variant, unsigned Seed) {
  // A fixed seed makes each generated group reproducible, so a failing seed can be rerun exactly.
  std::mt19937 rng(Seed);
  const TGroupDescriptor& d = GroupDescriptor(Group);
  std::vector<int> entries(d.Entries, 0);
  for (const TSettingsField& f : d.Fields) {
    // Command fields are skipped, so their bits stay 0 as the comment above requires.
    if (f.Kind == TFieldKind::Command) continue;
    const bool applies = RuleApplies(f.Variant, Variant);
    int value = 0;
    // Kept entries are not interpreted, so any byte value is expected to survive the round trip.
    if (f.Kind == TFieldKind::Kept) {
      value = std::uniform_int_distribution<int>(0, 255)(rng);
    } else if (applies || RuleKeepsWhenInactive(f.Variant)) {
      const int max = f.Control == "IdleTimeoutSpin" ? 254 : f.Max;  // 255 is refused for the Idle timeout
      value = std::uniform_int_distribution<int>(f.Min, max)(rng);
    }
    // Places the value into the entries through the field's own placement. Fields are applied in
    // descriptor order on the same array, so every owned part of an entry gets its value.
    InsertFieldValue(f, value, entries);
  }
  return entries;
}

}  // namespace

// ---- Creation -----------------------------------------------------------------------------------

TEST(SettingsModel, StartsWithZeroArraysCleanFlagsAndTheInitialControls) {
  // The constructor arguments appear as TempMaxTx 12 and TempMaxRx 8, so the Tx count comes first.
  TSettingsModel m(12, 8);
  // Every group starts with zeroed current and baseline arrays and no pending change, whatever the
  // controls show.
  for (G group : AllSettingsGroups()) {
    for (int v : m.Current(group)) EXPECT_EQ(v, 0);
    for (int v : m.Baseline(group)) EXPECT_EQ(v, 0);
    EXPECT_FALSE(m.IsChanged(group));
  }
  EXPECT_EQ(m.FTrackpadTarget, 500);
  EXPECT_EQ(m.TempMaxTx, 12);
  EXPECT_EQ(m.TempMaxRx, 8);

  // Expected control states right after construction. Check boxes and radio buttons compare as 0
  // or 1; all other controls compare by Value.
  const std::map<std::string, int> initial = {
      {"VoltageCombo", 0},      {"GraphMaxSpin", 1300},      {"GraphIncSpin", 10},   {"AutoYAdjustCheck", 1},
      {"StrXYCheck", 1},        {"StrPCheck", 0},            {"ModeRadio", 0},       {"ReATIENCheckBox", 1},
      {"WDTCheck", 1},          {"ManualControlCheck", 0},   {"EMProxCheck", 0},     {"EMSnapCheck", 1},
      {"ActiveHighRadio", 0},   {"ActiveLowRadio", 1},       {"ATICLPSpin", 3},      {"LTATrackDtSpin", 4},
      {"UpLimitSpin", 3},       {"IIRFilterCheck", 1},       {"TopSpeedSpin", 65535}, {"FlipXCheck", 1},
      {"ResXSpin", 768},        {"ResYSpin", 1024},          {"CxVssCheck", 1},      {"ProxClockCombo", 0},
      {"SnapThrSpin", 3},       {"ProxSpin", 4},             {"TouchSetSpin", 6},    {"TouchClearSpin", 6},
      {"SingleTapCheckBox", 1}, {"HoldScrollDownCheck", 1},  {"RxChannelsComboBox", 9},
      {"TxChannelsComboBox", 14}, {"GridRxCombo4", 4},       {"GridTxCombo11", 11},  {"ReverseENCheckBox", 1},
      {"ATICNomSpin", 0},       {"ATICGloSpin", 0}};
  for (const auto& [name, value] : initial) EXPECT_EQ(Shown(m, name), value) << name;

  // Grid cells are indexed [Tx][Rx] and hold text. Threshold cells start as "24", while ATI C and
  // compensation cells start as "0".
  EXPECT_EQ(m.Grid.GridThr[3][4], "24");
  EXPECT_EQ(m.Grid.GridAtiC[14][9], "0");
  EXPECT_EQ(m.Grid.GridComp[0][0], "0");
  EXPECT_TRUE(m.Grid.GridTotal[14][9]);
  EXPECT_FALSE(m.Grid.GridAcChDisabled[14][9]);
  EXPECT_FALSE(m.Grid.GridSnap[0][0]);

  EXPECT_FALSE(m.Controls.Find("ModeRadio")->Enabled);  // until "Manual Control" is checked
  EXPECT_FALSE(m.Controls.Find("SyncCheck")->Visible);
  EXPECT_FALSE(m.Controls.Find("GraphMinSpin")->Visible);
  EXPECT_FALSE(m.Controls.Find("SetClearErrorPanel")->Visible);
  EXPECT_EQ(m.Controls.Find("IIRFilterCheck")->Caption, "IIR Filter");
  EXPECT_EQ(m.Controls.Find("RRActiveLabel")->Caption, "- Hz");
}

// ---- Set then Get ---------------------------------------------------------------------------

TEST(SettingsModel, SetThenGetRoundTripsEveryGroupInEveryVariant) {
  // Covers six variants, every group and four seeds. A new model per iteration keeps any state
  // from leaking between cases. SetVariant runs before SetGroup because which fields apply depends
  // on the variant.
  for (const TChipVariant& variant : {kDefault, kKTP810, kKTP820, kKTP830, kVandor, kQuell})
    for (G group : AllSettingsGroups())
      for (unsigned seed = 1; seed <= 4; ++seed) {
        TSettingsModel m;
        m.SetVariant(variant);
        const std::vector<int> data = CanonicalEntries(group, variant, seed);
        m.SetGroup(group, data);
        // GetGroup reports refusal by returning false. ASSERT stops at the first refusal;
        // CanonicalEntries avoids the one refused value, an Idle timeout of 255.
        ASSERT_TRUE(m.GetGroup(group));
        EXPECT_EQ(CurrentOf(m, group), data) << GroupDescriptor(group).Name << " seed " << seed;
      }
}

// In and Out list only the entries that differ from zero; every unlisted entry is 0 on both sides.
TEST(SettingsModel, GetClearsUnownedBitsAndKeepsKeptEntries) {
  struct Case {
    const char* Name;
    G Group;
    TChipVariant Variant;
    std::vector<std::pair<int, int>> In;
    std::vector<std::pair<int, int>> Out;  // expected entries after Get
  };
  // Worked examples: filter options 0xFF read back as 0x0F, because only the low four bits are
  // owned. Mode 0x07 reads back as 4. Report rate bytes 0x27 and 0x10 make 10000, which is clamped
  // to 9999, so the bytes become 0x27 and 0x0F. A multi-touch count of 9 becomes 5. Zero
  // thresholds and channel counts come back as their minimum, 1. The XY hold-scroll time survives
  // only for Vandor.
  const std::vector<Case> cases = {
      {"filter options of 0xFF", G::Filters, kDefault, {{0, 0xFF}}, {{0, 0x0F}}},
      {"mode only, command bits and byte 1 cleared", G::SysControl, kDefault,
       {{0, 0xAB}, {1, 0xFF}, {2, 0xFF}, {3, 0x5A}}, {{0, 3}, {1, 0}, {2, 0xFF}, {3, 0x5A}}},
      {"mode index above LP2 shows LP2", G::SysControl, kDefault, {{0, 0x07}}, {{0, 4}}},
      {"HW global and channel bytes", G::HW, kDefault, {{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {5, 0xFF}},
       {{0, 0x27}, {1, 0x73}, {2, 0x73}, {5, 0x77}}},
      {"stabilise time 3 is not an item", G::HW, kDefault, {{3, 0xC0}}, {{3, 0x80}}},
      {"ALP option bits 3-0 cleared", G::Channels, kDefault, {{0, 10}, {1, 15}, {27, 0xFF}},
       {{0, 10}, {1, 15}, {27, 0xF0}}},
      {"ALP select words", G::Channels, kDefault, {{0, 4}, {1, 5}, {28, 0xFF}, {29, 0xFF}, {30, 0xFF}, {31, 0xFF}},
       {{0, 4}, {1, 5}, {28, 0x03}, {29, 0xFF}, {30, 0x7F}, {31, 0xFF}}},
      {"Channels entry 33 kept", G::Channels, kDefault, {{0, 1}, {1, 1}, {33, 0xA5}}, {{0, 1}, {1, 1}, {33, 0xA5}}},
      {"channel counts of 0 show 1", G::Channels, kDefault, {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}},
      {"XY entry 12 kept, options masked", G::XY, kDefault, {{0, 0xFF}, {12, 0x5A}}, {{0, 0x0F}, {12, 0x5A}}},
      {"XY hold-scroll time cleared", G::XY, kDefault, {{10, 0x12}, {11, 0x34}}, {{10, 0}, {11, 0}}},
      {"XY hold-scroll time for Vandor", G::XY, kVandor, {{10, 0x12}, {11, 0x34}}, {{10, 0x12}, {11, 0x34}}},
      {"multi-touch count clamped to 5", G::XY, kDefault, {{1, 9}}, {{1, 5}}},
      {"gesture enables", G::Gestures, kDefault, {{0, 0xFF}, {1, 0xFF}, {24, 0xFF}},
       {{0, 0x3F}, {1, 0x07}, {24, 0}}},
      {"gesture enables for Vandor", G::Gestures, kVandor, {{0, 0xFF}, {1, 0xFF}, {24, 0xFF}},
       {{0, 0x3F}, {1, 0x0F}, {24, 0x3C}}},
      {"debounce byte 0xE4", G::Thresholds, kDefault, {{0, 0}, {1, 5}, {2, 4}, {3, 4}, {4, 6}, {5, 6}, {7, 0xE4}},
       {{0, 0}, {1, 5}, {2, 4}, {3, 4}, {4, 6}, {5, 6}, {7, 0xE4}}},
      {"thresholds of 0 show the minimum 1", G::Thresholds, kDefault, {}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {"report rate clamped to 9999", G::Timings, kDefault, {{0, 0x27}, {1, 0x10}}, {{0, 0x27}, {1, 0x0F}}},
      {"ATI C of the ALP channel clamped to 31", G::ATI, kDefault, {{0, 40}}, {{0, 31}}},
      {"channel bits of Rx 10-15 cleared", G::AcChannels, kDefault, {{0, 0xFF}, {1, 0xFF}}, {{0, 0x03}, {1, 0xFF}}},
      {"stream options above bit 10 cleared", G::Streaming, kDefault, {{0, 0xFFFF}}, {{0, 0x7FF}}},
      {"GUI entries taken as they are", G::GUI, kDefault, {{0, 1}, {2, 250}, {3, 9000}, {4, 7}},
       {{0, 1}, {2, 250}, {3, 9000}, {4, 7}}},
  };
  // Each case starts from a new model, with in and out built to the group's full length.
  for (const Case& c : cases) {
    TSettingsModel m;
    m.SetVariant(c.Variant);
    std::vector<int> in(GroupDescriptor(c.Group).Entries, 0), out = in;
    for (auto [k, v] : c.In) in[k] = v;
    for (auto [k, v] : c.Out) out[k] = v;
    m.SetGroup(c.Group, in);
    // The result of GetGroup is not checked here, because every case holds only values that Get
    // accepts.
    m.GetGroup(c.Group);
    EXPECT_EQ(CurrentOf(m, c.Group), out) << c.Name;
  }
}

TEST(SettingsModel, SetShowsEachFieldInItsControl) {
  struct Case {
    G Group;
    TChipVariant Variant;
    std::vector<std::pair<int, int>> Data;
    std::vector<std::pair<std::string, int>> Shows;
  };
  // Worked examples: ATI bytes 0x01,0xF4 make 500 and 0x13,0x88 make 5000, high byte first.
  // Threshold bytes 0x01,0x02 make 258. Byte 0x9C splits into nibbles 9 and 12 for the prox set
  // and clear debounce. Byte 0xE4 is 11 10 01 00 in two-bit pairs, giving 3, 2, 1 and 0. ATIC
  // entry 150 feeds both ATICNomSpin and ATICGloSpin.
  const std::vector<Case> cases = {
      {G::ATI, kDefault, {{1, 0x01}, {2, 0xF4}, {9, 0x13}, {10, 0x88}, {12, 200}},
       {{"TargTrSpin", 500}, {"MaxCountSpin", 5000}, {"MinCountSpin", 200}}},
      {G::Thresholds, kDefault, {{0, 0x01}, {1, 0x02}, {6, 0x9C}, {7, 0xE4}},
       {{"SnapThrSpin", 258}, {"ProxSetDbCombo", 9}, {"ProxClearDbCombo", 12}, {"ClickSetDbCombo", 3},
        {"TouchSetDbCombo", 2}, {"ClickClearDbCombo", 1}, {"TouchClearDbCombo", 0}}},
      {G::HW, kDefault, {{0, 0x21}, {1, 0x52}, {3, 0xB5}, {4, 0x4A}, {6, 0x35}},
       {{"SyncEdgeRadio", 1}, {"NDCheck", 1}, {"SyncCheck", 0}, {"ProxClockCombo", 5}, {"AnaDeadCheck", 1},
        {"IncPhaseCheck", 0}, {"StableTimeCombo", 2}, {"OpAmpBiasCombo", 3}, {"VTripCombo", 5},
        {"ALPStableTimeCombo", 1}, {"ALPOpAmpBiasCombo", 0}, {"ALPVTripCombo", 10}, {"ALPUpLengthCombo", 3},
        {"ALPPassLengthCombo", 5}}},
      {G::Channels, kDefault, {{0, 6}, {1, 8}, {2, 9}, {26, 3}, {27, 0x90}, {28, 0x02}, {29, 0x01}, {30, 0x40}},
       {{"RxChannelsComboBox", 5}, {"TxChannelsComboBox", 7}, {"GridRxCombo0", 9}, {"GridTxCombo14", 3},
        {"ALPChargingTypeRadioGroup", 1}, {"ALPRxGroupRadioGroup", 0}, {"ALPImplementedCheckBox", 1},
        {"ReverseENCheckBox", 0}, {"RxBit0RadioGroup", 0}, {"RxBit1RadioGroup", 1}, {"RxBit9RadioGroup", 0},
        {"TxBit14RadioGroup", 0}, {"TxBit0RadioGroup", 1}}},
      {G::SysControl, kDefault, {{0, 0x03}, {2, 0x82}, {3, 0x01}},
       {{"ModeRadio", 3}, {"ActiveHighRadio", 1}, {"ActiveLowRadio", 0}, {"ManualControlCheck", 1},
        {"WDTCheck", 0}, {"EventModeCheck", 1}, {"EMGesturesCheck", 0}}},
      {G::Filters, kDefault, {{0, 0x04}, {7, 0x12}, {8, 0x34}},
       {{"IIRBetaRadio", 1}, {"IIRFilterCheck", 0}, {"TopSpeedSpin", 0x1234}}},
      {G::Gestures, kVandor, {{1, 0x0A}, {6, 0x03}, {7, 0xE8}, {24, 0x24}},
       {{"VandorZoomCheckBox", 1}, {"VandorHorizontalScrollCheckBox", 1}, {"VandorTwoFingerTapCheckBox", 0},
        {"TwoFingerScrollCheckBox", 1}, {"HoldTimeSpin", 1000}, {"HoldScrollLeftCheck", 1},
        {"HoldScrollDownCheck", 1}, {"HoldScrollUpCheck", 0}}},
      {G::GUI, kDefault, {{0, 1}, {1, 1}, {3, 500}}, {{"VoltageCombo", 1}, {"DeltaCheck", 1}, {"GraphMaxSpin", 500}}},
      {G::Streaming, kDefault, {{0, 0x121}}, {{"StrXYCheck", 1}, {"StrCSCheck", 1}, {"StrALPCountCheck", 1},
                                              {"StrPCheck", 0}}},
      {G::ATIC, kDefault, {{150, 17}}, {{"ATICNomSpin", 17}, {"ATICGloSpin", 17}}},
  };
  for (const Case& c : cases) {
    TSettingsModel m;
    m.SetVariant(c.Variant);
    std::vector<int> data(GroupDescriptor(c.Group).Entries, 0);
    for (auto [k, v] : c.Data) data[k] = v;
    m.SetGroup(c.Group, data);
    for (const auto& [name, value] : c.Shows) EXPECT_EQ(Shown(m, name), value) << name;
  }
}

// A 16-bit control value is stored high byte first at Entry and low byte at Entry+1. For example,
// 800 is 0x0320, which gives 0x03 then 0x20.
TEST(SettingsModel, GetSplits16BitControlValuesIntoHighAndLowBytes) {
  struct Case { G Group; const char* Control; int Value; int Entry; int High; int Low; };
  const Case cases[] = {
      {G::ATI, "TargTrSpin", 0x1234, 1, 0x12, 0x34},   {G::ATI, "TargLPSpin", 65535, 3, 0xFF, 0xFF},
      {G::XY, "ResXSpin", 800, 5, 0x03, 0x20},         {G::Thresholds, "SnapThrSpin", 256, 0, 0x01, 0x00},
      {G::Timings, "RRLP2Spin", 9999, 8, 0x27, 0x0F},  {G::Gestures, "ZoomConsecDistSpin", 2000, 22, 0x07, 0xD0},
      {G::Filters, "TopSpeedSpin", 255, 7, 0x00, 0xFF},
  };
  for (const Case& c : cases) {
    TSettingsModel m;
    // Only the one control changes; every other control keeps its creation state, so only Entry
    // and Entry+1 are checked.
    UserSets(m, c.Control, c.Value);
    m.GetGroup(c.Group);
    EXPECT_EQ(m.Current(c.Group)[c.Entry], c.High) << c.Control;
    EXPECT_EQ(m.Current(c.Group)[c.Entry + 1], c.Low) << c.Control;
  }
}

// Worked examples: RxChannelsComboBox index 3 is stored as 4, one more than the index.
// ProxSetDbCombo 15 fills the high nibble with 0xF0. Radio index 0 on TxBit14 sets bit 6 of entry
// 30, which is 0x40.
TEST(SettingsModel, GetTakesEachControlIntoItsBits) {
  struct Case { G Group; const char* Control; int Value; int Entry; int Bits; };
  const Case cases[] = {
      {G::Channels, "TxBit14RadioGroup", 0, 30, 0x40},     {G::Channels, "RxBit8RadioGroup", 0, 28, 0x01},
      {G::Channels, "RxBit3RadioGroup", 0, 29, 0x08},      {G::Channels, "ALPRxGroupRadioGroup", 1, 27, 0x40},
      {G::Channels, "RxChannelsComboBox", 3, 0, 4},        {G::SysControl, "ManualControlCheck", 1, 2, 0x80},
      {G::SysControl, "ActiveHighRadio", 1, 2, 0x02},      {G::SysControl, "EMProxCheck", 1, 3, 0x80},
      {G::Thresholds, "ProxSetDbCombo", 15, 6, 0xF0},      {G::HW, "ALPProxClockCombo", 7, 2, 0x70},
      {G::HW, "PassLengthCombo", 6, 5, 0x06},              {G::Streaming, "StrALPProxCheck", 1, 0, 0x400},
  };
  for (const Case& c : cases) {
    TSettingsModel m;
    // Showing an all-zero group first puts every other control of the group into its zero state.
    // The compared entry then holds only the bits of the control under test.
    m.SetGroup(c.Group, Sparse(c.Group, {}));  // every bit of the group clear
    UserSets(m, c.Control, c.Value);
    m.GetGroup(c.Group);
    EXPECT_EQ(m.Current(c.Group)[c.Entry], c.Bits) << c.Control;
  }
}

// ---- Per-channel groups ---------------------------------------------------------------------

TEST(SettingsModel, SignedByteEntriesShowAsMinus128To127AndGoBackAsTheSameByte) {
  // Byte is the raw entry, Text is what the grid cell shows, and Signed is what Get stores.
  struct Case { int Byte; const char* Text; int Signed; };
  const Case cases[] = {{0xFB, "-5", -5}, {0x80, "-128", -128}, {0x7F, "127", 127}, {0xFF, "-1", -1}, {0, "0", 0}};
  for (G group : {G::TouchThr, G::ATIC}) {
    for (const Case& c : cases) {
      TSettingsModel m;
      std::vector<int> data(GroupDescriptor(group).Entries, 0);
      // The cell index is Tx*10+Rx, so 37 is Tx 3, Rx 7. The same layout gives 149 for Tx 14, Rx
      // 9.
      data[37] = c.Byte;  // Tx 3, Rx 7
      m.SetGroup(group, data);
      const std::string& text = group == G::TouchThr ? m.Grid.GridThr[3][7] : m.Grid.GridAtiC[3][7];
      EXPECT_EQ(text, c.Text);
      m.GetGroup(group);
      // Get stores the signed value, for example -5. Masking with 0xFF recovers the original byte,
      // 0xFB.
      EXPECT_EQ(m.Current(group)[37], c.Signed);
      EXPECT_EQ(m.Current(group)[37] & 0xFF, c.Byte);
    }
  }
}

TEST(SettingsModel, GridTextsAreParsedAndClampedToTheirRange) {
  struct Case { G Group; const char* Text; int Value; };
  // Out-of-range text clamps to the group's range: -129 becomes -128, 300 becomes 127, and 999
  // becomes 255 for compensation. Text that does not parse, such as "-", "" or "4x", becomes 0.
  const Case cases[] = {{G::TouchThr, "-129", -128}, {G::TouchThr, "300", 127}, {G::TouchThr, "-", 0},
                        {G::ATIC, "", 0},            {G::ATIC, "-12", -12},   {G::Comp, "999", 255},
                        {G::Comp, "42", 42},         {G::Comp, "4x", 0}};
  for (const Case& c : cases) {
    TSettingsModel m;
    // Text addresses a cell by its flat index; 149 is the last cell, Tx 14, Rx 9.
    m.Grid.Text(GroupDescriptor(c.Group).Fields[0].Grid, 149) = c.Text;
    m.GetGroup(c.Group);
    EXPECT_EQ(m.Current(c.Group)[149], c.Value) << c.Text;
  }
}

TEST(SettingsModel, ATICNominalEntryIsUnsigned) {
  TSettingsModel m;
  // The array holds 151 entries: 150 grid cells at indexes 0-149 plus the nominal entry at index
  // 150.
  std::vector<int> data(151, 0xFB);
  m.SetAtiCValues(data);
  EXPECT_EQ(Shown(m, "ATICNomSpin"), 31);  // 251 clamped to the range 0-31, not -5 clamped to 0
  EXPECT_EQ(m.Grid.GridAtiC[0][0], "-5");
  UserSets(m, "ATICNomSpin", 20);
  m.GetAtiCValues();
  EXPECT_EQ(m.FAtiCValues[150], 20);
  // The grid cells stay signed while entry 150 is unsigned, so the same byte 0xFB gives -5 in cell
  // 0 but 20 is stored back as 20.
  EXPECT_EQ(m.FAtiCValues[0], -5);
}

TEST(SettingsModel, ChannelBitsMapToGridCells) {
  TSettingsModel m;
  m.SetChValues(Sparse(G::Channels, {{0, 6}, {1, 8}}));  // 6 Rx, 8 Tx in use
  // Tx 2: entry 4 holds Rx 8, 9 in bits 0, 1; entry 5 holds Rx 0-7.
  m.SetAcChValues(Sparse(G::AcChannels, {{4, 0x02}, {5, 0x01}}));
  EXPECT_FALSE(m.Grid.GridAcChDisabled[2][9]);
  EXPECT_FALSE(m.Grid.GridAcChDisabled[2][0]);
  EXPECT_TRUE(m.Grid.GridAcChDisabled[2][8]);
  EXPECT_TRUE(m.Grid.GridAcChDisabled[2][1]);
  // In these cells GridFinalDisabled is true when either GridDisabled or GridAcChDisabled is true,
  // and false only when both are false.
  EXPECT_TRUE(m.Grid.GridDisabled[2][9]);        // outside the 6 Rx
  EXPECT_TRUE(m.Grid.GridFinalDisabled[2][9]);
  EXPECT_FALSE(m.Grid.GridFinalDisabled[2][0]);
  EXPECT_TRUE(m.Grid.GridFinalDisabled[2][1]);
  EXPECT_TRUE(m.Grid.GridDisabled[8][0]);        // outside the 8 Tx

  // For Tx 14, 0x01 in entry 28 marks Rx 8 and 0x80 in entry 29 marks Rx 7; Rx 9 stays clear.
  m.SetSnapChValues(Sparse(G::SnapCh, {{28, 0x01}, {29, 0x80}}));
  EXPECT_TRUE(m.Grid.GridSnap[14][8]);
  EXPECT_TRUE(m.Grid.GridSnap[14][7]);
  EXPECT_FALSE(m.Grid.GridSnap[14][9]);

  // Disabling Tx 7 Rx 5 on the grid clears bit 5 of entry 15.
  m.SetAcChValues(std::vector<int>(30, 0xFF));
  m.Grid.GridAcChDisabled[7][5] = true;
  m.GetAcChValues();
  EXPECT_EQ(m.FAcChValues[15], 0xDF);
  EXPECT_EQ(m.FAcChValues[14], 0x03);
}

// ---- Side effects of Set --------------------------------------------------------------------

TEST(SettingsModel, SetATIValuesTakesTheTrackpadTarget) {
  TSettingsModel m;
  // Bytes 0x03 and 0xE8 make 1000, taken high byte first.
  m.SetATIValues(Sparse(G::ATI, {{1, 0x03}, {2, 0xE8}}));
  EXPECT_EQ(m.FTrackpadTarget, 1000);
}

TEST(SettingsModel, SetChValuesStoresCountsSelectsAndTellsTheMainWindow) {
  for (const TChipVariant& variant : {kKTP810, kKTP820, kKTP830, kQuell}) {
    TSettingsModel m;
    m.SetVariant(variant);
    std::vector<std::pair<int, int>> counts;
    std::vector<uint16_t> selects;
    // The handlers capture the local vectors by reference. The subscriptions are held for the
    // whole loop body so both notices are received.
    const TSubscription Counts = m.Notices.ChannelCountsSet.Subscribe([&](int Rx, int Tx) { counts.push_back({Rx, Tx}); });
    const TSubscription Selects = m.Notices.ALPRxSelectChanged.Subscribe([&](uint16_t Rx) { selects.push_back(Rx); });
    // Worked example: Rx and Tx counts 7 and 11. PMRxSelect is entry 28 shifted left 8 ORed with
    // entry 29, giving 0x0281. PMTxSelect is 0x4003 from entries 30-31. Entry 32, 0xA5, is taken
    // into KTP820RxToTx for every variant except KTP810.
    m.SetChValues(Sparse(G::Channels, {{0, 7}, {1, 11}, {28, 0x02}, {29, 0x81}, {30, 0x40}, {31, 0x03}, {32, 0xA5}}));
    EXPECT_EQ(m.TempMaxRx, 7);
    EXPECT_EQ(m.TempMaxTx, 11);
    EXPECT_EQ(m.PMRxSelect, 0x0281);
    EXPECT_EQ(m.PMTxSelect, 0x4003);
    EXPECT_EQ(m.KTP820RxToTx, variant.KTP810 ? 0 : 0xA5);
    // Each notice fires exactly once per SetChValues, with the counts and the Rx select shown
    // above.
    EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{7, 11}}));
    EXPECT_EQ(selects, std::vector<uint16_t>{0x0281});
    // GridTotal follows the counts: with 11 Tx and 7 Rx, row 10 is inside and row 11 is outside.
    // Rx 7 is the first cell past the 7 in use, so it is disabled.
    EXPECT_TRUE(m.Grid.GridTotal[10][6]);
    EXPECT_FALSE(m.Grid.GridTotal[11][6]);
    EXPECT_TRUE(m.Grid.GridDisabled[10][7]);

    UserSets(m, "RxBit2RadioGroup", 1);  // Disable
    m.GetChValues();
    // GetChValues also raises ALPRxSelectChanged, so the newest notice is read from the back of
    // the vector.
    EXPECT_EQ(selects.back(), 0x0281 & ~0x0004);
  }
}

TEST(SettingsModel, DependentControlsFollowTheirSource) {
  TSettingsModel m;
  // Bit 7 of entry 2 checks "Manual Control", which enables ModeRadio.
  m.SetControlCheckStates(Sparse(G::SysControl, {{2, 0x80}}));
  EXPECT_TRUE(m.Controls.Find("ModeRadio")->Enabled);
  UserSets(m, "ManualControlCheck", 0);
  m.GetControlCheckStates();
  EXPECT_FALSE(m.Controls.Find("ModeRadio")->Enabled);

  // With static beta only XYBetaSpin is enabled; switching to index 0 swaps this, disabling
  // XYBetaSpin and enabling TopSpeedSpin.
  m.SetFilterValues(Sparse(G::Filters, {{0, 0x04}}));  // static beta
  EXPECT_TRUE(m.Controls.Find("XYBetaSpin")->Enabled);
  for (const char* name : {"BotSpeedSpin", "TopSpeedSpin", "BotBetaSpin"}) EXPECT_FALSE(m.Controls.Find(name)->Enabled);
  UserSets(m, "IIRBetaRadio", 0);
  m.GetFilterValues();
  EXPECT_FALSE(m.Controls.Find("XYBetaSpin")->Enabled);
  EXPECT_TRUE(m.Controls.Find("TopSpeedSpin")->Enabled);

  // A touch set of 5 against a touch clear of 6 shows the error panel; a set of 6 against a clear
  // of 6 hides it again after Get.
  m.SetThrValues(Sparse(G::Thresholds, {{4, 5}, {5, 6}}));
  EXPECT_TRUE(m.Controls.Find("SetClearErrorPanel")->Visible);
  UserSets(m, "TouchSetSpin", 6);
  m.GetThrValues();
  EXPECT_FALSE(m.Controls.Find("SetClearErrorPanel")->Visible);
}

TEST(SettingsModel, LabelsShowTheComputedTexts) {
  TSettingsModel m;
  // Both report-rate captions match 1000 divided by the entry with the fraction dropped: 1000/16
  // gives 62 and 1000/8 gives 125.
  m.SetTimValues(Sparse(G::Timings, {{1, 16}, {3, 8}, {13, 255}}));
  EXPECT_EQ(m.Controls.Find("RRActiveLabel")->Caption, "62 Hz");
  EXPECT_EQ(m.Controls.Find("RRIdleTouchLabel")->Caption, "125 Hz");
  EXPECT_EQ(m.Controls.Find("NTTLP1Label")->Caption, "85min 0s");
  m.SetXYValues(Sparse(G::XY, {{4, 3}}));
  // Palm rejection entry 3 shows as 96 ms.
  EXPECT_EQ(m.Controls.Find("PalmRejTimeoutLabel")->Caption, "= 96ms");
  UserSets(m, "SwipeAngleSpin", 64);
  // Labels that depend on a control update during Get as well as during Set.
  m.GetGestureValues();
  EXPECT_EQ(m.Controls.Find("SwipeAngleLabel")->Caption, " = 45\u00B0");
}

TEST(SettingsModel, IdleTimeoutOf255IsRefused) {
  TSettingsModel m;
  RecordingPrompt prompt;
  // The model raises its dialogs through this pointer, so the recorded messages can be checked
  // afterwards.
  m.Prompt = &prompt;
  m.SetTimValues(Sparse(G::Timings, {{12, 100}}));
  UserSets(m, "IdleTimeoutSpin", 255);
  // The refusal makes Get return false and keeps the stored entry at 100. The spin is moved to 254
  // and exactly one error dialog is raised.
  EXPECT_FALSE(m.GetTimValues());
  EXPECT_EQ(m.FTimValues[12], 100);
  EXPECT_EQ(Shown(m, "IdleTimeoutSpin"), 254);
  ASSERT_EQ(prompt.Messages.size(), 1u);
  EXPECT_EQ(prompt.Messages[0], kIdleTimeoutRefusedText);
  EXPECT_EQ(prompt.Types[0], TMsgDlgType::mtError);
  // A second Get now reads the corrected 254 from the spin and accepts it.
  EXPECT_TRUE(m.GetTimValues());  // the spin's own change then stores 254
  EXPECT_EQ(m.FTimValues[12], 254);
}

// ---- Variants -------------------------------------------------------------------------------

TEST(SettingsModel, RxToTxByteIsTakenOnlyForKTP820KTP830AndQuell) {
  struct Case { TChipVariant Variant; int After; };
  // Each case shows 0xA5 and then clears bit 0. Where the variant takes the byte, it reads back as
  // 0xA4. For KTP810 and the default variant it stays at 0xA5, the value Set left in the array.
  // Vandor takes the byte because it also sets KTP830.
  const Case cases[] = {{kKTP810, 0xA5}, {kDefault, 0xA5}, {kKTP820, 0xA4}, {kKTP830, 0xA4}, {kQuell, 0xA4},
                        {kVandor, 0xA4}};
  for (const Case& c : cases) {
    TSettingsModel m;
    m.SetVariant(c.Variant);
    m.SetChValues(Sparse(G::Channels, {{32, 0xA5}}));
    UserSets(m, "RxTxBit0RadioGroup", 1);  // Disable clears bit 0
    m.GetChValues();
    EXPECT_EQ(m.FChValues[32], c.After);
  }
}

TEST(SettingsModel, VariantShowsAndEnablesItsControls) {
  struct Case {
    TChipVariant Variant;
    bool Tab, DefaultPanel, VandorPanel, HoldScroll, RxTxBit0;
    const char* Legend;
  };
  // Legend texts compared exactly, spacing included. KTP830 and its projects get the second
  // legend.
  const char* normal = " Tx2    Tx3    Tx4    Tx5    Tx6    Tx7    Tx8    Tx9";
  const char* ktp830 = "Tx9    Tx10  Tx11  Tx12  Tx13  Tx14     -       -";
  // RxTxBit0 and RxTxBit1 are enabled only for KTP810 and KTP820. Only Vandor swaps the default
  // panel for its own panel and shows hold scroll, and only KTP810 hides the KTP820 tab.
  const Case cases[] = {
      {kKTP810, false, true, false, false, true, normal}, {kKTP820, true, true, false, false, true, normal},
      {kKTP830, true, true, false, false, false, ktp830}, {kVandor, true, false, true, true, false, ktp830},
      {kQuell, true, true, false, false, false, ktp830},
  };
  for (const Case& c : cases) {
    TSettingsModel m;
    m.SetVariant(c.Variant);
    EXPECT_EQ(m.Controls.Find("KTP820Tab")->Visible, c.Tab);
    EXPECT_EQ(m.Controls.Find("Def_MFG_En_Panel")->Visible, c.DefaultPanel);
    EXPECT_EQ(m.Controls.Find("Vandor_MFG_En_Panel")->Visible, c.VandorPanel);
    EXPECT_EQ(m.Controls.Find("HoldScrollGroup")->Visible, c.HoldScroll);
    EXPECT_EQ(m.Controls.Find("RxTxBit0RadioGroup")->Enabled, c.RxTxBit0);
    EXPECT_EQ(m.Controls.Find("RxTxBit1RadioGroup")->Enabled, c.RxTxBit0);
    EXPECT_TRUE(m.Controls.Find("RxTxBit2RadioGroup")->Enabled);
    EXPECT_EQ(m.Controls.Find("RxToTxLabel")->Caption, c.Legend);
  }
}

// ---- Change tracking ------------------------------------------------------------------------

TEST(SettingsModel, ChangedFlagFollowsCurrentAgainstBaseline) {
  TSettingsModel m;
  // The same 13 entries become the baseline and what the controls show, so nothing is pending at
  // the start.
  m.FPrevXYValues = {0x0F, 2, 0, 0, 0, 3, 0, 4, 0, 0, 0, 0, 7};
  m.SetXYValues(m.FPrevXYValues);
  // ControlsChanged reads the controls itself and compares them against the baseline. It needs no
  // Get first, and it updates FXYSetupChanged.
  EXPECT_FALSE(m.ControlsChanged(G::XY));
  UserSets(m, "MultiTouchSpin", 3);
  EXPECT_TRUE(m.ControlsChanged(G::XY));
  EXPECT_TRUE(m.FXYSetupChanged);
  EXPECT_TRUE(m.AnyChanged());
  // Pending state is recomputed from the current values, not latched, so restoring the baseline
  // value clears it.
  UserSets(m, "MultiTouchSpin", 2);  // changed back: nothing pending
  EXPECT_FALSE(m.ControlsChanged(G::XY));
  EXPECT_FALSE(m.AnyChanged());
}

TEST(SettingsModel, SysControlHasSeparateFlagsForTheSystemAndConfigurationBytes) {
  TSettingsModel m;
  // ModeRadio lives in entry 0, the system bytes, and the EM checks live in entry 3, the
  // configuration bytes. Each half sets its own flag.
  m.FPrevControlStates = {1, 0, 0x3C, 0x6E};
  m.SetControlCheckStates(m.FPrevControlStates);
  EXPECT_FALSE(m.ControlsChanged(G::SysControl));
  UserSets(m, "ModeRadio", 2);
  m.ControlsChanged(G::SysControl);
  EXPECT_TRUE(m.FSysControlChecksChanged);
  EXPECT_FALSE(m.FCofControlChecksChanged);
  // Mode returns to the baseline 1, which clears the system flag even though EMSnapCheck now
  // differs and raises the configuration flag.
  UserSets(m, "ModeRadio", 1);
  UserSets(m, "EMSnapCheck", 0);
  m.ControlsChanged(G::SysControl);
  EXPECT_FALSE(m.FSysControlChecksChanged);
  EXPECT_TRUE(m.FCofControlChecksChanged);
}

TEST(SettingsModel, SignedEntriesReadFromTheChipAreNotPendingAfterGet) {
  TSettingsModel m;
  // The baseline holds 0xFB as an unsigned byte, while Set leaves the signed -5 in the current
  // array. The comparison treats them as the same byte, so nothing is pending.
  m.FPrevTThrValues.fill(0xFB);  // as read from the chip: unsigned bytes
  m.SetTThrValues(m.FPrevTThrValues);
  EXPECT_FALSE(m.ControlsChanged(G::TouchThr));
  EXPECT_EQ(m.FTThrValues[0], -5);
  m.Grid.GridThr[0][0] = "-6";
  EXPECT_TRUE(m.ControlsChanged(G::TouchThr));
}

TEST(SettingsModel, AcceptRevertAndResetDefault) {
  TSettingsModel m;
  // ATI entry 7 is what LoLimitSpin shows, as the accept check below relies on.
  m.FPrevATIValues = {3, 1, 0xF4, 0, 100, 4, 4, 3, 3, 0x13, 0x88, 5, 10};
  m.SetATIValues(m.FPrevATIValues);
  m.FPrevFilterValues = {0x0B, 1, 2, 3, 4, 5, 6, 0, 7};
  m.SetFilterValues(m.FPrevFilterValues);

  UserSets(m, "LoLimitSpin", 9);
  UserSets(m, "XYBetaSpin", 77);
  EXPECT_TRUE(m.ControlsChanged(G::ATI));
  EXPECT_TRUE(m.ControlsChanged(G::Filters));

  // AcceptGroup copies one group's current values into its baseline and clears only that group's
  // flag.
  m.AcceptGroup(G::ATI);  // written to the chip
  EXPECT_FALSE(m.FATISetupChanged);
  EXPECT_EQ(m.FPrevATIValues[7], 9);

  // Filters go back to their baseline, so XYBetaSpin shows entry 1, which is 1. LoLimitSpin keeps
  // 9 because its baseline is already 9.
  m.RevertChanged();  // Undo restores only what is still pending
  EXPECT_FALSE(m.FFilterSetupChanged);
  EXPECT_EQ(Shown(m, "XYBetaSpin"), 1);
  EXPECT_EQ(Shown(m, "LoLimitSpin"), 9);
  EXPECT_FALSE(m.AnyChanged());

  UserSets(m, "ResXSpin", 1234);
  UserSets(m, "EMProxCheck", 1);
  // ResX 1234 is stored as 4 and 210 in entries 5-6. GUI entry 3 holds the bar graph maximum,
  // GraphMaxSpin.
  m.ResetDefault();  // what is shown becomes the baseline of every group
  EXPECT_FALSE(m.AnyChanged());
  EXPECT_EQ(m.FPrevXYValues[5] * 256 + m.FPrevXYValues[6], 1234);
  EXPECT_EQ(m.FPrevControlStates[3] & 0x80, 0x80);
  EXPECT_EQ(m.FPrevSetupCheckStates[3], 1300);  // the bar graph maximum shown at creation
  EXPECT_EQ(m.FPrevSetup, 0x001);                // only "XY Data" streams at creation
}

// ---- Settings image -------------------------------------------------------------------------

namespace {

// A memory map in which the groups lie apart from one another inside the 676-byte image.
const std::map<std::string, int, std::less<>> kRegisters = {
    {"adr_SystemControl0", 0x1000},         {"adr_ConfigSettings0", 0x1002},
    {"adr_LPATIC", 0x1004},                 {"adr_SuspectDecrThreshold", 0x1011},
    {"adr_FilterSettings0", 0x1013},        {"adr_XYConfig0", 0x101D},
    {"adr_HardwareSettings0", 0x102B},      {"adr_SnapThreshold", 0x1033},
    {"adr_ProxDebounce", 0x103A},           {"adr_ActiveModeReportRate", 0x103D},
    {"adr_GestureParameterStart", 0x104F},  {"adr_TotalRxs", 0x1069},
    {"adr_ATIC", 0x108C},                   {"adr_CustomerSettingsVersion", 0x108E},
    {"adr_ATICAdjustStart", 0x10A0},        {"adr_ATICompensationStart", 0x1136},
    {"adr_TTAdjustStart", 0x11CC},          {"adr_ActiveChannelStart", 0x1262},
    {"adr_SnapEnabledChannelStart", 0x1280},
};
// The image begins at this address, so an entry's offset is its register address minus this value.
constexpr int kAdrSystemControl0 = 0x1000;

// The returned function captures the map by reference, so it must not outlive that map; each test
// below calls it while its map is still alive. Unknown names give nullopt.
TSettingsImageLayout::TAddressLookup LookupIn(const std::map<std::string, int, std::less<>>& Registers) {
  return [&Registers](std::string_view Name) -> std::optional<int> {
    auto it = Registers.find(Name);
    if (it == Registers.end()) return std::nullopt;
    return it->second;
  };
}

// A failed Resolve is reported through EXPECT_TRUE, but the layout is still returned so the
// calling test carries on.
TSettingsImageLayout ResolvedLayout() {
  TSettingsImageLayout layout;
  EXPECT_TRUE(layout.Resolve(LookupIn(kRegisters), kAdrSystemControl0));
  return layout;
}

// at() throws for a name missing from kRegisters.
int OffsetOf(const char* Name) { return kRegisters.at(Name) - kAdrSystemControl0; }

}  // namespace

TEST(SettingsImage, LayoutResolvesEveryEntryToItsRegister) {
  const TSettingsImageLayout layout = ResolvedLayout();
  // GUI and Streaming have no offsets, so they are never read from or written to the image.
  EXPECT_EQ(layout.Offsets(G::GUI).size(), 0u);
  EXPECT_EQ(layout.Offsets(G::Streaming).size(), 0u);
  // A group can span registers. SysControl entries 0-1 follow SystemControl0 and entry 2 starts at
  // ConfigSettings0. ATI entries 0-11 follow LPATIC and entry 12 sits at SuspectDecrThreshold.
  // ATIC cells 0-149 follow ATICAdjustStart and entry 150 sits at adr_ATIC.
  EXPECT_EQ(layout.Offsets(G::SysControl)[1], OffsetOf("adr_SystemControl0") + 1);
  EXPECT_EQ(layout.Offsets(G::SysControl)[2], OffsetOf("adr_ConfigSettings0"));
  EXPECT_EQ(layout.Offsets(G::ATI)[11], OffsetOf("adr_LPATIC") + 11);
  EXPECT_EQ(layout.Offsets(G::ATI)[12], OffsetOf("adr_SuspectDecrThreshold"));
  EXPECT_EQ(layout.Offsets(G::Thresholds)[6], OffsetOf("adr_ProxDebounce"));
  EXPECT_EQ(layout.Offsets(G::ATIC)[149], OffsetOf("adr_ATICAdjustStart") + 149);
  EXPECT_EQ(layout.Offsets(G::ATIC)[150], OffsetOf("adr_ATIC"));
  EXPECT_EQ(layout.Offsets(G::SnapCh)[29], OffsetOf("adr_SnapEnabledChannelStart") + 29);
  EXPECT_EQ(layout.NonVolOffset(), OffsetOf("adr_ATICAdjustStart"));
  EXPECT_EQ(layout.VersionOffset(), OffsetOf("adr_CustomerSettingsVersion"));
}

TEST(SettingsImage, LayoutRefusesUnknownRegistersAndBlocksOutsideTheImage) {
  struct Case { const char* Register; std::optional<int> Address; };
  // Worked limits against the 676-byte image: 660 + 30 = 690 and 171 + 506 = 677, so both blocks
  // run past the end. An address one below the base falls before the image.
  const Case cases[] = {
      {"adr_TotalRxs", std::nullopt},                        // missing from the memory map
      {"adr_LPATIC", kAdrSystemControl0 - 1},                // before the image
      {"adr_SnapEnabledChannelStart", kAdrSystemControl0 + 660},  // 30 bytes do not fit
      {"adr_ATICAdjustStart", kAdrSystemControl0 + 171},     // the 506-byte block does not fit
  };
  for (const Case& c : cases) {
    // Each case changes one register in a copy of the map and leaves every other register as it
    // was.
    auto registers = kRegisters;
    if (c.Address)
      registers[c.Register] = *c.Address;
    else
      registers.erase(c.Register);
    TSettingsImageLayout layout;
    EXPECT_FALSE(layout.Resolve(LookupIn(registers), kAdrSystemControl0)) << c.Register;
    // A failed Resolve leaves the layout unresolved rather than partly filled.
    EXPECT_FALSE(layout.Resolved());
  }
}

TEST(SettingsImage, ImageBytesGoIntoTheBaselinesUnsignedAndBack) {
  const TSettingsImageLayout layout = ResolvedLayout();
  std::vector<uint8_t> image(TSettingsImageLayout::kImageLength);
  // i*7+3 wraps modulo 256, so neighbouring offsets differ and many bytes exceed 127.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);

  TSettingsModel m;
  m.ImageToBaselines(image, layout);
  EXPECT_EQ(m.FPrevATIValues[12], image[OffsetOf("adr_SuspectDecrThreshold")]);
  EXPECT_EQ(m.FPrevAtiCValues[150], image[OffsetOf("adr_ATIC")]);
  EXPECT_EQ(m.FPrevControlStates[3], image[OffsetOf("adr_ConfigSettings0") + 1]);
  EXPECT_EQ(m.FPrevTThrValues[10], image[OffsetOf("adr_TTAdjustStart") + 10]);
  // Offset 0x1CC is 460. At 470, (470*7+3) mod 256 = 221, which is above 127 and so proves the
  // byte was not sign-extended.
  EXPECT_GT(m.FPrevTThrValues[10], 127);  // unsigned copy, not sign-extended

  // Applies every baseline to its controls and current array in ImageApplyOrder; only the groups
  // in that order are compared.
  m.SetAllFromBaselines();
  for (G group : ImageApplyOrder()) {
    const std::span<const int> baseline = m.Baseline(group);
    EXPECT_EQ(CurrentOf(m, group), std::vector<int>(baseline.begin(), baseline.end()));
  }

  // The buffer starts at zero, so bytes that no group covers must still be 0 afterwards, while
  // covered bytes must equal the source image.
  std::vector<uint8_t> written(image.size(), 0);
  m.CurrentToImage(written, layout);
  std::vector<bool> covered(image.size(), false);
  for (G group : AllSettingsGroups())
    for (int offset : layout.Offsets(group)) covered[offset] = true;
  for (size_t i = 0; i < image.size(); ++i) EXPECT_EQ(written[i], covered[i] ? image[i] : 0) << "offset " << i;
}

TEST(SettingsImage, ImageThroughTheControlsAndBackIsUnchanged) {
  for (const TChipVariant& variant : {kKTP810, kKTP830, kVandor}) {
    const TSettingsImageLayout layout = ResolvedLayout();
    // An image whose every group holds values the controls can show.
    std::vector<uint8_t> image(TSettingsImageLayout::kImageLength, 0);
    // Each group gets its own seed, 7 plus the group's value, so the groups hold different data.
    for (G group : ImageApplyOrder()) {
      const std::vector<int> entries = CanonicalEntries(group, variant, 7 + static_cast<unsigned>(group));
      EntriesToImage(entries, layout.Offsets(group), image);
    }
    image[layout.VersionOffset()] = 3;

    TSettingsModel m;
    m.SetVariant(variant);
    m.ImageToBaselines(image, layout);
    m.SetAllFromBaselines();
    m.ResetDefault();  // every group read back from its controls
    EXPECT_FALSE(m.AnyChanged());

    // Only the non-volatile block is cleared before writing, so equality proves CurrentToImage
    // rebuilt that block exactly. Bytes outside the block come from the copy.
    std::vector<uint8_t> rebuilt = image;
    std::fill(rebuilt.begin() + layout.NonVolOffset(),
              rebuilt.begin() + layout.NonVolOffset() + TSettingsImageLayout::kNonVolLength, 0);
    m.CurrentToImage(rebuilt, layout);
    EXPECT_EQ(rebuilt, image);
  }
}

TEST(SettingsImage, SignedAdjustmentsAreWrittenAsTheirByte) {
  const TSettingsImageLayout layout = ResolvedLayout();
  TSettingsModel m;
  // Cell [0][3] is flat index 3 and [14][9] is 149. Signed texts are written as their
  // two's-complement bytes: -5 becomes 0xFB and -128 becomes 0x80.
  m.Grid.GridThr[0][3] = "-5";
  m.Grid.GridAtiC[14][9] = "-128";
  m.GetTThrValues();
  m.GetAtiCValues();
  std::vector<uint8_t> image(TSettingsImageLayout::kImageLength, 0);
  m.CurrentToImage(image, layout);
  EXPECT_EQ(image[OffsetOf("adr_TTAdjustStart") + 3], 0xFB);
  EXPECT_EQ(image[OffsetOf("adr_TTAdjustStart") + 4], 24);  // the initial threshold text
  EXPECT_EQ(image[OffsetOf("adr_ATICAdjustStart") + 149], 0x80);
}

// ---- Gesture demo ---------------------------------------------------------------------------

TEST(GestureDemo, DemoSetsHoldTheFixedGestures) {
  // Set refers to a static demo set. Every 16-bit value is high byte first: 300 is 1,44, 1000 is
  // 3,232, and 2000 is 7,208.
  struct Case { const TGestureSet& Set; int MultiFinger, HoldTime, SwipeConsecTime, SwipeConsecDist, HoldScroll; };
  const Case cases[] = {{TSettingsModel::FGestureValuesDemo, 7, 300, 150, 25, 0},
                        {TSettingsModel::FGestureValuesDemoVariant, 15, 1000, 0, 2000, 60}};
  for (const Case& c : cases) {
    const TGestureSet& s = c.Set;
    EXPECT_EQ(s[0], 63);
    EXPECT_EQ(s[1], c.MultiFinger);
    EXPECT_EQ(s[2] * 256 + s[3], 100);     // tap time
    EXPECT_EQ(s[4] * 256 + s[5], 25);      // tap distance
    EXPECT_EQ(s[6] * 256 + s[7], c.HoldTime);
    EXPECT_EQ(s[8] * 256 + s[9], 200);     // swipe initial time
    EXPECT_EQ(s[10] * 256 + s[11], 25);    // swipe initial distance
    EXPECT_EQ(s[12] * 256 + s[13], c.SwipeConsecTime);
    EXPECT_EQ(s[14] * 256 + s[15], c.SwipeConsecDist);
    EXPECT_EQ(s[16], 23);                  // swipe angle
    EXPECT_EQ(s[17] * 256 + s[18], 50);    // scroll initial distance
    EXPECT_EQ(s[19], 37);                  // scroll angle
    EXPECT_EQ(s[20] * 256 + s[21], 50);    // zoom initial distance
    EXPECT_EQ(s[22] * 256 + s[23], 5);     // zoom consecutive distance
    EXPECT_EQ(s[24], c.HoldScroll);
  }
  // The exact arrays, so a change to any byte of either demo set is caught.
  EXPECT_EQ(TSettingsModel::FGestureValuesDemo,
            (TGestureSet{63, 7, 0, 100, 0, 25, 1, 44, 0, 200, 0, 25, 0, 150, 0, 25, 23, 0, 50, 37, 0, 50, 0, 5, 0}));
  EXPECT_EQ(TSettingsModel::FGestureValuesDemoVariant,
            (TGestureSet{63, 15, 0, 100, 0, 25, 3, 232, 0, 200, 0, 25, 0, 0, 7, 208, 23, 0, 50, 37, 0, 50, 0, 5, 60}));
}

TEST(GestureDemo, DemoSetIsShownWrittenAndTakenAsBaselineThenTheUserSetReturns) {
  for (const TChipVariant& variant : {kKTP830, kVandor}) {
    TSettingsModel m;
    m.SetVariant(variant);
    // The user set differs from both demo sets; tap time 0,90 makes 90, which the reset must show
    // again.
    const TGestureSet user = {0x21, 0x01, 0, 90, 0, 20, 1, 0, 0, 150, 0, 30, 0, 100, 0, 30, 10, 0, 40, 20, 0, 40, 0, 4,
                              0};
    m.FPrevGestureValues = user;
    m.SetGestureValues(user);
    std::vector<TGestureSet> written;
    // Records what the model holds at the moment of each write and reports success.
    auto write = [&] { written.push_back(m.FGestureValues); return true; };

    ASSERT_TRUE(m.SetGestureValuesDemo(write));
    // The demo set is chosen by Proj_Vandor, so KTP830 gets the plain demo. Comparing addresses
    // proves DemoGestureSet returns the static object itself.
    const TGestureSet& demo = variant.Proj_Vandor ? TSettingsModel::FGestureValuesDemoVariant
                                                  : TSettingsModel::FGestureValuesDemo;
    EXPECT_EQ(&m.DemoGestureSet(), &demo);
    // The demo saves the user set in FGestureValuesTemp, shows the demo, writes it once and takes
    // it as the baseline, so nothing is pending.
    EXPECT_EQ(m.FGestureValuesTemp, user);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], demo);
    EXPECT_EQ(m.FGestureValues, demo);
    EXPECT_EQ(m.FPrevGestureValues, demo);
    EXPECT_FALSE(m.FGestureSetupChanged);

    // The reset writes the saved user set, takes it as the baseline again and shows it in the
    // controls.
    ASSERT_TRUE(m.ResetGestureValues(write));
    EXPECT_EQ(written.back(), user);
    EXPECT_EQ(m.FPrevGestureValues, user);
    EXPECT_EQ(Shown(m, "TapTimeSpin"), 90);
  }
}

TEST(GestureDemo, FailedWriteShowsTheErrorAndLeavesTheBaseline) {
  TSettingsModel m;
  RecordingPrompt prompt;
  m.Prompt = &prompt;
  const TGestureSet user = {0x3F, 0x07, 0, 50, 0, 10, 0, 200, 0, 100, 0, 10, 0, 50, 0, 10, 30, 0, 60, 30, 0, 60, 0, 6,
                            0};
  m.FPrevGestureValues = user;
  m.SetGestureValues(user);
  // The write callback fails, so the demo returns false and raises one error dialog.
  EXPECT_FALSE(m.SetGestureValuesDemo([] { return false; }));
  ASSERT_EQ(prompt.Messages.size(), 1u);
  EXPECT_EQ(prompt.Messages[0], "Error updating Gestures");
  // The baseline keeps the user set after the failure, and FGestureValuesTemp still holds it for a
  // later reset.
  EXPECT_EQ(m.FPrevGestureValues, user);
  EXPECT_EQ(m.FGestureValuesTemp, user);
  // The controls already show the demo: tap time 0,100 makes 100, which is not the user's 50.
  EXPECT_EQ(Shown(m, "TapTimeSpin"), 100);  // the demo set is shown
}
