/*
 * Checks the keys and the slave-address text, and puts back the address remembered at activation
 * when a close is refused.
 */
#include "session/AddressDialogLogic.h"

#include "common/Virelo.h"

namespace {

constexpr char kBackspace = '\b';

bool IsHexDigit(char Key) {
  return (Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'F') || (Key >= 'a' && Key <= 'f');
}

}  // namespace

bool TAddressDialog::KeyAccepted(char Key) { return Key == kBackspace || IsHexDigit(Key); }

bool TAddressDialog::ValidAddress(const std::string& Text) {
  if (Text.empty() || Text.size() > kAddressEditMaxLength) return false;
  for (char C : Text)
    if (!IsHexDigit(C)) return false;
  // The checks above leave only a short, all-hex text, so only the value range is left to test.
  const int Value = HexToInt(Text);
  return Value >= kLowestSlaveAddress && Value <= kHighestSlaveAddress;
}

void TAddressDialog::FormActivate() {
  Adress = AddressEdit;
  FModalResult = TModalResult::mrNone;
}

bool TAddressDialog::FormCloseQuery(TModalResult Result, IPrompt& Prompt) {
  if (!ValidAddress(AddressEdit)) {
    // The edit goes back to the text it held when the dialog opened, so the refused text is lost.
    AddressEdit = Adress;
    Prompt.MessageDlg(kInvalidAddressText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return false;
  }
  FModalResult = Result;
  return true;
}
