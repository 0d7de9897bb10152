#include "link/HidApiController.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <mutex>
#include <set>
#include <vector>

#include "link/CtIds.h"
#include "link/HidReportDescriptor.h"
#include "link/UdevMonitor.h"

namespace {

// The CT's usual reports: 64 data bytes, taken when the device's descriptor cannot be read.
constexpr int kDefaultReportDataBytes = 64;
// The link's reports carry a 3- or 4-byte header and 32 data bytes after the report-ID byte.
constexpr int kMinReportDataBytes = 35;
// hidraw's largest report.
constexpr int kMaxReportDataBytes = 4096;
constexpr size_t kMaxDescriptorBytes = 4096;
// The reader waits this long per read, so that it notices a stop request in time: a close waits
// for it (a station closes a socket's session while the others stream).
constexpr int kReaderSliceMs = 20;
constexpr size_t kQueueSlots = THidApiController::kReportQueueSlots;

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
std::vector<THidDeviceInfo> EnumeratePresent(const THidApi& Api, const std::string& SysfsRoot) {
  std::vector<THidDeviceInfo> present;
  {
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
  }
  for (THidDeviceInfo& i : present) i.Instance = HidrawDeviceInstance(i.Path, SysfsRoot);
  return present;
}

// What the monitor compares between two looks: path and instance of every present device.
std::string PresenceKey(const THidDeviceInfo& Info) { return Info.Path + '\n' + Info.Instance; }
std::string PathOfKey(const std::string& Key) { return Key.substr(0, Key.find('\n')); }

std::set<std::string> PresentKeys(const THidApi& Api, const std::string& SysfsRoot) {
  std::set<std::string> keys;
  for (const THidDeviceInfo& i : EnumeratePresent(Api, SysfsRoot)) keys.insert(PresenceKey(i));
  return keys;
}

// Input reports on their way from one reader thread (producer) to the GUI thread (consumer).
// Preallocated for the device's input report length; a full queue drops the new report and
// counts it.
class TReportQueue {
public:
  explicit TReportQueue(int ReportBytes)
      : FReportBytes(static_cast<size_t>(ReportBytes)),
        FData(new uint8_t[kQueueSlots * FReportBytes]),
        FSizes(new uint16_t[kQueueSlots]) {}

  void Push(const uint8_t* Data, int Size) {
    size_t head = FHead.load(std::memory_order_relaxed);
    if (head - FTail.load(std::memory_order_acquire) == kQueueSlots) {
      FDropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    const size_t slot = head % kQueueSlots;
    FSizes[slot] = static_cast<uint16_t>(std::min(static_cast<size_t>(Size), FReportBytes));
    std::memcpy(&FData[slot * FReportBytes], Data, FSizes[slot]);
    FHead.store(head + 1, std::memory_order_release);
  }

  size_t Count() const { return FHead.load(std::memory_order_acquire) - FTail.load(std::memory_order_relaxed); }

  // The oldest report, in place; null when empty. It stays valid until Pop.
  const uint8_t* Front(uint16_t& Size) const {
    size_t tail = FTail.load(std::memory_order_relaxed);
    if (tail == FHead.load(std::memory_order_acquire)) return nullptr;
    Size = FSizes[tail % kQueueSlots];
    return &FData[(tail % kQueueSlots) * FReportBytes];
  }
  void Pop() { FTail.store(FTail.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  uint64_t Dropped() const { return FDropped.load(std::memory_order_relaxed); }

private:
  const size_t FReportBytes;
  std::unique_ptr<uint8_t[]> FData;
  std::unique_ptr<uint16_t[]> FSizes;
  alignas(64) std::atomic<size_t> FHead{0};
  alignas(64) std::atomic<size_t> FTail{0};
  std::atomic<uint64_t> FDropped{0};
};

// The device's report lengths (report-ID byte not counted), or why the link cannot use it.
struct TReportLayout {
  int Input = kDefaultReportDataBytes;
  int Output = kDefaultReportDataBytes;
  std::string Refused;
};

TReportLayout ReportLayoutOf(const uint8_t* Descriptor, int Size) {
  TReportLayout layout;
  if (Size <= 0) return layout;  // no descriptor to be had: the CT's usual lengths
  const THidReportLengths lengths = ParseReportLengths(Descriptor, static_cast<size_t>(Size));
  char text[200];
  if (!lengths.Valid) {
    layout.Refused = "its report descriptor declares no input or output reports";
  } else if (lengths.Numbered) {
    layout.Refused = "it uses numbered reports; the configuration tool's reports are unnumbered";
  } else if (std::min(lengths.Input, lengths.Output) < kMinReportDataBytes ||
             std::max(lengths.Input, lengths.Output) > kMaxReportDataBytes) {
    std::snprintf(text, sizeof text, "it has %d-byte input and %d-byte output reports; %d to %d bytes are needed",
                  lengths.Input, lengths.Output, kMinReportDataBytes, kMaxReportDataBytes);
    layout.Refused = text;
  } else {
    layout.Input = lengths.Input;
    layout.Output = lengths.Output;
  }
  return layout;
}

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
    if (MonitorPoke >= 0) close(MonitorPoke);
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

  // A reader found its device gone: the GUI thread runs a device-change pass, and the monitor
  // looks again at once, counting the path as absent, so that the device's return (on the same
  // path) is seen as an arrival.
  void DeviceGone(const std::string& Path) {
    {
      std::lock_guard lock(GoneMutex);
      GonePaths.push_back(Path);
    }
    PlugPending.store(true);
    Wake();
    if (MonitorPoke >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(MonitorPoke, &one, sizeof one);
    }
  }
  std::vector<std::string> TakeGonePaths() {
    std::lock_guard lock(GoneMutex);
    return std::exchange(GonePaths, {});
  }

  const THidApi& Api;
  std::string SysfsRoot;
  int MonitorPoke = -1;  // eventfd the monitor waits on; -1 without a monitor
  std::mutex GoneMutex;
  std::vector<std::string> GonePaths;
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
  TApiDevice(std::shared_ptr<THidCore> Core, THidDeviceInfo Info, hid_device* Reader, hid_device* Command,
             const TReportLayout& Layout)
      : FCore(std::move(Core)),
        FInfo(std::move(Info)),
        FReader(Reader),
        FCommand(Command),
        FInputBytes(Layout.Input),
        FOutputBytes(Layout.Output),
        FId(FCore->NextId++),
        FQueue(Layout.Input),
        FReadBuffer(new uint8_t[static_cast<size_t>(Layout.Input) + 1]) {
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
  int InputReportLength() const override { return FInputBytes + 1; }
  int OutputReportLength() const override { return FOutputBytes + 1; }

  bool FlushQueue() override {
    int n;
    while ((n = FCore->Api.read_timeout(FCommand, FReadBuffer.get(), static_cast<size_t>(FInputBytes) + 1, 0)) > 0) {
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

  bool Gone() const override { return FGone.load(std::memory_order_acquire); }
  uint64_t DroppedReports() const override { return FQueue.Dropped(); }

  uint64_t Id() const { return FId; }
  TReportQueue& Queue() { return FQueue; }

private:
  // The device's input queue holds 64 reports, a few frames at the fastest report rates: the
  // reader asks to run before ordinary threads (the window's drawing) so that it empties the
  // queue in time on a busy machine. Without the right to (most desktop users) it runs as any.
  static void PreferReader() {
    sched_param Param{};
    Param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &Param);
  }

  // A read error means the device is gone (unplugged, or reset and perhaps back already on the
  // same node): the object is marked dead and a device-change pass is requested; the reader ends.
  void ReadLoop() {
    PreferReader();
    std::vector<uint8_t> buf(static_cast<size_t>(FInputBytes));
    while (!FStop.load(std::memory_order_relaxed)) {
      int n = FCore->Api.read_timeout(FReader, buf.data(), buf.size(), kReaderSliceMs);
      if (n < 0) {
        FGone.store(true, std::memory_order_release);
        if (!FStop.load(std::memory_order_relaxed)) FCore->DeviceGone(FInfo.Path);
        return;
      }
      if (n == 0) continue;
      FQueue.Push(buf.data(), n);
      FCore->Wake();
    }
  }

  std::shared_ptr<THidCore> FCore;
  THidDeviceInfo FInfo;
  hid_device* FReader;
  hid_device* FCommand;
  const int FInputBytes, FOutputBytes;
  const uint64_t FId;
  TReportQueue FQueue;
  std::unique_ptr<uint8_t[]> FReadBuffer;  // flushed reports of the command handle
  std::atomic<bool> FStop{false};
  std::atomic<bool> FGone{false};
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

// The node of a device could not be opened for lack of permission: as hidapi's open reported it,
// or as the node itself says.
bool NoAccess(const std::string& Path, int OpenError) {
  if (OpenError == EACCES || OpenError == EPERM) return true;
  return access(Path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

}  // namespace

std::string NoAccessReason(const THidDeviceInfo& Info) {
  const std::string Rule = std::string("the udev rule ") + kCtUdevRule + " that comes with this program ";
  const std::string Install = "copy it to /etc/udev/rules.d, run 'sudo udevadm control --reload-rules && sudo udevadm "
                              "trigger' and plug the CT in again";
  const std::string Why = "its node " + Info.Path + " cannot be opened by this user (permission denied): ";
  if (IsAcceptedCT(Info.VendorID, Info.ProductID)) return Why + Rule + "is not in effect: " + Install;
  return Why + Rule + "does not name its IDs " + CtIdRuleText({Info.VendorID, Info.ProductID, false}) +
         ". Add a line for them like its others, " + Install;
}

THidApiController::THidApiController(const THidApi& Api, THidApiControllerOptions Options)
    : FCore(std::make_shared<THidCore>(Api)), FOptions(std::move(Options)) {
  FCore->SysfsRoot = FOptions.SysfsRoot;
  {
    std::lock_guard lock(HidApiMutex());
    Api.init();
  }
  if (FOptions.HotPlugPollMs <= 0) return;
  if (FOptions.TryUdev) FUdev = TUdevHidrawMonitor::Open();
  FStopFd = eventfd(0, EFD_CLOEXEC);
  FCore->MonitorPoke = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  FMonitor = std::thread([this, last = PresentKeys(Api, FOptions.SysfsRoot)]() mutable { MonitorLoop(std::move(last)); });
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
  std::vector<THidDeviceInfo> present = EnumeratePresent(FCore->Api, FOptions.SysfsRoot);
  for (size_t i = 0; i < present.size(); ++i)
    if (!Callback(present[i], static_cast<int>(i))) break;
}

std::unique_ptr<THidDevice> THidApiController::CheckOut(const THidDeviceInfo& Info) {
  hid_device* reader = nullptr;
  hid_device* command = nullptr;
  TReportLayout layout;
  {
    std::lock_guard lock(HidApiMutex());
    errno = 0;
    reader = FCore->Api.open_path(Info.Path.c_str());
    const int openError = errno;
    command = reader ? FCore->Api.open_path(Info.Path.c_str()) : nullptr;
    if (!command) {
      if (reader) FCore->Api.close(reader);
      // A node this user may not open stays held and says why; any other failure (the node went
      // while it was being opened) is tried again with the next pass.
      if (!reader && NoAccess(Info.Path, openError))
        return std::make_unique<TRefusedHidDevice>(Info, NoAccessReason(Info));
      return nullptr;
    }
    // The declared report lengths: hidapi's descriptor read when the library has one, else the
    // hidraw node's own descriptor.
    std::vector<uint8_t> descriptor(kMaxDescriptorBytes);
    int size = -1;
    if (FCore->Api.get_report_descriptor)
      size = FCore->Api.get_report_descriptor(command, descriptor.data(), descriptor.size());
    if (size <= 0) size = ReadHidrawReportDescriptor(Info.Path, FOptions.SysfsRoot, descriptor.data(), descriptor.size());
    layout = ReportLayoutOf(descriptor.data(), size);
    if (!layout.Refused.empty()) {
      FCore->Api.close(reader);
      FCore->Api.close(command);
      return std::make_unique<TRefusedHidDevice>(Info, layout.Refused);
    }
  }
  return std::make_unique<TApiDevice>(FCore, Info, reader, command, layout);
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
// A report is handed over in place and its slot freed after the handler, unless the handler
// freed the device (and its queue) meanwhile.
void THidApiController::DeliverReports() {
  uint64_t id = 0;
  uint64_t next = 0;
  while (TApiDevice* dev = FCore->FirstFrom(next, id)) {
    next = id + 1;
    uint16_t size = 0;
    const uint8_t* report = nullptr;
    for (size_t n = dev->Queue().Count(); n > 0 && dev && (report = dev->Queue().Front(size)); --n) {
      Raise(FData, static_cast<THidDevice&>(*dev), uint8_t{0}, report, size);
      dev = FCore->Find(id);
      if (dev) dev->Queue().Pop();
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

// Waits for a udev event, a reader's news of a vanished device or the poll interval, then
// compares the present devices (path and instance) with the last ones; a change is handed to the
// GUI thread as a pending plug notification. A path that a reader found gone counts as absent
// from the last look, so that the device's return on it is an arrival.
void THidApiController::MonitorLoop(std::set<std::string> Last) {
  const int waitMs = FUdev ? FOptions.SafetyPollMs : FOptions.HotPlugPollMs;
  pollfd fds[3] = {{FStopFd, POLLIN, 0}, {FCore->MonitorPoke, POLLIN, 0}, {FUdev ? FUdev->Fd() : -1, POLLIN, 0}};
  for (;;) {
    int r = poll(fds, 3, waitMs);
    if (r > 0 && (fds[0].revents & POLLIN)) return;
    if (r > 0 && (fds[1].revents & POLLIN)) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = read(FCore->MonitorPoke, &count, sizeof count);
    }
    if (r > 0 && (fds[2].revents & POLLIN)) FUdev->DrainEvents();
    for (const std::string& gone : FCore->TakeGonePaths())
      std::erase_if(Last, [&](const std::string& key) { return PathOfKey(key) == gone; });
    std::set<std::string> now = PresentKeys(FCore->Api, FOptions.SysfsRoot);
    if (now == Last) continue;
    bool arrived = std::any_of(now.begin(), now.end(), [&](const std::string& k) { return !Last.count(k); });
    Last = std::move(now);
    if (arrived) FCore->ArrivalPending.store(true);
    FCore->PlugPending.store(true);
    FCore->Wake();
  }
}
