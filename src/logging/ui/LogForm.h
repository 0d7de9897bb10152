#pragma once
// The "Data Logging" window (LogForm).

#include "common/ui/PlaceholderWindow.h"

class TLogWindow : public TPlaceholderWindow {
public:
  explicit TLogWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::LogForm, Parent) {}
};
