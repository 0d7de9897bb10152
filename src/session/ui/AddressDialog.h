#pragma once
// The "Set Device Address" window (AddressDialog): the slave-address text with its key filter,
// OK and Cancel. The address check on closing and the remembered address are TAddressDialog's.

#include <QDialog>

#include "common/Prompt.h"
#include "session/AddressDialogLogic.h"

class QLineEdit;
class QPushButton;

class TAddressWindow : public QDialog {
public:
  TAddressWindow(TAddressDialog& Dialog, IPrompt& Prompt, QWidget* Parent = nullptr);

  QLineEdit* AddressEdit() const { return FAddressEdit; }
  QPushButton* OKBtn() const { return FOKBtn; }
  QPushButton* CancelBtn() const { return FCancelBtn; }

  // Closing with OK (Accepted) or Cancel goes through the address check first.
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void TextEdited(const QString& Text);

  TAddressDialog& FDialog;
  IPrompt& FPrompt;
  QLineEdit* FAddressEdit;
  QPushButton* FOKBtn;
  QPushButton* FCancelBtn;
};
