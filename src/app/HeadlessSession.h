#pragma once
// The program without windows: the main window's logic on a Qt Core event loop. It opens a
// session on the first CT with the same start sequence as the Start button, lets the stream run,
// and prints the device and then one status line per second (or per N decoded frames) that sums
// up the frames since the previous line: power mode and cycle time of the latest frame, the
// touches (position, strength, area) of the latest frame that had any, the relative movement
// added up, the latest gesture shown, the frames decoded and missed so far, the input reports
// dropped before the GUI thread and the CT's stream errors. With JSON every line is one object.
// Questions are answered at once from the options; message-list items go to the error stream as
// they are added. The session ends after the frame or time limit, on a stop request (Ctrl+C) or
// when it ends by itself; the stream is then stopped and the DUT powered off. With a log file,
// every decoded frame (or every N-th) is logged from the start of streaming on, and a log that
// cannot be created or written ends the session. With a hex export, the export runs once the
// start's settings read has completed, and the session ends with it.

#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "link/HidLayer.h"
#include "link/HidPump.h"
#include "analysis/NoiseAnalysis.h"
#include "tuning/Tuner.h"
#include "logging/DataLogger.h"
#include "recording/ReplayFrameSource.h"
#include "recording/SessionRecorder.h"
#include "mainform/MainUnit.h"
#include "app/Options.h"

// Answers every question at once as the options say, and shows it with the answer.
class THeadlessPrompt : public IPrompt {
public:
  THeadlessPrompt(THeadlessAnswer Answer, std::ostream& Err) : FAnswer(Answer), FErr(Err) {}
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;

private:
  THeadlessAnswer FAnswer;
  std::ostream& FErr;
};

// The main window's own part without a window: nothing to place or show, and no dialogs: the
// command line names every file, so a dialog is answered as by a user who cancels.
class THeadlessHost : public IMainWindowHost {
public:
  TWindowPlacement Placement() const override { return {}; }
  void MoveTo(int, int) override {}
  void Resize(int, int) override {}
  void Maximize() override {}
  bool MonitorContains(int, int) const override { return false; }
  int PixelsPerInch() const override { return 96; }
  void SetCaption(const std::string&) override {}
  void ShowForm(TFormId, bool) override {}
  void CloseMainWindow() override {}
  void CloseForm(TFormId) override {}
  std::optional<std::string> ChooseOpenFile(const TFileDialog&) override { return std::nullopt; }
  std::optional<std::string> ChooseSaveFile(const TFileDialog&) override { return std::nullopt; }
  bool ChooseColour(TRGB&) override { return false; }
  bool OpenUrl(const std::string&) override { return false; }
};

class THeadlessSession {
public:
  // The controller must outlive the session. Out takes the device and status lines, Err the
  // message-list items and the questions.
  THeadlessSession(THidController& Controller, const TOptions& Options, std::ostream& Out, std::ostream& Err);
  ~THeadlessSession();
  THeadlessSession(const THeadlessSession&) = delete;
  THeadlessSession& operator=(const THeadlessSession&) = delete;

  // Opens the session and runs the event loop until the session ends. Gives the exit code.
  int Run();

  // Asks the running session to end as after its limits; safe to call from a signal handler.
  static void RequestStop();
  // Ctrl+C and termination end the session cleanly instead of leaving the DUT powered.
  static void InstallStopSignals();

  TMainForm& Form() { return FForm; }
  // --tune: the tuning; whoever plays the user (a simulated one) listens to its steps.
  TTuner& Tuner() { return FTuner; }

private:
  // -1 while the session streams; otherwise the exit code it ended with.
  int Start();
  // The frames come from a recording: -1 while it plays, otherwise the exit code.
  int StartReplay();
  // The recording starts with the frame after Frame; true when it could not.
  bool StartRecording(const TDecodedFrame& Frame);
  // The frames flow: the status lines, or the analysis, and the watch.
  void StartOutput();
  void PrintNoise();
  void CheckTuning();
  // --idle-from, --touch-from: the recordings read, their stream and module checked against the
  // session's (the chip's, or without a CT the touch recording's); false when the session ended.
  bool OpenTuneRecordings();
  int StartTuneWithoutCt();
  // The session's frames come from the recording that stands in for Step's capture, or from the CT.
  void FollowTuneRecordings(TTuneStep Step);
  void SwitchTuneSource(TReplayFrameSource* Replay);
  void FollowRecordedStreams(TReplayFrameSource& Replay);
  int TuningDone();
  void PrintTuning(bool Proved, const std::string& Verdict);
  int ReportTuning(const std::string& Verdict, int Code);
  void Finish(int ExitCode);
  void FrameDecoded(const TDecodedFrame& Frame);
  bool StartLog();
  void UseSettingsFileAtStart();
  bool SaveSettingsOnceRead(bool Ending);
  void CheckSession();
  void CheckExport();
  void ExportDone(bool Ok);
  void PrintDeviceLine();
  void PrintStatusLine();
  std::string StatusText();
  std::string StatusJson();
  double SecondsStreaming();

  TOptions FOptions;
  std::ostream& FOut;
  std::ostream& FErr;
  THeadlessPrompt FPrompt;
  THeadlessHost FHost;
  TMainForm FForm;
  THidPump FPump;
  TDataLogger FLogger{FForm.Session.Frames};  // --log
  bool FLogPending = false;                   // the log starts with the next decoded frame
  TSessionRecorder FRecorder{FForm.Session};     // --record
  bool FRecordPending = false;                    // the recording starts once the settings are read
  std::unique_ptr<TReplayFrameSource> FReplay;    // --replay
  TNoiseAnalysis FNoise;                          // --analyse
  TTuner FTuner{FForm.Session};                   // --tune
  enum class TTuneStage { Waiting, Measuring, Proving, Done };
  TTuneStage FTuneStage = TTuneStage::Waiting;
  TSubscription FTuneNotices;
  std::unique_ptr<TReplayFrameSource> FIdleReplay, FTouchReplay;  // --idle-from, --touch-from
  TReplayFrameSource* FTunePlaying = nullptr;  // the one the tuning's frames come from now
  std::optional<TRecordedStream> FLiveStream;  // the CT's stream definition while a recording plays
  TFrameSubscription FFrames;  // the status lines sum up every decoded frame
  QTimer FStatusTimer;  // one status line per second
  QTimer FWatchTimer;   // limits, stop requests, the end of the session
  int FExitCode = -1;
  uint64_t FFramesAtStart = 0;   // FFramesDecoded when the session started streaming
  uint64_t FFramesAtLine = 0;    // ... when the last status line was printed
  uint32_t FStreamingSince = 0;  // tick count when the session started streaming
  std::string FShownGesture;  // the gesture label as last seen
  enum class TExportStep { Waiting, Reading, Done };
  TExportStep FExport = TExportStep::Waiting;  // --export-hex
  bool FSettingsLoadFailed = false;  // --load-settings: the file was refused or not written
  bool FSettingsSaved = false;       // --save-settings: done (or failed)
  uint64_t FImagesAtStart = 0;       // settings images read before the start

  // What the frames since the last status line showed.
  struct TLineSummary {
    struct TTouch {
      int X, Y, Strength, Area;
    };
    using TTouches = std::array<TTouch, kLivePoints>;
    TTouches Touches{};  // of the latest frame that had touches
    int TouchCount = 0;
    int RelX = 0;  // relative movement added up
    int RelY = 0;
    std::string Gesture = "None";  // the latest gesture shown
  };
  TLineSummary FLine;
};
