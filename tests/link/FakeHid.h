/*
 * Stands in for the HID layer in tests. The controller enumerates the devices a test has plugged
 * and hands out fake devices on CheckOut. It keeps a non-owning map from path to each open device,
 * and the device's destructor erases its own entry, so the controller must outlive its devices.
 * Plug and Unplug change the present list and, unless told not to, call the arrival and change
 * handlers that the code under test installed. A device records every report written to it, lets
 * Responder react at once, and returns queued input reports from ReadReport in order.
 */
#pragma once
// A scriptable HID layer for unit tests of the CT link: devices are plugged and unplugged by the
// test, every written report is recorded, and a responder decides which input reports follow.

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/HidLayer.h"

class TFakeHidController;

class TFakeHidDevice : public THidDevice {
public:
  TFakeHidDevice(TFakeHidController& Owner, THidDeviceInfo Info) : FOwner(Owner), FInfo(std::move(Info)) {}
  // Defined after TFakeHidController, whose Open map the destructor must reach.
  ~TFakeHidDevice() override;

  const THidDeviceInfo& Info() const override { return FInfo; }
  int InputReportLength() const override { return 65; }
  int OutputReportLength() const override { return 65; }
  bool FlushQueue() override {
    ++Flushes;
    if (FailFlush) return false;
    Pending.clear();
    return true;
  }
  bool WriteReport(const uint8_t* Report, int Length) override {
    Written.emplace_back(Report, Report + Length);
    // The responder runs before the result is returned, even when the write is made to fail, so it
    // can Queue the reply that the next ReadReport sees.
    if (Responder) Responder(*this, Written.back());
    return !FailWrite;
  }
  int ReadReport(uint8_t* Report, int Length, int TimeoutMs) override {
    ++Reads;
    // Never waits: TimeoutMs is ignored, and an empty queue answers at once with 0, or with -1
    // when ReadFailsWhenEmpty is set.
    if (Pending.empty()) return ReadFailsWhenEmpty ? -1 : 0;
    std::vector<uint8_t> r = std::move(Pending.front());
    Pending.pop_front();
    // A report longer than Length is cut, and the rest of it is lost.
    int n = std::min<int>(Length, static_cast<int>(r.size()));
    std::copy_n(r.begin(), n, Report);
    return n;
  }

  // An input report as the CT sends it: report ID 0, then bytes 1.. as given.
  void Queue(std::vector<uint8_t> BytesFrom1) {
    BytesFrom1.insert(BytesFrom1.begin(), 0);
    // Queue({0x10, 0x20}) stores {0, 0x10, 0x20, 0, ...} of 65 bytes; given bytes beyond 64 are
    // cut.
    BytesFrom1.resize(65, 0);
    Pending.push_back(std::move(BytesFrom1));
  }

  std::vector<std::vector<uint8_t>> Written;
  std::deque<std::vector<uint8_t>> Pending;
  std::function<void(TFakeHidDevice&, const std::vector<uint8_t>& Report)> Responder;
  bool FailFlush = false;
  bool FailWrite = false;
  bool ReadFailsWhenEmpty = false;
  int Flushes = 0;
  int Reads = 0;

private:
  TFakeHidController& FOwner;
  THidDeviceInfo FInfo;
};

class TFakeHidController : public THidController {
public:
  void Enumerate(const std::function<bool(const THidDeviceInfo&, int)>& Callback) override {
    for (size_t i = 0; i < Present.size(); ++i)
      if (!Callback(Present[i], static_cast<int>(i))) break;
  }
  std::unique_ptr<THidDevice> CheckOut(const THidDeviceInfo& Info) override {
    // A refused path is never entered in Open, and OnCheckOut is not called for it.
    if (const auto R = Refuse.find(Info.Path); R != Refuse.end()) return std::make_unique<TRefusedHidDevice>(Info, R->second);
    auto d = std::make_unique<TFakeHidDevice>(*this, Info);
    Open[Info.Path] = d.get();
    // If OnCheckOut throws, d is destroyed on the way out, and its destructor takes the path back
    // out of Open.
    if (OnCheckOut) OnCheckOut(*d);
    return d;
  }
  void SetDeviceChangeHandler(std::function<void()> H) override { FChange = std::move(H); }
  void SetArrivalHandler(std::function<void()> H) override { FArrival = std::move(H); }
  void SetDataHandler(THidDataHandler H) override { FData = std::move(H); }
  void DeviceChange() override {
    if (FChange) FChange();
  }
  void DispatchPending() override {}
  int WakeFd() const override { return -1; }
  uint64_t DroppedReports() const override { return 0; }

  // Test side.
  void Plug(const THidDeviceInfo& Info, bool Notify = true) {
    Present.push_back(Info);
    if (Notify) {
      if (FArrival) FArrival();
      DeviceChange();
    }
  }
  // Open devices are left as they are; only whoever holds them can free them.
  void Unplug(const std::string& Path, bool Notify = true) {
    Present.erase(std::remove_if(Present.begin(), Present.end(), [&](const THidDeviceInfo& i) { return i.Path == Path; }),
                  Present.end());
    if (Notify) DeviceChange();
  }
  TFakeHidDevice* Device(const std::string& Path) {
    auto it = Open.find(Path);
    return it == Open.end() ? nullptr : it->second;
  }
  // Hands an input report (bytes 1.., without the report ID) to the data handler.
  void Deliver(const std::string& Path, const std::vector<uint8_t>& Data) {
    if (FData && Device(Path)) FData(*Device(Path), 0, Data.data(), static_cast<uint16_t>(Data.size()));
  }
  bool HasDataHandler() const { return static_cast<bool>(FData); }

  std::vector<THidDeviceInfo> Present;
  std::map<std::string, TFakeHidDevice*> Open;
  std::function<void(TFakeHidDevice&)> OnCheckOut;
  std::map<std::string, std::string> Refuse;  // paths whose device the layer holds but refuses, and why

private:
  std::function<void()> FChange, FArrival;
  THidDataHandler FData;
};

inline TFakeHidDevice::~TFakeHidDevice() { FOwner.Open.erase(FInfo.Path); }

// A CT as enumeration sees it.
inline THidDeviceInfo FakeCT(const std::string& Path, const std::string& Serial = "SN0001",
                             const std::string& Product = "Virelo CT210") {
  return THidDeviceInfo{Path, 0x2E5A, 0x0A01, Product, Serial};
}
