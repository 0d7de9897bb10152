/*
 * Opens a udev netlink monitor filtered to the hidraw subsystem and exposes its descriptor for
 * polling. Pending events are discarded unread.
 */
#include "link/UdevMonitor.h"

#include <libudev.h>
#include <unistd.h>

namespace {
// The udev daemon's control socket: present only while the daemon runs.
constexpr const char* kUdevControl = "/run/udev/control";
}  // namespace

std::unique_ptr<TUdevHidrawMonitor> TUdevHidrawMonitor::Open() {
  // With no control socket, no udev context is created at all.
  if (access(kUdevControl, F_OK) != 0) return nullptr;
  udev* u = udev_new();
  if (!u) return nullptr;
  udev_monitor* m = udev_monitor_new_from_netlink(u, "udev");
  if (m && udev_monitor_filter_add_match_subsystem_devtype(m, "hidraw", nullptr) >= 0 &&
      udev_monitor_enable_receiving(m) >= 0)
    return std::unique_ptr<TUdevHidrawMonitor>(new TUdevHidrawMonitor(u, m));
  // On a failed setup, whatever was created is released before returning null.
  if (m) udev_monitor_unref(m);
  udev_unref(u);
  return nullptr;
}

TUdevHidrawMonitor::~TUdevHidrawMonitor() {
  udev_monitor_unref(FMonitor);
  udev_unref(FUdev);
}

int TUdevHidrawMonitor::Fd() const { return udev_monitor_get_fd(FMonitor); }

// Each device received is unreferenced at once; the loop ends at the first null receive.
void TUdevHidrawMonitor::DrainEvents() {
  while (udev_device* d = udev_monitor_receive_device(FMonitor)) udev_device_unref(d);
}
