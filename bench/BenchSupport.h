#pragma once
// What the benchmark programs share: the allocation counter (hid_path_bench.cpp replaces the global
// operator new), the application object Qt timers need, and a prompt that accepts every question.

#include <QCoreApplication>

#include <cstdint>
#include <string>

#include "common/Prompt.h"

namespace ktpbench {

void StartCountingAllocations();
uint64_t StopCountingAllocations();

inline void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int Argc = 1;
  static char Name[] = "ktp_bench";
  static char* Argv[] = {Name, nullptr};
  static QCoreApplication App(Argc, Argv);
}

class TAcceptingPrompt : public IPrompt {
public:
  TModalResult MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons) override { return TModalResult::mrOk; }
};

}  // namespace ktpbench
