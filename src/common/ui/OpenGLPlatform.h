#pragma once
// Whether the Qt platform can make OpenGL windows: the offscreen and minimal ones cannot make
// their contexts, so that windows draw without OpenGL there.

#include <QGuiApplication>
#include <QString>

inline bool PlatformHasOpenGLWindows() {
  const QString Platform = QGuiApplication::platformName();
  return Platform != "offscreen" && Platform != "minimal";
}
