/*
 * Turns a task-bar state and a percentage into launcher-entry properties and sends them as an
 * Update signal on the session bus, together with the desktop entry's URI.
 */
#include "update/ui/LauncherTaskBar.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>

QVariantMap TLauncherTaskBar::Properties(TTaskBarState State, int Value) {
  QVariantMap Properties;
  Properties["progress-visible"] = State != TTaskBarState::NoProgress;
  // The value is clamped to 0..100 and scaled to a fraction, so 150 becomes 1.0 and 45 becomes
  // 0.45.
  Properties["progress"] = std::clamp(Value, 0, 100) / 100.0;
  Properties["urgent"] = State == TTaskBarState::Error;
  return Properties;
}

void TLauncherTaskBar::SetProgress(TTaskBarState State, int Value) {
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected()) return;
  QDBusMessage Signal = QDBusMessage::createSignal(QStringLiteral("/ktp8xx_r200/launcher"),
                                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                   QStringLiteral("Update"));
  Signal << ApplicationUri() << Properties(State, Value);
  Bus.send(Signal);
}
