// Cost of one input report on its way from a device's reader thread to the data handler on the
// GUI thread: read, queue, wake, DispatchPending, handler. The hidapi table hands out reports as
// fast as the benchmark releases them, so the figures are the HID layer's own.
//
// Allocations are counted with a replaced global operator new, only while counting is switched
// on. The replacement is program-wide: other benchmarks of this program count through
// StartCountingAllocations / StopCountingAllocations below.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "link/HidApiController.h"

namespace ktpbench {

std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gAllocations{0};

void StartCountingAllocations() {
  gAllocations.store(0);
  gCounting.store(true);
}

uint64_t StopCountingAllocations() {
  gCounting.store(false);
  return gAllocations.load();
}

}  // namespace ktpbench

void* operator new(std::size_t Size) {
  if (ktpbench::gCounting.load(std::memory_order_relaxed)) ktpbench::gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(Size ? Size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size) { return operator new(Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }

namespace {

// One device whose reader gets a 64-byte report per released token, numbered from 0.
class TReportSource {
public:
  static TReportSource& Get() {
    static TReportSource s;
    return s;
  }

  void Restart() {
    FTokens.store(0);
    FSequence.store(0);
  }

  void Release(int64_t Count) {
    {
      std::lock_guard lock(FMutex);
      FTokens.fetch_add(Count);
    }
    FMore.notify_one();
  }

  int Read(unsigned char* Data, size_t Length, int TimeoutMs) {
    if (!TakeToken(TimeoutMs)) return 0;
    size_t n = std::min<size_t>(Length, 64);
    std::memset(Data, 0, n);
    uint32_t seq = FSequence++;
    std::memcpy(Data, &seq, sizeof seq);
    return static_cast<int>(n);
  }

  static const THidApi& Api() {
    static hid_device_info info = [] {
      hid_device_info i{};
      i.path = const_cast<char*>("bench0");
      i.vendor_id = 0x2E5A;
      i.product_id = 0x0A01;
      return i;
    }();
    static const THidApi api{
        [] { return 0; },
        [] { return 0; },
        [](unsigned short, unsigned short) { return &info; },
        [](hid_device_info*) {},
        [](const char*) { return reinterpret_cast<hid_device*>(&info); },
        [](hid_device*, const unsigned char*, size_t n) { return static_cast<int>(n); },
        [](hid_device*, unsigned char* d, size_t n, int ms) { return Get().Read(d, n, ms); },
        [](hid_device*, unsigned char* d, size_t n) { return Get().Read(d, n, -1); },
        [](hid_device*, int) { return 0; },
        [](hid_device*, wchar_t*, size_t) { return -1; },
        [](hid_device*, wchar_t*, size_t) { return -1; },
        [](hid_device*) {},
        [](hid_device*) -> const wchar_t* { return L""; },
    };
    return api;
  }

private:
  bool TryTakeToken() {
    int64_t t = FTokens.load();
    while (t > 0)
      if (FTokens.compare_exchange_weak(t, t - 1)) return true;
    return false;
  }

  bool TakeToken(int TimeoutMs) {
    if (TryTakeToken()) return true;
    std::unique_lock lock(FMutex);
    FMore.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [&] { return FTokens.load() > 0; });
    return TryTakeToken();
  }

  std::atomic<int64_t> FTokens{0};
  std::atomic<uint32_t> FSequence{0};
  std::mutex FMutex;
  std::condition_variable FMore;
};

// Releases Batch reports at a time and waits on the wake descriptor until the handler has had
// them all.
void BM_ReaderToDataHandler(benchmark::State& State) {
  const int64_t batch = State.range(0);
  TReportSource::Get().Restart();
  THidApiController controller(TReportSource::Api(), THidApiControllerOptions{0, false});
  std::unique_ptr<THidDevice> device;
  controller.Enumerate([&](const THidDeviceInfo& Info, int) {
    device = controller.CheckOut(Info);
    return false;
  });
  if (!device) {
    State.SkipWithError("no device");
    return;
  }
  int64_t delivered = 0;
  uint32_t expected = 0;
  bool inOrder = true;
  controller.SetDataHandler([&](THidDevice&, uint8_t, const uint8_t* Data, uint16_t) {
    uint32_t seq;
    std::memcpy(&seq, Data, sizeof seq);
    inOrder = inOrder && seq == expected++;
    ++delivered;
  });

  ktpbench::StartCountingAllocations();
  for (auto _ : State) {
    const int64_t target = delivered + batch;
    TReportSource::Get().Release(batch);
    while (delivered < target) {
      pollfd p{controller.WakeFd(), POLLIN, 0};
      poll(&p, 1, -1);
      controller.DispatchPending();
    }
  }
  const uint64_t allocations = ktpbench::StopCountingAllocations();

  State.SetItemsProcessed(delivered);
  State.counters["allocs_per_report"] = static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(delivered, 1));
  State.counters["dropped"] = static_cast<double>(controller.DroppedReports());
  if (!inOrder) State.SkipWithError("reports out of order");
}

BENCHMARK(BM_ReaderToDataHandler)->Arg(1)->Arg(64)->Arg(512)->UseRealTime();

}  // namespace
