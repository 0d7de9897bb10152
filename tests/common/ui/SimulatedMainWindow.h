#pragma once
// Window tests over the simulated bus: a prompt that no question may reach, and the main window
// with its HID layer on one simulated CT whose frames come only through EmitFrames.

#include <QtGlobal>

#include <memory>
#include <string>

#include "common/Prompt.h"
#include "link/HidApiController.h"
#include "link/HidPump.h"
#include "mainform/ui/MainWindow.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

// Warns and notes it when asked anything, and answers Answer.
class TNoQuestions : public IPrompt {
public:
  explicit TNoQuestions(TModalResult Answer = TModalResult::mrCancel) : FAnswer(Answer) {}
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons) override {
    qWarning("unexpected question: %s", Text.c_str());
    Asked = true;
    return FAnswer;
  }
  bool Asked = false;

private:
  TModalResult FAnswer;
};

struct TSimulatedMainWindow {
  explicit TSimulatedMainWindow(TModalResult Answer = TModalResult::mrCancel) : Prompt(Answer) {}

  void Open() {
    TSimCtOptions Options;
    Options.ManualClock = true;
    Ct = TSimBus::Instance().PlugCT(Options);
    Controller = std::make_unique<THidApiController>(SimHidApi(), THidApiControllerOptions{0, false});
    Pump = std::make_unique<THidPump>(*Controller);
    Window = std::make_unique<TMainWindow>(*Controller, Prompt);
  }

  // Stops the stream, closes the window and unplugs the CT.
  void Close() {
    if (Window && Window->Form().Session.IsStreaming()) Window->Form().SessionHost.StartButtonClick();
    Window.reset();
    Pump.reset();
    Controller.reset();
    TSimBus::Instance().Unplug(Ct);
  }

  int Ct = -1;
  std::unique_ptr<THidApiController> Controller;
  std::unique_ptr<THidPump> Pump;
  TNoQuestions Prompt;
  std::unique_ptr<TMainWindow> Window;
};
