#pragma once
// The HID layer under the device list: enumeration, device objects with their blocking
// command operations, a background reader per held device and device-change notification.
// Everything the layer hands to its handlers runs on the thread that calls DispatchPending
// (the GUI thread); reader and monitor threads never wait for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What enumeration tells about one present HID device.
struct THidDeviceInfo {
  std::string Path;          // identity of the device while it is plugged
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  std::string ProductName;   // HID product string, may be empty
  std::string SerialNumber;  // HID serial-number string, may be empty
  // Tells this plugging of the device from an earlier one on the same path (a hidraw node is
  // reused by the next device, or by the same one after a reset); empty when the layer cannot
  // tell. A device is the same only when both Path and Instance are.
  std::string Instance = {};
};

// A device object held by the device list. Its blocking operations use a handle of their own,
// whose input queue is separate from the background reader's.
class THidDevice {
public:
  virtual ~THidDevice() = default;
  virtual const THidDeviceInfo& Info() const = 0;
  uint16_t VendorID() const { return Info().VendorID; }
  uint16_t ProductID() const { return Info().ProductID; }
  const std::string& ProductName() const { return Info().ProductName; }
  const std::string& SerialNumber() const { return Info().SerialNumber; }

  // Declared report lengths, report-ID byte included.
  virtual int InputReportLength() const = 0;
  virtual int OutputReportLength() const = 0;

  // Drops the input reports pending on the command handle. False when that fails.
  virtual bool FlushQueue() = 0;
  // Writes one output report; Report[0] is the report ID. False when the write fails.
  virtual bool WriteReport(const uint8_t* Report, int Length) = 0;
  // Waits up to TimeoutMs for the next input report on the command handle and stores it with
  // its report-ID byte first. Returns the number of bytes stored, 0 on time-out, -1 on failure.
  virtual int ReadReport(uint8_t* Report, int Length, int TimeoutMs) = 0;

  // True once the background reader found the device gone (a failed read): the object is dead
  // even if a device shows up again on the same path, and a device-change pass is on its way.
  virtual bool Gone() const { return false; }
  // Input reports of this device dropped because the queue to the GUI thread was full.
  virtual uint64_t DroppedReports() const { return 0; }
  // Why the device is held but not used (e.g. report lengths the link cannot work with); empty
  // for a usable device.
  virtual const std::string& RefusedReason() const {
    static const std::string none;
    return none;
  }
};

// A device that is held but not used: it cannot be worked with for the reason given.
class TRefusedHidDevice final : public THidDevice {
public:
  TRefusedHidDevice(THidDeviceInfo Info, std::string Reason) : FInfo(std::move(Info)), FReason(std::move(Reason)) {}
  const THidDeviceInfo& Info() const override { return FInfo; }
  int InputReportLength() const override { return 0; }
  int OutputReportLength() const override { return 0; }
  bool FlushQueue() override { return false; }
  bool WriteReport(const uint8_t*, int) override { return false; }
  int ReadReport(uint8_t*, int, int) override { return -1; }
  const std::string& RefusedReason() const override { return FReason; }

private:
  THidDeviceInfo FInfo;
  std::string FReason;
};

// A device that is listed but never opened: no handles, no reader, every operation fails.
class TUnopenedHidDevice final : public THidDevice {
public:
  explicit TUnopenedHidDevice(THidDeviceInfo Info) : FInfo(std::move(Info)) {}
  const THidDeviceInfo& Info() const override { return FInfo; }
  int InputReportLength() const override { return 0; }
  int OutputReportLength() const override { return 0; }
  bool FlushQueue() override { return false; }
  bool WriteReport(const uint8_t*, int) override { return false; }
  int ReadReport(uint8_t*, int, int) override { return -1; }

private:
  THidDeviceInfo FInfo;
};

// Called for every input report of a held device: report ID, the data without the report-ID
// byte, and their size.
using THidDataHandler = std::function<void(THidDevice& Device, uint8_t ReportID, const uint8_t* Data, uint16_t Size)>;

class THidController {
public:
  virtual ~THidController() = default;

  // Calls Callback once per present device with its enumeration index; a false return stops.
  virtual void Enumerate(const std::function<bool(const THidDeviceInfo& Info, int Index)>& Callback) = 0;
  // Opens the enumerated device and starts its background reader; the caller owns the object.
  // Destroying it stops the reader and closes its handles. Null when it cannot be opened; an
  // object with a RefusedReason when it opens but cannot be worked with.
  virtual std::unique_ptr<THidDevice> CheckOut(const THidDeviceInfo& Info) = 0;

  // Raised after any plug or unplug (and once when the layer starts: call DeviceChange).
  virtual void SetDeviceChangeHandler(std::function<void()> Handler) = 0;
  // Raised before the device-change notification when a device has arrived.
  virtual void SetArrivalHandler(std::function<void()> Handler) = 0;
  virtual void SetDataHandler(THidDataHandler Handler) = 0;

  // Asks the layer to re-check its devices: raises the device-change handler synchronously.
  virtual void DeviceChange() = 0;

  // Hands queued input reports and pending plug notifications to the handlers, in order of
  // arrival. Called on the GUI thread when WakeFd() becomes readable (or by tests).
  virtual void DispatchPending() = 0;
  // A file descriptor that becomes readable when DispatchPending has work; -1 when none.
  virtual int WakeFd() const = 0;
  // Reports dropped because the queue to the GUI thread was full, over all devices ever held.
  virtual uint64_t DroppedReports() const = 0;
};
