/*
 * Hooks the controller's wake descriptor to a Qt socket notifier, so DispatchPending runs on the
 * event-loop thread.
 */
#include "link/HidPump.h"

THidPump::THidPump(THidController& Controller, QObject* Parent) : QObject(Parent), FController(Controller) {
  if (FController.WakeFd() < 0) return;
  auto* notifier = new QSocketNotifier(FController.WakeFd(), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] { FController.DispatchPending(); });
}
