#pragma once
// The "Data Logging" window (LogForm).

#include "session/ui/PlaceholderWindow.h"

class TLogWindow : public TPlaceholderWindow {
public:
  explicit TLogWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::LogForm, Parent) {}
};
