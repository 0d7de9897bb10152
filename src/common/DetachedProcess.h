#pragma once
// A program started on its own whose end is still seen. It is not a child of this program: it
// keeps running when this program ends (a QProcess would kill its child then), and its end is
// watched through a pidfd (Linux 5.3 and later), else through /proc. It is started with an
// argument list, never through a shell, in this program's working folder.

#include <cstdint>
#include <string>
#include <vector>

class TDetachedProcess {
public:
  TDetachedProcess() = default;
  ~TDetachedProcess();
  TDetachedProcess(TDetachedProcess&& Other) noexcept;
  TDetachedProcess& operator=(TDetachedProcess&& Other) noexcept;
  TDetachedProcess(const TDetachedProcess&) = delete;
  TDetachedProcess& operator=(const TDetachedProcess&) = delete;

  // Starts Program with Arguments. False when it cannot be started. A program started before is
  // no longer watched; it runs on.
  bool Start(const std::string& Program, const std::vector<std::string>& Arguments);
  // From a successful Start until the program has ended. Never blocks.
  bool Running() const;
  // The process ID of the latest successful start; 0 before.
  int64_t Pid() const { return FPid; }

private:
  void Forget();

  int64_t FPid = 0;
  int FPidFd = -1;           // readable once the program has ended; -1 when there is none
  bool FWatching = false;    // started, and its end not yet seen through FPidFd
};
