#pragma once
// The "Send Commands" window (SendCommands).

#include "session/ui/PlaceholderWindow.h"

class TSendCommandsWindow : public TPlaceholderWindow {
public:
  explicit TSendCommandsWindow(QWidget* Parent = nullptr) : TPlaceholderWindow(TFormId::SendCommands, Parent) {}
};
