#include "recording/ReplayFrameSource.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "link/CtIds.h"
#include "link/VireloDevList.h"

namespace {

// Paced ticks every millisecond hand on all reports whose time has come; as fast as possible the
// timer runs with interval 0, and each tick hands on at most kBatchReports events.
constexpr int kPacedIntervalMs = 1;
constexpr size_t kBatchReports = 4096;  // as fast as possible: events per turn of the event loop
// As UntilUs it means no time limit, as Max no count limit.
constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();

uint64_t SteadyUs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The one recorded CT, listed but never opened: nothing can be sent to it.
class TReplayDevice final : public THidDevice {
public:
  explicit TReplayDevice(THidDeviceInfo Info, int ReportSize) : FInfo(std::move(Info)), FReportSize(ReportSize) {}
  const THidDeviceInfo& Info() const override { return FInfo; }
  // The recorded size leaves out the report ID byte; the HID length counts it, e.g. 64 recorded
  // gives 65.
  int InputReportLength() const override { return FReportSize + 1; }
  int OutputReportLength() const override { return 0; }
  bool FlushQueue() override { return false; }
  bool WriteReport(const uint8_t*, int) override { return false; }
  int ReadReport(uint8_t*, int, int) override { return -1; }

private:
  THidDeviceInfo FInfo;
  int FReportSize;
};

}  // namespace

// The HID layer of a replay: the recorded CT alone, whose reports the replay hands in itself.
class TReplayHidController final : public THidController {
public:
  explicit TReplayHidController(const TRecordingContext& Context) {
    FInfo.Path = "recording";
    FInfo.ProductName = Context.CtName;
    // A recording of a CT under IDs this program does not take is still replayed as a CT.
    const bool Accepted = IsAcceptedCT(Context.VendorID, Context.ProductID);
    FInfo.VendorID = Accepted ? Context.VendorID : kSimCtVendorID;
    FInfo.ProductID = Accepted ? Context.ProductID : kSimCtProductID;
    FReportSize = Context.ReportSize;
  }
  // One device at index 0, the one Step and ResetAssembly address as DeviceObject(0); the
  // callback's return value is not used.
  void Enumerate(const std::function<bool(const THidDeviceInfo&, int)>& Callback) override { Callback(FInfo, 0); }
  // Each checkout makes a new device of the recorded report size, whatever Info names.
  std::unique_ptr<THidDevice> CheckOut(const THidDeviceInfo& Info) override {
    return std::make_unique<TReplayDevice>(Info, FReportSize);
  }
  void SetDeviceChangeHandler(std::function<void()> Handler) override { FChange = std::move(Handler); }
  // Arrival, data and dispatch do nothing: reports reach the list only through CallOnDataEvent.
  void SetArrivalHandler(std::function<void()>) override {}
  void SetDataHandler(THidDataHandler) override {}
  void DeviceChange() override {
    if (FChange) FChange();
  }
  void DispatchPending() override {}
  int WakeFd() const override { return -1; }
  uint64_t DroppedReports() const override { return 0; }

private:
  THidDeviceInfo FInfo;
  int FReportSize = 0;
  std::function<void()> FChange;
};

TReplayFrameSource::TReplayFrameSource() {
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
}

TReplayFrameSource::~TReplayFrameSource() {
  // The timer stops first so no Tick can run while the list is torn down.
  FTimer.stop();
  FList.reset();
}

bool TReplayFrameSource::Open(const std::string& FileName, std::string& Error) {
  TRecording Recording;
  if (!ReadRecordingFile(FileName, Recording, Error)) return false;
  Open(std::move(Recording));
  return true;
}

void TReplayFrameSource::Open(TRecording Recording) {
  Pause();
  // The list holds a reference to the controller, so it goes before the controller is replaced.
  FList.reset();
  FRecording = std::move(Recording);
  FController = std::make_unique<TReplayHidController>(FRecording.Context);
  FNext = 0;
  FEnded = false;
  // The next Play or RunToEnd then applies the stream in force before FNext, the context's at the
  // start.
  FStreamApplied = false;
}

void TReplayFrameSource::Connect(THandlers Handlers) { FHandlers = std::move(Handlers); }

void TReplayFrameSource::SetSpeed(double Speed) {
  // The position is taken at the old speed, then becomes the new origin: at 12 s recorded,
  // switching from 1 to 2 makes NowUs read 14 s one wall second later.
  const uint64_t Now = FPlaying ? NowUs() : 0;
  FSpeed = Speed;
  if (FPlaying) {
    FOriginUs = Now;
    FWallStartUs = SteadyUs();
    // Restarted because the interval depends on whether Speed is above 0.
    FTimer.start(FSpeed > 0 ? kPacedIntervalMs : 0);
  }
}

void TReplayFrameSource::Play() {
  if (FPlaying || !FController) return;
  if (!FStreamApplied) ApplyStream(StreamAt(FNext));
  FPlaying = true;
  // The origin is the next event's time, so wall time spent paused is not skipped over; at the end
  // it is the duration.
  FOriginUs = FNext < FRecording.Events.size() ? FRecording.Events[FNext].TimeUs : FRecording.DurationUs();
  FWallStartUs = SteadyUs();
  FTimer.start(FSpeed > 0 ? kPacedIntervalMs : 0);
}

void TReplayFrameSource::Pause() {
  FPlaying = false;
  // Lets Deliver's loop stop after the current event when Pause is called from a handler during
  // it.
  FHalted = true;
  FTimer.stop();
}

void TReplayFrameSource::Seek(double Seconds) {
  // Negative or zero seconds clamp to 0; 1.5 s becomes 1 500 000 µs.
  const uint64_t Target = Seconds <= 0 ? 0 : static_cast<uint64_t>(std::llround(Seconds * 1e6));
  size_t Event = 0;
  const auto& Events = FRecording.Events;
  // Stream and restart events before the target are skipped: StreamAt below picks up the streams,
  // and StreamRestarted is not called for the restarts. Past the last report FNext becomes the
  // event count and the next Deliver ends the replay.
  while (Event < Events.size() && !(Events[Event].Kind == TRecordedEvent::TKind::Report && Events[Event].TimeUs >= Target))
    ++Event;
  FNext = Event;
  FEnded = false;
  // A frame assembled up to here is not finished; the assembly starts over at the next frame.
  ApplyStream(StreamAt(FNext));
  if (FPlaying) {
    FOriginUs = FNext < Events.size() ? Events[FNext].TimeUs : FRecording.DurationUs();
    FWallStartUs = SteadyUs();
  }
}

double TReplayFrameSource::Position() const {
  // At the end the position is the recording's duration.
  if (FNext >= FRecording.Events.size()) return static_cast<double>(FRecording.DurationUs()) / 1e6;
  return static_cast<double>(FRecording.Events[FNext].TimeUs) / 1e6;
}

void TReplayFrameSource::RunToEnd() {
  if (!FController) return;
  if (!FStreamApplied) ApplyStream(StreamAt(FNext));
  // Needs no Play: time and count are unlimited, and the end still goes through Ended.
  Deliver(kAll, kAll);
}

void TReplayFrameSource::Tick() {
  if (!FPlaying) return;
  if (FSpeed > 0)
    Deliver(NowUs(), kAll);
  else
    Deliver(kAll, kBatchReports);
}

uint64_t TReplayFrameSource::NowUs() const {
  // The origin plus wall microseconds scaled by speed: origin 5 000 000 with 250 000 µs elapsed at
  // speed 2 gives 5 500 000.
  const double Elapsed = static_cast<double>(SteadyUs() - FWallStartUs) * FSpeed;
  return FOriginUs + static_cast<uint64_t>(Elapsed);
}

void TReplayFrameSource::Deliver(uint64_t UntilUs, size_t Max) {
  const auto& Events = FRecording.Events;
  // Cleared here so only a Pause made during this call stops the loop.
  FHalted = false;
  for (size_t n = 0; n < Max && FNext < Events.size() && !FHalted; ++n) {
    const TRecordedEvent& Event = Events[FNext];
    // Only reports wait for their time; stream and restart events carry the previous report's time
    // and go at once.
    if (Event.Kind == TRecordedEvent::TKind::Report && Event.TimeUs > UntilUs) return;
    // FNext moves on before Step, so ResetAssembly after a stream or restart looks for the counter
    // from the event that follows.
    ++FNext;
    Step(Event);
  }
  if (FNext >= Events.size()) Ended();
}

void TReplayFrameSource::Step(const TRecordedEvent& Event) {
  switch (Event.Kind) {
    case TRecordedEvent::TKind::Report:
      FList->CallOnDataEvent(FList->DeviceObject(0), 0, FRecording.Bytes.data() + Event.Offset, Event.Size);
      return;
    case TRecordedEvent::TKind::Stream: ApplyStream(FRecording.Streams[Event.Offset]); return;
    case TRecordedEvent::TKind::Restart:
      // The rebuilt list expects the next report's counter, so frames after a restart count no
      // loss.
      ResetAssembly();
      if (FHandlers.StreamRestarted) FHandlers.StreamRestarted();
      return;
  }
}

void TReplayFrameSource::Ended() {
  // OnEnd runs once per reaching the end; Open and Seek clear FEnded.
  if (FEnded) return;
  FEnded = true;
  Pause();
  if (OnEnd) OnEnd(FRecording.StopMessage);
}

// The stream definition in force before Event: the context's, or the last change before it.
const TRecordedStream& TReplayFrameSource::StreamAt(size_t Event) const {
  const TRecordedStream* Stream = &FRecording.Context.Stream;
  // The last stream event before Event wins: with Report, Stream 0, Report, Stream 1, Report,
  // StreamAt(3) gives Streams[0].
  for (size_t i = 0; i < Event && i < FRecording.Events.size(); ++i)
    if (FRecording.Events[i].Kind == TRecordedEvent::TKind::Stream) Stream = &FRecording.Streams[FRecording.Events[i].Offset];
  return *Stream;
}

void TReplayFrameSource::ApplyStream(const TRecordedStream& Stream) {
  FStream = Stream;
  FStreamApplied = true;
  // FStream is set first because ResetAssembly reads its lengths.
  ResetAssembly();
  if (OnStream) OnStream(Stream);
}

// The receive path set up as the HID tool leaves it after starting the long stream of FStream;
// the frame counter expected is the next report's, so that the first frame counts as no loss.
void TReplayFrameSource::ResetAssembly() {
  FList = std::make_unique<TVireloDevList>(*FController);
  TVireloDevList& L = *FList;
  L.Activate();
  L.OnStreaming = [this](uint16_t Size, uint8_t, const uint8_t* Data) {
    if (FHandlers.Frame) FHandlers.Frame(Size, Data);
  };
  L.OnStreamingDataMissed = [this](uint8_t) {
    if (FHandlers.DataMissed) FHandlers.DataMissed();
  };
  L.OnStreamingError = [this](uint16_t Code) {
    if (FHandlers.StreamError) FHandlers.StreamError(Code);
  };
  const int Length = FStream.FrameLength;
  // Four bytes per definition entry.
  const int SetupLength = 4 * FStream.Entries;
  L.LongStreamingLength = static_cast<uint16_t>(Length);
  L.LongStreamingSetupLength = SetupLength;
  // Rounded up: 5 entries give 20 bytes and 1 packet, 9 entries give 36 bytes and 2.
  L.LongStreamingSetupPackets = SetupLength / 32 + (SetupLength % 32 ? 1 : 0);
  // Equals ceil(Length / 32) minus one: 64 gives 1, 70 gives 2.
  L.LongStreamingPackets = Length % 32 ? Length / 32 : Length / 32 - 1;
  L.TempPacketNum = 0;
  L.DoLongStream = true;
  L.SetIsStreaming(true);
  const int ID = FRecording.Context.CtID;
  int Counter = 0;
  for (size_t i = FNext; i < FRecording.Events.size(); ++i) {
    const TRecordedEvent& E = FRecording.Events[i];
    if (E.Kind != TRecordedEvent::TKind::Report) continue;
    const uint8_t* Data = FRecording.Bytes.data() + E.Offset;
    // The first later report of this CT, its ID in the first byte's high nibble and its counter in
    // the second; with none the counter stays 0.
    if (E.Size >= 2 && (Data[0] >> 4) == ID) {
      Counter = Data[1];
      break;
    }
  }
  // The streaming table holds device 0 alone, under the recorded CT ID.
  L.SetStreamingDevice(0, L.DeviceObject(0));
  L.SetStreamingDeviceID(0, ID);
  L.StreamingDevices().NumberOfDevices = 1;
  L.StreamingCounter().Add(ID, Counter);
}
