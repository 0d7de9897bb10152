#pragma once
// The simulated USB bus: simulated CTs and plain HID devices, and open handles on them that
// behave like hidraw handles. Thread-safe; one process-wide instance serves SimHidApi().
//
// - Every device has a number (never reused) and a path: "sim:ct<N>" for CTs (serial number
//   "SIM<NNNN>", maker "Virelo", kSimCtVendorID, product ID and product from TSimCtOptions), "sim:hid<N>" for
//   plain devices, which take writes and never answer.
// - Each open handle has its own queue of at most 64 input reports; a report that finds the
//   queue full is dropped and counted. Every input report of a device goes to every open
//   handle of it. A CT's replies are queued before the write that caused them returns.
// - A real CT sends at most one report per USB frame (1 ms), so an answer never overtakes the
//   reports queued before it by much: a write waits (up to kSimWireLagMs) while another handle
//   of the device that is being read (opened or read within kSimIdleHandleMs) is more than
//   half full, which gives a reader that fell behind the time the wire would have given it. A
//   handle nobody reads (another program's idle command handle) fills and drops instead.
// - A clock thread sends the frames of streaming CTs at their stream rates (TSimCT::StreamRate);
//   frames it was late with follow at up to twice the rate (a hold-up over 100 ms is skipped).
//   A CT with manual clocking (TSimCtOptions::ManualClock or SetManualClock) sends frames only
//   on EmitFrames.
// - Unplugging makes the device's handles fail: waiting and later reads return -1, writes -1,
//   even with reports still queued (as hidapi does on a vanished hidraw device).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimCT.h"

inline constexpr size_t kSimHandleQueue = 64;
inline constexpr int kSimWireLagMs = static_cast<int>(kSimHandleQueue / 2);
inline constexpr int kSimIdleHandleMs = 1000;  // a handle not read for this long is no reader

struct TSimDeviceInfo {
  int Number = -1;
  std::string Path;
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  std::string Manufacturer;
  std::string Product;
  std::string Serial;
  bool IsCT = false;
};

class TSimHandle;  // an open handle; opaque outside the bus

class TSimBus {
public:
  // WireLag: how long a write waits at most for a backlogged reader (see above); the process-wide
  // bus uses the wire's kSimWireLagMs.
  explicit TSimBus(std::chrono::milliseconds WireLag = std::chrono::milliseconds(kSimWireLagMs));
  // Every handle must be closed before the bus goes.
  ~TSimBus();
  TSimBus(const TSimBus&) = delete;
  TSimBus& operator=(const TSimBus&) = delete;

  // The process-wide bus, created on first use and never destroyed.
  static TSimBus& Instance();

  // A CT with a simulated trackpad controller behind it (TSimCtOptions::Chip, by default a KTP810
  // with firmware 2.2), or a plain register DUT with TSimCtOptions::PlainDut or when the memory
  // map cannot be read.
  int PlugCT(const TSimCtOptions& Options = {});
  int PlugDevice(uint16_t VendorID, uint16_t ProductID, const std::string& Product, const std::string& Serial);
  bool Unplug(int Number);
  // Takes device Number off the bus as a dropped USB link does (its handles fail, it leaves the
  // enumeration) but keeps its number, path and serial number for Reattach.
  bool Detach(int Number);
  // Brings a detached CT back on its old path, as after a reset: a fresh CT that does not stream.
  bool Reattach(int Number);
  std::vector<TSimDeviceInfo> Devices() const;

  // Runs Action on CT Number with the bus locked (no report moves meanwhile); false when there
  // is no such CT. Action must not call back into the bus.
  bool WithCT(int Number, const std::function<void(TSimCT&)>& Action);
  // Makes CT Number complete Frames stream frames now; returns how many it sent.
  int EmitFrames(int Number, int Frames);
  bool SetManualClock(int Number, bool Manual);
  bool SetReportRate(int Number, int FramesPerSecond);

  // Handles. Open gives null when no device has that path.
  TSimHandle* Open(const std::string& Path);
  void Close(TSimHandle* Handle);
  // Data[0] is the report ID (0). Returns Length, or -1 when the device is gone or refuses it.
  int Write(TSimHandle* Handle, const uint8_t* Data, size_t Length);
  // Waits up to TimeoutMs (-1: for ever, 0: not at all) for the next input report and copies
  // up to Length bytes of it. Returns the bytes copied, 0 on time-out, -1 when the device is gone.
  int Read(TSimHandle* Handle, uint8_t* Data, size_t Length, int TimeoutMs);
  static const TSimDeviceInfo& Info(const TSimHandle* Handle);
  // The last failure on the handle, or "Success".
  static const wchar_t* LastError(const TSimHandle* Handle);
  static bool Nonblocking(const TSimHandle* Handle);
  static void SetNonblocking(TSimHandle* Handle, bool Nonblocking);

  uint64_t DroppedReports() const;
  // Of those, the ones dropped by the open handle of each device that has taken the most reports
  // (a stream's reader; a handle nobody reads drops every report).
  uint64_t ReaderDroppedReports() const;
  int OpenHandles(int Number) const;
  // Reads waiting for a report right now, on any handle.
  int WaitingReads() const;

private:
  struct TDevice;

  int AddDevice(std::unique_ptr<TDevice> Device);
  static std::unique_ptr<TSimCT> MakeCT(const TSimCtOptions& Options);
  void ConnectSink(TDevice& Device);
  TDevice* FindDevice(int Number) const;
  TSimCT* FindCT(int Number) const;
  void Deliver(TDevice& Device, const uint8_t* Report);
  void ClockLoop();

  const std::chrono::milliseconds FWireLag;
  mutable std::mutex FMutex;
  std::condition_variable FReportArrived;
  std::condition_variable FReportTaken;  // a handle's queue has room again
  std::condition_variable FClockWake;
  std::map<int, std::unique_ptr<TDevice>> FDevices;
  std::map<int, std::unique_ptr<TDevice>> FDetached;
  int FNextNumber = 0;
  uint64_t FDropped = 0;
  uint64_t FDelivered = 0;  // reports delivered, for the clock to know when to wake the readers
  int FWaiting = 0;
  bool FStopping = false;
  std::thread FClock;
};
