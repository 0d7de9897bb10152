/*
 * Adds recording, replay and noise-analysis items to the main window and keeps their state: a
 * recorder on the main session, at most one open replay, a noise table and channel plot made
 * lazily, and a noise analysis feeding the live view. Each handler checks the session state, acts
 * through the recorder or replay, then calls Update. Update sets captions, enabled states and the
 * replay toolbar from whether a recording runs and whether a replay is open. Recording is refused
 * unless the session streams, and opening a replay is refused while it streams.
 */
#include "app/ui/RecordingMenu.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <tuple>

#include "analysis/ui/ChannelPlotWindow.h"
#include "analysis/ui/NoiseTableWindow.h"
#include "app/ReplayContext.h"
#include "chip/MemoryMap.h"
#include "logging/LogUnit.h"
#include "liveview/ui/TrackpadViewWidget.h"
#include "mainform/ui/MainWindow.h"
#include "recording/ui/ReplayBar.h"

namespace {

constexpr const char* kRecordingFilter = "Session recordings (*.rec *.txt);;All files (*)";
constexpr const char* kNotStreaming = "A recording takes the stream of the running session: press Start first.";
constexpr const char* kStillStreaming = "A recording replays in place of a CT: stop the session first.";
constexpr const char* kReplayEnded = "The replay has reached the end of the recording.";

}  // namespace

TRecordingMenu::TRecordingMenu(TMainWindow& Window, IPrompt& Prompt)
    : QObject(&Window), FWindow(Window), FPrompt(Prompt), FRecorder(Window.Form().Session) {
  QMenu* File = Window.MenuAction("File1")->menu();
  QAction* Exit = Window.MenuAction("Exit1");
  // Each item is inserted before Exit, so items appear in the order they are added. It is also
  // registered with the window under Name and connected to its handler. The reference captures are
  // only used inside this constructor.
  auto Add = [&](const char* Name, const QString& Caption, auto Slot) {
    auto* Action = new QAction(Caption, this);
    Action->setObjectName(Name);
    File->insertAction(Exit, Action);
    connect(Action, &QAction::triggered, this, Slot);
    Window.AddMenuAction(Name, Action);
    return Action;
  };
  // The same item stops a running recording. Otherwise it asks for a file only while the session
  // streams, and a cancelled dialog changes nothing.
  FRecord = Add("RecordSession1", "Record Session...", [this] {
    if (FRecorder.Recording()) return StopRecording();
    if (!FWindow.Form().Session.IsStreaming()) return Refuse(kNotStreaming);
    const QString Name = QFileDialog::getSaveFileName(&FWindow, "Record Session", QString(), kRecordingFilter);
    if (!Name.isEmpty()) StartRecording(Name);
  });
  FOpen = Add("OpenRecording1", "Open Recording...", [this] {
    if (FWindow.Form().Session.IsStreaming()) return Refuse(kStillStreaming);
    const QString Name = QFileDialog::getOpenFileName(&FWindow, "Open Recording", QString(), kRecordingFilter);
    if (!Name.isEmpty()) OpenRecording(Name);
  });
  FPause = Add("PauseReplay1", "Pause Replay", [this] { FReplayBar->PlayOrPause(); });
  FFromStart = Add("ReplayFromStart1", "Replay from the Start", [this] {
    if (!FReplay) return;
    FReplay->Seek(0);
    FReplay->Play();
    Update();
  });
  // The speeds form an exclusive group with 1.0 checked at start. Each item stores its speed as
  // data, which Update compares with the replay's speed to keep the check in step.
  FSpeed = new QMenu("Replay Speed", &FWindow);
  auto* Speeds = new QActionGroup(this);
  for (const auto& [Caption, Speed] : kReplaySpeeds) {
    QAction* Action = FSpeed->addAction(Caption);
    Action->setData(Speed);
    Action->setCheckable(true);
    Action->setChecked(Speed == 1.0);
    Speeds->addAction(Action);
    connect(Action, &QAction::triggered, this, [this, Speed] { FReplayBar->SetSpeed(Speed); });
  }
  File->insertMenu(Exit, FSpeed);
  FClose = Add("CloseRecording1", "Close Recording", [this] { CloseRecording(); });
  File->insertSeparator(Exit);

  // A new Analysis menu is always added here rather than looked up by caption.
  QMenu* Analysis = Window.menuBar()->addMenu("Analysis");
  Analysis->setObjectName("Analysis1");
  Window.AddMenuAction("Analysis1", Analysis->menuAction());
  QAction* Noise = Analysis->addAction("Noise and SNR...", this, [this] {
    NoiseTable().show();
    NoiseTable().raise();
  });
  Noise->setObjectName("NoiseTable1");
  Window.AddMenuAction("NoiseTable1", Noise);
  QAction* Plot = Analysis->addAction("Channel Plot...", this, [this] {
    ChannelPlot().show();
    ChannelPlot().raise();
  });
  Plot->setObjectName("ChannelPlot1");
  Window.AddMenuAction("ChannelPlot1", Plot);
  Analysis->addSeparator();
  auto* Modes = new QActionGroup(this);
  for (const auto& [Name, Caption, Mode] :
       {std::tuple{"ViewChannels1", "View: Channels", TNoiseDisplay::Off},
        std::tuple{"ViewNoise1", "View: Peak-to-Peak Noise", TNoiseDisplay::Noise},
        std::tuple{"ViewSNR1", "View: SNR", TNoiseDisplay::SNR}}) {
    QAction* Action = Analysis->addAction(Caption, this, [this, Mode] { SetNoiseDisplay(Mode); });
    Action->setObjectName(Name);
    Action->setCheckable(true);
    Action->setChecked(Mode == TNoiseDisplay::Off);
    Modes->addAction(Action);
    Window.AddMenuAction(Name, Action);
  }
  // Asks for both thresholds, each from 0 to 100000 with two decimals, starting from the current
  // value. Cancelling either dialog leaves both unchanged. The prompts follow the mode: in SNR
  // mode higher is better, in noise mode lower is better.
  QAction* Thresholds = Analysis->addAction("Noise Thresholds...", this, [this] {
    const TNoiseView& Noise = FWindow.Form().ViewControl.ViewOptions.Noise;
    const bool SNR = Noise.Mode == TNoiseDisplay::SNR;
    bool Ok = false;
    const double Good = QInputDialog::getDouble(&FWindow, "Noise Thresholds",
                                                SNR ? "Good from SNR:" : "Good up to peak-to-peak noise:", Noise.Good,
                                                0, 100000, 2, &Ok);
    if (!Ok) return;
    const double Poor = QInputDialog::getDouble(&FWindow, "Noise Thresholds",
                                                SNR ? "Poor below SNR:" : "Poor above peak-to-peak noise:", Noise.Poor,
                                                0, 100000, 2, &Ok);
    if (Ok) SetNoiseThresholds(static_cast<float>(Good), static_cast<float>(Poor));
  });
  Thresholds->setObjectName("NoiseThresholds1");
  Window.AddMenuAction("NoiseThresholds1", Thresholds);
  FViewNoise.OnWindow = [this] { ShowViewNoise(); };

  // The toolbar starts hidden, and Update shows it only while a replay is open. The bar's own
  // changes also go through Update, so the menu items follow the bar.
  FReplayTools = new QToolBar("Replay", &FWindow);
  FReplayTools->setObjectName("ReplayToolBar");
  FReplayTools->setMovable(false);
  FReplayBar = new TReplayBar;
  FReplayBar->OnChanged = [this] { Update(); };
  FReplayTools->addWidget(FReplayBar);
  FWindow.addToolBar(Qt::TopToolBarArea, FReplayTools);
  FReplayTools->hide();
  // A channel click feeds the plot only when the plot has been made and is visible; this never
  // creates the plot.
  if (TTrackpadViewWidget* Viewer = FWindow.Viewer())
    connect(Viewer, &TTrackpadViewWidget::ChannelClicked, this, [this](int Channel) {
      if (FChannelPlot && FChannelPlot->isVisible()) FChannelPlot->AddChannel(Channel);
    });
  Update();
}

// Thresholds reset to the new mode's defaults only when the mode changes, so choosing the current
// mode again keeps hand-set thresholds. Off stops the analysis. Noise or SNR restarts it on the
// session's frames only if it is not already listening, so switching between those two does not
// restart it.
void TRecordingMenu::SetNoiseDisplay(TNoiseDisplay Mode) {
  TNoiseView& Noise = FWindow.Form().ViewControl.ViewOptions.Noise;
  if (Mode != Noise.Mode) {
    Noise.Good = Mode == TNoiseDisplay::SNR ? TNoiseView::kSNRGood : TNoiseView::kNoiseGood;
    Noise.Poor = Mode == TNoiseDisplay::SNR ? TNoiseView::kSNRPoor : TNoiseView::kNoisePoor;
  }
  Noise.Mode = Mode;
  if (Mode == TNoiseDisplay::Off) {
    FViewNoise.Stop();
  } else if (!FViewNoise.Listening()) {
    FViewNoise.Restart();
    FViewNoise.Listen(FWindow.Form().Session.Frames);
  }
  ShowViewNoise();
}

void TRecordingMenu::SetNoiseThresholds(float Good, float Poor) {
  TNoiseView& Noise = FWindow.Form().ViewControl.ViewOptions.Noise;
  Noise.Good = Good;
  Noise.Poor = Poor;
}

// The view takes the figures of the latest full window (none before the first).
void TRecordingMenu::ShowViewNoise() {
  TNoiseView& Noise = FWindow.Form().ViewControl.ViewOptions.Noise;
  // For each channel, Known stays false until one window has completed. In SNR mode it also stays
  // false while the SNR has no value, and in noise mode while no frames were counted. Value is 0
  // when the SNR is missing.
  for (const TChannelNoise& F : FViewNoise.Figures()) {
    const auto C = static_cast<size_t>(F.Channel);
    const bool SNR = Noise.Mode == TNoiseDisplay::SNR;
    Noise.Known[C] = FViewNoise.WindowsCompleted() > 0 && (SNR ? F.SNR.has_value() : F.NoiseFrames > 0);
    Noise.Value[C] = static_cast<float>(SNR ? F.SNR.value_or(0) : F.PeakToPeak);
  }
}

// The recorder stops first. The bar is then detached before the replay is ended and freed with the
// menu, so the bar keeps no pointer to a freed replay.
TRecordingMenu::~TRecordingMenu() {
  FRecorder.Stop();
  FReplayBar->SetReplay(nullptr);  // the bar belongs to the main window, which outlives the menu
  if (FReplay) EndReplay(FWindow.Form(), *FReplay);
}

// Made on first call. The channel list is read from the grid each time the window asks, not fixed
// at creation.
TNoiseTableWindow& TRecordingMenu::NoiseTable() {
  if (!FNoiseTable) {
    TMainForm& Form = FWindow.Form();
    FNoiseTable = std::make_unique<TNoiseTableWindow>(
        Form.Session.Frames, [&Form] { return ActiveChannels(Form.SettingsForm.Model.Grid); }, FPrompt, &FWindow);
    FNoiseTable->NeedStream = [&Form](uint16_t Options) { Form.StreamOptions.EnableStreamOptions(Options); };
  }
  return *FNoiseTable;
}

TChannelPlotWindow& TRecordingMenu::ChannelPlot() {
  if (!FChannelPlot) {
    TMainForm& Form = FWindow.Form();
    FChannelPlot = std::make_unique<TChannelPlotWindow>(
        Form.Session.Frames, [&Form] { return ActiveChannels(Form.SettingsForm.Model.Grid); }, FPrompt, &FWindow);
    FChannelPlot->ReplayBar()->OnChanged = [this] { Update(); };
    FChannelPlot->NeedStream = [&Form](uint16_t Options) { Form.StreamOptions.EnableStreamOptions(Options); };
    // A plot made while a replay is open attaches to it at once; otherwise it gets null until
    // OpenRecording sets one.
    FChannelPlot->SetReplay(FReplay.get());
  }
  return *FChannelPlot;
}

void TRecordingMenu::Refuse(const std::string& Text) {
  FPrompt.MessageDlg(Text, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
}

bool TRecordingMenu::StartRecording(const QString& File) {
  TMainForm& Form = FWindow.Form();
  if (!Form.Session.IsStreaming()) {
    Refuse(kNotStreaming);
    return false;
  }
  // Set on every start: a write error during recording is shown, and Update refreshes the Record
  // caption.
  FRecorder.WriteFailed = [this](const std::string& Error) {
    FPrompt.MessageDlg(Error, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    Update();
  };
  // Only the file name of the memory map goes into the recording context, not its folder.
  const std::string MapName = MemoryMapFileName(Form.Environment.AppPath()).filename().string();
  std::string Error;
  const bool Started = FRecorder.Start(File.toStdString(), SessionRecordingContext(Form.Session, MapName), Error);
  if (!Started) FPrompt.MessageDlg(Error, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  Update();
  return Started;
}

void TRecordingMenu::StopRecording() {
  FRecorder.Stop();
  Update();
}

bool TRecordingMenu::OpenRecording(const QString& File) {
  TMainForm& Form = FWindow.Form();
  if (Form.Session.IsStreaming()) {
    Refuse(kStillStreaming);
    return false;
  }
  // Any open replay is ended before the new file is tried, so a failed open leaves no replay open.
  // The failed source is destroyed with this scope, and FReplay stays null.
  CloseRecording();
  auto Replay = std::make_unique<TReplayFrameSource>();
  std::string Error;
  if (!Replay->Open(File.toStdString(), Error) || !BeginReplay(Form, *Replay, Error)) {
    FPrompt.MessageDlg(Error, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    Update();
    return false;
  }
  FReplay = std::move(Replay);
  // A recorded stream that cannot be applied pauses the replay and is reported as an error through
  // ReplayEnded.
  FReplay->OnStream = [this](const TRecordedStream& Stream) {
    std::string Error;
    if (ApplyRecordedStream(FWindow.Form(), Stream, Error)) return;
    FReplay->Pause();
    ReplayEnded(Error);
  };
  FReplay->OnEnd = [this](const std::string& Message) { ReplayEnded(Message); };
  // Re-triggering the checked speed item applies the chosen speed to the bar for the new replay.
  for (QAction* Speed : FSpeed->actions())
    if (Speed->isChecked()) Speed->trigger();
  FReplayBar->SetReplay(FReplay.get());
  if (FChannelPlot) FChannelPlot->SetReplay(FReplay.get());
  Form.Session.MessageBox.VrlAddItem("Replaying " + File.toStdString(), TVrlItemType::aInfo);
  FReplay->Play();
  Update();
  return true;
}

// An empty message means the replay reached its end and gives the info line; any other text is
// logged as an error.
void TRecordingMenu::ReplayEnded(const std::string& Message) {
  TSession& Session = FWindow.Form().Session;
  if (Message.empty())
    Session.MessageBox.VrlAddItem(kReplayEnded, TVrlItemType::aInfo);
  else
    Session.MessageBox.VrlAddItem(Message, TVrlItemType::aError);
  Update();
}

void TRecordingMenu::CloseRecording() {
  if (!FReplay) return;
  // The bar and plot are detached before EndReplay and the reset, so neither holds the replay
  // while it is torn down.
  FReplayBar->SetReplay(nullptr);
  if (FChannelPlot) FChannelPlot->SetReplay(nullptr);
  EndReplay(FWindow.Form(), *FReplay);
  FReplay.reset();
  Update();
}

void TRecordingMenu::Update() {
  FRecord->setText(FRecorder.Recording() ? "Stop Recording" : "Record Session...");
  FOpen->setEnabled(!FRecorder.Recording());
  const bool Open = FReplay != nullptr;
  FPause->setEnabled(Open);
  // Resume shows only for an open replay that is paused; a finished replay keeps the caption Pause
  // Replay.
  FPause->setText(Open && !FReplay->Playing() && !FReplay->Finished() ? "Resume Replay" : "Pause Replay");
  FFromStart->setEnabled(Open);
  FSpeed->setEnabled(Open);
  FClose->setEnabled(Open);
  FReplayTools->setVisible(Open);
  if (!Open) return;
  for (QAction* Speed : FSpeed->actions())
    if (Speed->data().toDouble() == FReplay->Speed()) Speed->setChecked(true);
  FReplayBar->Follow();
  if (FChannelPlot) FChannelPlot->ReplayBar()->Follow();
}
