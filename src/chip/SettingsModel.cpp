/*
 * Keeps two arrays for each settings group: the current values the controls show and a baseline
 * they are compared against. It moves values between controls, change flags and the settings
 * image. SetGroup pushes data into the current array and the controls under a quiet scope, then
 * updates sliders, runs per-group side effects (channel counts, grid masks, slider maxima) and
 * refreshes labels and enable states. GetGroup and ControlChanged go the other way when the user
 * edits. UpdateChanged compares current with baseline; AcceptGroup, RevertGroup and ResetDefault
 * copy between the two, and ImageToBaselines fills the baselines from chip bytes for
 * SetAllFromBaselines to show.
 */
#include "chip/SettingsModel.h"

#include <algorithm>
#include <cassert>
#include <map>

namespace {

using G = TSettingsGroup;

// Returns the first field of the group whose Control matches; only a debug build's assert catches
// an unknown name.
const TSettingsField& FieldOf(TSettingsGroup Group, std::string_view Control) {
  const auto& fields = GroupDescriptor(Group).Fields;
  auto it = std::find_if(fields.begin(), fields.end(), [&](const TSettingsField& f) { return f.Control == Control; });
  assert(it != fields.end());
  return *it;
}

// The word is big-endian: Entries[High] is the high byte, so entries 0x02 and 0x10 give 0x0210.
uint16_t Word(std::span<const int> Entries, int High) {
  return static_cast<uint16_t>((Entries[High] & 0xFF) << 8 | (Entries[High + 1] & 0xFF));
}

// A control's field and group, slider names included.
struct TControlField {
  TSettingsGroup Group;
  const TSettingsField* Field;
};

// Built once, on the first call, from every field that has a control. The spin, its partner and
// its slider all map to the same field, and emplace keeps the first mapping when two fields share
// a name.
const std::map<std::string, TControlField, std::less<>>& ControlFields() {
  static const std::map<std::string, TControlField, std::less<>> fields = [] {
    std::map<std::string, TControlField, std::less<>> m;
    for (TSettingsGroup group : AllSettingsGroups())
      for (const TSettingsField& field : GroupDescriptor(group).Fields) {
        if (!field.HasControl() || field.Control.empty()) continue;
        m.emplace(field.Control, TControlField{group, &field});
        if (!field.Partner.empty()) m.emplace(field.Partner, TControlField{group, &field});
        if (!field.Track.empty()) m.emplace(field.Track, TControlField{group, &field});
      }
    return m;
  }();
  return fields;
}

// The ATI page's global ATI C: a spin and slider showing the Channels page's nominal ATI C.
constexpr const char* kATICGloSpin = "ATICGloSpin";
constexpr const char* kATICGloTrack = "ATICGloTrack";
constexpr const char* kATICNomSpin = "ATICNomSpin";

// Caption for RxToTxLabel; SetVariant uses the second legend when the variant sets KTP830.
constexpr const char* kRxToTxLegend = " Tx2    Tx3    Tx4    Tx5    Tx6    Tx7    Tx8    Tx9";
constexpr const char* kRxToTxLegendKTP830 = "Tx9    Tx10  Tx11  Tx12  Tx13  Tx14     -       -";

}  // namespace

// TargTrTrack, TargLPTrack, SnapThrTrack and MaxCountTrack get at least their fixed maximum and
// stretch to Value when it is larger. Example: a value above kWideTrackMax on TargTrTrack becomes
// that slider's maximum. Every other slider ends at the field's Max.
int TrackMaximum(std::string_view Track, int Value, int FieldMax) {
  if (Track == "TargTrTrack" || Track == "TargLPTrack" || Track == "SnapThrTrack")
    return Value > kWideTrackMax ? Value : kWideTrackMax;
  if (Track == "MaxCountTrack") return Value > kMaxCountTrackMax ? Value : kMaxCountTrackMax;
  return FieldMax;
}

// Every control gets its initial value before the sliders, the global ATI C pair, labels and
// enable states are synchronised from those values. The variant rules run last, so their
// visibility overrides the per-field Hidden flags.
TSettingsModel::TSettingsModel(int MaxTxs, int MaxRxs) : TempMaxTx(MaxTxs), TempMaxRx(MaxRxs) {
  CreateSettingsControls(Controls, Grid);
  // The set/clear error panel starts hidden and is shown only by the Thresholds refresh.
  Controls.SetVisible("SetClearErrorPanel", false);
  Controls.SetCaption("SetClearErrorLabel", kSetClearErrorText);
  Controls.SetCaption("SetClearAdviceLabel", kSetClearAdviceText);
  for (TSettingsGroup group : AllSettingsGroups())
    for (const TSettingsField& field : GroupDescriptor(group).Fields) FollowSpin(field);
  FollowATICGloSpin();
  for (TSettingsGroup group : AllSettingsGroups()) RefreshDependentControls(group);
  SetVariant(FVariant);
}

void TSettingsModel::SetVariant(const TChipVariant& Variant) {
  FVariant = Variant;
  // Depending on Enabling, each rule enables or shows its control exactly when the rule applies to
  // the new variant; controls that no rule names keep their state.
  for (const TVariantControlRule& rule : VariantControlRules()) {
    const std::string name(rule.Control);
    if (rule.Enabling)
      Controls.SetEnabled(name, RuleApplies(rule.Rule, FVariant));
    else
      Controls.SetVisible(name, RuleApplies(rule.Rule, FVariant));
  }
  Controls.SetCaption("RxToTxLabel", FVariant.KTP830 ? kRxToTxLegendKTP830 : kRxToTxLegend);
}

// ---- Named operations -------------------------------------------------------------------------

void TSettingsModel::GetStreamingSetup() { GetGroup(G::Streaming); }
// Streaming has a single entry, so Data is passed as a one-element span.
void TSettingsModel::SetStreamingSetup(int Data) { SetGroup(G::Streaming, std::span<const int>(&Data, 1)); }
void TSettingsModel::GetSetupCheckStates() { GetGroup(G::GUI); }
void TSettingsModel::SetSetupCheckStates(std::span<const int> Data) { SetGroup(G::GUI, Data); }
void TSettingsModel::GetControlCheckStates() { GetGroup(G::SysControl); }
void TSettingsModel::SetControlCheckStates(std::span<const int> Data) { SetGroup(G::SysControl, Data); }
void TSettingsModel::GetATIValues() { GetGroup(G::ATI); }
void TSettingsModel::SetATIValues(std::span<const int> Data) { SetGroup(G::ATI, Data); }
void TSettingsModel::GetFilterValues() { GetGroup(G::Filters); }
void TSettingsModel::SetFilterValues(std::span<const int> Data) { SetGroup(G::Filters, Data); }
void TSettingsModel::GetXYValues() { GetGroup(G::XY); }
void TSettingsModel::SetXYValues(std::span<const int> Data) { SetGroup(G::XY, Data); }
void TSettingsModel::GetHWValues() { GetGroup(G::HW); }
void TSettingsModel::SetHWValues(std::span<const int> Data) { SetGroup(G::HW, Data); }
void TSettingsModel::GetThrValues() { GetGroup(G::Thresholds); }
void TSettingsModel::SetThrValues(std::span<const int> Data) { SetGroup(G::Thresholds, Data); }
// False when the idle timeout was refused and the timings were not read.
bool TSettingsModel::GetTimValues() { return GetGroup(G::Timings); }
void TSettingsModel::SetTimValues(std::span<const int> Data) { SetGroup(G::Timings, Data); }
void TSettingsModel::GetGestureValues() { GetGroup(G::Gestures); }
void TSettingsModel::SetGestureValues(std::span<const int> Data) { SetGroup(G::Gestures, Data); }
void TSettingsModel::GetChValues() { GetGroup(G::Channels); }
void TSettingsModel::SetChValues(std::span<const int> Data) { SetGroup(G::Channels, Data); }
void TSettingsModel::GetAcChValues() { GetGroup(G::AcChannels); }
void TSettingsModel::SetAcChValues(std::span<const int> Data) { SetGroup(G::AcChannels, Data); }
void TSettingsModel::GetSnapChValues() { GetGroup(G::SnapCh); }
void TSettingsModel::SetSnapChValues(std::span<const int> Data) { SetGroup(G::SnapCh, Data); }
void TSettingsModel::GetCompValues() { GetGroup(G::Comp); }
void TSettingsModel::SetCompValues(std::span<const int> Data) { SetGroup(G::Comp, Data); }
void TSettingsModel::GetTThrValues() { GetGroup(G::TouchThr); }
void TSettingsModel::SetTThrValues(std::span<const int> Data) { SetGroup(G::TouchThr, Data); }
void TSettingsModel::GetAtiCValues() { GetGroup(G::ATIC); }
void TSettingsModel::SetAtiCValues(std::span<const int> Data) { SetGroup(G::ATIC, Data); }

// ---- Arrays by group --------------------------------------------------------------------------

std::span<int> TSettingsModel::Current(TSettingsGroup Group) {
  switch (Group) {
    // Streaming is a single int, exposed as a one-element span.
    case G::Streaming: return {&FCurSetup, 1};
    case G::GUI: return FCurSetupCheckStates;
    case G::SysControl: return FCurControlStates;
    case G::ATI: return FATIValues;
    case G::Filters: return FFilterValues;
    case G::XY: return FXYValues;
    case G::HW: return FHWValues;
    case G::Thresholds: return FThrValues;
    case G::Timings: return FTimValues;
    case G::Gestures: return FGestureValues;
    case G::Channels: return FChValues;
    case G::AcChannels: return FAcChValues;
    case G::SnapCh: return FSnapChValues;
    case G::Comp: return FCompValues;
    case G::TouchThr: return FTThrValues;
    case G::ATIC: return FAtiCValues;
  }
  // A Group outside the listed enumerators gives an empty span.
  return {};
}

std::span<int> TSettingsModel::Baseline(TSettingsGroup Group) {
  switch (Group) {
    case G::Streaming: return {&FPrevSetup, 1};
    case G::GUI: return FPrevSetupCheckStates;
    case G::SysControl: return FPrevControlStates;
    case G::ATI: return FPrevATIValues;
    case G::Filters: return FPrevFilterValues;
    case G::XY: return FPrevXYValues;
    case G::HW: return FPrevHWValues;
    case G::Thresholds: return FPrevThrValues;
    case G::Timings: return FPrevTimValues;
    case G::Gestures: return FPrevGestureValues;
    case G::Channels: return FPrevChValues;
    case G::AcChannels: return FPrevAcChValues;
    case G::SnapCh: return FPrevSnapChValues;
    case G::Comp: return FPrevCompValues;
    case G::TouchThr: return FPrevTThrValues;
    case G::ATIC: return FPrevAtiCValues;
  }
  return {};
}

std::span<const int> TSettingsModel::Current(TSettingsGroup Group) const {
  return const_cast<TSettingsModel*>(this)->Current(Group);
}

std::span<const int> TSettingsModel::Baseline(TSettingsGroup Group) const {
  return const_cast<TSettingsModel*>(this)->Baseline(Group);
}

// ---- Get and Set ------------------------------------------------------------------------------

bool TSettingsModel::GetGroup(TSettingsGroup Group) {
  // An idle timeout of 255 or more is refused before reading: the spin drops to 254 and the
  // Timings array keeps its old values.
  if (Group == G::Timings && IdleTimeoutRefused()) return false;
  TakeGroupEntries(GroupDescriptor(Group), FVariant, Controls, Grid, Current(Group));
  // Entries 28 and 29, high byte first, form the word sent to ALPRxSelectChanged on every read of
  // the channel group.
  if (Group == G::Channels) Notices.ALPRxSelectChanged.Notify(Word(FChValues, 28));
  RefreshDependentControls(Group);
  return true;
}

void TSettingsModel::SetGroup(TSettingsGroup Group, std::span<const int> Data) {
  // The quiet scope lasts the whole call, so the slider updates and side effects below also count
  // as data.
  const TControlStates::TQuiet Quiet(Controls);  // data, not an edit
  const std::span<int> current = Current(Group);
  assert(Data.size() == current.size());
  // Data may be the current array itself, and then the copy is skipped; the sizes must match,
  // which only the assert checks.
  if (Data.data() != current.data()) std::copy(Data.begin(), Data.end(), current.begin());
  // The controls show clamped values, but the current array keeps Data unclamped.
  ShowGroupEntries(GroupDescriptor(Group), current, Controls, Grid);
  if (Group != G::Comp && Group != G::TouchThr)  // no sliders among the per-channel values
    for (const TSettingsField& field : GroupDescriptor(Group).Fields) FollowSpin(field);
  if (Group == G::ATIC) FollowATICGloSpin();
  // AfterSet runs after the controls show the new data, because it reads its values back from
  // them.
  AfterSet(Group);
  RefreshDependentControls(Group);
  Notices.GroupSet.Notify(Group);
}

int TSettingsModel::ShownValue(TSettingsGroup Group, std::string_view Control) const {
  return ReadFieldControl(FieldOf(Group, Control), Controls, Grid);
}

void TSettingsModel::AfterSet(TSettingsGroup Group) {
  switch (Group) {
    case G::ATI:
      // The trackpad target shown on the ATI page becomes the maximum of the snap-threshold
      // slider.
      FTrackpadTarget = ShownValue(G::ATI, "TargTrSpin");
      SetTrackMaximum("SnapThrTrack", FTrackpadTarget);
      break;
    case G::Channels:
      // The counts are read from the combo boxes, so they are already clamped to the fields'
      // ranges.
      TempMaxRx = ShownValue(G::Channels, "RxChannelsComboBox");
      TempMaxTx = ShownValue(G::Channels, "TxChannelsComboBox");
      // Entries 28-29 and 30-31 hold the Rx and Tx select words, high byte first.
      PMRxSelect = Word(FChValues, 28);
      PMTxSelect = Word(FChValues, 30);
      // Only variants under the RxToTxChips rule take entry 32; for others KTP820RxToTx keeps its
      // previous value.
      if (RuleApplies(TVariantRule::RxToTxChips, FVariant)) KTP820RxToTx = static_cast<uint16_t>(FChValues[32] & 0xFF);
      Notices.ChannelCountsSet.Notify(TempMaxRx, TempMaxTx);
      Notices.ALPRxSelectChanged.Notify(PMRxSelect);
      // SetCounts changes the disabled mask, so the combined mask must be rebuilt right after it.
      Grid.SetCounts(TempMaxTx, TempMaxRx);
      Grid.UpdateFinalDisabled();
      break;
    case G::AcChannels:
      // ShowGroupEntries has just written the channel-disabled flags, so the grid is rebuilt from
      // the counts already held.
      Grid.SetCounts(TempMaxTx, TempMaxRx);
      Grid.UpdateFinalDisabled();
      break;
    default: break;
  }
}

void TSettingsModel::RefreshDependentControls(TSettingsGroup Group) {
  // Each label shows its field's current control value in the field's display form.
  for (const TSettingsField& field : GroupDescriptor(Group).Fields)
    if (!field.Label.empty())
      Controls.SetCaption(field.Label, DisplayText(field.Display, ReadFieldControl(field, Controls, Grid)));
  // A target is enabled exactly when its source control shows SourceValue; rules for other groups
  // are untouched.
  for (const TEnableRule& rule : EnableRules())
    if (rule.Group == Group)
      Controls.SetEnabled(std::string(rule.Target), ShownValue(Group, rule.Source) == rule.SourceValue);
  // The error panel appears when the touch set threshold is below the clear threshold.
  if (Group == G::Thresholds)
    Controls.SetVisible("SetClearErrorPanel",
                        ShownValue(Group, "TouchSetSpin") < ShownValue(Group, "TouchClearSpin"));
}

// ---- Sliders and single controls -------------------------------------------------------------

// A slider shows its spin: its own moves are no edits.
void TSettingsModel::SetTrackMaximum(const std::string& Track, int Max) {
  // std::max(Max, 0) keeps the clamp range valid even when Max is negative; the value is pulled
  // into 0..Max.
  const TControlStates::TQuiet Quiet(Controls);
  Controls.Update(Track, [&](TControlState& c) {
    c.Max = Max;
    c.Value = std::clamp(c.Value, 0, std::max(Max, 0));
  });
}

// The slider paired with the field's spin shows the spin's value; its maximum follows the value.
void TSettingsModel::FollowSpin(const TSettingsField& Field) {
  if (Field.Track.empty()) return;
  const int value = ReadFieldControl(Field, Controls, Grid);
  // The maximum comes from the spin's value, so the wide sliders stretch to show values above
  // their usual maximum.
  const int max = TrackMaximum(Field.Track, value, Field.Max);
  const TControlStates::TQuiet Quiet(Controls);
  Controls.Update(Field.Track, [&](TControlState& c) {
    c.Max = max;
    c.Value = std::clamp(value, 0, max);
  });
}

// The global slider takes the nominal ATI C field's maximum and the global spin's current number.
void TSettingsModel::FollowATICGloSpin() {
  const int value = Controls.Number(kATICGloSpin);
  const int max = FieldOf(G::ATIC, kATICNomSpin).Max;
  const TControlStates::TQuiet Quiet(Controls);
  Controls.Update(kATICGloTrack, [&](TControlState& c) {
    c.Max = max;
    c.Value = std::clamp(value, 0, max);
  });
}

// Returns the group that was re-read from its controls, or nothing for a name that is not a field
// control, partner or slider.
std::optional<TSettingsGroup> TSettingsModel::ControlChanged(const std::string& Name) {
  // The controls that follow this one are part of the same edit.
  const TControlStates::TQuiet Quiet(Controls);
  const TSettingsField& nominal = FieldOf(G::ATIC, kATICNomSpin);
  // The global ATI C pair is not a field. A slider move is copied to its spin, the spin's value is
  // clamped and copied to the nominal spin, and the call then repeats for the nominal spin, so the
  // ATIC group is read as if that spin had been edited.
  if (Name == kATICGloTrack || Name == kATICGloSpin) {
    if (Name == kATICGloTrack) Controls.SetValue(kATICGloSpin, Controls.Number(kATICGloTrack));
    Controls.SetValue(kATICNomSpin, ClampToField(nominal, Controls.Number(kATICGloSpin)));
    return ControlChanged(kATICNomSpin);
  }
  const auto& fields = ControlFields();
  const auto found = fields.find(Name);
  if (found == fields.end()) return std::nullopt;
  const auto [group, field] = found->second;
  // A slider move writes its clamped value into the spin, so the field is read from the spin
  // afterwards.
  if (Name == field->Track)
    Controls.SetValue(field->Control, ClampToField(*field, Controls.Number(field->Track)));
  // An edit of the nominal spin is copied back into the global spin and its slider.
  if (field->Control == kATICNomSpin) {
    Controls.SetValue(kATICGloSpin, ReadFieldControl(*field, Controls, Grid));
    FollowATICGloSpin();
  }
  // The field's own slider follows the spin, then the group is re-read and compared with its
  // baseline.
  FollowSpin(*field);
  ControlsChanged(group);
  return group;
}

bool TSettingsModel::IdleTimeoutRefused() {
  // For 255 and above, the error is shown and the spin drops to 254 under a quiet scope, so the
  // reset is not an edit itself.
  if (Controls.Number("IdleTimeoutSpin") < 255) return false;
  const TControlStates::TQuiet Quiet(Controls);  // the group is being read
  ShowError(kIdleTimeoutRefusedText);
  Controls.SetValue("IdleTimeoutSpin", 254);
  return true;
}

void TSettingsModel::ShowError(const char* Text) {
  // Without a Prompt the error is dropped without any message.
  if (Prompt) Prompt->MessageDlg(Text, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
}

// ---- Change tracking --------------------------------------------------------------------------

bool* TSettingsModel::ChangedFlag(TSettingsGroup Group) {
  switch (Group) {
    case G::Streaming: return &FStreamSetupChanged;
    case G::GUI: return &FSetupChecksChanged;
    // SysControl splits into two flags, entry 0 and the rest, so it has no single flag;
    // UpdateChanged, IsChanged and MarkChanged handle it before they dereference.
    case G::SysControl: return nullptr;
    case G::ATI: return &FATISetupChanged;
    case G::Filters: return &FFilterSetupChanged;
    case G::XY: return &FXYSetupChanged;
    case G::HW: return &FHWSetupChanged;
    case G::Thresholds: return &FThrSetupChanged;
    case G::Timings: return &FTimSetupChanged;
    case G::Gestures: return &FGestureSetupChanged;
    case G::Channels: return &FChSetupChanged;
    case G::AcChannels: return &FAcChSetupChanged;
    case G::SnapCh: return &FSnapChSetupChanged;
    case G::Comp: return &FCompSetupChanged;
    case G::TouchThr: return &FTThrSetupChanged;
    case G::ATIC: return &FAtiCSetupChanged;
  }
  return nullptr;
}

bool TSettingsModel::UpdateChanged(TSettingsGroup Group) {
  const TGroupDescriptor& descriptor = GroupDescriptor(Group);
  const std::span<const int> current = Current(Group);
  const std::span<const int> baseline = Baseline(Group);
  if (Group == G::SysControl) {
    // Entry 0 is compared alone and entries 1 onward form the second flag; for example, a change
    // in entry 3 sets only FCofControlChecksChanged.
    FSysControlChecksChanged = !GroupEntriesEqual(descriptor, current.first(1), baseline.first(1));
    FCofControlChecksChanged = !GroupEntriesEqual(descriptor, current.subspan(1), baseline.subspan(1));
  } else {
    *ChangedFlag(Group) = !GroupEntriesEqual(descriptor, current, baseline);
  }
  return IsChanged(Group);
}

bool TSettingsModel::IsChanged(TSettingsGroup Group) const {
  if (Group == G::SysControl) return FSysControlChecksChanged || FCofControlChecksChanged;
  return *const_cast<TSettingsModel*>(this)->ChangedFlag(Group);
}

bool TSettingsModel::AnyChanged() const {
  const auto& groups = AllSettingsGroups();
  // True as soon as any group, including either half of SysControl, differs from its baseline.
  return std::any_of(groups.begin(), groups.end(), [this](TSettingsGroup g) { return IsChanged(g); });
}

bool TSettingsModel::ControlsChanged(TSettingsGroup Group) {
  // The group is read from its controls first; when Timings is refused, the old entries are
  // compared instead.
  GetGroup(Group);
  return UpdateChanged(Group);
}

void TSettingsModel::AcceptGroup(TSettingsGroup Group) {
  const std::span<const int> current = Current(Group);
  // The baseline takes the current values, so the UpdateChanged call then clears the group's flag.
  std::copy(current.begin(), current.end(), Baseline(Group).begin());
  UpdateChanged(Group);
}

void TSettingsModel::TakeControlsAsBaseline(TSettingsGroup Group) {
  GetGroup(Group);
  AcceptGroup(Group);
}

void TSettingsModel::RevertGroup(TSettingsGroup Group) {
  // SetGroup copies the baseline into the current array and the controls, so the comparison
  // afterwards clears the flag.
  SetGroup(Group, Baseline(Group));
  UpdateChanged(Group);
}

void TSettingsModel::ResetDefault() {
  // Each group in UndoOrder reads its controls and makes them its baseline, so none of those
  // groups stays flagged.
  for (TSettingsGroup group : UndoOrder()) TakeControlsAsBaseline(group);
}

void TSettingsModel::MarkChanged(TSettingsGroup Group) {
  // Both SysControl flags are set, because the group has no single flag.
  if (Group == G::SysControl)
    FSysControlChecksChanged = FCofControlChecksChanged = true;
  else
    *ChangedFlag(Group) = true;
}

void TSettingsModel::TrackpadTargetApplied() {
  // Does the same as AfterSet for ATI: the shown target becomes the snap-threshold slider's
  // maximum.
  FTrackpadTarget = ShownValue(G::ATI, "TargTrSpin");
  SetTrackMaximum("SnapThrTrack", FTrackpadTarget);
}

void TSettingsModel::RevertChanged() {
  // Only flagged groups are reverted, in UndoOrder.
  for (TSettingsGroup group : UndoOrder())
    if (IsChanged(group)) RevertGroup(group);
}

// ---- Settings image ---------------------------------------------------------------------------

void TSettingsModel::ImageToBaselines(std::span<const uint8_t> Image, const TSettingsImageLayout& Layout) {
  // The layout must be resolved and the image must hold at least 676 bytes; only the debug assert
  // checks this.
  assert(Layout.Resolved() && Image.size() >= TSettingsImageLayout::kImageLength);
  for (TSettingsGroup group : AllSettingsGroups())
    if (GroupDescriptor(group).OnChip()) ImageToEntries(Image, Layout.Offsets(group), Baseline(group));
}

void TSettingsModel::SetAllFromBaselines() {
  // Groups are set in ImageApplyOrder, and no flags are recomputed, so each group keeps its
  // earlier flag until UpdateChanged runs.
  for (TSettingsGroup group : ImageApplyOrder()) SetGroup(group, Baseline(group));
}

void TSettingsModel::CurrentToImage(std::span<uint8_t> Image, const TSettingsImageLayout& Layout) const {
  assert(Layout.Resolved() && Image.size() >= TSettingsImageLayout::kImageLength);
  for (TSettingsGroup group : AllSettingsGroups())
    if (GroupDescriptor(group).OnChip()) EntriesToImage(Current(group), Layout.Offsets(group), Image);
}

// ---- Gesture demo -----------------------------------------------------------------------------

const TGestureSet& TSettingsModel::DemoGestureSet() const {
  // The variant's Proj_Vandor flag selects which demo gesture set is used.
  return FVariant.Proj_Vandor ? FGestureValuesDemoVariant : FGestureValuesDemo;
}

bool TSettingsModel::SetGestureValuesDemo(const std::function<bool()>& WriteAllGestures) {
  // The current gesture values are saved first, so ResetGestureValues restores whatever the last
  // call here saved.
  FGestureValuesTemp = FGestureValues;
  return ShowAndWriteGestures(DemoGestureSet(), WriteAllGestures);
}

bool TSettingsModel::ResetGestureValues(const std::function<bool()>& WriteAllGestures) {
  return ShowAndWriteGestures(FGestureValuesTemp, WriteAllGestures);
}

bool TSettingsModel::ShowAndWriteGestures(const TGestureSet& Set, const std::function<bool()>& WriteAllGestures) {
  // The controls show the set before it is written; if the write fails they keep showing it, but
  // the baseline stays unchanged.
  SetGestureValues(Set);
  if (!WriteAllGestures()) {
    ShowError(kGestureUpdateErrorText);
    return false;
  }
  // The shown set becomes the baseline only after a successful write.
  TakeControlsAsBaseline(G::Gestures);
  return true;
}
