#pragma once
// Runs the HID layer's pending work on the thread of the Qt event loop: whenever the layer's wake
// descriptor becomes readable, DispatchPending hands queued reports and plug notifications to
// the handlers.

#include <QObject>
#include <QSocketNotifier>

#include "link/HidLayer.h"

class THidPump : public QObject {
public:
  // Does nothing for a controller without a wake descriptor. The controller must outlive the pump.
  explicit THidPump(THidController& Controller, QObject* Parent = nullptr);

private:
  THidController& FController;
};
