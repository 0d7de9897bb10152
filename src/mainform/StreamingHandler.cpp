// The main window's handlers of the streamed frames: restart settling, the CT filter, the
// long read of the settings image, the gesture prompt, the decode into the live data, display
// pacing, frame processing and logging.

#include <chrono>
#include <string>

#include "mainform/MainUnit.h"

namespace {

constexpr const char* kGesturesDisabledPrompt =
    "The gestures are currently disable in the streaming setup.\n\nClick 'Ok' to enable the gestures now.";

constexpr int kALPCompInitial = 255;

uint32_t SteadyClockMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// Part of construction: the device component's stream events, the long-read time limit, and the
// settings window's error boxes and command buttons.
void TMainForm::InitSessionTransfer() {
  KTP640Device1.OnStreaming = [this](uint16_t Size, uint8_t HIDToolID, const uint8_t* Data) {
    KTP640Device1Streaming(Size, HIDToolID, Data);
  };
  KTP640Device1.OnStreamingDataMissed = [this](uint8_t HidToolID) { KTP640Device1StreamingDataMissed(HidToolID); };
  TickCount = SteadyClockMs;
  SysTicksStart = TickCount();
  LongReadTimer.setInterval(kLongReadTimeLimitMs);
  LongReadTimer.setSingleShot(true);
  QObject::connect(&LongReadTimer, &QTimer::timeout, [this] { LongReadTimerTimer(); });
  SettingsForm.Model.Prompt = &FPrompt;
  FrameProcessing.SysControlCommand = [this](const TSysControlCommand& Command) {
    SettingsForm.Model.FCurControlStates[Command.Entry] |= 1 << Command.Bit;
    return WriteSysControl(false);
  };
  for (int Rx = 0; Rx < kALPChannels; ++Rx) ALPCompControls.SetValue(ALPCompSpinName(Rx), kALPCompInitial);
}

void TMainForm::DisconnectStreamHandlers() {
  KTP640Device1.OnStreaming = nullptr;
  KTP640Device1.OnStreamingDataMissed = nullptr;
}

void TMainForm::KTP640Device1Streaming(uint16_t Size, uint8_t /*HIDToolID*/, const uint8_t* Data) {
  if (DropSettlingFrame()) return;
  switch (RouteFrame(Data, Size, CTIDSpin, FLongRead)) {
    case TFrameRoute::Drop: return;
    case TFrameRoute::LongRead: CollectLongRead(Data, Size); return;
    case TFrameRoute::Decode: break;
  }
  if (FGestureDemoCheck && !SettingsForm.Stream.GesturesActive) AskToEnableGestures();
  if (!FrameDecoder.DecodeFrame(Data, Size, SettingsForm.Stream, MaxMultiTouches, SettingsForm.Model.FTrackpadTarget,
                                LiveData))
    return;
  ++FFramesDecoded;
  PaceDisplay();
  FrameProcessing.ProcessDecodedFrame();
  if (LogFrame) LogFrame();
}

void TMainForm::KTP640Device1StreamingDataMissed(uint8_t /*HidToolID*/) {
  ++FFramesMissed;
  SettingsForm.ShowDataMissed();
}

// The first frames after a restart are dropped: the count goes down to 0, and the frame that
// finds it at 0 ends the settling.
bool TMainForm::DropSettlingFrame() {
  if (!FStreamingRestart) return false;
  if (FStreamingRestartCount > 0)
    --FStreamingRestartCount;
  else
    FStreamingRestart = false;
  return true;
}

// The gesture demo needs the gesture bytes; the user may switch them on in the stream at once.
void TMainForm::AskToEnableGestures() {
  FGestureDemoCheck = false;
  if (FPrompt.MessageDlg(kGesturesDisabledPrompt, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOKCancel) !=
      TModalResult::mrOk)
    return;
  StopStreaming();
  SettingsForm.Controls.SetChecked("StrGestureCheck", true);
  SettingsForm.StreamChangeClick();
  SettingsForm.AcceptStreamingSetup();
  SettingsForm.CheckChanges();
  SettingsForm.SetupStreaming();
  RestartStreaming();
}

// Outside the gesture demo the frames pace the display: every frame in real time, otherwise a
// frame once the processing interval has passed since the last refresh.
void TMainForm::PaceDisplay() {
  if (UpdateTimer.isActive()) return;
  const uint32_t Now = TickCount();
  const uint32_t Elapsed = Now - SysTicksStart;
  if (!FRealTime && Elapsed < static_cast<uint32_t>(ProcessingIntervalMs())) return;
  Controls.SetCaption("Label5", std::to_string(Elapsed) + "ms");
  if (Redraw) Redraw();
  SysTicksStart = TickCount();
}
