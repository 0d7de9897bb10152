/*
 * Keeps the settings window's stream check boxes in step with the main window, along three paths:
 * the display's needs (FollowDisplay), the ALP panel and its button, and options asked for by
 * other windows. Each path ticks or unticks boxes first, then has the settings window rebuild the
 * stream definition with SetupStreaming, stops and restarts the stream when its own condition
 * holds, and ends with TakeBaseline so the settings window shows no pending change. The
 * constructor's two subscriptions keep the ALP status label, the button caption and the per-Rx
 * count boxes matching the settings window.
 */
#include "mainform/StreamOptions.h"

#include <algorithm>
#include <vector>

#include "common/MainControls.h"

namespace {

constexpr const char* kEnableALPCaption = "Enable ALP Channel";
constexpr const char* kDisableALPCaption = "Disable ALP Channel";
constexpr const char* kALPImplementedCheckBox = "ALPImplementedCheckBox";
// The three options that ALPStreamOptionsOn tests, SwitchALPStreamOptions ticks or unticks
// together, and EnALPButtonClick ticks when the channel is switched on.
constexpr const char* kALPStreamOptions[] = {"StrALPCountCheck", "StrALPLTACheck", "StrALPProxCheck"};

// The settings window's stream check boxes that follow the display.
constexpr const char* kStrCSCheck = "StrCSCheck";
constexpr const char* kStrRefCheck = "StrRefCheck";
constexpr const char* kStrDeltaCheck = "StrDeltaCheck";
constexpr const char* kStrPCheck = "StrPCheck";
constexpr const char* kStrTCheck = "StrTCheck";
constexpr const char* kStrSnapCheck = "StrSnapCheck";

constexpr TRGB kGreen{0, 128, 0};
constexpr TRGB kRed{255, 0, 0};

}  // namespace

TStreamOptionsControl::TStreamOptionsControl(TSession& Session, TSettingsForm& SettingsForm, TControlStates& Controls,
                                             const TControlArrays& Arrays)
    : FSession(Session), FSettingsForm(SettingsForm), FControls(Controls), FArrays(Arrays) {
  // What the main window shows of the settings window's controls, whoever changed them.
  FSettingsControlsSubscription = SettingsForm.Controls.Subscribe([this](const std::string& Name) {
    // Only the ALP Implemented box matters here; notices for any other control name are ignored.
    if (Name == kALPImplementedCheckBox) ShowALPStatus();
  });
  FALPRxSelectSubscription =
      SettingsForm.Model.Notices.ALPRxSelectChanged.Subscribe([this](uint16_t RxSelect) { ShowALPRxSelect(RxSelect); });
  // The count labels read "Rx0", "Rx1" and so on, up to kALPChannels - 1.
  for (int Rx = 0; Rx < kALPChannels; ++Rx) FControls[Arrays.ALPCSLabels[Rx]].Caption = "Rx" + std::to_string(Rx);
  // Called once here so the label and button match the box from the start, before any change
  // notice arrives.
  ShowALPStatus();
}

// ---- The display -------------------------------------------------------------------------------

void TStreamOptionsControl::FollowDisplay(const TDisplayStreamChoice& Choice) {
  // All six boxes are set, so options the display does not need are unticked as well as needed
  // ones ticked.
  const std::pair<const char*, bool> Options[] = {
      {kStrCSCheck, Choice.Counts}, {kStrRefCheck, Choice.References}, {kStrDeltaCheck, Choice.Deltas},
      {kStrPCheck, Choice.Prox},    {kStrTCheck, Choice.Touch},        {kStrSnapCheck, Choice.Snap},
  };
  for (const auto& [Name, On] : Options) FSettingsForm.Controls.SetChecked(Name, On);
  const TStreamLayout& Stream = FSettingsForm.Stream;
  // A copy of the old bytes is needed because Stream is a reference: after SetupStreaming,
  // Definition() returns the rebuilt definition.
  const std::vector<uint8_t> Before(Stream.Definition().begin(), Stream.Definition().end());
  FSettingsForm.SetupStreaming();
  // While a settings file loads, the definition is rebuilt but the stream is left alone.
  if (!FSession.Transfer.DoLoadSettings && !std::ranges::equal(Before, Stream.Definition())) {
    FSession.Access.StopStreaming();
    FSession.Access.RestartStreaming();
  }
  // The baseline is taken even when nothing was restarted.
  TakeBaseline();
}

// The stream choice just sent is the settings window's baseline: no pending change.
void TStreamOptionsControl::TakeBaseline() {
  FSettingsForm.AcceptStreamingSetup();
  FSettingsForm.CheckChanges();
}

// ---- The ALP panel -----------------------------------------------------------------------------

void TStreamOptionsControl::ALPPanelShown(bool Shown) {
  // Shown: the ALP options are streamed only if the ALP channel box is ticked. Hidden: they are
  // switched off only if at least one is ticked, which spares a needless stop and restart.
  if (Shown) {
    ShowALPStatus();
    if (FSettingsForm.Controls.IsChecked(kALPImplementedCheckBox)) SwitchALPStreamOptions(true);
  } else if (ALPStreamOptionsOn()) {
    SwitchALPStreamOptions(false);
  }
}

void TStreamOptionsControl::ShowALPStatus() {
  // Reads the box itself rather than a stored flag, so the label follows it whoever ticked it.
  const bool Active = FSettingsForm.Controls.IsChecked(kALPImplementedCheckBox);
  FControls.Update(MainCtl::ALPStatusLabel, [Active](TControlState& c) {
    c.Caption = Active ? "ALP Channel Active" : "ALP Channel Inactive";
    c.FontColor = Active ? kGreen : kRed;
  });
  FControls.SetCaption(MainCtl::EnALPButton, Active ? kDisableALPCaption : kEnableALPCaption);
}

// True as soon as any one of the three is ticked.
bool TStreamOptionsControl::ALPStreamOptionsOn() const {
  for (const char* Name : kALPStreamOptions)
    if (FSettingsForm.Controls.IsChecked(Name)) return true;
  return false;
}

// Ticks or unticks the three ALP stream options and sends the new definition at once.
void TStreamOptionsControl::SwitchALPStreamOptions(bool On) {
  for (const char* Name : kALPStreamOptions) FSettingsForm.Controls.SetChecked(Name, On);
  // Stopping before SetupStreaming and restarting after it means the new definition is set while
  // the stream is stopped. Unlike FollowDisplay, this restarts even when the definition is
  // unchanged.
  if (!FSession.Transfer.DoLoadSettings) FSession.Access.StopStreaming();
  FSettingsForm.SetupStreaming();
  if (!FSession.Transfer.DoLoadSettings) FSession.Access.RestartStreaming();
  TakeBaseline();
}

void TStreamOptionsControl::EnALPButtonClick() {
  // A toggle. Switching off leaves the three ALP stream options ticked; only switching on touches
  // them.
  const bool Enable = !FSettingsForm.Controls.IsChecked(kALPImplementedCheckBox);
  FSettingsForm.Controls.SetChecked(kALPImplementedCheckBox, Enable);
  if (Enable)
    for (const char* Name : kALPStreamOptions) FSettingsForm.Controls.SetChecked(Name, true);
  FSettingsForm.ApplyButtonClick();
}

void TStreamOptionsControl::ShowALPRxSelect(uint16_t RxSelect) {
  for (int Rx = 0; Rx < kALPChannels; ++Rx) {
    // Bit Rx of RxSelect: for example, RxSelect 0b101 enables Rx0 and Rx2 and disables Rx1.
    const bool Selected = (RxSelect >> Rx) & 1;
    FControls.SetEnabled(FArrays.ALPCSEdits[static_cast<size_t>(Rx)], Selected);
    FControls.SetEnabled(FArrays.ALPCSLabels[static_cast<size_t>(Rx)], Selected);
  }
}

// ---- Streams asked for elsewhere ---------------------------------------------------------------

// The running stream takes the options at once, and they become the window's baseline, so that no
// later Undo or Apply drops them under the log.
void TStreamOptionsControl::EnableLogStreamOptions(uint16_t Options) {
  // Only ticks, never unticks; bits not listed in kStreamOptions are ignored.
  for (const TStreamOption& Option : kStreamOptions)
    if (Options & Option.Bit) FSettingsForm.Controls.SetChecked(std::string(Option.CheckBox), true);
  FSettingsForm.SetupStreaming();
  // A stopped or paused session keeps the rebuilt definition for its next start instead of
  // restarting here.
  if (FSession.State() == TSessionState::Running) {
    FSession.Access.StopStreaming();
    FSession.Access.RestartStreaming();
  }
  TakeBaseline();
}

void TStreamOptionsControl::EnableStreamOptions(uint16_t Options) {
  // The first requested option found unticked hands all of Options to EnableLogStreamOptions. For
  // example, with two bits requested, the first ticked and the second not, all of Options is
  // passed on. If every requested option is ticked, the function returns without SetupStreaming or
  // a baseline.
  for (const TStreamOption& Option : kStreamOptions) {
    if (!(Options & Option.Bit)) continue;
    if (!FSettingsForm.Controls.IsChecked(std::string(Option.CheckBox))) return EnableLogStreamOptions(Options);
  }
}
