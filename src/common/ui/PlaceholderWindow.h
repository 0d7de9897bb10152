#pragma once
// A window of the program whose content comes with its own part of the program: it is created in
// its place of the creation order, carries its instance name and caption, and can be shown.

#include <QDialog>

#include "common/Forms.h"

class TPlaceholderWindow : public QDialog {
public:
  TPlaceholderWindow(TFormId Id, QWidget* Parent);
};
