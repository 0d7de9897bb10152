#pragma once
// The "Virelo Version" window (VersionDlg).

#include "session/ui/PlaceholderWindow.h"

class TVersionWindow : public TPlaceholderWindow {
public:
  explicit TVersionWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::VersionDlg, Parent) {}
};
