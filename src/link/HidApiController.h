#pragma once
// The HID layer over a hidapi function table: the system's hidapi (real CTs) or the simulated
// CTs. Each checked-out device has two handles on its path: a background reader thread owns the
// first and queues every input report for the GUI thread; the blocking command operations use the
// second, whose input queue is separate. A monitor thread follows plugging and unplugging.
//
// hidapi is not thread-safe: initialisation, enumeration, opening and closing run under one
// process-wide lock, and every handle is used by one thread only.
//
// Device objects are created and destroyed on the thread that calls DispatchPending (the GUI
// thread); they may outlive the controller.

#include <memory>
#include <set>
#include <string>
#include <thread>

#include "link/HidApi.h"
#include "link/HidLayer.h"

struct THidApiControllerOptions {
  // How often the monitor re-enumerates to find plugged and unplugged devices when no udev daemon
  // runs. 0: no monitor thread (plug changes are then only seen through DeviceChange).
  int HotPlugPollMs = 1000;
  // Listen to udev's hidraw events when the udev daemon runs; the monitor then re-enumerates on
  // each event and, as a safety net, every SafetyPollMs.
  bool TryUdev = true;
  int SafetyPollMs = 10000;
  // Where the kernel lists hidraw nodes: each node's device link names the HID device behind it
  // (its identity beyond the node's path) and holds its report descriptor.
  std::string SysfsRoot = "/sys/class/hidraw";
};

struct THidCore;
class TUdevHidrawMonitor;

// Why a CT whose node this user may not open is not used: the node, and the udev rule to install
// (or to extend, for IDs beyond the program's table).
std::string NoAccessReason(const THidDeviceInfo& Info);

class THidApiController : public THidController {
public:
  // Input reports a device's queue to the GUI thread holds: at 1000 frames per second of a dozen
  // reports each, well over a second, so that the GUI thread may be held up (a repaint waiting
  // for the rasteriser, a busy machine) without losing frames. Preallocated, each slot of the
  // device's input report length (64 bytes for a CT).
  static constexpr size_t kReportQueueSlots = 16384;

  explicit THidApiController(const THidApi& Api, THidApiControllerOptions Options = {});
  ~THidApiController() override;
  THidApiController(const THidApiController&) = delete;
  THidApiController& operator=(const THidApiController&) = delete;

  void Enumerate(const std::function<bool(const THidDeviceInfo& Info, int Index)>& Callback) override;
  std::unique_ptr<THidDevice> CheckOut(const THidDeviceInfo& Info) override;

  void SetDeviceChangeHandler(std::function<void()> Handler) override;
  void SetArrivalHandler(std::function<void()> Handler) override;
  void SetDataHandler(THidDataHandler Handler) override;

  void DeviceChange() override;
  void DispatchPending() override;
  int WakeFd() const override;
  uint64_t DroppedReports() const override;

  // True when the monitor listens to udev events rather than polling.
  bool UsesUdev() const { return FUdev != nullptr; }

private:
  void DeliverReports();
  void RunPlugNotifications();
  void MonitorLoop(std::set<std::string> Last);

  std::shared_ptr<THidCore> FCore;
  THidApiControllerOptions FOptions;
  // Handlers are swapped, never changed in place, so one may replace itself while it runs.
  std::shared_ptr<const std::function<void()>> FChange, FArrival;
  std::shared_ptr<const THidDataHandler> FData;
  std::unique_ptr<TUdevHidrawMonitor> FUdev;
  int FStopFd = -1;  // eventfd that ends the monitor thread
  std::thread FMonitor;
};
