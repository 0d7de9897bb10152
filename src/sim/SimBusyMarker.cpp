/*
 * Decides whether the external programmer's marker file names a running process, and rereads the
 * file at most once per kRecheck. DefaultPath picks the file from the environment. Held caches its
 * answer until FNextCheck; NamesLiveProcess parses the file's content and asks ProcessRuns, which
 * reads the process's state from /proc.
 */
#include "sim/SimBusyMarker.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr const char* kMarkerName = "ktpsim-programmer.busy";

std::string Environment(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? value : "";
}

// /proc/<pid>/stat: "pid (name) state ..."; a zombie or dead process no longer holds anything.
bool ProcessRuns(long Pid) {
  std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The process name may hold spaces or parentheses, so the state is taken two characters after
  // the last ')': "12 (a b) S 1" gives 'S'.
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 2 >= text.size()) return false;
  const char state = text[nameEnd + 2];
  return state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace

TSimBusyMarker::TSimBusyMarker(std::filesystem::path Path, TClock Clock)
    : FPath(std::move(Path)), FClock(std::move(Clock)) {}

std::filesystem::path TSimBusyMarker::DefaultPath() {
  if (const std::string path = Environment("KTPSIM_BUSY_FILE"); !path.empty()) return path;
  if (const std::string runtime = Environment("XDG_RUNTIME_DIR"); !runtime.empty())
    return std::filesystem::path(runtime) / kMarkerName;
  return std::filesystem::path("/tmp") / kMarkerName;
}

bool TSimBusyMarker::NamesLiveProcess(const std::filesystem::path& Path) {
  std::ifstream file(Path);
  long pid = 0;
  std::string rest;
  // A second token after the number, as in "12 x", rejects the marker.
  if (!(file >> pid) || pid <= 0 || (file >> rest)) return false;
  return ProcessRuns(pid);
}

bool TSimBusyMarker::Held() {
  const auto now = FClock();
  // FChecked is false until the first call, so the first call always reads the file.
  if (FChecked && now < FNextCheck) return FHeld;
  FChecked = true;
  FNextCheck = now + kRecheck;
  std::error_code error;
  FHeld = std::filesystem::exists(FPath, error) && NamesLiveProcess(FPath);
  return FHeld;
}
