/*
 * Converts settings groups between three forms: arrays of int entries, the named controls and
 * channel-grid cells that edit them, and the chip's settings image in bytes. Each field in a
 * group's descriptor gives its entry, kind and control. ExtractFieldValue and InsertFieldValue
 * move a value between the entries and the field's place, and ReadFieldControl and
 * WriteFieldControl move it between a value and the control. ShowGroupEntries and TakeGroupEntries
 * apply these to a whole group. TSettingsImageLayout resolves every entry's byte offset once from
 * register addresses, and ImageToEntries and EntriesToImage then copy bytes through those offsets.
 */
#include "chip/SettingsGroups.h"

#include <algorithm>
#include <cassert>
#include <charconv>

// ---- Channel grid cells ---------------------------------------------------------------------

TChannelGridCells::TChannelGridCells() { SetCounts(kGridTxs, kGridRxs); }

// Only the in-use and disabled masks change here; the snap flags, channel-disabled flags and text
// cells keep their contents, and GridFinalDisabled stays stale until UpdateFinalDisabled runs.
void TChannelGridCells::SetCounts(int TxCount, int RxCount) {
  for (int t = 0; t < kGridTxs; ++t)
    for (int r = 0; r < kGridRxs; ++r) {
      // Example: with TxCount 3 and RxCount 5, cell [2][4] is in use, while [3][0] and [0][5] are
      // disabled.
      GridTotal[t][r] = t < TxCount && r < RxCount;
      GridDisabled[t][r] = !GridTotal[t][r];
    }
}

// Call this after SetCounts or after any change to GridAcChDisabled, because GridFinalDisabled is
// only a stored OR of the two masks.
void TChannelGridCells::UpdateFinalDisabled() {
  for (int t = 0; t < kGridTxs; ++t)
    for (int r = 0; r < kGridRxs; ++r) GridFinalDisabled[t][r] = GridDisabled[t][r] || GridAcChDisabled[t][r];
}

// Cells are numbered row by row: Cell / kGridRxs is the Tx row and Cell % kGridRxs the Rx column,
// so Cell = tx * kGridRxs + rx.
bool& TChannelGridCells::Flag(TGridArray Array, int Cell) {
  // Any array other than Snap selects GridAcChDisabled; only a debug build's assert catches a
  // wrong array.
  auto& cells = Array == TGridArray::Snap ? GridSnap : GridAcChDisabled;
  assert(Array == TGridArray::Snap || Array == TGridArray::AcChDisabled);
  return cells[Cell / kGridRxs][Cell % kGridRxs];
}

// Reuses the non-const overload, only reads through the returned reference and returns the flag by
// value.
bool TChannelGridCells::Flag(TGridArray Array, int Cell) const {
  return const_cast<TChannelGridCells*>(this)->Flag(Array, Cell);
}

std::string& TChannelGridCells::Text(TGridArray Array, int Cell) {
  // Thr and AtiC select their own buffers; every other array falls through to GridComp.
  auto& cells = Array == TGridArray::Thr ? GridThr : Array == TGridArray::AtiC ? GridAtiC : GridComp;
  assert(Array == TGridArray::Thr || Array == TGridArray::AtiC || Array == TGridArray::Comp);
  return cells[Cell / kGridRxs][Cell % kGridRxs];
}

const std::string& TChannelGridCells::Text(TGridArray Array, int Cell) const {
  return const_cast<TChannelGridCells*>(this)->Text(Array, Cell);
}

// ---- Fields ---------------------------------------------------------------------------------

int ExtractFieldValue(const TSettingsField& Field, std::span<const int> Entries) {
  // Every kind reads Entries[Field.Entry], so Field.Entry must index Entries; Pair16 also reads
  // the entry after it.
  const int entry = Entries[Field.Entry];
  switch (Field.Kind) {
    // Example: entries 0x01 and 0x2C give 1 * 256 + 44 = 300.
    case TFieldKind::Pair16: return (entry & 0xFF) * 256 + (Entries[Field.Entry + 1] & 0xFF);
    case TFieldKind::Bits:
    // Example: with BitLow 2 and a 2-bit mask, entry 0x0D gives (0x0D >> 2) & 3 = 3.
    case TFieldKind::Command: return (entry >> Field.BitLow) & Field.Mask();
    // Reads the low byte as two's complement, so 0xFB gives -5.
    case TFieldKind::SignedByte: return static_cast<int8_t>(entry & 0xFF);
    case TFieldKind::Value:
    case TFieldKind::Kept: return entry;
  }
  // Reached only for a Kind outside the listed enumerators; the whole entry is returned.
  return entry;
}

void InsertFieldValue(const TSettingsField& Field, int Value, std::span<int> Entries) {
  int& entry = Entries[Field.Entry];
  switch (Field.Kind) {
    case TFieldKind::Pair16:
      // Example: 300 splits into 1 in the high entry and 44 in the entry after it.
      entry = (Value >> 8) & 0xFF;
      Entries[Field.Entry + 1] = Value & 0xFF;
      return;
    case TFieldKind::Bits:
    case TFieldKind::Command: {
      const int mask = Field.Mask() << Field.BitLow;
      // Only the field's bits change, and Value is cut to the mask: with mask 3 at BitLow 2, entry
      // 0xFF and Value 1 give (0xFF & ~0x0C) | 0x04 = 0xF7.
      entry = (entry & ~mask) | ((Value << Field.BitLow) & mask);
      return;
    }
    case TFieldKind::SignedByte:
    case TFieldKind::Value:
    // A negative signed byte stays negative in the entry; EntriesToImage and GroupEntriesEqual use
    // only its low byte.
    case TFieldKind::Kept: entry = Value; return;
  }
}

// std::clamp expects Min to be no greater than Max.
int ClampToField(const TSettingsField& Field, int Value) { return std::clamp(Value, Field.Min, Field.Max); }

namespace {

// Only a complete decimal number counts: empty text, a leading plus sign or space, any trailing
// character, and a value out of int range all give 0.
int ParseDecimal(const std::string& Text) {
  int value = 0;
  const char* end = Text.data() + Text.size();
  auto [ptr, ec] = std::from_chars(Text.data(), end, value);
  return ec == std::errc() && ptr == end ? value : 0;
}

// Value of the field as the control holds it (item index, check state, inverted bit).
int ToControl(const TSettingsField& Field, int Value) {
  // An inverted field shows the opposite state: a nonzero value clears the check and 0 sets it.
  if (Field.Inverted) return Value ? 0 : 1;
  // Example: with ItemOffset 1, the value 3 selects item index 2.
  return Value - Field.ItemOffset;
}

int FromControl(const TSettingsField& Field, int ControlValue) {
  if (Field.Inverted) return ControlValue ? 0 : 1;
  return ControlValue + Field.ItemOffset;
}

bool UsesChecked(TControlKind Kind) { return Kind == TControlKind::CheckBox || Kind == TControlKind::RadioButtons; }

// Grid fields read the cell given by Field.Grid and Field.Cell. Check boxes and radio buttons give
// their check state as 1 or 0, and every other kind gives the control's number.
int RawControlValue(const TSettingsField& Field, const TControlStates& Controls, const TChannelGridCells& Grid) {
  switch (Field.ControlKind) {
    case TControlKind::GridFlag: return Grid.Flag(Field.Grid, Field.Cell) ? 1 : 0;
    case TControlKind::GridText: return ParseDecimal(Grid.Text(Field.Grid, Field.Cell));
    default: break;
  }
  return UsesChecked(Field.ControlKind) ? (Controls.IsChecked(Field.Control) ? 1 : 0) : Controls.Number(Field.Control);
}

void SetControl(TControlStates& Controls, const std::string& Name, TControlKind Kind, int ControlValue) {
  if (UsesChecked(Kind))
    Controls.SetChecked(Name, ControlValue != 0);
  else
    Controls.SetValue(Name, ControlValue);
}

}  // namespace

int ReadFieldControl(const TSettingsField& Field, const TControlStates& Controls, const TChannelGridCells& Grid) {
  // The clamp comes after the offset or inversion is undone, so an out-of-range control still
  // yields a value in Min..Max.
  return ClampToField(Field, FromControl(Field, RawControlValue(Field, Controls, Grid)));
}

void WriteFieldControl(const TSettingsField& Field, int Value, TControlStates& Controls, TChannelGridCells& Grid) {
  const int shown = ToControl(Field, Value);
  switch (Field.ControlKind) {
    case TControlKind::GridFlag: Grid.Flag(Field.Grid, Field.Cell) = shown != 0; return;
    case TControlKind::GridText: Grid.Text(Field.Grid, Field.Cell) = std::to_string(shown); return;
    default: break;
  }
  SetControl(Controls, Field.Control, Field.ControlKind, shown);
  if (Field.Partner.empty()) return;
  // A radio-button partner is the other button of the pair and takes the opposite state; partners
  // of other kinds show the same value.
  const int partner = Field.ControlKind == TControlKind::RadioButtons ? !shown : shown;
  SetControl(Controls, Field.Partner, Field.ControlKind, partner);
}

// ---- Groups ---------------------------------------------------------------------------------

void ShowGroupEntries(const TGroupDescriptor& Group, std::span<const int> Entries, TControlStates& Controls,
                      TChannelGridCells& Grid) {
  assert(static_cast<int>(Entries.size()) == Group.Entries);
  // Fields without a control are skipped. Values are clamped before they are shown, so the
  // controls can differ from out-of-range entries.
  for (const TSettingsField& field : Group.Fields)
    if (field.HasControl())
      WriteFieldControl(field, ClampToField(field, ExtractFieldValue(field, Entries)), Controls, Grid);
}

void TakeGroupEntries(const TGroupDescriptor& Group, const TChipVariant& Variant, const TControlStates& Controls,
                      const TChannelGridCells& Grid, std::span<int> Entries) {
  assert(static_cast<int>(Entries.size()) == Group.Entries);
  // Rebuilt in a zeroed buffer rather than in place, so kept fields still read their old values
  // from Entries while other fields are written.
  std::array<int, 160> fresh{};  // the largest group has 151 entries
  assert(Entries.size() <= fresh.size());
  const std::span<int> taken(fresh.data(), Entries.size());
  for (const TSettingsField& field : Group.Fields) {
    // Command fields are never stored, so their bits stay 0 unless another field writes them.
    if (field.Kind == TFieldKind::Command) continue;
    const bool applies = RuleApplies(field.Variant, Variant);
    // Kept fields, and inactive fields whose variant rule keeps them, copy their old value. Active
    // fields take the clamped control value, and inactive fields that are not kept stay 0. Where
    // fields share bits, the later field in the list wins.
    if (field.Kind == TFieldKind::Kept || (!applies && RuleKeepsWhenInactive(field.Variant)))
      InsertFieldValue(field, ExtractFieldValue(field, Entries), taken);
    else if (applies)
      InsertFieldValue(field, ReadFieldControl(field, Controls, Grid), taken);
  }
  std::copy(taken.begin(), taken.end(), Entries.begin());
}

bool GroupEntriesEqual(const TGroupDescriptor& Group, std::span<const int> A, std::span<const int> B) {
  if (A.size() != B.size()) return false;
  // On-chip groups compare only the low byte, which is what EntriesToImage writes. Other groups
  // compare whole ints, so -5 and 251 differ there.
  const int mask = Group.OnChip() ? 0xFF : ~0;
  for (size_t k = 0; k < A.size(); ++k)
    if ((A[k] & mask) != (B[k] & mask)) return false;
  return true;
}

// Every field control holds a number or a check state, as its kind says.
static void DeclareSettingsControls(TControlStates& Controls) {
  for (TSettingsGroup group : AllSettingsGroups())
    for (const TSettingsField& field : GroupDescriptor(group).Fields) {
      // Nothing is declared for grid fields, for fields without a control, or for None and Button
      // kinds. A partner takes the field's value kind, and a slider always holds a number.
      if (field.Control.empty() || !field.HasControl() || field.Grid != TGridArray::None) continue;
      if (field.ControlKind == TControlKind::None || field.ControlKind == TControlKind::Button) continue;
      const TValueKind Kind = UsesChecked(field.ControlKind) ? TValueKind::Check : TValueKind::Number;
      Controls.Declare(field.Control, Kind);
      if (!field.Partner.empty()) Controls.Declare(field.Partner, Kind);
      if (!field.Track.empty()) Controls.Declare(field.Track, TValueKind::Number);
    }
}

void CreateSettingsControls(TControlStates& Controls, TChannelGridCells& Grid) {
  // Declaring comes first, so each control has its value kind before any value, caption or
  // visibility is set.
  DeclareSettingsControls(Controls);
  for (TSettingsGroup group : AllSettingsGroups())
    for (const TSettingsField& field : GroupDescriptor(group).Fields) {
      if (field.Control.empty()) continue;
      // Grid fields get only their cell written; the next line skips the caption and visibility,
      // which belong to named controls.
      if (field.HasControl()) WriteFieldControl(field, field.Initial, Controls, Grid);
      if (field.Grid != TGridArray::None) continue;
      if (!field.Caption.empty()) Controls.SetCaption(field.Control, field.Caption);
      Controls.SetVisible(field.Control, !field.Hidden);
      // The label shows the initial value in the field's display form.
      if (!field.Label.empty()) Controls.SetCaption(field.Label, DisplayText(field.Display, field.Initial));
    }
}

// ---- Settings image -------------------------------------------------------------------------

bool TSettingsImageLayout::Resolve(const TAddressLookup& Lookup, int AdrSystemControl0) {
  // Cleared first so that every failed return leaves the layout unresolved; the earlier offsets
  // stay until a complete success replaces them.
  FResolved = false;
  auto offsetOf = [&](std::string_view Name, int Length) -> std::optional<int> {
    const std::optional<int> address = Lookup(Name);
    if (!address) return std::nullopt;
    // Example: with AdrSystemControl0 at 1000, a 4-byte block at 1050 has offset 50 and fits,
    // because 54 <= 676. A block at 990 (offset -10) or at 1674 (end 678) is rejected.
    const int offset = *address - AdrSystemControl0;
    if (offset < 0 || offset + Length > kImageLength) return std::nullopt;
    return offset;
  };

  std::array<std::vector<int>, kSettingsGroupCount> offsets;
  for (TSettingsGroup group : AllSettingsGroups()) {
    const TGroupDescriptor& descriptor = GroupDescriptor(group);
    // Groups that never reach the chip keep an empty offset list.
    if (!descriptor.OnChip()) continue;
    std::vector<int>& entries = offsets[static_cast<size_t>(group)];
    entries.assign(descriptor.Entries, -1);
    for (const TRegisterBlock& block : descriptor.Blocks) {
      const std::optional<int> start = offsetOf(block.Start, block.Count);
      if (!start) return false;
      // Each block maps Count consecutive entries, starting at FirstEntry, onto consecutive image
      // bytes; one unresolved block aborts the whole resolve.
      for (int k = 0; k < block.Count; ++k) entries[block.FirstEntry + k] = *start + k;
    }
  }
  const std::optional<int> nonVol = offsetOf("adr_ATICAdjustStart", kNonVolLength);
  const std::optional<int> version = offsetOf("adr_CustomerSettingsVersion", kVersionLength);
  if (!nonVol || !version) return false;

  FOffsets = std::move(offsets);
  FNonVolOffset = *nonVol;
  FVersionOffset = *version;
  FResolved = true;
  return true;
}

std::span<const int> TSettingsImageLayout::Offsets(TSettingsGroup Group) const {
  return FOffsets[static_cast<size_t>(Group)];
}

void ImageToEntries(std::span<const uint8_t> Image, std::span<const int> Offsets, std::span<int> Entries) {
  assert(Offsets.size() == Entries.size());
  // Image bytes are unsigned, so each entry becomes 0..255 and a signed field reads back as its
  // byte value.
  for (size_t k = 0; k < Offsets.size(); ++k) Entries[k] = Image[Offsets[k]];
}

void EntriesToImage(std::span<const int> Entries, std::span<const int> Offsets, std::span<uint8_t> Image) {
  assert(Offsets.size() == Entries.size());
  // Only the listed offsets are written, and the & 0xFF turns a signed -5 into 251.
  for (size_t k = 0; k < Offsets.size(); ++k) Image[Offsets[k]] = static_cast<uint8_t>(Entries[k] & 0xFF);
}
