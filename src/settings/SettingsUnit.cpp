/*
 * Holds the session side of the settings window: the ordered groups that Apply writes, the actions
 * that tie each group to the session's transfer calls, the version and touch-strength arithmetic,
 * and the window's status labels, change tracking, Apply/Undo and stream options. A control change
 * makes CheckChanges compare the model with its baseline and switch the Apply and Undo panels.
 * ApplyButtonClick then runs the stream setup, the GUI preferences, each changed group in
 * ApplySteps order, and finally the system-control and configuration bytes, stopping at the first
 * failure. Each written group's controls become its baseline in GroupApplied, so after a failure
 * that group and the later ones stay pending.
 */
#include "settings/SettingsUnit.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "session/Session.h"

namespace {

// The top value of a version byte. NextSettingsVersion carries or wraps above it.
constexpr int kVersionByteMax = 255;
// The VoltageCombo item that SupplyIs1V8 tests for.
constexpr int kSupply1V8Item = 1;

// The buttons that work only while the session streams, besides "Apply Settings".
constexpr const char* kStreamingButtons[] = {"ExportHexButton", "UpdateAllSettings", "UpdateAllSettings2",
                                             "SaveSettingsButton"};

// Numerator / Denominator (both positive) rounded to the nearest integer, halves to the even one.
int64_t RoundHalfEven(int64_t Numerator, int64_t Denominator) {
  // Doubles the remainder and compares it with the denominator, which is the same as comparing it
  // with one half. 5/2 gives 2 (the half goes to the even value), 7/2 gives 4, and 7/3 gives 2.
  // The denominator must be positive and the numerator non-negative.
  const int64_t Quotient = Numerator / Denominator;
  const int64_t Twice = 2 * (Numerator % Denominator);
  if (Twice > Denominator || (Twice == Denominator && Quotient % 2 != 0)) return Quotient + 1;
  return Quotient;
}

}  // namespace

std::span<const TApplyStep> ApplySteps() {
  using G = TSettingsGroup;
  // ApplyButtonClick writes the groups in this order, shows the failure text of the step that
  // fails, and clears the grid selection on reaching HW.
  static constexpr TApplyStep kSteps[] = {
      {G::ATI, "Error updating ATI Settings"},
      {G::Filters, "Error updating Filter Settings"},
      {G::XY, "Error updating XY Settings"},
      {G::Channels, "Error updating Channel Settings"},
      {G::AcChannels, "Error updating Active Channels"},
      {G::SnapCh, "Error updating Snap Channels"},
      {G::Comp, "Error updating Compensation"},
      {G::TouchThr, "Error updating Touch Thresholds"},
      {G::ATIC, "Error updating ATI C Values"},
      {G::HW, "Error updating Hardware Settings"},
      {G::Thresholds, "Error updating Thresholds"},
      {G::Timings, "Error updating Timings & Report Rates"},
      {G::Gestures, "Error updating Gestures"},
  };
  return kSteps;
}

// Every action captures Session or its Transfer by reference, so the returned actions must not
// outlive Session.
TApplyActions SessionApplyActions(TSession& Session) {
  using G = TSettingsGroup;
  TSettingsTransfer& T = Session.Transfer;
  TApplyActions Actions;
  Actions.WriteGroup = [&T](TSettingsGroup Group) {
    switch (Group) {
      case G::ATI: return T.WriteAllATI();
      case G::Filters: return T.WriteAllFilters();
      case G::XY: return T.WriteAllXY();
      case G::Channels: return T.WriteAllCh();
      case G::AcChannels: return T.WriteAllAcCh();
      case G::SnapCh: return T.WriteAllSnapCh();
      case G::Comp: return T.WriteAllComp();
      case G::TouchThr: return T.WriteAllTThr();
      case G::ATIC: return T.WriteAllAtiC();
      case G::HW: return T.WriteAllHW();
      case G::Thresholds: return T.WriteAllThr();
      case G::Timings: return T.WriteAllTim();
      case G::Gestures: return T.WriteAllGestures();
      // Groups without a case report failure.
      default: return false;
    }
  };
  Actions.WriteSysControl = [&T] { return T.WriteSysControl(true); };
  Actions.WriteConfSettings = [&T] { return T.WriteConfSettings(); };
  // Streaming is restarted only if stopping it succeeds, and the stream setup is rebuilt in
  // between.
  Actions.RestartStream = [&Session] {
    if (!Session.Access.StopStreaming()) return;
    Session.Settings().SetupStreaming();
    Session.Access.RestartStreaming();
  };
  // Item 0 selects 3.3 V; any other item selects the adjustable supply at 1.8 V on both devices.
  // The tool's result goes to ComRes and is handled there.
  Actions.SetSupplyVoltage = [&Session](int Item) {
    constexpr double kAdjustable1V8 = 1.8;
    TVireloHidTool& Tool = Session.VireloHidTool1;
    if (Item == 0) {
      Session.Access.ComRes = Tool.SetDUTVoltage(TDUTVoltage::dv3_3V);
      Session.KTP640Device1.SetDUTVoltage(TKTPDUTVoltage::v3_3V);
    } else {
      Session.Access.ComRes = Tool.SetDUTVoltage(kAdjustable1V8);
      Session.KTP640Device1.SetDUTVoltage(TKTPDUTVoltage::vAdjustable);
      Session.KTP640Device1.SetAdjustableDUTVoltage(kAdjustable1V8);
    }
    Session.Access.HandleRes();
  };
  Actions.XYApplied = [&Session] { Session.Host().ClearDrawing(); };
  return Actions;
}

// 3.4 becomes 3.5, 1.255 becomes 2.0, and 255.255 wraps to 0.0.
TSettingsVersion NextSettingsVersion(TSettingsVersion Current) {
  TSettingsVersion Next{Current.Major, Current.Minor + 1};
  if (Next.Minor > kVersionByteMax) Next = {Next.Major + 1, 0};
  if (Next.Major > kVersionByteMax) Next = {0, 0};
  return Next;
}

// Target x 1.2 x Set / Clear x 2 = Target x 24 x Set / (10 x Clear), in exact integers.
int TouchStrengthScale(int Target, int TouchSet, int TouchClear) {
  // A Clear value below 1 is taken as 1, so the division never uses zero.
  const int64_t Clear = TouchClear < 1 ? 1 : TouchClear;
  // Target 100, Set 5 and Clear 4 give 12000 / 40 = 300. 64-bit arithmetic keeps the product from
  // overflowing int.
  const int64_t Numerator = int64_t{Target} * 24 * TouchSet;
  const int64_t Denominator = 10 * Clear;
  // Rounding works on the magnitude so that negative values round the same way: -60 / 40 gives -2.
  const int64_t Magnitude = RoundHalfEven(Numerator < 0 ? -Numerator : Numerator, Denominator);
  return static_cast<int>(Numerator < 0 ? -Magnitude : Magnitude);
}

// GridEditor and the subscription use the counts in the links when given, otherwise the form's
// own. The controls get their initial values before the reactions are registered, and the form
// then starts with nothing pending.
TSettingsForm::TSettingsForm(const TSettingsFormLinks& Links, int MaxTxs, int MaxRxs)
    : Model(MaxTxs, MaxRxs),
      Controls(Model.Controls),
      GridEditor(TChannelGridLinks{Model, Links.MaxTxs ? *Links.MaxTxs : FOwnMaxTxs,
                                   Links.MaxRxs ? *Links.MaxRxs : FOwnMaxRxs}),
      FLinks(Links) {
  GridEditor.CheckChanges = [this] { CheckChanges(); };
  GridEditor.ChangeLabel = [this](const std::string& Text) { UpdateChangeLabel(Text); };
  GridEditor.ErrorLabel = [this](const std::string& Text) { UpdateErrorLabel(Text); };
  // The counts set from data or applied become the main window's applied counts.
  FChannelCountsSubscription = Model.Notices.ChannelCountsSet.Subscribe([this](int RxCount, int TxCount) {
    int& Txs = FLinks.MaxTxs ? *FLinks.MaxTxs : FOwnMaxTxs;
    int& Rxs = FLinks.MaxRxs ? *FLinks.MaxRxs : FOwnMaxRxs;
    Txs = std::clamp(TxCount, 1, kGridTxs);
    Rxs = std::clamp(RxCount, 1, kGridRxs);
  });
  HideTimer.setInterval(kHideTimerInterval);
  // Single-shot: each start hides the labels once, one interval later.
  HideTimer.setSingleShot(true);
  QObject::connect(&HideTimer, &QTimer::timeout, [this] { HideTimerTimer(); });
  CreateSessionControls();
  CreateWindowControls();
  RegisterReactions();
  ShowNoPendingChanges();
}

void TSettingsForm::CreateSessionControls() {
  Controls.SetCaption("LoadSettingsButton", "Apply Settings");
  Controls.SetEnabled("LoadSettingsButton", false);
  Controls.Update("LoadSettingsCheck", [](TControlState& c) {
    c.Caption = "Load default setup after start-up";
    c.Visible = false;
  });
  Controls.SetCaption("SaveSettingsButton", "Save Settings");
  Controls.SetCaption("ExportHexButton", "Export Hex");
  Controls.SetCaption("UpdateAllSettings", kUpdateAllSettingsText);
  Controls.SetCaption("UpdateAllSettings2", kUpdateAllSettingsText);
  // All stream-only buttons start disabled until EnableStreamingControls runs with the stream
  // running.
  for (const char* Name : kStreamingButtons) Controls.SetEnabled(Name, false);
  Controls.SetCaption("CancelButton", "Undo");
  Controls.SetCaption("ApplyButton", "Apply");
  Controls.SetCaption("CloseButton", "Close");
  Controls.SetVisible("ChangeLabel", false);
  Controls.SetVisible("ErrorLabel", false);
  Controls.Update("DataMissLabel", [](TControlState& c) {
    c.Caption = kDataMissedText;
    c.Color = kDataMissColor;
    c.Visible = false;
  });
  for (const char* Name : {"CustSetMajorSpin", "CustSetMinorSpin"}) Controls.SetValue(Name, 0);
}

// ---- Status labels ----------------------------------------------------------------------------

void TSettingsForm::UpdateChangeLabel(const std::string& Text) {
  // Restarting the timer makes the label hide one interval after the latest message, whatever an
  // earlier message left running.
  HideTimer.stop();
  Controls.SetVisible("ErrorLabel", false);
  Controls.Update("ChangeLabel", [&](TControlState& c) {
    c.Caption = Text;
    c.Visible = true;
  });
  HideTimer.start(kHideTimerInterval);
}

void TSettingsForm::UpdateErrorLabel(const std::string& Text) {
  // The timer is stopped so that a hide still pending cannot remove the error. The error stays
  // until another label update or HideStatusLabels.
  HideTimer.stop();
  Controls.SetVisible("ChangeLabel", false);
  Controls.Update("ErrorLabel", [&](TControlState& c) {
    c.Caption = Text;
    c.Visible = true;
  });
}

void TSettingsForm::HideStatusLabels() {
  Controls.SetVisible("ChangeLabel", false);
  Controls.SetVisible("ErrorLabel", false);
}

void TSettingsForm::HideTimerTimer() {
  HideTimer.stop();
  HideStatusLabels();
}

// ---- Change tracking --------------------------------------------------------------------------

void TSettingsForm::CheckChanges() {
  // Acts only on transitions: pending changes with FChanged false show the pending state, and no
  // changes with FChanged true clear it. With power off the display is always cleared. Pending
  // with FChanged already true does nothing.
  const bool Pending = Model.AnyChanged();
  if (!FLinks.PowerOn() || (!Pending && FChanged)) {
    ShowNoPendingChanges();
  } else if (Pending && !FChanged) {
    ShowPendingChanges();
  }
}

void TSettingsForm::ShowNoPendingChanges() {
  FChanged = false;
  Controls.SetEnabled("CancelButton", false);
  Controls.SetEnabled("ApplyButton", false);
  Controls.Update("CancelPanel", [](TControlState& c) { c.Color = kPanelIdleColor; });
  Controls.Update("ApplyPanel", [](TControlState& c) { c.Color = kPanelIdleColor; });
  Controls.SetVisible("ChangeLabel", false);
}

// Shown without a time-out: the text stays while the changes are pending.
void TSettingsForm::ShowPendingChanges() {
  FChanged = true;
  Controls.SetEnabled("CancelButton", true);
  Controls.SetEnabled("ApplyButton", true);
  Controls.Update("CancelPanel", [](TControlState& c) { c.Color = kUndoPendingColor; });
  Controls.Update("ApplyPanel", [](TControlState& c) { c.Color = kApplyPendingColor; });
  // The timer is stopped so that a pending hide does not remove this text.
  HideTimer.stop();
  Controls.SetVisible("ErrorLabel", false);
  Controls.Update("ChangeLabel", [](TControlState& c) {
    c.Caption = kChangesPendingText;
    c.Visible = true;
  });
}

void TSettingsForm::ResetDefault() {
  Model.ResetDefault();
  Controls.SetVisible("ErrorLabel", false);
}

// ---- Apply and Undo ---------------------------------------------------------------------------

bool TSettingsForm::Checked(const char* Name) const {
  return Controls.IsChecked(Name);
}

bool TSettingsForm::Ask(const char* Question) {
  // With no prompt, the answer counts as No.
  return Prompt && Prompt->MessageDlg(Question, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) ==
                       TModalResult::mrYes;
}

void TSettingsForm::ApplyButtonClick() {
  // Without power nothing is written, and the pending display is cleared.
  if (!FLinks.PowerOn()) {
    ShowNoPendingChanges();
    return;
  }
  Controls.SetVisible("ChangeLabel", false);
  // The stream setup and the GUI preferences come before any group. A GUI failure stops Apply
  // before anything is written to the chip.
  if (!ApplyStreamSetup() || !ApplyGUI()) return;
  for (const TApplyStep& Step : ApplySteps()) {
    // The per-channel groups are through: the selection they were edited on goes.
    if (Step.Group == TSettingsGroup::HW) GridEditor.ClearGridSelection();
    if (!Model.IsChanged(Step.Group)) continue;
    // A missing WriteGroup counts as a failure. The groups written before it stay applied; this
    // one and the later ones stay pending.
    if (!Apply.WriteGroup || !Apply.WriteGroup(Step.Group)) {
      UpdateErrorLabel(Step.FailureText);
      CheckChanges();
      return;
    }
    GroupApplied(Step.Group);
  }
  if (!ApplySysControl()) return;
  CheckChanges();
  // This replaces the system-control label that ApplySysControl may have just shown.
  UpdateChangeLabel(kSettingsUpdatedText);
}

// The group's controls become its baseline, and what depends on the chip holding them follows.
void TSettingsForm::GroupApplied(TSettingsGroup Group) {
  using G = TSettingsGroup;
  Model.TakeControlsAsBaseline(Group);
  switch (Group) {
    case G::ATI: Model.TrackpadTargetApplied(); break;
    case G::XY:
      if (Apply.XYApplied) Apply.XYApplied();
      break;
    case G::Channels:
      // The grid takes the temporary counts. The notice then passes FChValues[0] and [1] to the
      // constructor's subscription as the Rx and Tx counts, and SetView recomputes the view
      // extent.
      Model.Grid.SetCounts(Model.TempMaxTx, Model.TempMaxRx);
      GridEditor.ChannelsApplied();
      Model.Notices.ChannelCountsSet.Notify(Model.FChValues[0], Model.FChValues[1]);
      SetView();
      break;
    case G::AcChannels:
      Model.Grid.UpdateFinalDisabled();
      GridEditor.ChannelsApplied();
      break;
    default: break;
  }
}

// Dropping counts or references switches the baseline view off, or the options are kept.
bool TSettingsForm::ApplyStreamSetup() {
  if (!Model.FStreamSetupChanged) return true;
  // Applies when either stream check is off while setup check 1, the baseline view, is on. Yes
  // turns DeltaCheck off and marks GUI changed; No turns both stream checks back on.
  if ((!Checked("StrCSCheck") || !Checked("StrRefCheck")) && Model.FCurSetupCheckStates[1] == 1) {
    if (Ask(kBaselineViewOffQuestion)) {
      Controls.SetChecked("DeltaCheck", false);
      Model.ControlsChanged(TSettingsGroup::GUI);
    } else {
      Controls.SetChecked("StrCSCheck", true);
      Controls.SetChecked("StrRefCheck", true);
    }
  }
  AcceptStreamingSetup();
  // Returns true in every case; the restart's own result is not checked.
  if (Apply.RestartStream) Apply.RestartStream();
  return true;
}

// This tool's own preferences: nothing goes to the chip but the supply voltage.
bool TSettingsForm::ApplyGUI() {
  if (!Model.FSetupChecksChanged) return true;
  const auto& Cur = Model.FCurSetupCheckStates;
  const auto& Prev = Model.FPrevSetupCheckStates;
  // The supply voltage is sent only when setup check 0 changed.
  if (Cur[0] != Prev[0] && Apply.SetSupplyVoltage) Apply.SetSupplyVoltage(Cur[0]);
  // Turning the baseline view on needs both stream checks. No leaves them as they are and turns
  // DeltaCheck off instead.
  if (Cur[1] == 1 && Prev[1] != 1 && (!Checked("StrCSCheck") || !Checked("StrRefCheck"))) {
    if (Ask(kBaselineViewOnQuestion)) {
      Controls.SetChecked("StrCSCheck", true);
      Controls.SetChecked("StrRefCheck", true);
    } else {
      Controls.SetChecked("DeltaCheck", false);
    }
  }
  if (Cur[2] != Prev[2] || Cur[3] != Prev[3] || Cur[4] != Prev[4]) {
    // When setup checks 2 to 4 changed, the graph maximum must be above the minimum. Max 100 with
    // min 100 is refused, and GUI stays pending.
    if (ControlValue("GraphMaxSpin") <= ControlValue("GraphMinSpin")) {
      Controls.SetCaption("GraphNoteLabel", kGraphMinMaxText);
      UpdateErrorLabel(kCouldNotUpdateText);
      return false;
    }
    Controls.SetCaption("GraphNoteLabel", "");
  }
  Model.TakeControlsAsBaseline(TSettingsGroup::GUI);
  return true;
}

// The system-control byte (with the chosen mode) and the configuration bytes, each accepted as
// soon as the chip has it.
bool TSettingsForm::ApplySysControl() {
  const bool Sys = Model.FSysControlChecksChanged;
  const bool Conf = Model.FCofControlChecksChanged;
  if (!Sys && !Conf) return true;
  // Reads the check states into the model, copies the current state to the previous one for
  // entries First to Last, and recomputes the SysControl change flag.
  auto Accept = [this](size_t First, size_t Last) {
    Model.GetControlCheckStates();
    for (size_t k = First; k <= Last; ++k) Model.FPrevControlStates[k] = Model.FCurControlStates[k];
    Model.UpdateChanged(TSettingsGroup::SysControl);
  };
  if (Sys) {
    if (!Apply.WriteSysControl || !Apply.WriteSysControl()) {
      UpdateErrorLabel(kCouldNotUpdateText);
      CheckChanges();
      return false;
    }
    // The system-control byte is entry 0. It stays accepted even if the configuration write below
    // fails.
    Accept(0, 0);
  }
  if (Conf) {
    if (!Apply.WriteConfSettings || !Apply.WriteConfSettings()) {
      UpdateErrorLabel(kCouldNotUpdateText);
      CheckChanges();
      return false;
    }
    // The configuration bytes are entries 1 to 3.
    Accept(1, 3);
  }
  UpdateChangeLabel(Sys && Conf ? kSysConfUpdatedText : Sys ? kSysControlUpdatedText : kConfSettingsUpdatedText);
  return true;
}

void TSettingsForm::CancelButtonClick() {
  Controls.SetVisible("ChangeLabel", false);
  // A graph note is cleared only when GUI changes are being undone.
  if (Model.FSetupChecksChanged) Controls.SetCaption("GraphNoteLabel", "");
  // The grid shows the last per-channel value group undone (they are undone Comp, TouchThr, ATIC).
  const bool CompUndone = Model.FCompSetupChanged, ThrUndone = Model.FTThrSetupChanged;
  const bool AtiCUndone = Model.FAtiCSetupChanged;
  Model.RevertChanged();
  // AtiC wins over Thresholds, which wins over Compensation.
  if (AtiCUndone)
    GridEditor.DisChRowColRadioClick(TGridView::AtiC);
  else if (ThrUndone)
    GridEditor.DisChRowColRadioClick(TGridView::Thresholds);
  else if (CompUndone)
    GridEditor.DisChRowColRadioClick(TGridView::Compensation);
  Controls.SetVisible("ErrorLabel", false);
  CheckChanges();
}

void TSettingsForm::WriteAllSettings() {
  // Marking every group changed makes Apply write everything.
  for (TSettingsGroup Group : AllSettingsGroups()) Model.MarkChanged(Group);
  ApplyButtonClick();
}

// ---- Stream options ---------------------------------------------------------------------------

void TSettingsForm::GetStreamingSetup() { Model.GetStreamingSetup(); }

void TSettingsForm::SetStreamingSetup(int Data) { Model.SetStreamingSetup(Data); }

void TSettingsForm::SetupStreaming() {
  GetStreamingSetup();
  // The model's current setup is passed truncated to 16 bits.
  Stream.SetupStreaming(static_cast<uint16_t>(Model.FCurSetup), FLinks.Addresses, FLinks.MaxMultiTouches);
}

void TSettingsForm::AcceptStreamingSetup() { Model.TakeControlsAsBaseline(TSettingsGroup::Streaming); }

// ---- View extent ------------------------------------------------------------------------------

void TSettingsForm::SetView() {
  // Trims only trailing rows and columns whose cells are all disabled. If only the last two Tx
  // rows are fully disabled, MaxTxsView becomes kGridTxs - 2, and an all-disabled grid gives 0.
  // Disabled rows in the middle are kept.
  const auto& Disabled = Model.Grid.GridDisabled;
  auto RowUnused = [&](int Tx) {
    for (int Rx = 0; Rx < kGridRxs; ++Rx)
      if (!Disabled[Tx][Rx]) return false;
    return true;
  };
  auto ColumnUnused = [&](int Rx) {
    for (int Tx = 0; Tx < kGridTxs; ++Tx)
      if (!Disabled[Tx][Rx]) return false;
    return true;
  };
  int UnusedTxs = 0;
  while (UnusedTxs < kGridTxs && RowUnused(kGridTxs - 1 - UnusedTxs)) ++UnusedTxs;
  int UnusedRxs = 0;
  while (UnusedRxs < kGridRxs && ColumnUnused(kGridRxs - 1 - UnusedRxs)) ++UnusedRxs;
  FLinks.MaxTxsView = kGridTxs - UnusedTxs;
  FLinks.MaxRxsView = kGridRxs - UnusedRxs;
  if (ViewExtentChanged) ViewExtentChanged();
}

// ---- Controls the session uses ----------------------------------------------------------------

bool TSettingsForm::SupplyIs1V8() const { return ControlValue("VoltageCombo") == kSupply1V8Item; }

bool TSettingsForm::EventModeChecked() const {
  return Controls.IsChecked("EventModeCheck");
}

void TSettingsForm::SetSetupComplete(bool Checked) { Controls.SetChecked("SetupCompleteCheck", Checked); }

int TSettingsForm::ControlValue(const std::string& Name) const {
  return Controls.Number(Name);
}

int TSettingsForm::TouchStrengthScale() const {
  return ::TouchStrengthScale(ControlValue("TargTrSpin"), ControlValue("TouchSetSpin"), ControlValue("TouchClearSpin"));
}

void TSettingsForm::ShowSettingsVersion(TSettingsVersion Current, bool Propose) {
  // Propose fills the spins with the next version; the labels always show the current one.
  if (Propose) {
    const TSettingsVersion Next = NextSettingsVersion(Current);
    Controls.SetValue("CustSetMajorSpin", Next.Major);
    Controls.SetValue("CustSetMinorSpin", Next.Minor);
  }
  Controls.SetCaption("CustSetMajorLabel", std::to_string(Current.Major));
  Controls.SetCaption("CustSetMinorLabel", std::to_string(Current.Minor));
}

void TSettingsForm::EnableStreamingControls(bool Running, bool SettingsFileChosen) {
  for (const char* Name : kStreamingButtons) Controls.SetEnabled(Name, Running);
  // While stopped, Load is disabled. While running, it is enabled only if a file is chosen;
  // otherwise it is left as it is.
  if (!Running)
    Controls.SetEnabled("LoadSettingsButton", false);
  else if (SettingsFileChosen)
    Controls.SetEnabled("LoadSettingsButton", true);
}

void TSettingsForm::ShowDataMissed(const TStreamFaultCounts& Counts) {
  Controls.Update("DataMissLabel", [&](TControlState& c) {
    c.Caption = std::string(kDataMissedText) + " (" + StreamFaultsText(Counts) + ")";
    c.Visible = true;
  });
}

void TSettingsForm::DataMissLabelClick() { Controls.SetVisible("DataMissLabel", false); }

void TSettingsForm::LoadSettingsCheckClick() {
  LoadSettings = Controls.IsChecked("LoadSettingsCheck");
}

bool TSettingsForm::SwitchXYChecked() const {
  return Controls.IsChecked("SwopXYCheck");
}

// The view and stream setup come from the new image before ResetDefault and CheckChanges.
// std::exchange clears the flag, so a requested save runs at most once.
void TSettingsForm::ShowSettingsFromChip() {
  SetView();
  SetupStreaming();
  ResetDefault();
  CheckChanges();
  if (std::exchange(FSaveGroupAfterRead, false)) Actions.SaveGroupSettings();
}

void TSettingsForm::StreamGestures() {
  Controls.SetChecked("StrGestureCheck", true);
  // The gesture stream becomes baseline at once, so it is not shown as a pending change.
  AcceptStreamingSetup();
  CheckChanges();
  SetupStreaming();
}

void TSettingsForm::SessionShutDown() {
  // Clearing the flag here means a refresh that the end of the session cut short saves nothing.
  FSaveGroupAfterRead = false;  // a refresh cut short by the end of the session saves nothing
  Controls.SetEnabled("VoltageCombo", true);
  Controls.SetEnabled("LoadSettingsButton", false);
}

void TSettingsForm::ShowChipVariant(const TChipVariant& Variant) {
  Model.SetVariant(Variant);
  Controls.SetVisible("KTP820Tab", Variant.KTP820 || (Variant.KTP830 && !Variant.Proj_Vandor));
}
