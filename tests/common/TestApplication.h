#pragma once
// One QCoreApplication for a test program whose logic uses Qt timers or events; created on
// first use, kept until the program ends.

#include <QCoreApplication>

inline void EnsureCoreApplication() {
  if (QCoreApplication::instance()) return;
  static int Argc = 1;
  static char Name[] = "ktp_tests";
  static char* Argv[] = {Name, nullptr};
  static QCoreApplication App(Argc, Argv);
}
