// The Start button against a simulated CT streaming at 100 Hz, from the click to the first
// decoded frame: CT set-up, DUT power, the 100 ms settling wait, the firmware check, the settings
// read through the stream and its application, the stream start and the six frames dropped
// after it. Wall-clock time; the allocations of the whole start are counted too.
//
// And the stream handler's own cost per decoded frame (restart settling, CT filter, decode,
// pacing, frame processing), with its allocations, which must be none.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "link/HidApiController.h"
#include "app/HeadlessSession.h"
#include "mainform/MainUnit.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

// The main window over the simulated HID layer, with or without a CT.
struct TBenchSession {
  explicit TBenchSession(bool WithCT) {
    ktpbench::EnsureApplication();
    if (WithCT) Ct = TSimBus::Instance().PlugCT();
    Controller = std::make_unique<THidApiController>(SimHidApi(), THidApiControllerOptions{0, false});
    Form = std::make_unique<TMainForm>(*Controller, Prompt, Host);
    Form->FormCreate();
  }
  ~TBenchSession() {
    Form.reset();
    Controller.reset();
    if (Ct >= 0) TSimBus::Instance().Unplug(Ct);
  }

  // Hands the HID layer's reports to the handlers until Done holds (false after 10 s).
  template <typename F>
  bool PumpUntil(F Done) {
    for (int i = 0; i < 1000 && !Done(); ++i) {
      pollfd Wake{Controller->WakeFd(), POLLIN, 0};
      poll(&Wake, 1, 10);
      Controller->DispatchPending();
    }
    return Done();
  }

  int Ct = -1;
  ktpbench::TAcceptingPrompt Prompt;
  THeadlessHost Host;
  std::unique_ptr<THidApiController> Controller;
  std::unique_ptr<TMainForm> Form;
};

void BM_StartToFirstDecodedFrame(benchmark::State& State) {
  TBenchSession Session(true);
  TMainForm& Form = *Session.Form;
  uint64_t Allocations = 0;
  for (auto _ : State) {
    const uint64_t Before = Form.Session.FramesDecoded();
    ktpbench::StartCountingAllocations();
    Form.SessionHost.StartButtonClick();
    const bool Decoded = Session.PumpUntil([&] { return Form.Session.FramesDecoded() > Before; });
    Allocations += ktpbench::StopCountingAllocations();
    State.PauseTiming();
    if (!Decoded || Form.Session.StartResult != TSession::TStartResult::Running) State.SkipWithError("the session did not start");
    Form.SessionHost.StartButtonClick();  // stop
    Session.PumpUntil([] { return false; });
    State.ResumeTiming();
  }
  State.counters["allocs_per_start"] =
      benchmark::Counter(static_cast<double>(Allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToFirstDecodedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A frame of the default stream (XY block with two touch points) from CT 0.
std::array<uint8_t, 64> TouchFrame(const TStreamLayout& Layout) {
  std::array<uint8_t, 64> Frame{};
  Frame[0] = 0x0F;
  uint8_t* XY = Frame.data() + Layout.XYStartIndex;
  XY[1] = 10;  // cycle time
  XY[6] = 1;   // one touch
  XY[7] = 0;
  XY[8] = 3;   // relative X
  const uint8_t Point0[] = {0x01, 0x00, 0x01, 0x80, 0x02, 0x58, 5};
  std::copy(std::begin(Point0), std::end(Point0), XY + 11);
  std::fill(XY + 18, XY + 22, 0xFF);  // point 1: no touch
  return Frame;
}

void BM_StreamHandlerFrame(benchmark::State& State) {
  TBenchSession Session(false);
  TMainForm& Form = *Session.Form;
  Form.Session.Addresses = TRegisterAddresses{};
  ResolveRegisterAddresses(Form.Session.MemoryMap, Form.Session.Addresses);
  Form.SettingsForm.SetupStreaming();
  const std::array<uint8_t, 64> Frame = TouchFrame(Form.SettingsForm.Stream);
  const auto Size = static_cast<uint16_t>(kFrameHeaderLength + Form.SettingsForm.Stream.FStreamLength);
  for (int i = 0; i < 100; ++i) Form.Session.KTP640Device1Streaming(Size, 0, Frame.data());  // captions grown to size
  const uint64_t Before = Form.Session.FramesDecoded();
  ktpbench::StartCountingAllocations();
  for (auto _ : State) Form.Session.KTP640Device1Streaming(Size, 0, Frame.data());
  const uint64_t Allocations = ktpbench::StopCountingAllocations();
  if (Form.Session.FramesDecoded() - Before != static_cast<uint64_t>(State.iterations())) State.SkipWithError("frames dropped");
  State.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(Allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StreamHandlerFrame);

}  // namespace
