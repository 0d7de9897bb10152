#include "link/HidApiController.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "link/UdevMonitor.h"

namespace {

// The CT's reports: 64 data bytes, plus the report-ID byte in the declared lengths.
constexpr int kReportDataBytes = 64;
constexpr int kReportLength = kReportDataBytes + 1;
// The reader waits this long per read, so that it notices a stop request in time.
constexpr int kReaderSliceMs = 100;
constexpr size_t kQueueSlots = 1024;

// hidapi keeps global state: every call other than reads and writes on a handle goes through it.
std::mutex& HidApiMutex() {
  static std::mutex m;
  return m;
}

// hidapi's strings are wchar_t (UTF-32 on Linux); the program works in UTF-8.
std::string ToUtf8(const wchar_t* Text) {
  std::string out;
  if (!Text) return out;
  for (; *Text; ++Text) {
    auto c = static_cast<uint32_t>(*Text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The present devices in enumeration order, one entry per path (hidapi may list a device once
// per top-level collection).
std::vector<THidDeviceInfo> EnumeratePresent(const THidApi& Api) {
  std::vector<THidDeviceInfo> present;
  std::lock_guard lock(HidApiMutex());
  hid_device_info* all = Api.enumerate(0, 0);
  for (hid_device_info* d = all; d; d = d->next) {
    if (!d->path) continue;
    bool known = std::any_of(present.begin(), present.end(), [&](const THidDeviceInfo& i) { return i.Path == d->path; });
    if (!known)
      present.push_back(THidDeviceInfo{d->path, d->vendor_id, d->product_id, ToUtf8(d->product_string),
                                       ToUtf8(d->serial_number)});
  }
  Api.free_enumeration(all);
  return present;
}

std::set<std::string> PresentPaths(const THidApi& Api) {
  std::set<std::string> paths;
  for (const THidDeviceInfo& i : EnumeratePresent(Api)) paths.insert(i.Path);
  return paths;
}

// Input reports on their way from one reader thread (producer) to the GUI thread (consumer).
// Preallocated; a full queue drops the new report and counts it.
class TReportQueue {
public:
  struct TSlot {
    uint16_t Size;
    uint8_t Data[kReportDataBytes];
  };

  TReportQueue() : FSlots(new TSlot[kQueueSlots]) {}

  void Push(const uint8_t* Data, int Size) {
    size_t head = FHead.load(std::memory_order_relaxed);
    if (head - FTail.load(std::memory_order_acquire) == kQueueSlots) {
      FDropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    TSlot& s = FSlots[head % kQueueSlots];
    s.Size = static_cast<uint16_t>(std::min(Size, kReportDataBytes));
    std::memcpy(s.Data, Data, s.Size);
    FHead.store(head + 1, std::memory_order_release);
  }

  size_t Count() const { return FHead.load(std::memory_order_acquire) - FTail.load(std::memory_order_relaxed); }

  // Copies the oldest report out and frees its slot; false when empty.
  bool Pop(TSlot& Out) {
    size_t tail = FTail.load(std::memory_order_relaxed);
    if (tail == FHead.load(std::memory_order_acquire)) return false;
    Out = FSlots[tail % kQueueSlots];
    FTail.store(tail + 1, std::memory_order_release);
    return true;
  }

  uint64_t Dropped() const { return FDropped.load(std::memory_order_relaxed); }

private:
  std::unique_ptr<TSlot[]> FSlots;
  alignas(64) std::atomic<size_t> FHead{0};
  alignas(64) std::atomic<size_t> FTail{0};
  std::atomic<uint64_t> FDropped{0};
};

class TApiDevice;

}  // namespace

// State shared by the controller and its device objects, which may outlive it.
struct THidCore {
  explicit THidCore(const THidApi& A) : Api(A) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      WakeRead = fds[0];
      WakeWrite = fds[1];
    }
  }
  ~THidCore() {
    if (WakeRead >= 0) close(WakeRead);
    if (WakeWrite >= 0) close(WakeWrite);
  }

  // Any thread: makes WakeRead readable unless a wake is already pending, so a burst costs one.
  void Wake() {
    if (!WakePending.exchange(true) && WakeWrite >= 0) {
      const char b = 1;
      [[maybe_unused]] ssize_t n = write(WakeWrite, &b, 1);
    }
  }

  // Consumer side. Emptying the pipe before clearing the flag keeps every later wake: a producer
  // that finds the flag cleared writes a fresh byte.
  void TakeWake() {
    char buf[64];
    while (read(WakeRead, buf, sizeof buf) > 0) {
    }
    WakePending.store(false);
  }

  // The held devices in order of check-out; ids are never reused.
  TApiDevice* FirstFrom(uint64_t Id, uint64_t& FoundId) const {
    auto it = std::lower_bound(Held.begin(), Held.end(), Id, [](const auto& e, uint64_t id) { return e.first < id; });
    if (it == Held.end()) return nullptr;
    FoundId = it->first;
    return it->second;
  }
  TApiDevice* Find(uint64_t Id) const {
    uint64_t found = 0;
    TApiDevice* dev = FirstFrom(Id, found);
    return found == Id ? dev : nullptr;
  }

  const THidApi& Api;
  int WakeRead = -1, WakeWrite = -1;
  std::atomic<bool> WakePending{false};
  std::atomic<bool> PlugPending{false}, ArrivalPending{false};
  std::atomic<uint64_t> DroppedByGone{0};
  std::vector<std::pair<uint64_t, TApiDevice*>> Held;
  uint64_t NextId = 1;
};

namespace {

class TApiDevice : public THidDevice {
public:
  TApiDevice(std::shared_ptr<THidCore> Core, THidDeviceInfo Info, hid_device* Reader, hid_device* Command)
      : FCore(std::move(Core)), FInfo(std::move(Info)), FReader(Reader), FCommand(Command), FId(FCore->NextId++) {
    FCore->Held.emplace_back(FId, this);
    FThread = std::thread([this] { ReadLoop(); });
  }

  ~TApiDevice() override {
    FStop.store(true);
    FThread.join();
    FCore->DroppedByGone.fetch_add(FQueue.Dropped());
    auto& held = FCore->Held;
    held.erase(std::find(held.begin(), held.end(), std::pair<uint64_t, TApiDevice*>(FId, this)));
    std::lock_guard lock(HidApiMutex());
    FCore->Api.close(FReader);
    FCore->Api.close(FCommand);
  }

  const THidDeviceInfo& Info() const override { return FInfo; }
  int InputReportLength() const override { return kReportLength; }
  int OutputReportLength() const override { return kReportLength; }

  bool FlushQueue() override {
    uint8_t buf[kReportLength];
    int n;
    while ((n = FCore->Api.read_timeout(FCommand, buf, sizeof buf, 0)) > 0) {
    }
    return n == 0;
  }

  bool WriteReport(const uint8_t* Report, int Length) override {
    return Length > 0 && FCore->Api.write(FCommand, Report, static_cast<size_t>(Length)) == Length;
  }

  // hidapi hands an unnumbered report over without its report-ID byte: put report ID 0 first.
  int ReadReport(uint8_t* Report, int Length, int TimeoutMs) override {
    if (Length < 1) return -1;
    int n = FCore->Api.read_timeout(FCommand, Report + 1, static_cast<size_t>(Length - 1), TimeoutMs);
    if (n <= 0) return n < 0 ? -1 : 0;
    Report[0] = 0;
    return n + 1;
  }

  uint64_t Id() const { return FId; }
  TReportQueue& Queue() { return FQueue; }

private:
  // Ends quietly on a read error (the device is gone): the next plug pass frees this object.
  void ReadLoop() {
    uint8_t buf[kReportDataBytes];
    while (!FStop.load(std::memory_order_relaxed)) {
      int n = FCore->Api.read_timeout(FReader, buf, sizeof buf, kReaderSliceMs);
      if (n < 0) return;
      if (n == 0) continue;
      FQueue.Push(buf, n);
      FCore->Wake();
    }
  }

  std::shared_ptr<THidCore> FCore;
  THidDeviceInfo FInfo;
  hid_device* FReader;
  hid_device* FCommand;
  const uint64_t FId;
  TReportQueue FQueue;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

template <typename Handler, typename... Args>
void Raise(const std::shared_ptr<const Handler>& Current, Args&&... args) {
  // A copy keeps the handler alive should it replace itself while it runs.
  std::shared_ptr<const Handler> h = Current;
  if (h && *h) (*h)(std::forward<Args>(args)...);
}

template <typename Handler>
std::shared_ptr<const Handler> Share(Handler H) {
  return H ? std::make_shared<const Handler>(std::move(H)) : nullptr;
}

}  // namespace

THidApiController::THidApiController(const THidApi& Api, THidApiControllerOptions Options)
    : FCore(std::make_shared<THidCore>(Api)), FOptions(Options) {
  {
    std::lock_guard lock(HidApiMutex());
    Api.init();
  }
  if (FOptions.HotPlugPollMs <= 0) return;
  if (FOptions.TryUdev) FUdev = TUdevHidrawMonitor::Open();
  FStopFd = eventfd(0, EFD_CLOEXEC);
  FMonitor = std::thread([this, last = PresentPaths(Api)]() mutable { MonitorLoop(std::move(last)); });
}

THidApiController::~THidApiController() {
  if (FMonitor.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(FStopFd, &one, sizeof one);
    FMonitor.join();
  }
  if (FStopFd >= 0) close(FStopFd);
}

void THidApiController::Enumerate(const std::function<bool(const THidDeviceInfo& Info, int Index)>& Callback) {
  std::vector<THidDeviceInfo> present = EnumeratePresent(FCore->Api);
  for (size_t i = 0; i < present.size(); ++i)
    if (!Callback(present[i], static_cast<int>(i))) break;
}

std::unique_ptr<THidDevice> THidApiController::CheckOut(const THidDeviceInfo& Info) {
  hid_device* reader = nullptr;
  hid_device* command = nullptr;
  {
    std::lock_guard lock(HidApiMutex());
    reader = FCore->Api.open_path(Info.Path.c_str());
    command = reader ? FCore->Api.open_path(Info.Path.c_str()) : nullptr;
    if (!command) {
      if (reader) FCore->Api.close(reader);
      return nullptr;
    }
  }
  return std::make_unique<TApiDevice>(FCore, Info, reader, command);
}

void THidApiController::SetDeviceChangeHandler(std::function<void()> Handler) { FChange = Share(std::move(Handler)); }
void THidApiController::SetArrivalHandler(std::function<void()> Handler) { FArrival = Share(std::move(Handler)); }
void THidApiController::SetDataHandler(THidDataHandler Handler) { FData = Share(std::move(Handler)); }

void THidApiController::DeviceChange() { Raise(FChange); }

void THidApiController::DispatchPending() {
  FCore->TakeWake();
  DeliverReports();
  RunPlugNotifications();
}

// Handlers may free devices or run command exchanges: each device is looked up again by its id
// after every handler call, and the walk resumes after the last id visited. Reports that arrive
// during the walk raise a new wake rather than keeping this call busy.
void THidApiController::DeliverReports() {
  uint64_t id = 0;
  uint64_t next = 0;
  while (TApiDevice* dev = FCore->FirstFrom(next, id)) {
    next = id + 1;
    TReportQueue::TSlot report;
    for (size_t n = dev->Queue().Count(); n > 0 && dev && dev->Queue().Pop(report); --n) {
      Raise(FData, static_cast<THidDevice&>(*dev), uint8_t{0}, static_cast<const uint8_t*>(report.Data), report.Size);
      dev = FCore->Find(id);
    }
  }
}

void THidApiController::RunPlugNotifications() {
  if (!FCore->PlugPending.exchange(false)) return;
  if (FCore->ArrivalPending.exchange(false)) Raise(FArrival);
  Raise(FChange);
}

int THidApiController::WakeFd() const { return FCore->WakeRead; }

uint64_t THidApiController::DroppedReports() const {
  uint64_t dropped = FCore->DroppedByGone.load();
  for (const auto& [id, dev] : FCore->Held) dropped += dev->Queue().Dropped();
  return dropped;
}

// Waits for a udev event or the poll interval, then compares the present paths with the last
// ones; a change is handed to the GUI thread as a pending plug notification.
void THidApiController::MonitorLoop(std::set<std::string> Last) {
  const int waitMs = FUdev ? FOptions.SafetyPollMs : FOptions.HotPlugPollMs;
  pollfd fds[2] = {{FStopFd, POLLIN, 0}, {FUdev ? FUdev->Fd() : -1, POLLIN, 0}};
  for (;;) {
    int r = poll(fds, 2, waitMs);
    if (r > 0 && (fds[0].revents & POLLIN)) return;
    if (r > 0 && (fds[1].revents & POLLIN)) FUdev->DrainEvents();
    std::set<std::string> now = PresentPaths(FCore->Api);
    if (now == Last) continue;
    bool arrived = std::any_of(now.begin(), now.end(), [&](const std::string& p) { return !Last.count(p); });
    Last = std::move(now);
    if (arrived) FCore->ArrivalPending.store(true);
    FCore->PlugPending.store(true);
    FCore->Wake();
  }
}
