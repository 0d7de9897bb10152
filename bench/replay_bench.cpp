// A recorded session replayed as fast as possible through the whole path without the window:
// the recording's reports through the receive path's frame assembly, the session's stream
// handler and decode, and every listener of the decoded frames the main window has (display
// pacing, frame processing). Frames per second on one core, and heap allocations per frame.
// Two streams: the XY block with gestures (one report a frame), and that with touch status,
// counts and deltas of all channels (21 reports a frame).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <string>

#include "BenchSupport.h"
#include "../tests/recording/RecordingSupport.h"
#include "app/HeadlessSession.h"
#include "link/HidApiController.h"
#include "mainform/MainUnit.h"
#include "recording/ReplayFrameSource.h"
#include "sim/SimHidApi.h"

namespace {

constexpr int kFrames = 20000;

// The main window without a CT, fed by a made-up recording of the given stream.
struct TReplayRig {
  explicit TReplayRig(uint16_t Options) {
    ktpbench::EnsureApplication();
    Controller = std::make_unique<THidApiController>(SimHidApi(), THidApiControllerOptions{0, false});
    Form = std::make_unique<TMainForm>(*Controller, Prompt, Host);
    Form->FormCreate();
    TSession& Session = Form->Session;
    Session.ResolveSessionRegisters();
    Session.SetMaxMultiTouches(2);
    Form->SettingsForm.SetStreamingSetup(Options);
    Form->SettingsForm.AcceptStreamingSetup();
    Form->SettingsForm.SetupStreaming();
    const TStreamLayout& Layout = Session.Settings().StreamLayout();
    const TRecordingContext Context =
        recordingtest::MadeUpContext({Options, Layout.TouchPoints, Layout.FStreamLength, Layout.NoOfAdrChanges});
    const std::string File = "ktp_replay_bench.txt";
    // Channel values at random; the XY block as a finger moving across, without gestures or resets.
    const int XY = Layout.XYStartIndex - kFrameHeaderLength;
    recordingtest::WriteMadeUpRecording(File, Context, kFrames, 1, 1000, [XY](int f, std::vector<uint8_t>& Payload) {
      std::fill(Payload.begin() + XY, Payload.begin() + XY + XYBlockLength(2), 0);
      uint8_t* P = Payload.data() + XY;
      P[1] = 10;  // cycle time
      P[6] = 1;   // one touch
      P[8] = 3;   // relative X
      const int X = 100 + f % 800;
      const uint8_t Point0[] = {static_cast<uint8_t>(X >> 8), static_cast<uint8_t>(X), 0x01, 0x80, 0x02, 0x58, 5};
      std::copy(std::begin(Point0), std::end(Point0), P + 11);
      std::fill(P + 18, P + 22, 0xFF);  // point 1: no touch
    });
    std::string Error;
    TRecording Recording;
    ReadRecordingFile(File, Recording, Error);
    std::remove(File.c_str());
    Reports = Recording.Reports;
    Session.CTIDSpin = Context.CtID;
    Source.Open(std::move(Recording));
    Session.SetFrameSource(Source);
  }
  ~TReplayRig() { Form->Session.UseCtFrames(); }

  ktpbench::TAcceptingPrompt Prompt;
  THeadlessHost Host;
  std::unique_ptr<THidApiController> Controller;
  std::unique_ptr<TMainForm> Form;
  TReplayFrameSource Source;
  uint64_t Reports = 0;
};

void BM_ReplayAsFastAsPossible(benchmark::State& State) {
  TReplayRig Rig(static_cast<uint16_t>(State.range(0)));
  TSession& Session = Rig.Form->Session;
  uint64_t Frames = 0, Allocations = 0;
  for (auto _ : State) {
    Rig.Source.Seek(0);  // sets the assembly up anew: outside the count below
    const uint64_t Before = Session.FramesDecoded();
    ktpbench::StartCountingAllocations();
    Rig.Source.RunToEnd();
    Allocations += ktpbench::StopCountingAllocations();
    Frames += Session.FramesDecoded() - Before;
  }
  if (Frames < static_cast<uint64_t>(kFrames) * State.iterations() * 99 / 100)
    State.SkipWithError("frames were not decoded");
  State.SetItemsProcessed(static_cast<int64_t>(Frames));
  State.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(Frames), benchmark::Counter::kIsRate);
  State.counters["reports_per_frame"] = static_cast<double>(Rig.Reports) / kFrames;
  State.counters["allocs_per_frame"] = Frames ? static_cast<double>(Allocations) / static_cast<double>(Frames) : 0;
}
BENCHMARK(BM_ReplayAsFastAsPossible)
    ->ArgName("options")
    ->Arg(kStrXY | kStrGesture)
    ->Arg(kStrXY | kStrGesture | kStrTouch | kStrCounts | kStrDeltas)
    ->Unit(benchmark::kMillisecond);

}  // namespace
