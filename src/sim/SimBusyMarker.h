#pragma once
// The hand-off to the external flash programmer: while the programmer runs it holds the CT, and
// it says so with a marker file holding its process ID. A simulated CT refuses DUT power-on
// while the marker exists and names a live process. The file is looked at no more often than
// every kRecheck, so the check stays cheap whoever asks.
//
// Marker path: $KTPSIM_BUSY_FILE; else $XDG_RUNTIME_DIR/ktpsim-programmer.busy; else
// /tmp/ktpsim-programmer.busy.

#include <chrono>
#include <filesystem>
#include <functional>

class TSimBusyMarker {
public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kRecheck{200};

  explicit TSimBusyMarker(std::filesystem::path Path = DefaultPath(), TClock Clock = &std::chrono::steady_clock::now);

  // True while the marker names a live process (as last seen, at most kRecheck ago).
  bool Held();
  const std::filesystem::path& Path() const { return FPath; }

  static std::filesystem::path DefaultPath();
  // The marker's content names a running process: a decimal process ID, blanks around it allowed.
  static bool NamesLiveProcess(const std::filesystem::path& Path);

private:
  std::filesystem::path FPath;
  TClock FClock;
  bool FChecked = false;
  bool FHeld = false;
  std::chrono::steady_clock::time_point FNextCheck{};
};
