// The main window's listeners of the session's decoded frames: display pacing, then frame
// processing.

#include <string>

#include "common/MainControls.h"
#include "mainform/MainUnit.h"

void TMainForm::InitFrameListeners() {
  SysTicksStart = Session.TickCount();
  FPacing = Session.Frames.Subscribe([this](const TDecodedFrame&) { PaceDisplay(); });
  FProcessing = Session.Frames.Subscribe([this](const TDecodedFrame&) { FrameProcessing.ProcessDecodedFrame(); });
  FrameProcessing.SysControlCommand = [this](const TSysControlCommand& Command) {
    return SettingsForm.RunSysCommand(Command.Entry, Command.Bit);
  };
  SettingsForm.Model.Prompt = &FPrompt;
}

// Outside the gesture demo the frames pace the display: every frame in real time, otherwise a
// frame once the processing interval has passed since the last refresh.
void TMainForm::PaceDisplay() {
  if (UpdateTimer.isActive()) return;
  const uint32_t Now = Session.TickCount();
  const uint32_t Elapsed = Now - SysTicksStart;
  if (!FRealTime && Elapsed < static_cast<uint32_t>(ProcessingIntervalMs())) return;
  Controls.SetCaption(MainCtl::Label5, std::to_string(Elapsed) + "ms");
  if (Redraw) Redraw();
  SysTicksStart = Session.TickCount();
}
