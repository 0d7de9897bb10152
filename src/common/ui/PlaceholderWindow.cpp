/*
 * Names and captions the dialog from Id's form entry and sizes it to 420 by 300.
 */
#include "common/ui/PlaceholderWindow.h"

TPlaceholderWindow::TPlaceholderWindow(TFormId Id, QWidget* Parent) : QDialog(Parent) {
  const TFormInfo& Info = FormInfo(Id);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);
  resize(420, 300);
}
