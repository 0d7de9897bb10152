/*
 * Backs the ALP Compensation dialog. Typed box texts go into the session's ALPCompControls, unless
 * the text leaves the box marked empty. Read and Write go through the session's Transfer, and
 * their outcome is reported to the settings window and the message list. FEmpty holds one flag per
 * channel and is the only state kept here: Write checks it and Read resets it.
 */
#include "settings/ALPCompDlg.h"

#include <algorithm>
#include <charconv>

#include "session/Session.h"
#include "settings/SettingsUnit.h"

TALPCompDlg::TALPCompDlg(TSession& Session, TSettingsForm& Settings) : FSession(Session), FSettings(Settings) {}

int TALPCompDlg::Value(int Rx) const {
  return FSession.Transfer.ALPCompControls.Number(TSettingsTransfer::ALPCompSpinName(Rx));
}

void TALPCompDlg::SpinEditChange(int Rx, const std::string& Text) {
  if (Rx < 0 || Rx >= kALPChannels) return;
  int Number = 0;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
  // A box counts as empty when the text is blank, is not a number, overflows int, or has trailing
  // characters; for example "12a" stops parsing at 'a'.
  FEmpty[static_cast<size_t>(Rx)] = Text.empty() || Result.ec != std::errc() || Result.ptr != Text.data() + Text.size();
  // from_chars accepts a leading minus, so "-5" is stored as 0 and "300" as 255.
  if (!Empty(Rx)) FSession.Transfer.ALPCompControls.SetValue(TSettingsTransfer::ALPCompSpinName(Rx), std::clamp(Number, 0, kALPCompMax));
}

// The outcome in the settings window's labels and the message list.
void TALPCompDlg::Report(bool Ok, const char* Done, const char* Error) {
  if (Ok) {
    FSettings.UpdateChangeLabel(Done);
    FSession.MessageBox.VrlAddItem(Done, TVrlItemType::aInfo);
  } else {
    FSettings.UpdateErrorLabel(Error);
    FSession.MessageBox.VrlAddItem(Error, TVrlItemType::aError);
  }
}

// The values read fill every box again, the emptied ones too.
void TALPCompDlg::Button2Click() {
  // The flags are cleared before the read and restored if it fails, so a failed read keeps the
  // user's emptied boxes marked.
  const std::array<bool, kALPChannels> Emptied = FEmpty;
  FEmpty.fill(false);
  const bool Ok = FSession.Transfer.ReadAllALPComp();
  if (!Ok) FEmpty = Emptied;
  Report(Ok, kALPCompReadText, kALPCompReadError);
}

void TALPCompDlg::Button1Click() {
  // The write is refused outright, with no label or message-list entry.
  if (std::any_of(FEmpty.begin(), FEmpty.end(), [](bool Empty) { return Empty; })) {
    FSession.Prompt().MessageDlg(kALPCompEmptyBox, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  Report(FSession.Transfer.WriteAllALPComp(), kALPCompWrittenText, kALPCompWriteError);
}

// The settings window, when shown, comes to the front.
void TALPCompDlg::OKBtnClick() {
  if (FSettings.Host) FSettings.Host->BringToFront();
}
