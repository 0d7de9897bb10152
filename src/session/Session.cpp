#include "session/Session.h"

#include <chrono>

namespace {

constexpr const char* kGesturesDisabledPrompt =
    "The gestures are currently disable in the streaming setup.\n\nClick 'Ok' to enable the gestures now.";

uint32_t SteadyClockMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

const char* SessionStateName(TSessionState State) {
  switch (State) {
    case TSessionState::Idle: return "idle";
    case TSessionState::Starting: return "starting";
    case TSessionState::Running: return "running";
    case TSessionState::Paused: return "paused";
    case TSessionState::Updating: return "updating";
  }
  return "unknown";
}

void TCtFrameSource::Connect(THandlers Handlers) {
  if (Handlers.Frame) {
    FDevice.OnStreaming = [Frame = std::move(Handlers.Frame)](uint16_t Size, uint8_t, const uint8_t* Data) {
      Frame(Size, Data);
    };
  } else {
    FDevice.OnStreaming = nullptr;
  }
  if (Handlers.DataMissed) {
    FDevice.OnStreamingDataMissed = [Missed = std::move(Handlers.DataMissed)](uint8_t) { Missed(); };
  } else {
    FDevice.OnStreamingDataMissed = nullptr;
  }
  if (Handlers.StreamError) {
    FDevice.OnStreamingError = std::move(Handlers.StreamError);
  } else {
    FDevice.OnStreamingError = nullptr;
  }
}

TSession::TSession(THidController& Controller, IPrompt& Prompt, ISessionHost& Host, ISessionSettings& Settings)
    : VireloDevList1(Controller), FPrompt(Prompt), FHost(Host), FSettings(Settings) {
  VireloHidTool1.SetVireloDevList(&VireloDevList1);
  KTP640Device1.ApplyMainWindowConfiguration();
  KTP640Device1.SetHIDTool(&VireloHidTool1);
  TickCount = SteadyClockMs;
  SetFrameSource(FCtFrames);
}

TSession::~TSession() {
  if (FSource) FSource->Connect({});
}

void TSession::SetFrameSource(IFrameSource& Source) {
  if (FSource) FSource->Connect({});
  FSource = &Source;
  FSource->Connect({[this](uint16_t Size, const uint8_t* Data) { KTP640Device1Streaming(Size, 0, Data); },
                    [this] { KTP640Device1StreamingDataMissed(0); },
                    [this](uint16_t Code) { KTP640Device1StreamingError(Code); },
                    [this] { Settling.Restart(); }});
}

void TSession::SetState(TSessionState State) {
  if (State == FState) return;
  FState = State;
  FHost.SessionStateChanged(State);
}

void TSession::SetMaxMultiTouches(int Touches) {
  FMaxMultiTouches = Touches;
  FHost.TouchPointsChanged(Touches);
}

// ---- Stream handling ---------------------------------------------------------------------------

// Restart settling, the CT filter, the long read of the settings image, the gesture check, then
// the decode into the live data and the frame to every listener.
void TSession::KTP640Device1Streaming(uint16_t Size, uint8_t /*HIDToolID*/, const uint8_t* Data) {
  // Reports dropped on the way from the reader thread show no gap of their own when the frame
  // they belonged to was dropped whole; the figures follow here then.
  if (ReportsDropped() != FDroppedShown) ShowStreamFaults();
  if (Settling.DropFrame()) return;
  switch (RouteFrame(Data, Size, CTIDSpin, Transfer.Reading())) {
    case TFrameRoute::Drop: return;
    case TFrameRoute::LongRead: Transfer.CollectLongRead(Data, Size); return;
    case TFrameRoute::Decode: break;
  }
  if (FGestureCheck && !FSettings.StreamLayout().GesturesActive) AskToEnableGestures();
  const TStreamLayout& Layout = FSettings.StreamLayout();
  if (!FrameDecoder.DecodeFrame(Data, Size, Layout, FSettings.SettingsModel().FTrackpadTarget, LiveData)) return;
  ++FFramesDecoded;
  Frames.Publish({LiveData, FFramesDecoded, TickCount()});
}

void TSession::KTP640Device1StreamingDataMissed(uint8_t /*HidToolID*/) {
  ++FFramesMissed;
  ShowStreamFaults();
}

// An I2C failure while streaming: counted, and each code's text is an error item once per session.
void TSession::KTP640Device1StreamingError(uint16_t StreamingErrorCode) {
  ++FStreamErrors;
  if (!FStreamErrorCodesSeen.test(StreamingErrorCode)) {
    FStreamErrorCodesSeen.set(StreamingErrorCode);
    MessageBox.VrlAddItem(ErrorCodeToText(StreamingErrorCode), TVrlItemType::aError);
  }
  ShowStreamFaults();
}

void TSession::ShowStreamFaults() {
  const TStreamFaultCounts Counts = StreamFaults();
  FDroppedShown = Counts.Dropped;
  FSettings.ShowDataMissed(Counts);
}

// The gesture demo needs the gesture bytes; the user may switch them on in the stream at once.
void TSession::AskToEnableGestures() {
  FGestureCheck = false;
  if (FPrompt.MessageDlg(kGesturesDisabledPrompt, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOKCancel) !=
      TModalResult::mrOk)
    return;
  StreamGestures();
}

void TSession::StreamGestures() {
  Access.StopStreaming();
  FSettings.StreamGestures();
  Access.RestartStreaming();
}

// ---- Ending a session ---------------------------------------------------------------------------

void TSession::ShutDownSession() {
  FHost.StreamPaused();
  KTP640Device1.StopStreaming();
  KTP640Device1.PowerOff();
  FPowerOn = false;
  Access.ForgetEventMode();
  Transfer.SessionEnded();
  if (FState != TSessionState::Updating) SetState(TSessionState::Idle);
  FSettings.SessionShutDown();
  // A session that fails ends a running gesture demo too: its gesture set must not stay the
  // settings window's, where a save or an export would take it for the user's.
  FHost.EndGestureDemo();
}

void TSession::StreamingDeviceGone() {
  FPowerOn = false;
  Access.ForgetEventMode();
  SetState(TSessionState::Idle);
}

bool TSession::Pause() {
  if (FState != TSessionState::Running || !Access.StopStreaming()) return false;
  SetState(TSessionState::Paused);
  return true;
}

bool TSession::Resume() {
  if (FState != TSessionState::Paused) return false;
  SetState(TSessionState::Running);
  if (Access.RestartStreaming()) return true;
  SetState(TSessionState::Paused);
  return false;
}
