#pragma once
// The slave-address dialog ("Set Device Address") without its window: the text of AddressEdit,
// the key filter, the address remembered when the dialog opens, and the check made on every
// close. The window shows AddressEdit and forwards keys and the closing button.

#include <string>

#include "common/Prompt.h"

inline constexpr const char* kDefaultSlaveAddress = "74";
inline constexpr const char* kInvalidAddressText = "Invalid address entered!";
inline constexpr int kAddressEditMaxLength = 2;
// The 7-bit I2C addresses a DUT may have: above the reserved 0..7 and below the reserved 120..127.
inline constexpr int kLowestSlaveAddress = 8;
inline constexpr int kHighestSlaveAddress = 119;

class TAddressDialog {
public:
  // The text of AddressEdit: upper-case hexadecimal digits, at most two.
  std::string AddressEdit = kDefaultSlaveAddress;
  // The text AddressEdit held when the dialog was last activated.
  std::string Adress = kDefaultSlaveAddress;

  // The edit's key filter: backspace, "0"-"9", "A"-"F" and "a"-"f" pass, every other key is dropped.
  static bool KeyAccepted(char Key);
  // A non-empty hexadecimal text whose value lies in 8..119.
  static bool ValidAddress(const std::string& Text);

  // The dialog opens: AddressEdit is remembered and no button has been pressed yet.
  void FormActivate();
  // The user closes the dialog with Result (OK or Cancel). An invalid text is reset to Adress, the
  // error box is shown and closing is refused (false); otherwise the dialog closes with Result.
  bool FormCloseQuery(TModalResult Result, IPrompt& Prompt);
  // How the dialog was last closed; mrNone while open or never shown.
  TModalResult ModalResult() const { return FModalResult; }

private:
  TModalResult FModalResult = TModalResult::mrNone;
};
