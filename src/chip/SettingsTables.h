#pragma once
// The settings groups as data: for every group its entries, register blocks and file names,
// and for every field of a group where it lives in the entries, which control edits it, the
// control's range and initial value, and how the value is shown. The settings model, the
// settings window, the settings files and the hex export are all driven by these tables.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TSettingsGroup : uint8_t {
  Streaming,   // the stream set-up word FCurSetup
  GUI,
  SysControl,
  ATI,
  Filters,
  XY,
  HW,
  Thresholds,
  Timings,
  Gestures,
  Channels,
  AcChannels,
  SnapCh,
  Comp,
  TouchThr,
  ATIC,
};
inline constexpr int kSettingsGroupCount = 16;

// Storage of a group's entries.
enum class TEntryType : uint8_t {
  Int32,        // a 32-bit integer (tool preferences, the stream set-up word, compensation)
  Byte,         // one register byte, 0 to 255
  Int16,        // a 16-bit integer holding a register byte; signed where its field says so
};

// Where a field lives in its group's entries.
enum class TFieldKind : uint8_t {
  Value,        // the whole entry
  Pair16,       // entries e (high byte) and e + 1 (low byte)
  Bits,         // BitCount bits from BitLow of entry e
  SignedByte,   // the low byte of entry e read as -128 to 127
  Kept,         // no control: written back as last set from the chip or a file
  Command,      // a one-shot command bit sent by a button, never taken from a control
};

enum class TControlKind : uint8_t {
  None,
  CheckBox,       // Checked
  RadioButtons,   // Checked; the Partner button is checked when this one is not
  SpinEdit,       // Value
  ComboBox,       // Value = item index
  RadioGroup,     // Value = item index
  EnableRadio,    // Value = item index, item 0 "Enable" sets the bit, item 1 "Disable" clears it
  Button,         // sends a command bit
  GridFlag,       // a per-channel flag of the channel grid
  GridText,       // a per-channel decimal text of the channel grid
};

// Computed text of the label next to a control.
enum class TDisplay : uint8_t {
  Plain,          // no computed label
  ReportRateHz,   // 1000 / value, rounded half to even, " Hz"
  LP1Timeout,     // value x 20 s as "<min>min <s>s"
  PalmTimeout,    // "= " value x 32 "ms"
  Angle64Tan,     // " = " arctan(value / 64) in degrees, 4 significant digits, "°"
};

// Which chips or firmware variants a field, or a variant-dependent control, belongs to.
enum class TVariantRule : uint8_t {
  All,
  VandorOnly,     // field is 0 for all other firmware
  NotVandor,      // field is 0 for the Vandor firmware
  RxToTxChips,    // KTP820, KTP830 or Quell; the field is kept as set for all other chips
  NotKTP830,
};

// The chip and firmware variant found by the firmware check.
struct TChipVariant {
  bool KTP810 = false;
  bool KTP820 = false;
  bool KTP830 = false;
  bool Proj_Vandor = false;
  bool Proj_Quell = false;
};

bool RuleApplies(TVariantRule Rule, const TChipVariant& Variant);
// True when a field whose rule does not apply keeps its value (instead of being cleared).
bool RuleKeepsWhenInactive(TVariantRule Rule);

// The channel grid's per-cell arrays that the per-channel groups are edited in.
enum class TGridArray : uint8_t { None, AcChDisabled, Snap, Thr, AtiC, Comp };

struct TSettingsField {
  int Entry = 0;
  TFieldKind Kind = TFieldKind::Value;
  int BitLow = 0;
  int BitCount = 0;
  std::string Control{};            // control name; empty for kept entries
  TControlKind ControlKind = TControlKind::None;
  int Min = 0;                    // range and initial value as shown to the user
  int Max = 255;
  int Initial = 0;
  std::string Meaning{};
  std::string Caption{};            // caption of the control or its group box
  std::string Unit{};               // unit text next to the control
  std::vector<std::string> Items{}; // combo box and radio group items, index = item
  TDisplay Display = TDisplay::Plain;
  std::string Label{};              // label showing the computed display text
  std::string Track{};              // slider paired with the spin
  std::string Partner{};            // a second control showing the same value (RadioButtons: its inverse)
  TVariantRule Variant = TVariantRule::All;
  bool Inverted = false;          // the control shows 1 for a clear bit and 0 for a set bit
  int ItemOffset = 0;             // control value = value - ItemOffset (count combos: item = count - 1)
  bool Hidden = false;            // the control (or its group box) is never shown
  TGridArray Grid = TGridArray::None;
  int Cell = -1;                  // channel index tx * 10 + rx of a grid field

  int Mask() const { return (1 << BitCount) - 1; }
  bool HasControl() const { return Kind != TFieldKind::Kept && Kind != TFieldKind::Command; }
};

// A run of consecutive registers holding entries FirstEntry .. FirstEntry + Count - 1.
struct TRegisterBlock {
  std::string_view Start;   // named register ("adr_LPATIC")
  int FirstEntry;
  int Count;
};

struct TGroupDescriptor {
  TSettingsGroup Group;
  std::string_view Name;           // settings-file section
  std::string_view KeyPrefix;      // settings-file key prefix ("Setup", "Active", "Value")
  int Entries;
  TEntryType EntryType;
  std::string_view CurrentArray;   // names as the window knows them
  std::string_view BaselineArray;
  std::string_view ChangedFlag;
  std::string_view GetOperation;
  std::string_view SetOperation;
  std::vector<TRegisterBlock> Blocks;   // empty: the group never reaches the chip
  std::vector<TSettingsField> Fields;

  bool OnChip() const { return !Blocks.empty(); }
};

const TGroupDescriptor& GroupDescriptor(TSettingsGroup Group);
// All groups in declaration order.
const std::array<TSettingsGroup, kSettingsGroupCount>& AllSettingsGroups();
// The order in which Undo and ResetDefault visit the groups.
const std::array<TSettingsGroup, kSettingsGroupCount>& UndoOrder();
// The order in which a settings image read from the chip is applied to the groups.
std::span<const TSettingsGroup> ImageApplyOrder();

// Controls shown or enabled only for some chips or firmware variants.
struct TVariantControlRule {
  std::string_view Control;
  bool Enabling;            // true: the rule sets Enabled, false: Visible
  TVariantRule Rule;
};
std::span<const TVariantControlRule> VariantControlRules();

// Controls enabled only while another control of the same group holds a given value.
struct TEnableRule {
  TSettingsGroup Group;
  std::string_view Target;
  std::string_view Source;
  int SourceValue;
};
std::span<const TEnableRule> EnableRules();

// Text of a computed label for a shown value.
std::string DisplayText(TDisplay Display, int Value);

// Channel grid geometry of the per-channel groups.
inline constexpr int kGridTxs = 15;
inline constexpr int kGridRxs = 10;
inline constexpr int kGridChannels = kGridTxs * kGridRxs;
