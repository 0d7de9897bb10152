// The program entry: command-line options, the HID layer (USB or simulated CTs), the windows and
// the event loop.

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSurfaceFormat>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/HeadlessSession.h"
#include "app/ui/RecordingMenu.h"
#include "app/Options.h"
#include "app/LineReportCommand.h"
#include "app/ProductionCheckCommand.h"
#include "app/SimulatedTuningUser.h"
#include "app/UpdateCheckCommand.h"
#include "app/ui/ProductionMenu.h"
#include "app/ui/SimulationMenu.h"
#include "app/ui/TuningMenu.h"
#include "app/ui/WindowRun.h"
#include "analysis/ui/ChannelPlotWindow.h"
#include "analysis/ui/NoiseTableWindow.h"
#include "common/ui/MessageDlgPrompt.h"
#include "link/HidApiController.h"
#include "link/HidPump.h"
#include "liveview/ui/TrackpadViewWindow.h"
#include "mainform/ui/MainWindow.h"
#include "production/ProductionLine.h"
#include "production/ui/ProductionWindow.h"
#include "tuning/ui/TuningWindow.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

std::vector<std::string> Arguments(int Argc, char** Argv) { return std::vector<std::string>(Argv + 1, Argv + Argc); }

bool HasDisplay() {
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* Value = std::getenv(Name);
    if (Value && *Value) return true;
  }
  return false;
}

// Simulated CTs are plugged before the HID layer starts, so that they are there from the start.
TSimulationOptions PlugSimulatedCTs(const TOptions& Options) {
  TSimulationOptions Simulation;
  Simulation.Enabled = Options.Simulate;
  if (Options.SimulatedChip) Simulation.NewCT.Chip = TSimChipConfig::For(*Options.SimulatedChip);
  // On the production line the modules lie untouched on the fixture.
  const bool Line = !Options.CheckLimits.empty() || !Options.LearnLimits.empty() || ShowsProduction(Options.Show);
  if (Line || Options.SimulatedUntouched) Simulation.NewCT.Chip.Touching = false;
  if (Options.SimulatedTouch) Simulation.NewCT.Chip.TouchMode = *Options.SimulatedTouch;
  if (Options.SimulatedThresholdScale) Simulation.NewCT.Chip.ThresholdScale = *Options.SimulatedThresholdScale;
  // The faults of the module behind the N-th CT (1-based); on the line each module is one of its own.
  const auto Faulty = [&Options, Line](TSimChipConfig Chip, int Number) {
    if (Line) Chip.Seed = static_cast<uint64_t>(Number);
    for (const auto& [Ct, Faults] : Options.SimulatedFaults) {
      if (Ct != 0 && Ct != Number) continue;
      for (int c = 0; c < kSimFaultChannels; ++c)
        if (Faults.At(c) != TSimChannelFault::None) Chip.Faults.Channels[static_cast<size_t>(c)] = Faults.At(c);
      if (Faults.NoisePeakToPeak > 0) Chip.Faults.NoisePeakToPeak = Faults.NoisePeakToPeak;
      for (int c = 0; c < kSimFaultChannels; ++c)
        if (Faults.ChannelNoise[static_cast<size_t>(c)] > 0)
          Chip.Faults.ChannelNoise[static_cast<size_t>(c)] = Faults.ChannelNoise[static_cast<size_t>(c)];
    }
    return Chip;
  };
  if (Options.SimulatedCtList.empty()) {
    for (int i = 0; i < Options.SimulatedCTs; ++i) {
      TSimCtOptions Ct = Simulation.NewCT;
      Ct.Chip = Faulty(Ct.Chip, i + 1);
      Simulation.PluggedCTs.push_back(TSimBus::Instance().PlugCT(Ct));
    }
  }
  for (const TSimCtChoice& Choice : Options.SimulatedCtList) {
    TSimCtOptions Ct = TSimCtOptions::OfModel(Choice.Model);
    Ct.Chip = Faulty(Simulation.NewCT.Chip, static_cast<int>(Simulation.PluggedCTs.size()) + 1);
    Ct.FirmwareVersion = Choice.Version;
    Ct.Build = Choice.Build;
    Ct.Release = Choice.Release;
    Simulation.PluggedCTs.push_back(TSimBus::Instance().PlugCT(Ct));
  }
  if (Options.ReportRate > 0)
    for (int Number : Simulation.PluggedCTs) TSimBus::Instance().SetReportRate(Number, Options.ReportRate);
  return Simulation;
}

// The window run asked for on the command line, if any.
std::optional<TWindowRun> WindowRun(const TOptions& Options, TRecordingMenu& Analysis, TProductionMenu& Production,
                                    TTuningMenu& Tuning) {
  if (Options.Screenshot.empty() && Options.MeasureCpu <= 0 && Options.Show.empty()) return std::nullopt;
  TWindowRun Run;
  Run.Show = ShowWindowForm(Options.Show);
  Run.GestureDemo = Options.Show == kShowGestureDemo;
  if (const auto Shown = ShowAnalysisWindow(Options.Show); Shown == TAnalysisWindow::ChannelPlot) {
    Run.OpenWindow = [&Analysis]() -> QWidget* { return &Analysis.ChannelPlot(); };
  } else if (Shown == TAnalysisWindow::Tuning) {
    // A tuning is measured at once; the picture shows its maps and diff.
    Run.OpenWindow = [&Tuning]() -> QWidget* {
      Tuning.Window().MeasureButton()->click();
      return &Tuning.Window();
    };
    Run.Ready = [&Tuning] {
      const TTuneStep Step = Tuning.Tuner().Step();
      return Step == TTuneStep::Proposed || Step == TTuneStep::CannotTune;
    };
  } else if (Shown == TAnalysisWindow::NoiseTable) {
    Run.OpenWindow = [&Analysis]() -> QWidget* { return &Analysis.NoiseTable(); };
    // A window of frames with a finger on some channels: SNR figures in the picture.
    Run.Ready = [&Analysis] {
      const TNoiseFigures& Figures = Analysis.NoiseTable().Analysis().Figures();
      return std::any_of(Figures.begin(), Figures.end(), [](const TChannelNoise& F) { return F.SNR.has_value(); });
    };
  }
  if (ShowsProduction(Options.Show)) {
    // With a limits file the test runs at once; the picture shows its result.
    const bool Test = !Options.CheckLimits.empty();
    const bool LinePage = Options.Show == kShowProductionLine;
    // With sockets, one unit is scanned for each: <unit ID>-1, -2, ...
    Run.ShowOwn = [&Production, Test, LinePage]() -> QWidget* {
      TProductionWindow& Window = Production.Window();
      if (LinePage) Window.ShowLinePage();
      if (Test && Production.Line().SocketsInUse()) {
        const QString Id = Window.UnitEdit()->text().trimmed();
        for (size_t n = 1; n <= Production.Line().Sockets().size(); ++n) {
          Window.UnitEdit()->setText(QString("%1-%2").arg(Id.isEmpty() ? QString("UNIT") : Id).arg(n));
          Window.StartTest();
        }
      } else if (Test) {
        Window.StartTest();
      }
      return &Window;
    };
    if (Test)
      Run.Ready = [&Production] {
        const TProductionLine& Line = Production.Line();
        if (!Line.SocketsInUse()) return Line.Phase() == TProductionLine::TPhase::Done;
        return std::all_of(Line.Sockets().begin(), Line.Sockets().end(), [](const TProductionLine::TSocket& S) {
          return S.Phase == TProductionLine::TSocketPhase::Done;
        });
      };
  }
  Run.SettingsPage = ShowSettingsPage(Options.Show);
  Run.Screenshot = Options.Screenshot;
  Run.After = Options.After;
  Run.Preset = PresetByName(Options.Preset);
  Run.MeasureSeconds = Options.MeasureCpu;
  return Run;
}

// The session without windows on a Qt Core event loop.
int RunHeadless(int Argc, char** Argv, const TOptions& Options) {
  QCoreApplication App(Argc, Argv);
  App.setApplicationName("KTP8XX-R200");
  const TSimulationOptions Simulation = PlugSimulatedCTs(Options);
  THidApiController Controller(Options.Simulate ? SimHidApi() : SystemHidApi());
  if (!Options.CheckLimits.empty()) return RunProductionCheck(Controller, Options, std::cout, std::cerr);
  if (!Options.LearnLimits.empty()) return RunLearnLimits(Controller, Options, std::cout, std::cerr);
  THeadlessSession Session(Controller, Options, std::cout, std::cerr);
  // The simulated modules' user does what the tuning asks.
  const TSubscription SimulatedUser =
      Options.Tune && Options.Simulate ? FollowTuningAsSimulatedUser(Session.Tuner(), Simulation.PluggedCTs) : TSubscription();
  THeadlessSession::InstallStopSignals();
  return Session.Run();
}

}  // namespace

int main(int Argc, char** Argv) {
  const TOptionsResult Parsed = ParseOptions(Arguments(Argc, Argv));
  if (Parsed.ExitCode >= 0) {
    std::fputs(Parsed.Message.c_str(), Parsed.ExitCode == kExitOk ? stdout : stderr);
    return Parsed.ExitCode;
  }
  const TOptions& Options = Parsed.Options;
  if (Options.CheckUpdates) {
    QCoreApplication App(Argc, Argv);
    App.setApplicationName("KTP8XX-R200");
    return RunUpdateCheckCommand(Options, std::cout, std::cerr);
  }
  if (Options.LineReport) {
    QCoreApplication App(Argc, Argv);
    App.setApplicationName("KTP8XX-R200");
    return RunLineReport(Options, std::cout, std::cerr);
  }
  if (Options.Headless) return RunHeadless(Argc, Argv, Options);
  if (!HasDisplay()) {
    std::fputs("No display: set DISPLAY or WAYLAND_DISPLAY, or use QT_QPA_PLATFORM=offscreen.\n", stderr);
    return kExitFailure;
  }

  // Without a GPU the view is drawn by the software rasteriser, which by default starts a worker
  // thread per core. Those workers then take the cores from the HID reader thread, which must
  // empty the device's 64-report buffer every few milliseconds at 1000 frames per second: one
  // worker leaves it room. A value the user set is kept.
  if (!qEnvironmentVariableIsSet("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "1");
  // The OpenGL view's context and the window's share one format.
  QSurfaceFormat::setDefaultFormat(TTrackpadViewWindow::SurfaceFormat());
  QApplication App(Argc, Argv);
  App.setApplicationName("KTP8XX-R200");
  // The installed desktop entry and icon go with the windows.
  QGuiApplication::setDesktopFileName("ktp8xx-r200");
  QApplication::setWindowIcon(QIcon(":/MainVRL"));
  App.setQuitOnLastWindowClosed(false);

  TSimulationOptions Simulation = PlugSimulatedCTs(Options);
  THidApiController Controller(Options.Simulate ? SimHidApi() : SystemHidApi());
  THidPump Pump(Controller);
  TMessageDlgPrompt Prompt;
  TMainWindow MainWindow(Controller, Prompt);
  const int StreamCT = Simulation.PluggedCTs.empty() ? -1 : Simulation.PluggedCTs.front();
  const std::vector<int> SimulatedCTs = Simulation.PluggedCTs;
  TSimulationMenu SimulationMenu(MainWindow, std::move(Simulation));
  TRecordingMenu RecordingMenu(MainWindow, Prompt);
  TProductionMenu ProductionMenu(MainWindow, Options.Simulate ? SimHidApi() : SystemHidApi(), Prompt,
                                 {Options.CheckLimits, Options.UnitId, Options.ResultsDb, Options.ReportDir, 0});
  TTuningMenu TuningMenu(MainWindow);
  // The simulated modules' user does what a tuning asks.
  const TSubscription SimulatedUser = Options.Simulate ? FollowTuningAsSimulatedUser(TuningMenu.Tuner(), SimulatedCTs)
                                                       : TSubscription();
  Prompt.SetParent(&MainWindow);
  QObject::connect(&MainWindow, &TMainWindow::Closed, &App, &QCoreApplication::quit);
  MainWindow.show();
  std::unique_ptr<TWindowRunner> Runner;
  if (const auto Run = WindowRun(Options, RecordingMenu, ProductionMenu, TuningMenu)) {
    Runner = std::make_unique<TWindowRunner>(MainWindow, *Run, StreamCT);
    Runner->OnFinished = [&App](int ExitCode) { App.exit(ExitCode); };
    MainWindow.activateWindow();
    Runner->Start();
  }
  return App.exec();
}
