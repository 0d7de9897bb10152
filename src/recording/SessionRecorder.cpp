/*
 * Records the session's live input reports to a file through TRecordingWriter.
 * SessionRecordingContext gathers the context block from the current HID device, the firmware
 * identity, the settings image and the stream layout; Start writes it, keeps its stream and the
 * settling restart count as a baseline, and hooks VireloDevList1.OnInputReport. Each report of the
 * current device then writes a restart line if that count changed, a stream line if the layout
 * differs from the last written, then the report. Any write failure stops the recording and calls
 * WriteFailed.
 */
#include "recording/SessionRecorder.h"

#include <algorithm>

#include "chip/LongReadCollector.h"
#include "session/Session.h"

namespace {

uint64_t SteadyClockUs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

TRecordedStream StreamOf(const TStreamLayout& Layout) {
  // In TRecordedStream's order: options, touch points, frame length, entries.
  return {StreamOptionsOf(Layout), Layout.TouchPoints, Layout.FStreamLength, Layout.NoOfAdrChanges};
}

}  // namespace

uint16_t StreamOptionsOf(const TStreamLayout& L) {
  // Each active block ORs in its bit; XY and deltas active give kStrXY | kStrDeltas.
  const std::pair<bool, uint16_t> Blocks[] = {
      {L.XYActive, kStrXY},           {L.ProxActive, kStrProx},         {L.TouchActive, kStrTouch},
      {L.SnapActive, kStrSnap},       {L.GesturesActive, kStrGesture},  {L.CSActive, kStrCounts},
      {L.LTAActive, kStrReferences},  {L.DeltaActive, kStrDeltas},      {L.ALPCSActive, kStrALPCounts},
      {L.ALPLTAActive, kStrALPLTA},   {L.ALPProxStatusActive, kStrALPProx}};
  uint16_t Options = 0;
  for (const auto& [Active, Bit] : Blocks)
    if (Active) Options |= Bit;
  return Options;
}

TRecordingContext SessionRecordingContext(TSession& Session, const std::string& MemoryMap) {
  TRecordingContext C;
  if (const THidDevice* Dev = Session.VireloHidTool1.CurrentDevice()) {
    C.CtName = Dev->ProductName();
    C.VendorID = Dev->VendorID();
    C.ProductID = Dev->ProductID();
    // The report ID byte comes off, with at least 1: 65 gives 64, 0 gives 1.
    C.ReportSize = std::max(Dev->InputReportLength() - 1, 1);
  }
  C.CtID = Session.CTIDSpin;
  const TDeviceIdentity& Device = Session.Firmware.Device;
  C.DeviceName = Device.Name;
  C.ProductNumber = Device.ProductNumber;
  C.ProjectNumber = Device.ProjectNumber;
  C.MajorVersion = Device.MajorVersion;
  C.MinorVersion = Device.MinorVersion;
  C.MemoryMap = MemoryMap;
  // Copies the first kSettingsImageLength bytes of the non-volatile image.
  C.Settings.assign(Session.Transfer.FAllNonVol.begin(), Session.Transfer.FAllNonVol.begin() + kSettingsImageLength);
  C.Stream = StreamOf(Session.Settings().StreamLayout());
  return C;
}

TSessionRecorder::TSessionRecorder(TSession& Session) : ClockUs(SteadyClockUs), FSession(Session) {}

TSessionRecorder::~TSessionRecorder() { Stop(); }

bool TSessionRecorder::Start(const std::string& FileName, const TRecordingContext& Context, std::string& Error) {
  // Ends any recording in progress first.
  Stop();
  if (!FWriter.Open(FileName, Error)) return false;
  // The handler is not hooked yet; closing leaves the recorder stopped.
  if (!FWriter.WriteContext(Context)) {
    Error = "The recording " + FileName + " cannot be written.";
    FWriter.Close();
    return false;
  }
  FFileName = FileName;
  FStream = Context.Stream;
  // Restarts before Start are not written.
  FRestarts = FSession.Settling.Restarts;
  // Report times count from here.
  FStartUs = ClockUs();
  FReports = 0;
  // Replaces any handler there; Stop sets it back to empty.
  FSession.VireloDevList1.OnInputReport = [this](const THidDevice& Dev, uint8_t, const uint8_t* Data,
                                                 uint16_t Size) { InputReport(Dev, Data, Size); };
  return true;
}

void TSessionRecorder::Stop() {
  // Does nothing when stopped, so the destructor after a failed Start or a second Stop is
  // harmless.
  if (!FWriter.IsOpen()) return;
  FSession.VireloDevList1.OnInputReport = nullptr;
  FWriter.Close();
}

// The reports of the CT the session works with; a restart or a new stream definition since the
// previous report goes before it.
void TSessionRecorder::InputReport(const THidDevice& Dev, const uint8_t* Data, uint16_t Size) {
  if (&Dev != FSession.VireloHidTool1.CurrentDevice()) return;
  // Taken before the restart and stream lines are written, so their writing does not shift the
  // report's time.
  const uint64_t Now = ClockUs();
  // Compares counts, so several restarts between two reports give one restart line.
  if (FSession.Settling.Restarts != FRestarts) {
    FRestarts = FSession.Settling.Restarts;
    if (!FWriter.WriteRestart()) return Fail();
  }
  const TStreamLayout& Layout = FSession.Settings().StreamLayout();
  if (Layout.FStreamLength != FStream.FrameLength || Layout.NoOfAdrChanges != FStream.Entries ||
      Layout.TouchPoints != FStream.TouchPoints || StreamOptionsOf(Layout) != FStream.Options) {
    FStream = StreamOf(Layout);
    if (!FWriter.WriteStream(FStream)) return Fail();
  }
  // The steady clock does not go back, so times never go back.
  if (!FWriter.WriteReport(Now - FStartUs, Data, Size)) return Fail();
  ++FReports;
}

void TSessionRecorder::Fail() {
  // Stopped before WriteFailed runs, so the handler finds the recording closed.
  Stop();
  if (WriteFailed) WriteFailed("The recording " + FFileName + " cannot be written; it has stopped.");
}
