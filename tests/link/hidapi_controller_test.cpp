// THidApiController over a scripted hidapi table: every open handle gets its own copy of each
// input report (as hidraw does), and the test sees which handle reads what.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HidDescriptorSupport.h"
#include "link/HidApiController.h"
#include "link/HidPump.h"
#include "link/VireloDevList.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The state of one open handle: its own queue of input reports, whether its device was unplugged,
// and the counters the waits below look at.
struct TScriptedHandle {
  std::string Path;
  std::deque<Bytes> Input;
  bool Gone = false;
  bool Waiting = false;  // inside a read, with nothing to hand out
  // How many reports Read has handed out on this handle.
  int Consumed = 0;
  // Reads that found the device unplugged; each of them returned -1.
  int ReadsAfterGone = 0;
};

// A plugged device as enumeration reports it, with wide strings as hidapi gives them.
struct TScriptedDevice {
  std::string Path;
  uint16_t VendorID, ProductID;
  std::wstring Product, Serial;
};

// The bus behind the table. hidapi's table holds plain function pointers, hence one instance.
class TScriptedBus {
public:
  // The single bus lives in a function-local static, built on first use and shared by every test
  // in the run.
  static TScriptedBus& Get() {
    static TScriptedBus bus;
    return bus;
  }

  // Clears plugged devices, recorded writes and locks. Open handles stay in FOpen, which they
  // leave only through Close.
  void Reset() {
    std::lock_guard lock(FMutex);
    Present.clear();
    Written.clear();
    Locked.clear();
  }
  // The node of Path may not be opened by this user: opening it fails with EACCES.
  void Lock(const std::string& Path) {
    std::lock_guard lock(FMutex);
    Locked.push_back(Path);
  }
  // Plugging the same path twice is allowed, and enumeration then lists it twice.
  void Plug(TScriptedDevice Device) {
    std::lock_guard lock(FMutex);
    Present.push_back(std::move(Device));
  }
  // Removes every entry with the path, marks each open handle on it gone and wakes waiting reads
  // so they return -1. The handles stay registered until they are closed.
  void Unplug(const std::string& Path) {
    std::lock_guard lock(FMutex);
    std::erase_if(Present, [&](const TScriptedDevice& d) { return d.Path == Path; });
    for (TScriptedHandle* h : FOpen)
      if (h->Path == Path) h->Gone = true;
    FChanged.notify_all();
  }
  // The device sends an input report (its data, no report-ID byte): every handle gets a copy.
  void Send(const std::string& Path, const Bytes& Data) {
    std::lock_guard lock(FMutex);
    for (TScriptedHandle* h : FOpen)
      if (h->Path == Path) h->Input.push_back(Data);
    FChanged.notify_all();
  }
  // Waits until a handle on Path has read Count reports and waits for more: by then the reader
  // thread has queued all of them.
  bool WaitReaderConsumed(const std::string& Path, int Count) {
    return WaitFor([&] {
      for (TScriptedHandle* h : FOpen)
        if (h->Path == Path && h->Consumed == Count && h->Waiting) return true;
      return false;
    });
  }
  // True once any handle on Path has had a read return -1 after the unplug.
  bool WaitReadAfterGone(const std::string& Path) {
    return WaitFor([&] {
      for (TScriptedHandle* h : FOpen)
        if (h->Path == Path && h->ReadsAfterGone > 0) return true;
      return false;
    });
  }
  int OpenHandles(const std::string& Path) {
    std::lock_guard lock(FMutex);
    return static_cast<int>(std::count_if(FOpen.begin(), FOpen.end(), [&](TScriptedHandle* h) { return h->Path == Path; }));
  }
  // Sums the count over all open handles on the path.
  int ReadsAfterGone(const std::string& Path) {
    std::lock_guard lock(FMutex);
    int n = 0;
    for (TScriptedHandle* h : FOpen)
      if (h->Path == Path) n += h->ReadsAfterGone;
    return n;
  }

  // The capture-free lambdas fill THidApi in its declaration order and forward to the singleton,
  // since the table holds plain function pointers. The (hid_device*, int) entry does nothing and
  // returns 0, both wide-string getters fail with -1, enumeration ignores its two ID arguments,
  // and the read without a timeout waits forever.
  static const THidApi& Api() {
    static const THidApi api{
        [] { return 0; },
        [] { return 0; },
        [](unsigned short, unsigned short) { return Get().Enumerate(); },
        [](hid_device_info* d) { Get().FreeEnumeration(d); },
        [](const char* path) { return Get().Open(path); },
        [](hid_device* d, const unsigned char* data, size_t n) { return Get().Write(d, data, n); },
        [](hid_device* d, unsigned char* data, size_t n, int ms) { return Get().Read(d, data, n, ms); },
        [](hid_device* d, unsigned char* data, size_t n) { return Get().Read(d, data, n, -1); },
        [](hid_device*, int) { return 0; },
        [](hid_device*, wchar_t*, size_t) { return -1; },
        [](hid_device*, wchar_t*, size_t) { return -1; },
        [](hid_device* d) { Get().Close(d); },
        [](hid_device*) -> const wchar_t* { return L""; },
    };
    return api;
  }

  std::vector<TScriptedDevice> Present;
  // Each successful write, as path and bytes, in the order made.
  std::vector<std::pair<std::string, Bytes>> Written;
  std::vector<std::string> Locked;

private:
  // A hid_device* handed out by Open is a TScriptedHandle* under another type; H casts it back.
  static TScriptedHandle* H(hid_device* d) { return reinterpret_cast<TScriptedHandle*>(d); }

  // Walks Present backwards and prepends each entry, so the list comes out in plug order. Strings
  // are copied with strdup and wcsdup so FreeEnumeration can release them with free.
  hid_device_info* Enumerate() {
    std::lock_guard lock(FMutex);
    hid_device_info* head = nullptr;
    for (auto it = Present.rbegin(); it != Present.rend(); ++it) {
      auto* i = new hid_device_info{};
      i->path = strdup(it->Path.c_str());
      i->vendor_id = it->VendorID;
      i->product_id = it->ProductID;
      i->product_string = wcsdup(it->Product.c_str());
      i->serial_number = wcsdup(it->Serial.c_str());
      i->next = head;
      head = i;
    }
    return head;
  }
  void FreeEnumeration(hid_device_info* d) {
    while (d) {
      hid_device_info* next = d->next;
      free(d->path);
      free(d->product_string);
      free(d->serial_number);
      delete d;
      d = next;
    }
  }
  // The lock check comes first, so a locked node fails with EACCES even while plugged. A path that
  // is not plugged fails with ENOENT, and each success registers a new handle.
  hid_device* Open(const char* Path) {
    std::lock_guard lock(FMutex);
    if (std::find(Locked.begin(), Locked.end(), Path) != Locked.end()) {
      errno = EACCES;
      return nullptr;
    }
    if (std::none_of(Present.begin(), Present.end(), [&](const TScriptedDevice& d) { return d.Path == Path; })) {
      errno = ENOENT;
      return nullptr;
    }
    auto* h = new TScriptedHandle;
    h->Path = Path;
    FOpen.push_back(h);
    return reinterpret_cast<hid_device*>(FOpen.back());
  }
  // The handle leaves FOpen while the mutex is held, and only then is deleted.
  void Close(hid_device* d) {
    std::lock_guard lock(FMutex);
    std::erase(FOpen, H(d));
    delete H(d);
  }
  // A handle of an unplugged device fails with -1; otherwise the bytes are recorded exactly as
  // given, report-ID byte included.
  int Write(hid_device* d, const unsigned char* Data, size_t Length) {
    std::lock_guard lock(FMutex);
    if (H(d)->Gone) return -1;
    Written.emplace_back(H(d)->Path, Bytes(Data, Data + Length));
    return static_cast<int>(Length);
  }
  // Waiting is set only when there is nothing to hand out, and the notify lets WaitReaderConsumed
  // check at once. A negative timeout waits without limit. Gone takes precedence over queued
  // reports, so such a read returns -1 even with input left. A timeout with nothing queued returns
  // 0, and a report longer than Length is cut to Length bytes.
  int Read(hid_device* d, unsigned char* Data, size_t Length, int TimeoutMs) {
    std::unique_lock lock(FMutex);
    TScriptedHandle& h = *H(d);
    auto ready = [&] { return h.Gone || !h.Input.empty(); };
    h.Waiting = !ready();
    FChanged.notify_all();
    if (TimeoutMs < 0)
      FChanged.wait(lock, ready);
    else
      FChanged.wait_for(lock, std::chrono::milliseconds(TimeoutMs), ready);
    h.Waiting = false;
    if (h.Gone) {
      ++h.ReadsAfterGone;
      FChanged.notify_all();
      return -1;
    }
    if (h.Input.empty()) return 0;
    Bytes r = std::move(h.Input.front());
    h.Input.pop_front();
    ++h.Consumed;
    size_t n = std::min(Length, r.size());
    std::memcpy(Data, r.data(), n);
    return static_cast<int>(n);
  }
  // Returns the predicate's value once it turns true, or its value after 30 s.
  bool WaitFor(const std::function<bool()>& Done) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, std::chrono::seconds(30), Done);
  }

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<TScriptedHandle*> FOpen;
};

// A CT with the default serial SN1; tests that need two CTs pass their own serial.
TScriptedDevice CT(const std::string& Path, const std::wstring& Serial = L"SN1") {
  return {Path, 0x2E5A, 0x0A01, L"Virelo CT210", Serial};
}

// A 64-byte report whose first bytes tell it apart.
Bytes Report(uint8_t First, uint8_t Second = 0) {
  Bytes r(64, 0);
  r[0] = First;
  r[1] = Second;
  return r;
}

struct TDelivered {
  THidDevice* Device;
  uint8_t ReportID;
  Bytes Data;
};

// Runs DispatchPending whenever the wake descriptor is readable, until Done or a generous limit.
bool PumpUntil(THidController& C, const std::function<bool()>& Done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    pollfd p{C.WakeFd(), POLLIN, 0};
    if (poll(&p, 1, 20) > 0) C.DispatchPending();
  }
  return true;
}

// FIONREAD gives the unread bytes on the wake descriptor, i.e. the wake signals not yet taken. If
// ioctl fails, n stays 0.
int PendingWakeBytes(const THidController& C) {
  int n = 0;
  ioctl(C.WakeFd(), FIONREAD, &n);
  return n;
}

class HidApiControllerTest : public ::testing::Test {
protected:
  // The bus is a singleton shared by all tests, so it is cleared on both sides of each one.
  void SetUp() override { Bus.Reset(); }
  void TearDown() override { Bus.Reset(); }

  // A controller without a monitor thread: plug changes only through DeviceChange.
  THidApiController& Quiet() {
    // Built on first use and kept for the test; options {0, false} start no monitor thread.
    if (!FController) FController = std::make_unique<THidApiController>(TScriptedBus::Api(), THidApiControllerOptions{0, false});
    return *FController;
  }
  void RecordData(THidController& C) {
    C.SetDataHandler([this](THidDevice& D, uint8_t ID, const uint8_t* Data, uint16_t Size) {
      Delivered.push_back({&D, ID, Bytes(Data, Data + Size)});
    });
  }
  // Enumeration stops once a device is checked out. The result is null when no entry has the path
  // or the check-out failed.
  std::unique_ptr<THidDevice> CheckOutPath(THidController& C, const std::string& Path) {
    std::unique_ptr<THidDevice> dev;
    C.Enumerate([&](const THidDeviceInfo& I, int) {
      if (I.Path == Path) dev = C.CheckOut(I);
      return !dev;
    });
    return dev;
  }

  TScriptedBus& Bus = TScriptedBus::Get();
  std::vector<TDelivered> Delivered;
  std::unique_ptr<THidApiController> FController;
};

TEST_F(HidApiControllerTest, EnumerationGivesEachPathOnceInOrderWithUtf8Strings) {
  Bus.Plug(CT("/dev/hidraw3", L"SN-\u00e4\u20ac"));
  Bus.Plug({"/dev/hidraw1", 0x046D, 0xC52B, L"", L""});
  // The second entry for /dev/hidraw3 is dropped and the first one's strings are kept. So three
  // devices are expected, the first with serial SN-ä€, not SN1.
  Bus.Plug(CT("/dev/hidraw3"));  // a second top-level collection of the same device
  Bus.Plug({"/dev/hidraw7", 0x2E5A, 0x0B10, L"Z\u00e4hler \U0001F600", L"7"});

  std::vector<std::pair<int, THidDeviceInfo>> seen;
  Quiet().Enumerate([&](const THidDeviceInfo& I, int Index) {
    seen.emplace_back(Index, I);
    return true;
  });

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, 0);
  EXPECT_EQ(seen[0].second.Path, "/dev/hidraw3");
  // The wide strings come back as UTF-8: ä as C3 A4, € as E2 82 AC, and the emoji outside the BMP
  // as four bytes.
  EXPECT_EQ(seen[0].second.SerialNumber, "SN-\xC3\xA4\xE2\x82\xAC");
  EXPECT_EQ(seen[0].second.ProductName, "Virelo CT210");
  EXPECT_EQ(seen[1].first, 1);
  EXPECT_EQ(seen[1].second.VendorID, 0x046D);
  EXPECT_EQ(seen[1].second.ProductID, 0xC52B);
  EXPECT_EQ(seen[1].second.ProductName, "");
  EXPECT_EQ(seen[2].first, 2);
  EXPECT_EQ(seen[2].second.ProductName, "Z\xC3\xA4hler \xF0\x9F\x98\x80");
}

TEST_F(HidApiControllerTest, EnumerationStopsWhenTheCallbackSaysSo) {
  Bus.Plug(CT("/dev/hidraw0"));
  Bus.Plug(CT("/dev/hidraw1"));
  int calls = 0;
  // ++calls < 1 is false on the first call, so the callback asks to stop at once and the second
  // device is never seen.
  Quiet().Enumerate([&](const THidDeviceInfo&, int) { return ++calls < 1; });
  EXPECT_EQ(calls, 1);
}

TEST_F(HidApiControllerTest, CheckOutOpensTwoHandlesAndDestructionClosesBoth) {
  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Quiet(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  EXPECT_EQ(Bus.OpenHandles("/dev/hidraw0"), 2);
  EXPECT_EQ(dev->InputReportLength(), 65);
  EXPECT_EQ(dev->OutputReportLength(), 65);
  dev.reset();
  EXPECT_EQ(Bus.OpenHandles("/dev/hidraw0"), 0);
}

TEST_F(HidApiControllerTest, CheckOutOfAVanishedDeviceGivesNullAndLeavesNothingOpen) {
  Bus.Plug(CT("/dev/hidraw0"));
  // The info is taken while the device is plugged and the device then goes, so Open fails and
  // CheckOut must leave no handle behind.
  THidDeviceInfo info;
  Quiet().Enumerate([&](const THidDeviceInfo& I, int) {
    info = I;
    return false;
  });
  Bus.Unplug("/dev/hidraw0");
  EXPECT_EQ(Quiet().CheckOut(info), nullptr);
  EXPECT_EQ(Bus.OpenHandles("/dev/hidraw0"), 0);
}

TEST_F(HidApiControllerTest, WriteSendsTheReportAsGiven) {
  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Quiet(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  Bytes out(65, 0);
  out[1] = 0x21;
  out[2] = 9;
  ASSERT_TRUE(dev->WriteReport(out.data(), 65));
  ASSERT_EQ(Bus.Written.size(), 1u);
  EXPECT_EQ(Bus.Written[0].first, "/dev/hidraw0");
  EXPECT_EQ(Bus.Written[0].second, out);
}

TEST_F(HidApiControllerTest, ReadPutsReportIdZeroFirstAndTimesOutWithZero) {
  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Quiet(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  Bus.Send("/dev/hidraw0", Report(0x31, 0x21));
  uint8_t in[65];
  std::memset(in, 0xAA, sizeof in);
  // The bus hands out 64 data bytes and ReadReport puts report ID 0 in front, giving 65. The 0xAA
  // fill shows that every byte, up to in[64], was written.
  ASSERT_EQ(dev->ReadReport(in, 65, 5000), 65);
  EXPECT_EQ(in[0], 0);
  EXPECT_EQ(in[1], 0x31);
  EXPECT_EQ(in[2], 0x21);
  EXPECT_EQ(in[64], 0);
  // With the queue empty, a zero-timeout read returns 0.
  EXPECT_EQ(dev->ReadReport(in, 65, 0), 0);
}

TEST_F(HidApiControllerTest, FlushEmptiesOnlyTheCommandQueue) {
  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Quiet(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  RecordData(Quiet());
  for (uint8_t i = 1; i <= 3; ++i) Bus.Send("/dev/hidraw0", Report(i));
  // Each report went to both handles. Waiting until the reader took all three means they sit in
  // the controller's queue, while the command handle still holds its own copies.
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw0", 3));

  EXPECT_TRUE(dev->FlushQueue());
  uint8_t in[65];
  // After the flush the command handle has nothing, yet dispatch still delivers the three reports
  // the reader queued.
  EXPECT_EQ(dev->ReadReport(in, 65, 0), 0);
  Quiet().DispatchPending();
  EXPECT_EQ(Delivered.size(), 3u);
}

TEST_F(HidApiControllerTest, FlushAndReadFailOnAnUnpluggedDevice) {
  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Quiet(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  Bus.Unplug("/dev/hidraw0");
  uint8_t in[65];
  // Flush, read and write all fail once the device is unplugged.
  EXPECT_FALSE(dev->FlushQueue());
  EXPECT_EQ(dev->ReadReport(in, 65, 5000), -1);
  EXPECT_FALSE(dev->WriteReport(in, 65));
}

TEST_F(HidApiControllerTest, ReportsReachTheDataHandlerInOrderPerDevice) {
  Bus.Plug(CT("/dev/hidraw0"));
  Bus.Plug(CT("/dev/hidraw1", L"SN2"));
  auto a = CheckOutPath(Quiet(), "/dev/hidraw0");
  auto b = CheckOutPath(Quiet(), "/dev/hidraw1");
  ASSERT_TRUE(a && b);
  RecordData(Quiet());
  // The two devices' reports are interleaved on the bus. Only the order within each device is
  // checked below, not the order between them.
  for (uint8_t i = 0; i < 5; ++i) {
    Bus.Send("/dev/hidraw0", Report(0x3F, i));
    Bus.Send("/dev/hidraw1", Report(0x4F, i));
  }
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw0", 5));
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw1", 5));
  Quiet().DispatchPending();

  ASSERT_EQ(Delivered.size(), 10u);
  uint8_t nextA = 0, nextB = 0;
  for (const TDelivered& d : Delivered) {
    // Report ID 0 is passed separately, and Data holds the 64 bytes alone.
    EXPECT_EQ(d.ReportID, 0);
    ASSERT_EQ(d.Data.size(), 64u);
    if (d.Device == a.get()) {
      EXPECT_EQ(d.Data[0], 0x3F);
      EXPECT_EQ(d.Data[1], nextA++);
    } else {
      EXPECT_EQ(d.Device, b.get());
      EXPECT_EQ(d.Data[0], 0x4F);
      EXPECT_EQ(d.Data[1], nextB++);
    }
  }
}

TEST_F(HidApiControllerTest, ABurstCostsOneWakeAndDispatchTakesIt) {
  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Quiet(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  RecordData(Quiet());
  // The wake descriptor holds one byte per outstanding wake: none before any report, and a single
  // one after a burst of 50.
  EXPECT_EQ(PendingWakeBytes(Quiet()), 0);
  for (uint8_t i = 0; i < 50; ++i) Bus.Send("/dev/hidraw0", Report(i));
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw0", 50));
  EXPECT_EQ(PendingWakeBytes(Quiet()), 1);

  // Dispatch drains the wake byte along with all 50 reports; the next report after that costs a
  // new wake.
  Quiet().DispatchPending();
  EXPECT_EQ(PendingWakeBytes(Quiet()), 0);
  EXPECT_EQ(Delivered.size(), 50u);

  Bus.Send("/dev/hidraw0", Report(99));
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw0", 51));
  EXPECT_EQ(PendingWakeBytes(Quiet()), 1);
}

TEST_F(HidApiControllerTest, AFullQueueDropsAndCountsTheNewestReports) {
  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Quiet(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  RecordData(Quiet());
  // The queue holds kReportQueueSlots reports. Sending 76 more with nothing dispatched makes the
  // reader drop exactly 76.
  constexpr int capacity = THidApiController::kReportQueueSlots;
  const int sent = capacity + 76;
  // Bytes 0 and 1 carry the low and high byte of i, so reports above 255 stay distinct: i = 300
  // gives 0x2C, 0x01.
  for (int i = 0; i < sent; ++i) Bus.Send("/dev/hidraw0", Report(uint8_t(i), uint8_t(i >> 8)));
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw0", sent));

  EXPECT_EQ(Quiet().DroppedReports(), uint64_t(sent - capacity));
  Quiet().DispatchPending();
  ASSERT_EQ(Delivered.size(), size_t(capacity));
  // The last report delivered is number capacity - 1: the oldest reports are kept and the newest
  // are dropped.
  EXPECT_EQ(Delivered.back().Data[0], uint8_t(capacity - 1));
  EXPECT_EQ(Delivered.back().Data[1], uint8_t((capacity - 1) >> 8));
  dev.reset();
  EXPECT_EQ(Quiet().DroppedReports(), uint64_t(sent - capacity)) << "the count survives the device";
}

// A handler may free a device (the device-change pass does): the walk goes on safely.
struct TFreeCase {
  // One case: which device the handler frees on each call, and how many reports each device should
  // then get.
  const char* Name;
  int Victim;  // 0: the device being delivered, 1: the one that would come next
  size_t ExpectedA, ExpectedB;
};

class HidApiControllerFreeTest : public HidApiControllerTest, public ::testing::WithParamInterface<TFreeCase> {};

TEST_P(HidApiControllerFreeTest, AHandlerMayFreeDevicesDuringDispatch) {
  Bus.Plug(CT("/dev/hidraw0"));
  Bus.Plug(CT("/dev/hidraw1", L"SN2"));
  std::unique_ptr<THidDevice> devs[2] = {CheckOutPath(Quiet(), "/dev/hidraw0"), CheckOutPath(Quiet(), "/dev/hidraw1")};
  ASSERT_TRUE(devs[0] && devs[1]);
  THidDevice* a = devs[0].get();
  size_t countA = 0, countB = 0;
  Quiet().SetDataHandler([&](THidDevice& D, uint8_t, const uint8_t*, uint16_t) {
    ++(&D == a ? countA : countB);
    // After the first call devs[Victim] is already empty, so later resets do nothing.
    devs[GetParam().Victim].reset();
  });
  for (uint8_t i = 0; i < 3; ++i) {
    Bus.Send("/dev/hidraw0", Report(i));
    Bus.Send("/dev/hidraw1", Report(i));
  }
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw0", 3));
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw1", 3));
  Quiet().DispatchPending();
  EXPECT_EQ(countA, GetParam().ExpectedA);
  EXPECT_EQ(countB, GetParam().ExpectedB);
}

// In Itself, A's first report frees A, so its other two are skipped and B gets all three (1, 3).
// In TheNext, A's first report frees B, so A still gets its three and B none (3, 0). Both cases
// expect A's reports to be dispatched first.
INSTANTIATE_TEST_SUITE_P(Victims, HidApiControllerFreeTest,
                         ::testing::Values(TFreeCase{"Itself", 0, 1, 3}, TFreeCase{"TheNext", 1, 3, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(HidApiControllerTest, AHandlerMayRemoveItselfWhileItRuns) {
  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Quiet(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  int calls = 0;
  Quiet().SetDataHandler([&](THidDevice&, uint8_t, const uint8_t*, uint16_t) {
    ++calls;
    // The handler clears itself on its first call, so the two reports still queued reach no
    // handler.
    Quiet().SetDataHandler(nullptr);
  });
  for (uint8_t i = 0; i < 3; ++i) Bus.Send("/dev/hidraw0", Report(i));
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw0", 3));
  Quiet().DispatchPending();
  EXPECT_EQ(calls, 1);
}

TEST_F(HidApiControllerTest, DeviceChangeRaisesTheHandlerAtOnceWithoutArrival) {
  std::vector<std::string> events;
  Quiet().SetArrivalHandler([&] { events.push_back("arrival"); });
  Quiet().SetDeviceChangeHandler([&] { events.push_back("change"); });
  // DeviceChange calls the change handler before it returns, and the arrival handler stays silent.
  Quiet().DeviceChange();
  EXPECT_EQ(events, std::vector<std::string>{"change"});
}

TEST_F(HidApiControllerTest, TheMonitorReportsPlugAndUnplugAndTheReaderStopsQuietly) {
  // A monitor every 10 ms over the scripted table; this controller reports that it does not use
  // udev.
  THidApiController c(TScriptedBus::Api(), THidApiControllerOptions{10, false});
  EXPECT_FALSE(c.UsesUdev());
  std::vector<std::string> events;
  c.SetArrivalHandler([&] { events.push_back("arrival"); });
  c.SetDeviceChangeHandler([&] { events.push_back("change"); });

  Bus.Plug(CT("/dev/hidraw0"));
  ASSERT_TRUE(PumpUntil(c, [&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"arrival", "change"}));

  auto dev = CheckOutPath(c, "/dev/hidraw0");
  ASSERT_TRUE(dev);
  Bus.Unplug("/dev/hidraw0");
  // Waiting for the reader's failed read before pumping makes sure the reader has seen the unplug.
  // A ReadsAfterGone of 1 then shows it made no further read.
  ASSERT_TRUE(Bus.WaitReadAfterGone("/dev/hidraw0"));
  ASSERT_TRUE(PumpUntil(c, [&] { return events.size() == 3; }));
  EXPECT_EQ(events.back(), "change");
  EXPECT_EQ(Bus.ReadsAfterGone("/dev/hidraw0"), 1) << "the reader stops after the first failed read";
  dev.reset();
  EXPECT_EQ(Bus.OpenHandles("/dev/hidraw0"), 0);
}

TEST_F(HidApiControllerTest, ThePumpDispatchesFromTheEventLoop) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  // An application is created only when none exists. argc and argv are declared before it, so they
  // outlive it, as QCoreApplication requires.
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Quiet(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  RecordData(Quiet());
  // The pump hooks the controller into the event loop. processEvents waits at most 50 ms per
  // round, so the 30 s limit keeps being checked.
  THidPump pump(Quiet());
  for (uint8_t i = 0; i < 4; ++i) Bus.Send("/dev/hidraw0", Report(i));

  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Delivered.size() < 4 && std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_EQ(Delivered.size(), 4u);
  // The four reports come through in order, the last with first byte 3.
  EXPECT_EQ(Delivered[3].Data[0], 3);
}

// ---- Report lengths, device identity and gone devices, with the device list on top ----------

class HidApiControllerSysfsTest : public HidApiControllerTest {
protected:
  THidApiController& Controller() {
    // Built on first use with the fake sysfs root as its fourth option, so report lengths and
    // instances come from the fake nodes.
    if (!FWithSysfs)
      FWithSysfs = std::make_unique<THidApiController>(TScriptedBus::Api(), THidApiControllerOptions{0, false, 10000, Sysfs.Root});
    return *FWithSysfs;
  }
  // A device list on the controller that records its change events.
  TVireloDevList& List() {
    if (!FList) {
      FList = std::make_unique<TVireloDevList>(Controller());
      FList->Activate();
      // Each change records its Arrived flag and the number of CTs listed at that moment.
      FList->OnDeviceChange = [this](bool Arrived) {
        Changes.push_back({Arrived, FList->HidDevices().Count});
      };
    }
    return *FList;
  }

  struct TChange {
    bool Arrived;
    int CTs;
    bool operator==(const TChange&) const = default;
  };

  hidtest::TFakeSysfs Sysfs;
  std::vector<TChange> Changes;
  std::unique_ptr<THidApiController> FWithSysfs;
  std::unique_ptr<TVireloDevList> FList;  // after the controller: goes first

  // The list is released before the controller it was built on, and then the bus is cleared.
  void TearDown() override {
    FList.reset();
    FWithSysfs.reset();
    HidApiControllerTest::TearDown();
  }
};

// In and Out are the data lengths in the descriptor, and ReportID -1 builds an unnumbered one. The
// expected lengths add the report-ID byte, so 256 and 128 give 257 and 129. Lengths of 0 go with a
// refusal Reason.
struct TLengthCase {
  const char* Name;
  int In, Out, ReportID;
  int InputLength, OutputLength;  // 0: refused
  const char* Reason;
};

class HidApiReportLengths : public HidApiControllerSysfsTest, public ::testing::WithParamInterface<TLengthCase> {};

TEST_P(HidApiReportLengths, TakenFromTheDescriptorOrRefused) {
  const TLengthCase& c = GetParam();
  Sysfs.Node("hidraw0", "0003:2E5A:0A01.0001", hidtest::VendorDescriptor(c.In, c.Out, c.ReportID));
  Bus.Plug(CT("/dev/hidraw0"));
  auto dev = CheckOutPath(Controller(), "/dev/hidraw0");
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->RefusedReason(), c.Reason);
  EXPECT_EQ(dev->InputReportLength(), c.InputLength);
  EXPECT_EQ(dev->OutputReportLength(), c.OutputLength);
  // A refused device reports zero lengths and must hold no handle; the checks below are skipped
  // for it.
  if (c.InputLength == 0) {
    EXPECT_EQ(Bus.OpenHandles("/dev/hidraw0"), 0) << "a refused device keeps no handle";
    return;
  }
  // Reports of the declared length go through whole, both ways.
  RecordData(Controller());
  Bytes report(static_cast<size_t>(c.In), 0);
  // The bytes run 1, 2, 3 and so on, so a cut or shifted report shows.
  for (int i = 0; i < c.In; ++i) report[i] = static_cast<uint8_t>(i + 1);
  Bus.Send("/dev/hidraw0", report);
  ASSERT_TRUE(PumpUntil(Controller(), [&] { return Delivered.size() == 1; }));
  EXPECT_EQ(Delivered[0].Data, report);
  Bytes in(static_cast<size_t>(dev->InputReportLength()), 0);
  // The reader and the command handle each got a copy. The read returns In + 1 bytes, with report
  // ID 0 first.
  ASSERT_EQ(dev->ReadReport(in.data(), static_cast<int>(in.size()), 1000), c.InputLength);
  EXPECT_EQ(Bytes(in.begin() + 1, in.end()), report);
  Bytes out(static_cast<size_t>(dev->OutputReportLength()), 0x5A);
  out[0] = 0;
  EXPECT_TRUE(dev->WriteReport(out.data(), static_cast<int>(out.size())));
  // The write reaches the bus with the full declared output length.
  EXPECT_EQ(Bus.Written.back().second.size(), static_cast<size_t>(c.OutputLength));
}

// Shortest and TooShort bracket the lower bound named in the refusal: 35 bytes pass and 32 do not.
INSTANTIATE_TEST_SUITE_P(
    Lengths, HidApiReportLengths,
    ::testing::Values(TLengthCase{"SixtyFour", 64, 64, -1, 65, 65, ""},
                      TLengthCase{"Longer", 256, 128, -1, 257, 129, ""},
                      TLengthCase{"Shortest", 35, 35, -1, 36, 36, ""},
                      TLengthCase{"TooShort", 32, 64, -1, 0, 0,
                                  "it has 32-byte input and 64-byte output reports; 35 to 4096 bytes are needed"},
                      TLengthCase{"Numbered", 64, 64, 1, 0, 0,
                                  "it uses numbered reports; the configuration tool's reports are unnumbered"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(HidApiControllerSysfsTest, WithoutADescriptorTheUsualSixtyFourBytes) {
  // With no sysfs entry there is no descriptor, and the device is taken with the 64-byte default.
  Bus.Plug(CT("/dev/hidraw5"));  // no sysfs entry, no node
  auto dev = CheckOutPath(Controller(), "/dev/hidraw5");
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->RefusedReason(), "");
  EXPECT_EQ(dev->InputReportLength(), 65);
  EXPECT_EQ(dev->OutputReportLength(), 65);
}

TEST_F(HidApiControllerSysfsTest, TheListHoldsARefusedCTButNeverListsItAndSaysWhy) {
  Sysfs.Node("hidraw0", "0003:2E5A:0A01.0001", hidtest::VendorDescriptor(16, 16));
  Sysfs.Node("hidraw1", "0003:2E5A:0A01.0002", hidtest::VendorDescriptor(64, 64));
  Bus.Plug(CT("/dev/hidraw0"));
  Bus.Plug(CT("/dev/hidraw1", L"SN2"));
  List();
  // Only the usable CT is counted and listed; the refused one is held together with its reason.
  ASSERT_EQ(List().HidDevices().Count, 1);
  EXPECT_EQ(List().HidDevices().SerialNumber[0], "SN2");
  EXPECT_EQ(List().RefusedDevices(),
            std::vector<std::string>{
                "Virelo CT210 is not used: it has 16-byte input and 16-byte output reports; 35 to 4096 bytes are needed"});
  List().HidDeviceChange();
  // DeviceNames covers both held devices, the refused one included, and a further pass keeps them
  // both.
  EXPECT_EQ(List().DeviceNames().size(), 2u) << "held, not opened again on every pass";
  Bus.Unplug("/dev/hidraw0");
  List().HidDeviceChange();
  // Once the refused CT is unplugged and a pass runs, its reason is gone.
  EXPECT_TRUE(List().RefusedDevices().empty());
}

// A CT whose node this user may not open (no udev rule grants it) is held but not listed; the
// list says why, naming the node and the rule, once for as long as it stays plugged.
TEST_F(HidApiControllerSysfsTest, ACTWhoseNodeCannotBeOpenedNamesTheNodeAndTheRule) {
  Bus.Plug(CT("/dev/hidraw0"));
  Bus.Plug(CT("/dev/hidraw1", L"SN2"));
  // The lock is set before List() runs its first pass, so opening hidraw0 meets EACCES.
  Bus.Lock("/dev/hidraw0");
  ASSERT_EQ(List().HidDevices().Count, 1);
  EXPECT_EQ(List().HidDevices().SerialNumber[0], "SN2");
  ASSERT_EQ(List().RefusedDevices().size(), 1u);
  EXPECT_EQ(List().RefusedDevices()[0],
            "Virelo CT210 is not used: its node /dev/hidraw0 cannot be opened by this user (permission denied): the "
            "udev rule 70-ktp-ct.rules that comes with this program is not in effect: copy it to /etc/udev/rules.d, run "
            "'sudo udevadm control --reload-rules && sudo udevadm trigger' and plug the CT in again");
  EXPECT_EQ(Bus.OpenHandles("/dev/hidraw0"), 0);
  List().HidDeviceChange();
  // A second pass adds no second message for the same node.
  EXPECT_EQ(List().RefusedDevices().size(), 1u) << "held, not tried again on every pass";
  Bus.Unplug("/dev/hidraw0");
  List().HidDeviceChange();
  EXPECT_TRUE(List().RefusedDevices().empty());
}

// A CT of extra IDs from the application-state file: the rule must be given a line for them.
TEST_F(HidApiControllerSysfsTest, ACTOfExtraIdsWhoseNodeCannotBeOpenedAsksForTheRuleToNameThem) {
  Bus.Plug({"/dev/hidraw3", 0x1234, 0x0E01, L"Other CT", L"SN9"});
  Bus.Lock("/dev/hidraw3");
  TVireloDevList& L = List();
  // The IDs count as a CT only after SetExtraCtIds, and it is the pass after that which meets the
  // locked node.
  L.SetExtraCtIds({{0x1234, 0x0E01, false}});
  L.HidDeviceChange();
  ASSERT_EQ(L.RefusedDevices().size(), 1u);
  EXPECT_EQ(L.RefusedDevices()[0],
            "Other CT is not used: its node /dev/hidraw3 cannot be opened by this user (permission denied): the udev "
            "rule 70-ktp-ct.rules that comes with this program does not name its IDs 1234:0e01. Add a line for them "
            "like its others, copy it to /etc/udev/rules.d, run 'sudo udevadm control --reload-rules && sudo udevadm "
            "trigger' and plug the CT in again");
}

// A node that goes while it is opened is no refusal: the next pass looks again.
TEST_F(HidApiControllerSysfsTest, ANodeGoneWhileOpenedIsNotRefused) {
  Bus.Plug(CT("/dev/hidraw0"));
  // The path was never plugged, so Open fails with ENOENT and CheckOut gives null.
  const THidDeviceInfo Gone{"/dev/hidraw7", 0x2E5A, 0x0A01, "Virelo CT210", "SN7"};
  EXPECT_EQ(Controller().CheckOut(Gone), nullptr);
}

// The node of a CT that went is taken by another device (or the same after a reset) before
// the list looks again: the new instance behind the path makes it a new device.
TEST_F(HidApiControllerSysfsTest, ANewInstanceBehindTheSamePathIsRemovalThenArrival) {
  Sysfs.Node("hidraw0", "0003:2E5A:0A01.0001", hidtest::VendorDescriptor(64, 64));
  Bus.Plug(CT("/dev/hidraw0"));
  ASSERT_EQ(List().HidDevices().Count, 1);
  THidDevice* before = List().HidDevices().Objects[0];
  EXPECT_EQ(before->Info().Instance, "0003:2E5A:0A01.0001");

  // The same path gets a new instance string, and the pass below must see it as another device.
  Sysfs.Node("hidraw0", "0003:2E5A:0A01.0002", hidtest::VendorDescriptor(64, 64));
  List().HidDeviceChange();
  // One pass gives the removal (0 CTs left) and then the arrival (1 CT).
  EXPECT_EQ(Changes, (std::vector<TChange>{{false, 0}, {true, 1}}));
  ASSERT_EQ(List().HidDevices().Count, 1);
  EXPECT_EQ(List().HidDevices().Objects[0]->Info().Instance, "0003:2E5A:0A01.0002");
  EXPECT_EQ(Bus.OpenHandles("/dev/hidraw0"), 2) << "the old object's handles are closed";

  List().HidDeviceChange();  // nothing changed: the device stays
  // A pass with nothing new still raises a change, with Arrived false and the CT still counted.
  EXPECT_EQ(Changes.back(), (TChange{false, 1}));
  EXPECT_EQ(Bus.OpenHandles("/dev/hidraw0"), 2);
}

// A read error of the reader marks the device gone and runs a pass at once, without any monitor;
// a CT back on the same path meanwhile is a new device, usable at once.
struct TGoneCase {
  // BackBeforeThePass replugs before the pass runs; Arrivals gives the expected Arrived flag of
  // each change, and CTsAfter the CTs listed at the end.
  const char* Name;
  bool BackBeforeThePass;
  std::vector<bool> Arrivals;  // Arrived of each change event
  int CTsAfter;
};

class HidApiGoneDevice : public HidApiControllerSysfsTest, public ::testing::WithParamInterface<TGoneCase> {};

TEST_P(HidApiGoneDevice, AReadErrorRunsAPassThatReplacesTheDeadObject) {
  const TGoneCase& c = GetParam();
  Bus.Plug(CT("/dev/hidraw0"));
  ASSERT_EQ(List().HidDevices().Count, 1);
  THidDevice* before = List().HidDevices().Objects[0];

  Bus.Unplug("/dev/hidraw0");
  // No monitor runs here, so only the reader's failed read can start the pass.
  ASSERT_TRUE(Bus.WaitReadAfterGone("/dev/hidraw0"));
  // The reader marks the object once its failed read has returned.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!before->Gone() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(before->Gone());
  // Replugging between the reader's mark and the pass puts the same path back on the bus.
  if (c.BackBeforeThePass) Bus.Plug(CT("/dev/hidraw0"));
  ASSERT_TRUE(PumpUntil(Controller(), [&] { return Changes.size() == c.Arrivals.size(); }));

  std::vector<bool> arrivals;
  for (const TChange& ch : Changes) arrivals.push_back(ch.Arrived);
  EXPECT_EQ(arrivals, c.Arrivals);
  EXPECT_EQ(Changes.front().CTs, 0) << "the removal comes first, without the gone CT";
  ASSERT_EQ(List().HidDevices().Count, c.CTsAfter);
  if (c.CTsAfter == 0) return;
  THidDevice& now = *List().HidDevices().Objects[0];
  EXPECT_FALSE(now.Gone());
  // The new object's flush and write both work, so it opened its own handles on the node.
  EXPECT_TRUE(now.FlushQueue());
  Bytes out(65, 0);
  EXPECT_TRUE(now.WriteReport(out.data(), 65));
}

// StaysAway expects one removal and no CT; BackOnTheSameNode expects a removal, then an arrival,
// and one CT.
INSTANTIATE_TEST_SUITE_P(Blips, HidApiGoneDevice,
                         ::testing::Values(TGoneCase{"StaysAway", false, {false}, 0},
                                           TGoneCase{"BackOnTheSameNode", true, {false, true}, 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(HidApiControllerSysfsTest, TheListTellsTheReportsDroppedOnTheWayToIt) {
  Bus.Plug(CT("/dev/hidraw0"));
  Bus.Plug(CT("/dev/hidraw1", L"SN2"));
  ASSERT_EQ(List().HidDevices().Count, 2);
  THidDevice& flooded = *List().HidDevices().Objects[0];
  // Hidraw0 gets six more reports than the queue holds, all left undispatched, and hidraw1 gets
  // one.
  const int sent = THidApiController::kReportQueueSlots + 6;
  for (int i = 0; i < sent; ++i) Bus.Send("/dev/hidraw0", Report(uint8_t(i)));
  Bus.Send("/dev/hidraw1", Report(1));
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw0", sent));
  ASSERT_TRUE(Bus.WaitReaderConsumed("/dev/hidraw1", 1));

  EXPECT_EQ(flooded.DroppedReports(), 6u);
  EXPECT_EQ(List().HidDevices().Objects[1]->DroppedReports(), 0u);
  // The list's count is the sum over its devices: 6 + 0.
  EXPECT_EQ(List().DroppedReports(), 6u);
  Bus.Unplug("/dev/hidraw0");
  List().HidDeviceChange();
  ASSERT_EQ(List().HidDevices().Count, 1);
  EXPECT_EQ(List().DroppedReports(), 6u) << "the count outlives the device";
}

// The same controller over the simulated CTs in this process.
class HidApiControllerSimTest : public ::testing::Test {
protected:
  // Plugs a simulated CT and checks out the device whose sim number matches, building the info
  // from the sim's own list.
  void SetUp() override {
    FCT = Sim.PlugCT();
    for (const TSimDeviceInfo& d : Sim.Devices())
      if (d.Number == FCT) Dev = Controller.CheckOut(THidDeviceInfo{d.Path, d.VendorID, d.ProductID, d.Product, d.Serial});
    ASSERT_TRUE(Dev);
  }
  // The device is released before its CT is unplugged.
  void TearDown() override {
    Dev.reset();
    Sim.Unplug(FCT);
  }

  TSimBus& Sim = TSimBus::Instance();
  // The same controller type over the in-process sim table, without a monitor.
  THidApiController Controller{SimHidApi(), THidApiControllerOptions{0, false}};
  std::unique_ptr<THidDevice> Dev;
  int FCT = -1;
};

TEST_F(HidApiControllerSimTest, EveryReplyReachesTheCommandHandleAndTheDataHandlerInOrder) {
  EXPECT_EQ(Sim.OpenHandles(FCT), 2);
  std::vector<uint8_t> messageIDs;
  Controller.SetDataHandler([&](THidDevice& D, uint8_t ID, const uint8_t* Data, uint16_t Size) {
    EXPECT_EQ(&D, Dev.get());
    EXPECT_EQ(ID, 0);
    EXPECT_EQ(Size, 64);
    messageIDs.push_back(Data[1]);
  });
  // Ten version queries with message IDs 1 to 10 are written before anything is read.
  for (uint8_t id = 1; id <= 10; ++id) {
    Bytes out(65, 0);
    out[1] = id;
    out[2] = 9;  // version query
    ASSERT_TRUE(Dev->WriteReport(out.data(), 65));
  }

  uint8_t in[65];
  ASSERT_EQ(Dev->ReadReport(in, 65, 5000), 65);
  EXPECT_EQ(in[0], 0);
  EXPECT_EQ(in[2], 1) << "the command handle sees the first reply first";
  // The reader's copies bring all ten replies to the data handler, in send order.
  ASSERT_TRUE(PumpUntil(Controller, [&] { return messageIDs.size() == 10; }));
  EXPECT_EQ(messageIDs, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(HidApiControllerSimTest, UnplugEndsAWaitingReadWithFailure) {
  auto read = std::async(std::launch::async, [&] {
    uint8_t in[65];
    return Dev->ReadReport(in, 65, 60000);
  });
  // The reader thread waits too: two waiting reads mean the command read waits.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Sim.WaitingReads() < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_GE(Sim.WaitingReads(), 2);
  // The unplug must end the blocked read with -1 rather than let it run to its 60 s timeout.
  ASSERT_TRUE(Sim.Unplug(FCT));
  ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the read must not hang";
  EXPECT_EQ(read.get(), -1);
}

}  // namespace
