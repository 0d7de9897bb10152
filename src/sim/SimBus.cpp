#include "sim/SimBus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>

#include "link/CtIds.h"
#include "sim/SimTrackpad.h"

using TClock = std::chrono::steady_clock;

class TSimHandle {
public:
  explicit TSimHandle(TSimDeviceInfo DeviceInfo) : Info(std::move(DeviceInfo)) {}

  bool Full() const { return Count == kSimHandleQueue; }
  void Push(const uint8_t* Report) {
    std::copy_n(Report, kSimReportSize, Queue[(Head + Count) % kSimHandleQueue].begin());
    ++Count;
  }
  const uint8_t* Front() const { return Queue[Head].data(); }
  void Pop() {
    Head = (Head + 1) % kSimHandleQueue;
    --Count;
  }

  const TSimDeviceInfo Info;
  bool Gone = false;
  std::atomic<bool> Nonblocking{false};
  std::atomic<const wchar_t*> Error{L"Success"};

private:
  std::array<std::array<uint8_t, kSimReportSize>, kSimHandleQueue> Queue{};
  size_t Head = 0;
  size_t Count = 0;
  uint64_t Taken = 0, Dropped = 0;
  // A handle read lately (or opened lately: its reader is about to start) is a reader.
  std::chrono::steady_clock::time_point LastRead = std::chrono::steady_clock::now();

  friend class TSimBus;
};

struct TSimBus::TDevice {
  TSimDeviceInfo Info;
  std::unique_ptr<TSimCT> CT;  // null for a plain HID device
  TSimCtOptions Options;       // what the CT was made with
  std::vector<TSimHandle*> Handles;
  bool Clocked = false;        // the clock thread paces this CT's stream
  TClock::time_point NextFrame;  // when the CT's next frame is due by its own clock
  TClock::time_point LastSent;
};

TSimBus::TSimBus(std::chrono::milliseconds WireLag) : FWireLag(WireLag), FClock([this] { ClockLoop(); }) {}

TSimBus::~TSimBus() {
  {
    std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FClockWake.notify_all();
  FClock.join();
}

TSimBus& TSimBus::Instance() {
  static TSimBus* bus = new TSimBus;  // never destroyed: hidapi users may read until the very end
  return *bus;
}

// ---- Devices -------------------------------------------------------------------------------

std::unique_ptr<TSimCT> TSimBus::MakeCT(const TSimCtOptions& Options) {
  auto ct = std::make_unique<TSimCT>(Options);
  if (!Options.PlainDut) {
    if (auto chip = TSimTrackpad::Create(Options.Chip))
      ct->SetDut(std::move(chip));
    else
      std::fprintf(stderr, "ktpsim: memory map not found, the simulated CT has a plain register DUT\n");
  }
  return ct;
}

void TSimBus::ConnectSink(TDevice& Device) {
  TDevice* device = &Device;
  Device.CT->SetSink([this, device](const uint8_t* Report) { Deliver(*device, Report); });
}

int TSimBus::PlugCT(const TSimCtOptions& Options) {
  auto device = std::make_unique<TDevice>();
  device->CT = MakeCT(Options);
  device->Options = Options;
  device->Info.IsCT = true;
  device->Info.VendorID = kSimCtVendorID;
  device->Info.ProductID = Options.ProductID;
  device->Info.Manufacturer = "Virelo";
  device->Info.Product = Options.Product;
  return AddDevice(std::move(device));
}

int TSimBus::PlugDevice(uint16_t VendorID, uint16_t ProductID, const std::string& Product, const std::string& Serial) {
  auto device = std::make_unique<TDevice>();
  device->Info.VendorID = VendorID;
  device->Info.ProductID = ProductID;
  device->Info.Product = Product;
  device->Info.Serial = Serial;
  return AddDevice(std::move(device));
}

int TSimBus::AddDevice(std::unique_ptr<TDevice> Device) {
  std::lock_guard lock(FMutex);
  const int number = FNextNumber++;
  TSimDeviceInfo& info = Device->Info;
  info.Number = number;
  info.Path = (info.IsCT ? "sim:ct" : "sim:hid") + std::to_string(number);
  if (info.IsCT) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%04d", number);
    info.Serial = serial;
    ConnectSink(*Device);
  }
  FDevices.emplace(number, std::move(Device));
  FClockWake.notify_all();
  return number;
}

// Every handle open on a device fails from now on, as hidraw's do when the device goes.
static void DisconnectHandles(const std::vector<TSimHandle*>& Handles) {
  for (TSimHandle* handle : Handles) {
    handle->Gone = true;
    handle->Error = L"The device has been disconnected";
  }
}

bool TSimBus::Unplug(int Number) {
  std::lock_guard lock(FMutex);
  auto it = FDevices.find(Number);
  if (it == FDevices.end()) return false;
  DisconnectHandles(it->second->Handles);
  FDevices.erase(it);
  FReportArrived.notify_all();
  FReportTaken.notify_all();
  FClockWake.notify_all();
  return true;
}

bool TSimBus::Detach(int Number) {
  std::lock_guard lock(FMutex);
  auto it = FDevices.find(Number);
  if (it == FDevices.end()) return false;
  DisconnectHandles(it->second->Handles);
  it->second->Handles.clear();
  it->second->Clocked = false;
  FDetached[Number] = std::move(it->second);
  FDevices.erase(it);
  FReportArrived.notify_all();
  FReportTaken.notify_all();
  FClockWake.notify_all();
  return true;
}

bool TSimBus::Reattach(int Number) {
  std::unique_ptr<TSimCT> fresh;
  {
    std::lock_guard lock(FMutex);
    auto it = FDetached.find(Number);
    if (it == FDetached.end()) return false;
    if (it->second->CT) fresh = MakeCT(it->second->Options);
  }
  // The DUT is made outside the lock (it reads files); the old CT goes after the lock.
  std::unique_ptr<TSimCT> old;
  {
    std::lock_guard lock(FMutex);
    auto it = FDetached.find(Number);
    if (it == FDetached.end()) return false;
    std::unique_ptr<TDevice> device = std::move(it->second);
    FDetached.erase(it);
    if (device->CT) {
      old = std::exchange(device->CT, std::move(fresh));
      ConnectSink(*device);
    }
    FDevices.emplace(Number, std::move(device));
  }
  FClockWake.notify_all();
  return true;
}

std::vector<TSimDeviceInfo> TSimBus::Devices() const {
  std::lock_guard lock(FMutex);
  std::vector<TSimDeviceInfo> list;
  list.reserve(FDevices.size());
  for (const auto& [number, device] : FDevices) list.push_back(device->Info);
  return list;
}

TSimBus::TDevice* TSimBus::FindDevice(int Number) const {
  auto it = FDevices.find(Number);
  return it == FDevices.end() ? nullptr : it->second.get();
}

TSimCT* TSimBus::FindCT(int Number) const {
  TDevice* device = FindDevice(Number);
  return device ? device->CT.get() : nullptr;
}

bool TSimBus::WithCT(int Number, const std::function<void(TSimCT&)>& Action) {
  {
    std::lock_guard lock(FMutex);
    TSimCT* ct = FindCT(Number);
    if (!ct) return false;
    Action(*ct);
  }
  FReportArrived.notify_all();
  FClockWake.notify_all();
  return true;
}

int TSimBus::EmitFrames(int Number, int Frames) {
  int sent = 0;
  {
    std::lock_guard lock(FMutex);
    if (TSimCT* ct = FindCT(Number)) sent = ct->EmitFrames(Frames);
  }
  FReportArrived.notify_all();
  return sent;
}

bool TSimBus::SetManualClock(int Number, bool Manual) {
  return WithCT(Number, [Manual](TSimCT& Ct) { Ct.SetManualClock(Manual); });
}

bool TSimBus::SetReportRate(int Number, int FramesPerSecond) {
  return WithCT(Number, [FramesPerSecond](TSimCT& Ct) { Ct.SetReportRate(FramesPerSecond); });
}

// Called by a CT, with the bus locked, for each input report it sends. The readers are woken
// once the bus is unlocked (by whoever made the CT send): a reader woken now would only wait for
// the lock, held by a thread that may lose its processor while it holds it.
void TSimBus::Deliver(TDevice& Device, const uint8_t* Report) {
  for (TSimHandle* handle : Device.Handles) {
    if (handle->Full()) {
      ++FDropped;
      ++handle->Dropped;
    } else
      handle->Push(Report);
  }
  ++FDelivered;
}

// ---- Handles -------------------------------------------------------------------------------

TSimHandle* TSimBus::Open(const std::string& Path) {
  std::lock_guard lock(FMutex);
  for (auto& [number, device] : FDevices) {
    if (device->Info.Path != Path) continue;
    auto* handle = new TSimHandle(device->Info);
    device->Handles.push_back(handle);
    return handle;
  }
  return nullptr;
}

void TSimBus::Close(TSimHandle* Handle) {
  {
    std::lock_guard lock(FMutex);
    if (TDevice* device = Handle->Gone ? nullptr : FindDevice(Handle->Info.Number))
      std::erase(device->Handles, Handle);
  }
  FReportTaken.notify_all();
  delete Handle;
}

int TSimBus::Write(TSimHandle* Handle, const uint8_t* Data, size_t Length) {
  bool accepted = false;
  {
    std::unique_lock lock(FMutex);
    if (Handle->Gone) return -1;
    // Only a reader holds the wire back: a handle that another program holds open and never
    // reads (its own command handle while it is idle) fills and drops, as a hidraw handle does.
    const auto since = std::chrono::steady_clock::now() - std::chrono::milliseconds(kSimIdleHandleMs);
    const auto backlogged = [this, Handle, since] {
      const TDevice* device = FindDevice(Handle->Info.Number);
      return device && std::ranges::any_of(device->Handles, [Handle, since](const TSimHandle* Other) {
               return Other != Handle && Other->Count > kSimHandleQueue / 2 && Other->LastRead > since;
             });
    };
    FReportTaken.wait_for(lock, FWireLag, [&] { return Handle->Gone || !backlogged(); });
    if (Handle->Gone) return -1;
    TDevice* device = FindDevice(Handle->Info.Number);
    const bool valid = Length >= 1 && Length <= kSimReportSize + 1 && Data[0] == 0;
    accepted = valid && (!device->CT || device->CT->HandleOutputReport(Data, Length));
    if (!accepted) Handle->Error = L"The device refused the output report";
  }
  FReportArrived.notify_all();  // the answer, also to a refused report
  FClockWake.notify_all();      // the command may have started a stream
  return accepted ? static_cast<int>(Length) : -1;
}

int TSimBus::Read(TSimHandle* Handle, uint8_t* Data, size_t Length, int TimeoutMs) {
  std::unique_lock lock(FMutex);
  Handle->LastRead = std::chrono::steady_clock::now();
  auto ready = [Handle] { return Handle->Gone || Handle->Count > 0; };
  if (!ready() && TimeoutMs != 0) {
    ++FWaiting;
    if (TimeoutMs < 0)
      FReportArrived.wait(lock, ready);
    else
      FReportArrived.wait_for(lock, std::chrono::milliseconds(TimeoutMs), ready);
    --FWaiting;
  }
  if (Handle->Gone) return -1;
  if (Handle->Count == 0) return 0;
  const size_t count = std::min(Length, kSimReportSize);
  std::copy_n(Handle->Front(), count, Data);
  Handle->Pop();
  ++Handle->Taken;
  FReportTaken.notify_all();
  return static_cast<int>(count);
}

const TSimDeviceInfo& TSimBus::Info(const TSimHandle* Handle) { return Handle->Info; }
const wchar_t* TSimBus::LastError(const TSimHandle* Handle) { return Handle->Error; }
bool TSimBus::Nonblocking(const TSimHandle* Handle) { return Handle->Nonblocking; }
void TSimBus::SetNonblocking(TSimHandle* Handle, bool Nonblocking) { Handle->Nonblocking = Nonblocking; }

uint64_t TSimBus::DroppedReports() const {
  std::lock_guard lock(FMutex);
  return FDropped;
}

uint64_t TSimBus::ReaderDroppedReports() const {
  std::lock_guard lock(FMutex);
  uint64_t dropped = 0;
  for (const auto& [number, device] : FDevices) {
    const auto reader = std::ranges::max_element(device->Handles, {}, [](const TSimHandle* H) { return H->Taken; });
    if (reader != device->Handles.end()) dropped += (*reader)->Dropped;
  }
  return dropped;
}

int TSimBus::OpenHandles(int Number) const {
  std::lock_guard lock(FMutex);
  const TDevice* device = FindDevice(Number);
  return device ? static_cast<int>(device->Handles.size()) : 0;
}

int TSimBus::WaitingReads() const {
  std::lock_guard lock(FMutex);
  return FWaiting;
}

// ---- Clock ---------------------------------------------------------------------------------

// Sends each streaming, clocked CT's frames at its report rate. The chip's cycles do not wait
// for this thread: frames it was late with (the machine was busy) are sent afterwards, at no
// more than twice the rate, as the USB link spreads a device's backlog. After a hold-up longer
// than kLongestCatchUp the CT starts afresh from now.
void TSimBus::ClockLoop() {
  constexpr auto kLongestCatchUp = std::chrono::milliseconds(100);
  std::unique_lock lock(FMutex);
  while (!FStopping) {
    const TClock::time_point now = TClock::now();
    TClock::time_point wake = TClock::time_point::max();
    const uint64_t deliveredBefore = FDelivered;
    for (auto& [number, device] : FDevices) {
      TSimCT* ct = device->CT.get();
      if (!ct || ct->ManualClock() || !ct->IsStreaming()) {
        device->Clocked = false;
        continue;
      }
      const auto period = std::chrono::nanoseconds(1'000'000'000LL / ct->StreamRate());
      if (!device->Clocked) {
        device->Clocked = true;
        device->NextFrame = now + period;
        device->LastSent = now;
      } else if (device->NextFrame <= now && device->LastSent + period / 2 <= now) {
        ct->EmitFrame();
        device->LastSent = now;
        device->NextFrame += period;
        if (now - device->NextFrame > kLongestCatchUp) device->NextFrame = now + period;
      }
      wake = std::min(wake, std::max(device->NextFrame, device->LastSent + period / 2));
    }
    if (FDelivered != deliveredBefore) {
      // The frames (or stream errors) of this pass. A wake-up missed while unlocked costs no
      // more than waiting until `wake`: it is due anyway, since a CT streams.
      lock.unlock();
      FReportArrived.notify_all();
      lock.lock();
    }
    if (wake == TClock::time_point::max())
      FClockWake.wait(lock);
    else
      FClockWake.wait_until(lock, wake);
  }
}
