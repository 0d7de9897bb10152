#pragma once
// The "Settings" window (SettingsForm).

#include "common/ui/PlaceholderWindow.h"

class TSettingsWindow : public TPlaceholderWindow {
public:
  explicit TSettingsWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::SettingsForm, Parent) {}
};
