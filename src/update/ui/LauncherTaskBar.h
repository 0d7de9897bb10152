#pragma once
// The task-bar progress on a Linux desktop: the launcher-entry signal on the session bus that
// docks and task bars (Plasma, Dock-to-Dock panels and others) read for the application's desktop
// entry. Without a session bus nothing is sent.

#include <QVariantMap>

#include <string>

#include "update/TaskBarProgress.h"

inline constexpr const char* kDesktopEntryName = "ktp8xx-r200.desktop";

class TLauncherTaskBar : public ITaskBar {
public:
  void SetProgress(TTaskBarState State, int Value) override;

  // The signal's properties for a state and a value out of 100.
  static QVariantMap Properties(TTaskBarState State, int Value);
  static QString ApplicationUri() { return QStringLiteral("application://") + kDesktopEntryName; }
};
