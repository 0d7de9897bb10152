#pragma once
// The "ALP Compensation" window (ALPCompDlg).

#include "session/ui/PlaceholderWindow.h"

class TALPCompWindow : public TPlaceholderWindow {
public:
  explicit TALPCompWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::ALPCompDlg, Parent) {}
};
