#pragma once
// The "Configuration Tool Setup" window (CtSetupForm).

#include "common/ui/PlaceholderWindow.h"

class TCtSetupWindow : public TPlaceholderWindow {
public:
  explicit TCtSetupWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::CtSetupForm, Parent) {}
};
