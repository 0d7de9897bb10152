// The log window's logic as the main window links it: the session's frames and message list,
// the settings window's stream options, channel grid and ALP channel.

#include "mainform/MainUnit.h"

TLogFormLinks TMainForm::LogFormLinks() {
  return TLogFormLinks{
      Session.Frames,
      Session.MessageBox,
      Session.Prompt(),
      FHost,
      SettingsForm.Stream,
      SettingsForm.Model.Grid,
      [this] { return SettingsForm.Controls.IsChecked("ALPImplementedCheckBox"); },
      [this](uint16_t Options) { EnableLogStreamOptions(Options); },
  };
}

// The missing options are ticked on the settings window and the running stream takes them at once:
// they become the window's baseline, so that no later Undo or Apply drops them under the log.
void TMainForm::EnableLogStreamOptions(uint16_t Options) {
  for (const TStreamOption& Option : kStreamOptions)
    if (Options & Option.Bit) SettingsForm.Controls.SetChecked(std::string(Option.CheckBox), true);
  SettingsForm.SetupStreaming();
  if (Session.State() == TSessionState::Running) {
    Session.Access.StopStreaming();
    Session.Access.RestartStreaming();
  }
  TakeStreamBaseline();
}

void TMainForm::EnableStreamOptions(uint16_t Options) {
  for (const TStreamOption& Option : kStreamOptions) {
    if (!(Options & Option.Bit)) continue;
    if (!SettingsForm.Controls.IsChecked(std::string(Option.CheckBox))) return EnableLogStreamOptions(Options);
  }
}
