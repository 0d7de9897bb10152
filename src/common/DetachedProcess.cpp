/*
 * Starts a program detached through QProcess and reports whether it still runs without ever
 * waiting on it. Start opens a pidfd for the new process ID, and Running polls that pidfd with no
 * timeout, or reads the process state from /proc when no pidfd could be opened.
 */
#include "common/DetachedProcess.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fstream>
#include <utility>

namespace {

int OpenPidFd(int64_t Pid) { return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(Pid), 0u)); }

// /proc/<pid>/stat: "pid (name) state ..."; an ended process not yet reaped is a zombie.
bool ProcessRuns(int64_t Pid) {
  // A missing or unreadable stat file counts as not running.
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Text;
  if (!std::getline(Stat, Text)) return false;
  // The name may itself hold ')', so the state letter is taken two characters after the last one:
  // in "42 (a) b) S ...", it is 'S'.
  const size_t NameEnd = Text.rfind(')');
  if (NameEnd == std::string::npos || NameEnd + 2 >= Text.size()) return false;
  const char State = Text[NameEnd + 2];
  return State != 'Z' && State != 'X' && State != 'x';
}

}  // namespace

TDetachedProcess::~TDetachedProcess() { Forget(); }

TDetachedProcess::TDetachedProcess(TDetachedProcess&& Other) noexcept
    : FPid(std::exchange(Other.FPid, 0)),
      FPidFd(std::exchange(Other.FPidFd, -1)),
      FWatching(std::exchange(Other.FWatching, false)) {}

TDetachedProcess& TDetachedProcess::operator=(TDetachedProcess&& Other) noexcept {
  if (this != &Other) {
    // The watch held so far is closed before Other's is taken over.
    Forget();
    FPid = std::exchange(Other.FPid, 0);
    FPidFd = std::exchange(Other.FPidFd, -1);
    FWatching = std::exchange(Other.FWatching, false);
  }
  return *this;
}

void TDetachedProcess::Forget() {
  if (FPidFd >= 0) close(FPidFd);
  FPidFd = -1;
  FWatching = false;
}

bool TDetachedProcess::Start(const std::string& Program, const std::vector<std::string>& Arguments) {
  Forget();
  QStringList List;
  for (const std::string& Argument : Arguments) List << QString::fromStdString(Argument);
  qint64 Pid = 0;
  if (!QProcess::startDetached(QString::fromStdString(Program), List, QString(), &Pid) || Pid <= 0) return false;
  FPid = Pid;
  FPidFd = OpenPidFd(FPid);
  // No such process: the program has ended (and been reaped) already.
  FWatching = FPidFd >= 0 || errno != ESRCH;
  return true;
}

bool TDetachedProcess::Running() const {
  if (!FWatching) return false;
  if (FPidFd < 0) return ProcessRuns(FPid);
  pollfd Ended{FPidFd, POLLIN, 0};
  // The pidfd turns readable when the program ends, so a poll that finds nothing ready means it
  // still runs.
  return poll(&Ended, 1, 0) == 0;
}
