#pragma once
// A window run without the user, for pictures and measurements of the program on simulated CTs.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/Forms.h"
#include "liveview/DisplayPresets.h"

class QWidget;
class TMainWindow;

// A session run without the user: once the window is up, Start is pressed; when the stream
// flows the preset is chosen; after a while the window is saved as a picture and the GUI
// thread's load is reported, then the session stops and the run ends.
// With Show, no session starts: that window opens after the start-up step, and when a picture is
// asked for it is of that window, After seconds later; without a picture the program goes on.
// With OpenWindow, the session starts as usual and that window opens once the stream flows; the
// picture is of it, After seconds later and once Ready holds (by default: a finger on the pad; or
// 15 s after that at most); without a picture or a measurement the window stays open.
struct TWindowRun {
  std::optional<TFormId> Show;
  // The gesture demo is launched (with its gesture settings) once the stream flows; the picture
  // is taken After seconds later.
  bool GestureDemo = false;
  std::function<QWidget*()> OpenWindow;
  // A window of its own that needs no session: it opens after the start-up step; the picture is
  // of it, After seconds later once Ready holds (or 15 s after that at most).
  std::function<QWidget*()> ShowOwn;
  std::function<bool()> Ready;
  std::optional<int> SettingsPage;  // the settings window's page to show
  std::string Screenshot;  // PNG file; empty for none
  double After = 2;        // seconds of streaming before the picture
  std::optional<TPreset> Preset;
  double MeasureSeconds = 0;  // seconds over which the load is measured; 0 for none
};

class TWindowRunner {
public:
  // Window must outlive the runner; StreamCT is the bus number of the simulated CT whose stream
  // rate the measurement reports (-1: none).
  TWindowRunner(TMainWindow& Window, const TWindowRun& Run, int StreamCT);
  ~TWindowRunner();
  // Starts the run; OnFinished tells how it ended (0: done).
  void Start();
  std::function<void(int ExitCode)> OnFinished;

private:
  class TRun;
  std::unique_ptr<TRun> FRun;
};
