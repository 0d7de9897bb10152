/*
 * Shows the device's slave address as hexadecimal text and keeps TAddressDialog's AddressEdit
 * string in step with it. Each key goes through eventFilter, which drops printable characters that
 * KeyAccepted refuses. TextEdited then turns the text to upper case and stores it. showEvent
 * reloads the text from the logic and calls FormActivate. done passes OK or Cancel to
 * FormCloseQuery, which can keep the window open.
 */
#include "session/ui/AddressDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/Forms.h"

TAddressWindow::TAddressWindow(TAddressDialog& Dialog, IPrompt& Prompt, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FDialog(Dialog), FPrompt(Prompt),
      FAddressEdit(new QLineEdit(this)), FOKBtn(new QPushButton("OK", this)), FCancelBtn(new QPushButton("Cancel", this)) {
  const TFormInfo& Info = FormInfo(TFormId::AddressDialog);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);

  auto* DefaultLabel = new QLabel("Default address is 0x74", this);
  auto* NoteLabel = new QLabel("Only change if the device address has been changed from the default.", this);
  NoteLabel->setWordWrap(true);
  auto* HexLabel = new QLabel("Hex", this);
  FAddressEdit->setObjectName("AddressEdit");
  FAddressEdit->setMaxLength(kAddressEditMaxLength);
  FAddressEdit->setText(QString::fromStdString(FDialog.AddressEdit));
  FAddressEdit->installEventFilter(this);
  FOKBtn->setObjectName("OKBtn");
  // As the default button, OK takes Enter, which the key filter lets through.
  FOKBtn->setDefault(true);
  FCancelBtn->setObjectName("CancelBtn");

  auto* Layout = new QGridLayout(this);
  Layout->addWidget(DefaultLabel, 0, 0, 1, 3);
  Layout->addWidget(NoteLabel, 1, 0, 1, 3);
  Layout->addWidget(HexLabel, 2, 0);
  Layout->addWidget(FAddressEdit, 2, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(FOKBtn);
  Buttons->addWidget(FCancelBtn);
  Layout->addLayout(Buttons, 3, 0, 1, 3);
  Layout->setSizeConstraint(QLayout::SetFixedSize);

  // textEdited fires only for user edits and not for setText, so the setText inside TextEdited
  // does not call it again.
  connect(FAddressEdit, &QLineEdit::textEdited, this, [this](const QString& Text) { TextEdited(Text); });
  connect(FOKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TAddressWindow::showEvent(QShowEvent* Event) {
  FAddressEdit->setText(QString::fromStdString(FDialog.AddressEdit));
  FDialog.FormActivate();
  FAddressEdit->setFocus();
  // The whole text is selected so that the first key typed replaces the shown address.
  FAddressEdit->selectAll();
  QDialog::showEvent(Event);
}

// Typed characters other than hexadecimal digits are dropped; keys without a printable character
// (backspace, delete, cursor keys, Enter, Escape) pass.
bool TAddressWindow::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FAddressEdit && Event->type() == QEvent::KeyPress) {
    const QString Text = static_cast<QKeyEvent*>(Event)->text();
    // Returning true swallows the key before the edit sees it; text that is empty, longer than one
    // character or not printable is left to the edit.
    if (Text.size() == 1 && Text[0].isPrint() && !TAddressDialog::KeyAccepted(Text[0].toLatin1())) return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

// The edit shows upper case.
void TAddressWindow::TextEdited(const QString& Text) {
  const QString Upper = Text.toUpper();
  if (Upper != Text) {
    // setText moves the cursor to the end; restoring it keeps typing in the middle in place, e.g.
    // "7a|4" becomes "7A|4" with the cursor still at 2.
    const int Cursor = FAddressEdit->cursorPosition();
    FAddressEdit->setText(Upper);
    FAddressEdit->setCursorPosition(Cursor);
  }
  FDialog.AddressEdit = Upper.toStdString();
}

void TAddressWindow::done(int Result) {
  // Any result other than Accepted, Escape included, counts as Cancel.
  const TModalResult Button = Result == QDialog::Accepted ? TModalResult::mrOk : TModalResult::mrCancel;
  // A refused close keeps the window open and shows AddressEdit as the check left it.
  if (!FDialog.FormCloseQuery(Button, FPrompt)) {
    FAddressEdit->setText(QString::fromStdString(FDialog.AddressEdit));
    return;
  }
  QDialog::done(Result);
}
