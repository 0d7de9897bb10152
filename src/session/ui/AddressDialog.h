#pragma once
// The "Set Device Address" window (AddressDialog).

#include "session/ui/PlaceholderWindow.h"

class TAddressWindow : public TPlaceholderWindow {
public:
  explicit TAddressWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::AddressDialog, Parent) {}
};
