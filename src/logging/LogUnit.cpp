/*
 * Turns the log window's named control states into logging choices and drives the data logger from
 * them. Handlers called by the window change checks in Controls (rows, columns, ALL, the counts
 * and deltas exclusion, the active-channel pick). Columns() reads those checks back into a
 * TLogColumns, MissingStreamOptions compares them with the stream layout, and StartLogFile hands
 * them to Logger. While a log runs every option control is disabled; both a stop and a write
 * failure reported by the logger enable them again. ReadChoices and WriteChoices keep the options,
 * mode, rate and channel checks in the application-state section between runs.
 */
#include "logging/LogUnit.h"

#include <algorithm>

namespace {

constexpr const char* kAllCheck = "AllCheck";
constexpr const char* kCountsCheck = "CountsCheck";
constexpr const char* kLTACheck = "LTACheck";
constexpr const char* kDeltaCheck = "DeltaCheck";
constexpr const char* kSelectAcChButton = "SelectAcChButton";
constexpr const char* kLogCombo = "LogCombo";
constexpr const char* kSampleRateSpin = "SampleRateSpin";
constexpr const char* kLogDataButton = "LogDataButton";

std::string TxCheck(int Tx) { return "Tx" + std::to_string(Tx) + "Check"; }
std::string RxCheck(int Rx) { return "Rx" + std::to_string(Rx) + "Check"; }
// A row's ten selectors as a bit mask (bit r for Rx r) in the application-state file.
std::string RowKey(int Tx) { return "Channels" + std::to_string(Tx); }

// The data options: control name, caption and the column option it ticks.
struct TDataOption {
  const char* Name;
  const char* Caption;
  bool TLogColumns::*Option;
};
// The constructor's captions, Columns(), SetLogOptionsEnabled and both state-file methods all walk
// this table, so each Name must also be a control the window binds.
constexpr TDataOption kDataOptions[] = {
    {"CountsCheck", "Counts Values", &TLogColumns::Counts},
    {"LTACheck", "Reference Values", &TLogColumns::Refs},
    {"DeltaCheck", "Deltas", &TLogColumns::Deltas},
    {"ProxCheck", "Prox", &TLogColumns::Prox},
    {"TouchCheck", "Touch", &TLogColumns::Touch},
    {"SnapCheck", "Snap / Click", &TLogColumns::Snap},
    {"XCheck", "Xs", &TLogColumns::Xs},
    {"YCheck", "Ys", &TLogColumns::Ys},
    {"AreaCheck", "Area", &TLogColumns::Area},
    {"StrengthCheck", "Strength", &TLogColumns::Strength},
    {"GestureCheck", "Gestures", &TLogColumns::Gestures},
    {"RelXCheck", "Relative X", &TLogColumns::RelX},
    {"RelYCheck", "Relative Y", &TLogColumns::RelY},
    {"ALPCountEdit", "ALP Counts", &TLogColumns::ALPCounts},
    {"ALPLtaEdit", "ALP LTA", &TLogColumns::ALPLTA},
    {"ALPProxStatus", "ALP Prox Status", &TLogColumns::ALPProx},
};

}  // namespace

// Channel numbers start at 0 and control names at 1: channel 0 is CheckBox1.
std::string ChannelCheckName(int Channel) { return "CheckBox" + std::to_string(Channel + 1); }

// A channel counts as active only when it lies inside the grid totals and neither the
// active-channel nor the general disable flag is set for its cell.
std::array<bool, kLiveChannels> ActiveChannels(const TChannelGridCells& Grid) {
  std::array<bool, kLiveChannels> Active{};
  for (int t = 0; t < kLiveRows; ++t)
    for (int r = 0; r < kLiveColumns; ++r)
      Active[t * kLiveColumns + r] = Grid.GridTotal[t][r] && !Grid.GridAcChDisabled[t][r] && !Grid.GridDisabled[t][r];
  return Active;
}

// Every XY option, Gestures and the relative moves included, needs the XY stream through XYStatus;
// Gestures needs its own gesture stream as well.
uint16_t LogStreamOptions(const TLogColumns& c) {
  uint16_t Options = 0;
  if (c.XYStatus()) Options |= kStrXY;
  if (c.Gestures) Options |= kStrGesture;
  if (c.Counts) Options |= kStrCounts;
  if (c.Refs) Options |= kStrReferences;
  if (c.Deltas) Options |= kStrDeltas;
  if (c.Prox) Options |= kStrProx;
  if (c.Touch) Options |= kStrTouch;
  if (c.Snap) Options |= kStrSnap;
  if (c.ALPCounts) Options |= kStrALPCounts;
  if (c.ALPLTA) Options |= kStrALPLTA;
  if (c.ALPProx) Options |= kStrALPProx;
  return Options;
}

// Logger is built from the Links parameter, not FLinks, because FLinks is declared after Logger
// and is not yet constructed then; the two lambdas read FLinks only when they are called.
TLogForm::TLogForm(TLogFormLinks Links, TWallClock Clock)
    : Logger(Links.Frames, std::move(Clock)), FLinks(std::move(Links)) {
  // Indexing Controls by every selector, row and column name gives each an entry before the window
  // or a handler looks it up.
  for (int i = 0; i < kLiveChannels; ++i) Controls[ChannelCheckName(i)];
  for (int t = 0; t < kLiveRows; ++t) Controls[TxCheck(t)];
  for (int r = 0; r < kLiveColumns; ++r) Controls[RxCheck(r)];
  Controls[kAllCheck].Caption = "ALL";
  for (const TDataOption& Option : kDataOptions) Controls[Option.Name].Caption = Option.Caption;
  Controls["XCheck"].Checked = true;
  Controls["YCheck"].Checked = true;
  Controls[kSelectAcChButton].Caption = "Select Active Channels";
  Controls[kLogCombo].Value = static_cast<int>(TLogMode::AllSamples);
  Controls[kSampleRateSpin].Value = kDefaultSampleRate;
  Controls[kLogDataButton].Caption = kStartLogCaption;
  // The link is tested before it is called, so an unset ALPEnabled counts as disabled instead of
  // throwing.
  Logger.ALPEnabled = [this] { return FLinks.ALPEnabled && FLinks.ALPEnabled(); };
  Logger.WriteFailed = [this](const std::string& Error) { LogWriteFailed(Error); };
}

bool TLogForm::Checked(const std::string& Name) const {
  const TControlState* State = Controls.Find(Name);
  return State && State->Checked;
}

// ---- Selection ------------------------------------------------------------------------------

void TLogForm::CheckTxRow(int Tx) {
  for (int r = 0; r < kLiveColumns; ++r) Controls.SetChecked(ChannelCheckName(Tx * kLiveColumns + r), true);
}
void TLogForm::UncheckTxRow(int Tx) {
  for (int r = 0; r < kLiveColumns; ++r) Controls.SetChecked(ChannelCheckName(Tx * kLiveColumns + r), false);
}
void TLogForm::CheckRxColumn(int Rx) {
  for (int t = 0; t < kLiveRows; ++t) Controls.SetChecked(ChannelCheckName(t * kLiveColumns + Rx), true);
}
void TLogForm::UncheckRxColumn(int Rx) {
  for (int t = 0; t < kLiveRows; ++t) Controls.SetChecked(ChannelCheckName(t * kLiveColumns + Rx), false);
}

// Out-of-range indexes are ignored; otherwise the row's selectors copy the row check, which the
// caller must already have set in Controls.
void TLogForm::TxCheckClick(int Tx) {
  if (Tx < 0 || Tx >= kLiveRows) return;
  if (Checked(TxCheck(Tx)))
    CheckTxRow(Tx);
  else
    UncheckTxRow(Tx);
}

void TLogForm::RxCheckClick(int Rx) {
  if (Rx < 0 || Rx >= kLiveColumns) return;
  if (Checked(RxCheck(Rx)))
    CheckRxColumn(Rx);
  else
    UncheckRxColumn(Rx);
}

// Every row and column check takes the state of ALL, and with it every selector.
void TLogForm::AllCheckClick() {
  // Columns are applied before rows, so every selector ends up equal to ALL either way; each
  // RxCheckClick and TxCheckClick reads the check just set.
  const bool All = Checked(kAllCheck);
  for (int r = 0; r < kLiveColumns; ++r) {
    Controls.SetChecked(RxCheck(r), All);
    RxCheckClick(r);
  }
  for (int t = 0; t < kLiveRows; ++t) {
    Controls.SetChecked(TxCheck(t), All);
    TxCheckClick(t);
  }
}

// Deltas are logged without counts and references, and the other way round.
void TLogForm::CountsCheckClick() { Controls.SetChecked(kDeltaCheck, false); }
void TLogForm::LTACheckClick() { Controls.SetChecked(kDeltaCheck, false); }
// Clicking Deltas clears Counts and References whether the click ticked or unticked it; the two
// handlers above clear Deltas the same way.
void TLogForm::DeltaCheckClick() {
  Controls.SetChecked(kCountsCheck, false);
  Controls.SetChecked(kLTACheck, false);
}

// Overwrites every selector with the grid's active flags, so a channel ticked by hand but inactive
// on the grid is cleared.
void TLogForm::SelectAcChButtonClick() {
  const std::array<bool, kLiveChannels> Active = ActiveChannels(FLinks.Grid);
  for (int i = 0; i < kLiveChannels; ++i) Controls.SetChecked(ChannelCheckName(i), Active[i]);
}

// ---- What to log ----------------------------------------------------------------------------

TLogColumns TLogForm::Columns() const {
  TLogColumns Columns;
  // Each option is set through its member pointer: for the CountsCheck entry, Columns.Counts takes
  // the CountsCheck state.
  for (const TDataOption& Option : kDataOptions) Columns.*Option.Option = Checked(Option.Name);
  for (int i = 0; i < kLiveChannels; ++i) Columns.Channels[i] = Checked(ChannelCheckName(i));
  return Columns;
}

// Gestures, relative movement and the ALP options are not checked.
uint16_t TLogForm::MissingStreamOptions() const {
  const TLogColumns c = Columns();
  const TStreamLayout& s = FLinks.Stream;
  uint16_t Missing = 0;
  if ((c.Xs || c.Ys || c.Area || c.Strength) && !s.XYActive) Missing |= kStrXY;
  if (c.Counts && !s.CSActive) Missing |= kStrCounts;
  if (c.Refs && !s.LTAActive) Missing |= kStrReferences;
  if (c.Deltas && !s.DeltaActive) Missing |= kStrDeltas;
  if (c.Prox && !s.ProxActive) Missing |= kStrProx;
  if (c.Touch && !s.TouchActive) Missing |= kStrTouch;
  if (c.Snap && !s.SnapActive) Missing |= kStrSnap;
  return Missing;
}

// ---- Start and stop -------------------------------------------------------------------------

void TLogForm::LogDataButtonClick() {
  // The one button both starts and stops; with a log open it only stops.
  if (Logger.DoLog()) {
    StopLogFile();
    return;
  }
  // Missing streams are only offered: the log is started whether the user answers Yes or No.
  if (const uint16_t Missing = MissingStreamOptions(); Missing != 0) {
    const TModalResult Answer = FLinks.Prompt.MessageDlg(kStreamOptionsMissingText, TMsgDlgType::mtWarning,
                                                         TMsgDlgButtons::mbYesNo);
    if (Answer == TModalResult::mrYes) FLinks.EnableStreamOptions(Missing);
  }
  // Options are locked only once the logger has really started; the window is raised after the
  // modal prompt and the save dialog.
  if (StartLogFile()) DisableLogOptions();
  if (BringToFront) BringToFront();
}

bool TLogForm::StartLogFile() {
  if (Logger.DoLog()) return false;
  // Default extension "txt", default name "KTP8XX", asking before an existing file is replaced.
  const std::optional<std::string> FileName =
      FLinks.Services.ChooseSaveFile(TFileDialog{.Filter = "Text Files (*.txt)", .Suffix = "txt", .Suggested = "KTP8XX"});
  // Cancelling the dialog changes nothing and returns false.
  if (!FileName) return false;
  FFileName = *FileName;
  // Any combo value but EverySample's index logs all samples.
  const TLogMode Mode = Controls[kLogCombo].Value == static_cast<int>(TLogMode::EverySample) ? TLogMode::EverySample
                                                                                             : TLogMode::AllSamples;
  std::string Error;
  if (!Logger.Start(FFileName, Columns(), Mode, Controls[kSampleRateSpin].Value, Error)) {
    // On failure the combo is enabled again, and the error is both listed in the message box and
    // shown modally.
    Controls.SetEnabled(kLogCombo, true);
    FLinks.MessageBox.VrlAddItem(kLogStartFailedText, TVrlItemType::aError);
    // What actually went wrong follows the usual text, which only guesses at it.
    FLinks.Prompt.MessageDlg(Error.empty() ? std::string(kLogSaveFailedText) : std::string(kLogSaveFailedText) + "\n\n" + Error,
                             TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return false;
  }
  Controls.SetCaption(kLogDataButton, kStopLogCaption);
  FLinks.MessageBox.VrlAddItem(kLogStartedText, TVrlItemType::aInfo);
  // The combo is locked here as well as by DisableLogOptions, which LogDataButtonClick calls only
  // after this returns true.
  Controls.SetEnabled(kLogCombo, false);
  return true;
}

void TLogForm::StopLogFile() {
  Logger.Stop();
  Controls.SetCaption(kLogDataButton, kStartLogCaption);
  Controls.SetEnabled(kLogCombo, true);
  FLinks.MessageBox.VrlAddItem(kLogStoppedText, TVrlItemType::aInfo);
  EnableLogOptions();
}

// The logger has stopped and closed the log; the window is ready for the next one.
void TLogForm::LogWriteFailed(const std::string& Error) {
  // Logger.Stop is not called here and no stopped message is posted; the logger's own error text
  // is listed instead.
  FLinks.MessageBox.VrlAddItem(Error, TVrlItemType::aError);
  Controls.SetCaption(kLogDataButton, kStartLogCaption);
  EnableLogOptions();
}

void TLogForm::EnableLogOptions() { SetLogOptionsEnabled(true); }
void TLogForm::DisableLogOptions() { SetLogOptionsEnabled(false); }

// The Start/Stop button is left out so a running log can still be stopped.
void TLogForm::SetLogOptionsEnabled(bool Enabled) {
  for (int i = 0; i < kLiveChannels; ++i) Controls.SetEnabled(ChannelCheckName(i), Enabled);
  for (int t = 0; t < kLiveRows; ++t) Controls.SetEnabled(TxCheck(t), Enabled);
  for (int r = 0; r < kLiveColumns; ++r) Controls.SetEnabled(RxCheck(r), Enabled);
  Controls.SetEnabled(kAllCheck, Enabled);
  for (const TDataOption& Option : kDataOptions) Controls.SetEnabled(Option.Name, Enabled);
  Controls.SetEnabled(kSelectAcChButton, Enabled);
  Controls.SetEnabled(kSampleRateSpin, Enabled);
  Controls.SetEnabled(kLogCombo, Enabled);
}

// ---- The application-state file -------------------------------------------------------------

void TLogForm::ReadChoices(const TIniFile& Ini) {
  // Without the section every control keeps its constructor default; each value read falls back to
  // the current state when its key is missing.
  if (!Ini.SectionExists(kLogSection)) return;
  for (const TDataOption& Option : kDataOptions)
    Controls.SetChecked(Option.Name, Ini.ReadBool(kLogSection, Option.Name, Checked(Option.Name)));
  const int Mode = Ini.ReadInteger(kLogSection, kLogCombo, Controls[kLogCombo].Value);
  // A mode other than 0 or 1 is ignored, keeping the current item.
  if (Mode == static_cast<int>(TLogMode::AllSamples) || Mode == static_cast<int>(TLogMode::EverySample))
    Controls.SetValue(kLogCombo, Mode);
  const int Rate = Ini.ReadInteger(kLogSection, kSampleRateSpin, Controls[kSampleRateSpin].Value);
  // Rates outside the spin's range are clamped: 0 becomes 1 and 500 becomes 100.
  Controls.SetValue(kSampleRateSpin, std::clamp(Rate, kMinSampleRate, kMaxSampleRate));
  for (int t = 0; t < kLiveRows; ++t) {
    // A row with no key keeps its current selectors rather than being cleared.
    if (!Ini.ValueExists(kLogSection, RowKey(t))) continue;
    const int Mask = Ini.ReadInteger(kLogSection, RowKey(t), 0);
    // Bit r sets the row's Rx r selector: a mask of 5 ticks Rx 0 and Rx 2 and clears the rest.
    for (int r = 0; r < kLiveColumns; ++r) Controls.SetChecked(ChannelCheckName(t * kLiveColumns + r), (Mask >> r & 1) != 0);
  }
  if (Checked(kDeltaCheck)) DeltaCheckClick();  // a hand-edited file cannot tick both
}

void TLogForm::WriteChoices(TIniFile& Ini) const {
  // Every option, the combo and spin values and one mask per row are written each time, so the
  // next ReadChoices finds every key.
  for (const TDataOption& Option : kDataOptions) Ini.WriteBool(kLogSection, Option.Name, Checked(Option.Name));
  Ini.WriteInteger(kLogSection, kLogCombo, Controls.Find(kLogCombo)->Value);
  Ini.WriteInteger(kLogSection, kSampleRateSpin, Controls.Find(kSampleRateSpin)->Value);
  for (int t = 0; t < kLiveRows; ++t) {
    int Mask = 0;
    for (int r = 0; r < kLiveColumns; ++r)
      if (Checked(ChannelCheckName(t * kLiveColumns + r))) Mask |= 1 << r;
    Ini.WriteInteger(kLogSection, RowKey(t), Mask);
  }
}
