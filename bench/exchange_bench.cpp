// Cost of one command exchange (GetCTFWVersion) on the host: build the report, flush, write,
// read and match the reply, decode.
// - BM_CommandExchange: a CT object that answers at once, so the figures are the exchange's own.
// - BM_CommandExchangeSimulatedCT: the simulated CT behind the real HID layer (hidapi table over
//   the simulated bus, command handle, background reader); the reply copy that the reader hands
//   to the GUI thread is dispatched after each exchange, as the message loop would.
// Heap allocations in the measured loop are counted through the program-wide operator new
// replacement of this benchmark program (hid_path_bench.cpp).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "BenchSupport.h"
#include "link/HidApiController.h"
#include "link/HidLayer.h"
#include "link/VireloDevList.h"
#include "link/VireloHIDTool.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

constexpr int kReportLength = 65;
constexpr uint8_t kCTID = 3;
constexpr uint8_t kReplyType = 0x1;

// A CT whose reply to a written report is ready at once: the version reply carrying the message
// ID just written. Allocates nothing per report.
class TInstantCT : public THidDevice {
public:
  explicit TInstantCT(THidDeviceInfo Info) : FInfo(std::move(Info)) {}
  const THidDeviceInfo& Info() const override { return FInfo; }
  int InputReportLength() const override { return kReportLength; }
  int OutputReportLength() const override { return kReportLength; }
  bool FlushQueue() override {
    FReplyPending = false;
    return true;
  }
  bool WriteReport(const uint8_t* Report, int Length) override {
    FMessageID = Report[1];
    FReplyPending = Length > 2;
    return true;
  }
  int ReadReport(uint8_t* Report, int Length, int TimeoutMs) override {
    if (!FReplyPending) return 0;
    FReplyPending = false;
    const uint8_t reply[] = {0, kCTID << 4 | kReplyType, FMessageID, 6, 0x00, 0x00, 0x01, 0x06, 0x13, 0x0C};
    const int n = std::min(Length, kReportLength);
    std::memset(Report, 0, n);
    std::memcpy(Report, reply, std::min<int>(n, sizeof reply));
    return n;
  }

private:
  THidDeviceInfo FInfo;
  uint8_t FMessageID = 0;
  bool FReplyPending = false;
};

// One CT, present from the start.
class TInstantController : public THidController {
public:
  void Enumerate(const std::function<bool(const THidDeviceInfo& Info, int Index)>& Callback) override {
    Callback(FInfo, 0);
  }
  std::unique_ptr<THidDevice> CheckOut(const THidDeviceInfo& Info) override { return std::make_unique<TInstantCT>(Info); }
  void SetDeviceChangeHandler(std::function<void()> Handler) override { FChange = std::move(Handler); }
  void SetArrivalHandler(std::function<void()>) override {}
  void SetDataHandler(THidDataHandler) override {}
  void DeviceChange() override {
    if (FChange) FChange();
  }
  void DispatchPending() override {}
  int WakeFd() const override { return -1; }
  uint64_t DroppedReports() const override { return 0; }

private:
  THidDeviceInfo FInfo{"bench-ct", 0x2E5A, 0x0A01, "Bench CT", "SN-BENCH"};
  std::function<void()> FChange;
};

// Runs GetCTFWVersion exchanges over Controller's first CT; AfterEach runs after every exchange.
void RunExchanges(benchmark::State& State, THidController& Controller, const std::function<void()>& AfterEach) {
  TVireloDevList list(Controller);
  list.Activate();
  TVireloHidTool tool;
  tool.SetVireloDevList(&list);
  uint32_t version = 0;
  if (tool.GetCTFWVersion(version) != 0 || version != 0x0106) {
    State.SkipWithError("the CT did not answer");
    return;
  }

  uint16_t failures = 0;
  ktpbench::StartCountingAllocations();
  for (auto _ : State) {
    failures |= tool.GetCTFWVersion(version);
    benchmark::DoNotOptimize(version);
    AfterEach();
  }
  const uint64_t allocations = ktpbench::StopCountingAllocations();

  State.SetItemsProcessed(State.iterations());
  State.counters["allocs_per_exchange"] =
      static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(State.iterations(), 1));
  if (failures != 0) State.SkipWithError("an exchange failed");
}

void BM_CommandExchange(benchmark::State& State) {
  TInstantController controller;
  RunExchanges(State, controller, [] {});
}

BENCHMARK(BM_CommandExchange);

void BM_CommandExchangeSimulatedCT(benchmark::State& State) {
  TSimCtOptions options;
  options.ManualClock = true;
  const int ct = TSimBus::Instance().PlugCT(options);
  {
    THidApiController controller(SimHidApi(), THidApiControllerOptions{0, false});
    RunExchanges(State, controller, [&controller] { controller.DispatchPending(); });
    State.counters["dropped_reports"] = static_cast<double>(controller.DroppedReports());
  }
  TSimBus::Instance().Unplug(ct);
}

// Process CPU: the HID layer's reader thread works for every reply too.
BENCHMARK(BM_CommandExchangeSimulatedCT)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
