#pragma once
// The "Virelo Web Updates" window (WebUpdaterDialog).

#include "common/ui/PlaceholderWindow.h"

class TWebUpdaterWindow : public TPlaceholderWindow {
public:
  explicit TWebUpdaterWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::WebUpdaterDialog, Parent) {}
};
