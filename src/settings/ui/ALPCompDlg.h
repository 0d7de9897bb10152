#pragma once
// The "ALP Compensation" window (ALPCompDlg).

#include "common/ui/PlaceholderWindow.h"

class TALPCompWindow : public TPlaceholderWindow {
public:
  explicit TALPCompWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::ALPCompDlg, Parent) {}
};
