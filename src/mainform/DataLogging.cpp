// The log window's logic as the main window links it: the session's frames and message list,
// the settings window's stream options, channel grid and ALP channel.

#include "mainform/MainUnit.h"

TLogFormLinks TMainForm::LogFormLinks() {
  return TLogFormLinks{
      Session.Frames,
      Session.MessageBox,
      Session.Prompt(),
      SettingsForm.Stream,
      SettingsForm.Model.Grid,
      [this] {
        const TControlState* ALP = SettingsForm.Controls.Find("ALPImplementedCheckBox");
        return ALP && ALP->Checked;
      },
      [this](uint16_t Options) { EnableLogStreamOptions(Options); },
  };
}

// The missing options are ticked on the settings window and the running stream takes them at once.
void TMainForm::EnableLogStreamOptions(uint16_t Options) {
  for (const TStreamOption& Option : kStreamOptions)
    if (Options & Option.Bit) SettingsForm.Controls.SetChecked(std::string(Option.CheckBox), true);
  SettingsForm.StreamChangeClick();
  SettingsForm.SetupStreaming();
  if (Session.State() == TSessionState::Running) {
    Session.Access.StopStreaming();
    Session.Access.RestartStreaming();
  }
}

void TMainForm::EnableStreamOptions(uint16_t Options) {
  for (const TStreamOption& Option : kStreamOptions) {
    if (!(Options & Option.Bit)) continue;
    const TControlState* Check = SettingsForm.Controls.Find(std::string(Option.CheckBox));
    if (!Check || !Check->Checked) return EnableLogStreamOptions(Options);
  }
}
