#pragma once
// Notification of hidraw nodes coming and going, from the udev daemon.

#include <memory>

struct udev;
struct udev_monitor;

class TUdevHidrawMonitor {
public:
  // Null when no udev daemon runs or the monitor cannot be set up.
  static std::unique_ptr<TUdevHidrawMonitor> Open();
  ~TUdevHidrawMonitor();
  TUdevHidrawMonitor(const TUdevHidrawMonitor&) = delete;
  TUdevHidrawMonitor& operator=(const TUdevHidrawMonitor&) = delete;

  // Readable when events are pending.
  int Fd() const;
  // Takes every pending event off the socket.
  void DrainEvents();

private:
  TUdevHidrawMonitor(udev* Udev, udev_monitor* Monitor) : FUdev(Udev), FMonitor(Monitor) {}
  udev* FUdev;
  udev_monitor* FMonitor;
};
