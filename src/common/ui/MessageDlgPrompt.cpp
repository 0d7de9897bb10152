#include "common/ui/MessageDlgPrompt.h"

#include <QMessageBox>

namespace {

QMessageBox::Icon IconOf(TMsgDlgType Type) {
  switch (Type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

const char* TitleOf(TMsgDlgType Type) {
  switch (Type) {
    case TMsgDlgType::mtWarning: return "Warning";
    case TMsgDlgType::mtError: return "Error";
    case TMsgDlgType::mtInformation: return "Information";
    case TMsgDlgType::mtConfirmation: return "Confirm";
  }
  return "";
}

QMessageBox::StandardButtons ButtonsOf(TMsgDlgButtons Buttons) {
  switch (Buttons) {
    case TMsgDlgButtons::mbOK: return QMessageBox::Ok;
    case TMsgDlgButtons::mbOKCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case TMsgDlgButtons::mbYesNo: return QMessageBox::Yes | QMessageBox::No;
  }
  return QMessageBox::Ok;
}

TModalResult ResultOf(int Button) {
  switch (Button) {
    case QMessageBox::Ok: return TModalResult::mrOk;
    case QMessageBox::Cancel: return TModalResult::mrCancel;
    case QMessageBox::Yes: return TModalResult::mrYes;
    case QMessageBox::No: return TModalResult::mrNo;
    default: return TModalResult::mrNone;
  }
}

}  // namespace

TModalResult TMessageDlgPrompt::MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  QMessageBox Box(IconOf(Type), TitleOf(Type), QString(), ButtonsOf(Buttons), FParent.data());
  // The program's messages are plain text, and some carry what a server or a file said: never
  // markup that a label would render (links, images, tables).
  Box.setTextFormat(Qt::PlainText);
  Box.setText(QString::fromStdString(Text));
  // Closing the box without a button counts as its cancelling answer.
  if (Buttons == TMsgDlgButtons::mbOKCancel) Box.setEscapeButton(QMessageBox::Cancel);
  if (Buttons == TMsgDlgButtons::mbYesNo) Box.setEscapeButton(QMessageBox::No);
  return ResultOf(Box.exec());
}
