#include "settings/ALPCompDlg.h"

#include <algorithm>
#include <charconv>

#include "session/Session.h"
#include "settings/SettingsUnit.h"

TALPCompDlg::TALPCompDlg(TSession& Session, TSettingsForm& Settings) : FSession(Session), FSettings(Settings) {}

int TALPCompDlg::Value(int Rx) const {
  const TControlState* Spin = FSession.Transfer.ALPCompControls.Find(TSettingsTransfer::ALPCompSpinName(Rx));
  return Spin ? Spin->Value : 0;
}

void TALPCompDlg::SpinEditChange(int Rx, const std::string& Text) {
  if (Rx < 0 || Rx >= kALPChannels) return;
  int Number = 0;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
  FEmpty[static_cast<size_t>(Rx)] = Text.empty() || Result.ec != std::errc() || Result.ptr != Text.data() + Text.size();
  if (!Empty(Rx)) FSession.Transfer.ALPCompControls.SetValue(TSettingsTransfer::ALPCompSpinName(Rx), std::clamp(Number, 0, kALPCompMax));
}

void TALPCompDlg::Button2Click() {
  if (FSession.Transfer.ReadAllALPComp()) {
    FEmpty.fill(false);
    FSettings.UpdateChangeLabel(kALPCompReadText);
    FSession.MessageBox.VrlAddItem(kALPCompReadText, TVrlItemType::aInfo);
  } else {
    FSettings.UpdateErrorLabel(kALPCompReadError);
    FSession.MessageBox.VrlAddItem(kALPCompReadError, TVrlItemType::aError);
  }
}

void TALPCompDlg::Button1Click() {
  if (std::any_of(FEmpty.begin(), FEmpty.end(), [](bool Empty) { return Empty; })) {
    FSession.Prompt().MessageDlg(kALPCompEmptyBox, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  if (FSession.Transfer.WriteAllALPComp()) {
    FSettings.UpdateChangeLabel(kALPCompWrittenText);
    FSession.MessageBox.VrlAddItem(kALPCompWrittenText, TVrlItemType::aInfo);
  } else {
    FSettings.UpdateErrorLabel(kALPCompWriteError);
    FSession.MessageBox.VrlAddItem(kALPCompWriteError, TVrlItemType::aError);
  }
}

void TALPCompDlg::OKBtnClick() {
  if (BringSettingsToFront) BringSettingsToFront();
}
