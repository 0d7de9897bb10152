/*
 * Runs a session without windows and reports on stdout and stderr: status lines, a noise analysis,
 * a tuning, a settings export or the replay of a recording. Run calls Start, which either ends at
 * once with an exit code or returns -1, and then spins an event loop until FExitCode is set. The
 * watch timer calls CheckSession, which drives the settings save, the export, the tuning stages
 * and the time limit, while FrameDecoded starts the pending recording or log and gathers touches,
 * gestures and frame counts. Every end goes through Finish, which keeps only the first exit code.
 * Questions are answered by THeadlessPrompt from the answer option.
 */
#include "app/HeadlessSession.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "app/ReplayContext.h"
#include "chip/MemoryMap.h"
#include "common/MainControls.h"
#include "logging/LogUnit.h"
#include "tuning/TuningReport.h"

namespace {

// Status lines come once a second only when no frame interval (Every) is asked for.
constexpr int kStatusIntervalMs = 1000;
// How often CheckSession polls the session and Run's loop looks for an exit code.
constexpr int kWatchIntervalMs = 50;
// The gesture caption that means no gesture; it never replaces the last gesture in the line
// summary.
constexpr const char* kNoGesture = "None";

// Written by the signal handlers, so only a sig_atomic_t flag is set there; CheckSession reads it
// at the next watch tick.
volatile std::sig_atomic_t StopRequested = 0;

void StopSignal(int) { StopRequested = 1; }

// Unknown results, mrNone included, show as "none".
const char* ButtonText(TModalResult Result) {
  switch (Result) {
    case TModalResult::mrOk: return "OK";
    case TModalResult::mrCancel: return "Cancel";
    case TModalResult::mrYes: return "Yes";
    case TModalResult::mrNo: return "No";
    case TModalResult::mrNone: break;
  }
  return "none";
}

// The text on one line: line breaks become blanks.
std::string OneLine(const std::string& Text) {
  // Consecutive breaks, a break after a blank and a leading break add no blank: "a\n\nb" gives "a
  // b".
  std::string Line;
  for (char c : Text) {
    if (c == '\n') {
      if (!Line.empty() && Line.back() != ' ') Line += ' ';
    } else {
      Line += c;
    }
  }
  return Line;
}

std::string Fixed(double Value, int Decimals) {
  char Text[32];
  // Fixed(12.06, 1) gives "12.1".
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

}  // namespace

// Answers without asking anyone: OK-only boxes get OK; OK/Cancel and Yes/No boxes get their
// accepting button only when the answer option is Accept. The question, on one line, and the
// chosen button are written to the error stream.
TModalResult THeadlessPrompt::MessageDlg(const std::string& Text, TMsgDlgType /*Type*/, TMsgDlgButtons Buttons) {
  const bool Accept = FAnswer == THeadlessAnswer::Accept;
  TModalResult Result = TModalResult::mrOk;
  if (Buttons == TMsgDlgButtons::mbOKCancel) Result = Accept ? TModalResult::mrOk : TModalResult::mrCancel;
  if (Buttons == TMsgDlgButtons::mbYesNo) Result = Accept ? TModalResult::mrYes : TModalResult::mrNo;
  FErr << "question: " << OneLine(Text) << " -> " << ButtonText(Result) << std::endl;
  return Result;
}

THeadlessSession::THeadlessSession(THidController& Controller, const TOptions& Options, std::ostream& Out,
                                   std::ostream& Err)
    : FOptions(Options),
      FOut(Out),
      FErr(Err),
      FPrompt(Options.Answer, Err),
      FForm(Controller, FPrompt, FHost),
      FPump(Controller) {
  // Each message added to the session's message box is echoed to the error stream, errors as
  // "error:" and others as "info:", with one leading blank dropped.
  FForm.Session.MessageBox.AddListener([this](const TVrlListChange& Change) {
    if (Change.Kind != TVrlListChangeKind::Added) return;
    const TVrlListItem& Item = FForm.Session.MessageBox.Items(Change.Index);
    const std::string Text = Item.Text.starts_with(' ') ? Item.Text.substr(1) : Item.Text;
    FErr << (Item.Type == TVrlItemType::aError ? "error: " : "info: ") << Text << std::endl;
  });
  // Every decoded frame of the session goes to FrameDecoded.
  FFrames = FForm.Session.Frames.Subscribe([this](const TDecodedFrame& Frame) { FrameDecoded(Frame); });
  FStatusTimer.setInterval(kStatusIntervalMs);
  QObject::connect(&FStatusTimer, &QTimer::timeout, [this] { PrintStatusLine(); });
  FWatchTimer.setInterval(kWatchIntervalMs);
  QObject::connect(&FWatchTimer, &QTimer::timeout, [this] { CheckSession(); });
  // The export asks no follow-up question and reports its end to ExportDone.
  FForm.HexExport.AskFollowUp = false;
  FForm.HexExport.ExportDone = [this](bool Ok) { ExportDone(Ok); };
}

THeadlessSession::~THeadlessSession() {
  // A recording still running is ended here even when Finish never ran.
  FRecorder.Stop();
  // The session lets go of the replay before it goes.
  if (FReplay || FIdleReplay || FTouchReplay) FForm.Session.UseCtFrames();
}

// The same flag the signal handlers set; the session ends with kExitOk at the next watch tick.
void THeadlessSession::RequestStop() { StopRequested = 1; }

void THeadlessSession::InstallStopSignals() {
  std::signal(SIGINT, StopSignal);
  std::signal(SIGTERM, StopSignal);
}

int THeadlessSession::Run() {
  // Cleared so that a stop left from an earlier run does not end this one at once.
  StopRequested = 0;
  // Start returns 0 or more when the session ended before streaming, and -1 when it runs and needs
  // the event loop.
  if (Start() >= 0) return FExitCode;
  QEventLoop Loop;
  // StartOutput has started the watch timer; the loop ends at the first tick after an exit code is
  // set.
  QObject::connect(&FWatchTimer, &QTimer::timeout, &Loop, [this, &Loop] {
    if (FExitCode >= 0) Loop.quit();
  });
  Loop.exec();
  FLogger.Stop();
  return FExitCode;
}

// The start sequence of the Start button on the first CT, which the CT set-up window would show
// with the ID its CT reports.
int THeadlessSession::Start() {
  FForm.FormCreate();
  // Without the memory map nothing else can run.
  if (!FForm.MemoryMapLoaded()) {
    FExitCode = kExitFailure;
    return FExitCode;
  }
  if (!FOptions.ReplayFile.empty()) return StartReplay();
  // A tuning from recordings alone needs no CT, so the device check below is skipped.
  if (FOptions.Tune && FOptions.TuneWithoutCt()) return StartTuneWithoutCt();
  TSession& Session = FForm.Session;
  if (Session.VireloDevList1.HidDevices().Count == 0) {
    FErr << "No Configuration Tool found." << std::endl;
    FExitCode = kExitNoCT;
    return FExitCode;
  }
  uint32_t Version = 0;
  uint8_t Build = 0, Release = 0;
  // When GetCTFWVersion returns 0, the CT's last device ID becomes the ID the start uses.
  if (Session.VireloHidTool1.GetCTFWVersion(Version, Build, Release) == 0) Session.CTIDSpin = Session.VireloHidTool1.LastDevID();

  // The status lines need the XY block and the gesture bytes, as the 2D view's presets stream them;
  // the log adds what it needs.
  const uint16_t LogOptions = FOptions.LogFile.empty() ? 0 : LogStreamOptions(FOptions.LogColumns);
  // An analysis wins over a tuning for the extra blocks: with Analyse above 0 the counts, deltas,
  // touch and prox are streamed, not the tuner's set, even when Tune is also set.
  const uint16_t AnalysisOptions = FOptions.Analyse > 0 ? kStrCounts | kStrDeltas | kStrTouch | kStrProx
                                   : FOptions.Tune  ? TTuner::kStreamOptions
                                                    : 0;
  FForm.SettingsForm.SetStreamingSetup(kStrXY | kStrGesture | LogOptions | AnalysisOptions);
  FForm.SettingsForm.AcceptStreamingSetup();
  UseSettingsFileAtStart();
  // Kept so SaveSettingsOnceRead can tell when the start's read has completed a new image.
  FImagesAtStart = Session.Transfer.ImagesCompleted();
  FForm.SessionHost.StartButtonClick();
  // The loader set in UseSettingsFileAtStart runs inside StartButtonClick and records a failed
  // load, which is checked before the start's result.
  if (FSettingsLoadFailed) {
    FErr << "error: the settings file " << FOptions.LoadSettings << " was not loaded." << std::endl;
    FExitCode = kExitSettingsFile;
    return FExitCode;
  }
  switch (Session.StartResult) {
    case TSession::TStartResult::Running: break;
    case TSession::TStartResult::Unsupported: FExitCode = kExitUnsupported; return FExitCode;
    case TSession::TStartResult::FirmwareUpdate:
      FErr << "A firmware update was started; run the session again when it has finished." << std::endl;
      FExitCode = kExitSessionFailed;
      return FExitCode;
    // Any other result of the start ends the session as failed.
    default: FExitCode = kExitSessionFailed; return FExitCode;
  }
  PrintDeviceLine();
  // The frame limit, the status lines and the decoded total count from this frame on.
  FFramesAtStart = FFramesAtLine = Session.FramesDecoded();
  FStreamingSince = Session.TickCount();
  // The log and the recording begin in FrameDecoded, once frames arrive and the start's read is
  // in.
  FLogPending = !FOptions.LogFile.empty();
  FRecordPending = !FOptions.RecordFile.empty();
  StartOutput();
  // -1 tells Run that the session streams and the event loop must run.
  return -1;
}

// --load-settings: the start writes the file to the chip instead of reading the chip's settings.
void THeadlessSession::UseSettingsFileAtStart() {
  if (FOptions.LoadSettings.empty()) return;
  FForm.SettingsFile = FOptions.LoadSettings;
  FForm.SettingsForm.LoadSettings = true;
  // The loader runs during the start; its result is kept for Start to check once StartButtonClick
  // returns.
  FForm.SessionHost.SettingsFileLoader = [this] {
    const bool Loaded = FForm.SettingsFiles.LoadSettingsNonVol(true);
    FSettingsLoadFailed = !Loaded;
    return Loaded;
  };
}

// --save-settings: the image the start brought, the file's or, once its read is complete, the
// chip's. False when it cannot be saved (Ending: the session ends before the read completed).
bool THeadlessSession::SaveSettingsOnceRead(bool Ending) {
  // True when nothing is to be saved or the save was tried already, so the save is tried once
  // only.
  if (FOptions.SaveSettings.empty() || FSettingsSaved) return true;
  const TSettingsTransfer& Transfer = FForm.Session.Transfer;
  // An image is in hand when the settings came from a file or the count of completed images moved
  // since the start.
  const bool HaveImage = !FOptions.LoadSettings.empty() || Transfer.ImagesCompleted() != FImagesAtStart;
  // Waits while the read is in progress; when Ending, the save is tried anyway and fails with the
  // message below.
  if (!HaveImage && Transfer.Reading() && !Ending) return true;  // still on its way
  // Marked before the attempt, so a failed save is reported once only.
  FSettingsSaved = true;
  if (HaveImage && FForm.SettingsFiles.SaveImageFile(FOptions.SaveSettings)) return true;
  FErr << "error: the settings were not saved to " << FOptions.SaveSettings
       << (HaveImage ? "." : ": the device's settings were not read.") << std::endl;
  return false;
}

void THeadlessSession::StartOutput() {
  // One output mode only: the analysis, the tuning, or status lines; with Every set, the lines
  // come from FrameDecoded instead of the status timer.
  if (FOptions.Analyse > 0) {
    FNoise.SetWindow(FOptions.Analyse);
    // The first completed window prints the figures and ends the session with kExitOk.
    FNoise.OnWindow = [this] {
      FNoise.Stop();
      PrintNoise();
      Finish(kExitOk);
    };
    // A recording's analysis takes the recorded frames alone, from the recording's start on.
    if (!FRecordPending) FNoise.Listen(FForm.Session.Frames);
  } else if (FOptions.Tune) {
    FTuner.IdleSeconds = FOptions.IdleSeconds;
    FTuner.TouchSeconds = FOptions.TouchSeconds;
  } else if (FOptions.Every == 0) {
    FStatusTimer.start();
  }
  FWatchTimer.start();
}

// One line per channel in use: a tab-separated table, or one JSON object per channel.
void THeadlessSession::PrintNoise() {
  // The channels in use as the settings grid has them when the figures are printed.
  const std::array<bool, kLiveChannels> Channels = ActiveChannels(FForm.SettingsForm.Model.Grid);
  if (!FOptions.Json) FOut << NoiseHeaderTsv() << std::endl;
  for (const TChannelNoise& F : FNoise.Figures()) {
    if (!Channels[static_cast<size_t>(F.Channel)]) continue;
    if (!FOptions.Json) {
      FOut << NoiseLineTsv(F) << std::endl;
      continue;
    }
    // Numbers are rounded as the TSV shows them: a mean count of 12.346 becomes 12.35, the
    // standard deviation keeps three decimals, and a missing SNR becomes JSON null.
    const QJsonObject Line{{"channel", F.Channel},
                           {"tx", F.Tx()},
                           {"rx", F.Rx()},
                           {"noise_frames", F.NoiseFrames},
                           {"mean_count", std::round(F.MeanCount * 100) / 100},
                           {"peak_to_peak", F.PeakToPeak},
                           {"std_dev", std::round(F.StdDev * 1000) / 1000},
                           {"signal_frames", F.SignalFrames},
                           {"mean_delta", std::round(F.MeanDelta * 100) / 100},
                           {"snr", F.SNR ? QJsonValue(std::round(*F.SNR * 100) / 100) : QJsonValue()}};
    FOut << QJsonDocument(Line).toJson(QJsonDocument::Compact).toStdString() << std::endl;
  }
}

// The tuning's steps once the start's settings read is in: measure, propose, and as asked apply,
// save and prove.
void THeadlessSession::CheckTuning() {
  TSettingsTransfer& Transfer = FForm.Session.Transfer;
  switch (FTuneStage) {
    // Waits for the start's settings read, then loads the rules, makes the report folder, opens
    // the recordings and starts the tuner; any failure ends the session with its own code.
    case TTuneStage::Waiting: {
      if (Transfer.StartupPending() || Transfer.Reading()) return;
      if (!FOptions.TuneRules.empty()) {
        std::string Error;
        if (!TTuningRules::Load(FOptions.TuneRules, FTuner.Rules, Error)) {
          FErr << "error: " << Error << std::endl;
          return Finish(kExitUsage);
        }
      }
      if (!FOptions.ReportDir.empty() && !QDir().mkpath(QString::fromStdString(FOptions.ReportDir))) {
        FErr << "error: The report folder " << FOptions.ReportDir << " cannot be created." << std::endl;
        return Finish(kExitTuneReportFailed);
      }
      // OpenTuneRecordings has already called Finish when it returns false.
      if (!OpenTuneRecordings()) return;
      FTuneStage = TTuneStage::Measuring;
      // Each step change echoes the tuner's message and moves the frame source to the recording
      // that step uses.
      FTuneNotices = FTuner.StepChanged.Subscribe([this](TTuneStep Step) {
        if (!FTuner.Message().empty()) FErr << "info: " << FTuner.Message() << std::endl;
        FollowTuneRecordings(Step);
      });
      std::string Error;
      if (!FTuner.Start(Error)) {
        FErr << "error: " << Error << std::endl;
        return Finish(kExitCannotTune);
      }
      return;
    }
    case TTuneStage::Measuring:
    case TTuneStage::Proving: {
      const TTuneStep Step = FTuner.Step();
      if (Step == TTuneStep::CannotTune) {
        PrintTuning(false, "cannot_tune");
        return Finish(ReportTuning("cannot_tune", kExitCannotTune));
      }
      if (FTuneStage == TTuneStage::Measuring && Step == TTuneStep::Proposed) {
        // A recording's frames still stand in for the CT's: the CT is back once its frame is through.
        if (FForm.Session.Replaying() && !FOptions.TuneWithoutCt()) return;
        // -1 means a proof has started, and later ticks handle it in the Proving stage.
        if (const int Code = TuningDone(); Code >= 0) Finish(Code);
        return;
      }
      // After a proof, weak or untouched channels still give needs_attention even when the proof
      // passed.
      if (FTuneStage == TTuneStage::Proving && (Step == TTuneStep::Proven || Step == TTuneStep::ProofFailed)) {
        const TTuningProposal& P = FTuner.Proposal();
        const bool Attention = Step == TTuneStep::ProofFailed || !P.Weak.empty() || !P.Untouched.empty();
        const char* Verdict = Attention ? "needs_attention" : "proven";
        PrintTuning(true, Verdict);
        return Finish(ReportTuning(Verdict, Attention ? kExitTuneNeedsAttention : kExitOk));
      }
      return;
    }
    case TTuneStage::Done: return;
  }
}

// The proposal is there: printed, or applied (read back), saved and proven as the options ask.
int THeadlessSession::TuningDone() {
  // Without TuneApply the proposal is only printed and reported. With it, it is applied, saved
  // when TunedSettings is given and proven when TuneProve is set; a failed apply or save prints
  // needs_attention and gives kExitTuneNotApplied, while a proof that cannot start only writes its
  // error.
  const TTuningProposal& P = FTuner.Proposal();
  const bool Attention = !P.Weak.empty() || !P.Untouched.empty();
  const char* Verdict = Attention ? "needs_attention" : "tuned";
  if (!FOptions.TuneApply) {
    PrintTuning(false, Verdict);
    return ReportTuning(Verdict, Attention ? kExitTuneNeedsAttention : kExitOk);
  }
  std::string Error;
  if (!FTuner.Apply(Error)) {
    PrintTuning(false, "needs_attention");
    FErr << "error: the proposal was not applied: " << Error << std::endl;
    return ReportTuning("needs_attention", kExitTuneNotApplied);
  }
  if (!FOptions.TunedSettings.empty() && !FTuner.Save(FOptions.TunedSettings, Error)) {
    PrintTuning(false, "needs_attention");
    FErr << "error: the tuned settings were not saved: " << Error << std::endl;
    return ReportTuning("needs_attention", kExitTuneNotApplied);
  }
  if (!FOptions.TuneProve) {
    PrintTuning(false, Verdict);
    return ReportTuning(Verdict, Attention ? kExitTuneNeedsAttention : kExitOk);
  }
  if (!FTuner.Prove(Error)) {
    FErr << "error: " << Error << std::endl;
    return kExitTuneNotApplied;
  }
  FTuneStage = TTuneStage::Proving;
  return -1;
}

namespace {

// Rounds to 1/Scale: 3.14159 with the default 100 gives 3.14; no value becomes JSON null.
QJsonValue Rounded(const std::optional<double>& Value, double Scale = 100) {
  return Value ? QJsonValue(std::round(*Value * Scale) / Scale) : QJsonValue();
}

// A missing value prints as "-" in the text table.
std::string Text(const std::optional<double>& Value, int Decimals) {
  return Value ? Fixed(*Value, Decimals) : std::string("-");
}

QJsonArray ChannelNames(const std::vector<int>& Channels) {
  QJsonArray Names;
  for (int c : Channels) Names.append(QString::fromStdString(ChannelName(c)));
  return Names;
}

}  // namespace

// --report: the tuning's report; a report that cannot be written turns a tuning that went well
// into its own exit code.
int THeadlessSession::ReportTuning(const std::string& Verdict, int Code) {
  // Without a report folder the code passes through unchanged.
  if (FOptions.ReportDir.empty()) return Code;
  TTuningReportData Data = TuningReportOf(FTuner, FOptions.TuneRules);
  Data.Verdict = Verdict;
  std::string Page, Error;
  if (WriteTuningReport(FOptions.ReportDir, Data, Page, Error)) {
    FErr << "info: the report is " << Page << std::endl;
    return Code;
  }
  FErr << "error: " << Error << std::endl;
  // A failed write replaces only the success codes: kExitOk and kExitTuneNeedsAttention become
  // kExitTuneReportFailed, other codes stay.
  return Code == kExitOk || Code == kExitTuneNeedsAttention ? kExitTuneReportFailed : Code;
}

// One line per active channel, then the settings diff and a summary.
void THeadlessSession::PrintTuning(bool Proved, const std::string& Verdict) {
  const TTuningProposal& P = FTuner.Proposal();
  const TTuningProof& Proof = FTuner.Proof();
  const TChannelFlags& Active = FTuner.Active();
  if (!FOptions.Json)
    FOut << "channel\ttx\trx\tnoise_pp\tnoise_rms\tsignal\tsnr\tprox_on\ttouch_on\ttouch_off\tadjust\tstatus\treason"
         << std::endl;
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!Active[static_cast<size_t>(c)]) continue;
    const TTunedChannel& Ch = P.Channels[static_cast<size_t>(c)];
    // The shown prox threshold is the proposed prox setting times the proposal's gain, absent
    // without a gain: a gain of 0.5 and a prox setting of 40 give 20.
    const std::optional<double> ProxOn =
        P.ProxGain ? std::optional<double>(*P.ProxGain * P.Proposed.Prox) : std::nullopt;
    const std::optional<double> Signal = Ch.Signal ? std::optional<double>(*Ch.Signal) : std::nullopt;
    if (FOptions.Json) {
      QJsonObject Line{{"channel", c},
                       {"tx", Ch.Tx()},
                       {"rx", Ch.Rx()},
                       {"noise_pp", Ch.NoisePP},
                       {"noise_rms", Rounded(Ch.NoiseRms)},
                       {"signal", Ch.Signal ? QJsonValue(*Ch.Signal) : QJsonValue()},
                       {"snr", Rounded(Ch.Snr)},
                       {"prox_on", Rounded(ProxOn)},
                       {"touch_on", Rounded(Ch.ProposedTouchOn)},
                       {"touch_off", Rounded(Ch.ProposedTouchOff)},
                       {"measured_prox_on", Rounded(Ch.ProxOn)},
                       {"measured_touch_on", Rounded(Ch.TouchOn)},
                       {"measured_touch_off", Rounded(Ch.TouchOff)},
                       {"idle_prox_frames", Ch.IdleProxFrames},
                       {"idle_touch_frames", Ch.IdleTouchFrames},
                       {"adjust", Ch.Adjust},
                       {"status", ChannelStatusName(Ch.Status)},
                       {"reason", QString::fromStdString(Ch.Reason)}};
      if (Proved) {
        Line["threshold_margin"] = Rounded(Proof.ThresholdMargin[static_cast<size_t>(c)]);
        Line["signal_margin"] = Rounded(Proof.SignalMargin[static_cast<size_t>(c)]);
      }
      FOut << QJsonDocument(Line).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    } else {
      // NoiseRms is a plain number, so the text table always shows it with two decimals.
      FOut << c << '\t' << Ch.Tx() << '\t' << Ch.Rx() << '\t' << Ch.NoisePP << '\t' << Fixed(Ch.NoiseRms, 2) << '\t'
           << Text(Signal, 0) << '\t' << Text(Ch.Snr, 1) << '\t' << Text(ProxOn, 1) << '\t'
           << Text(Ch.ProposedTouchOn, 1) << '\t' << Text(Ch.ProposedTouchOff, 1) << '\t' << Ch.Adjust << '\t'
           << ChannelStatusName(Ch.Status) << '\t' << Ch.Reason << std::endl;
    }
  }
  // Each diff row gives a setting, the chip's value and the proposed one; the text form adds the
  // reason.
  QJsonObject Settings;
  for (const TDiffRow& Row : P.Diff) {
    if (FOptions.Json)
      Settings[QString::fromStdString(Row.Setting)] = QJsonObject{{"from", Row.ChipValue}, {"to", Row.Proposed}};
    else
      FOut << "setting\t" << Row.Setting << '\t' << Row.ChipValue << '\t' << Row.Proposed << '\t' << Row.Reason
           << std::endl;
  }
  QJsonArray Problems;
  for (const std::string& Problem : P.Problems) Problems.append(QString::fromStdString(Problem));
  // The summary is built as JSON in both modes; the text line reads its channel lists back from
  // it.
  QJsonObject Summary{{"verdict", QString::fromStdString(Verdict)},
                      {"weak_channels", ChannelNames(P.Weak)},
                      {"untouched_channels", ChannelNames(P.Untouched)},
                      {"settings", Settings},
                      {"applied", FTuner.Applied()},
                      {"problems", Problems}};
  if (FTuner.Step() == TTuneStep::CannotTune) Summary["message"] = QString::fromStdString(FTuner.Message());
  // False touches and missed channels exist only after a proof.
  if (Proved) {
    Summary["false_touches"] = ChannelNames(Proof.FalseTouches);
    Summary["missed_channels"] = ChannelNames(Proof.Missed);
  }
  if (FOptions.Json) {
    FOut << QJsonDocument(QJsonObject{{"summary", Summary}}).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    return;
  }
  FOut << "verdict\t" << Verdict;
  // Keys absent from the summary, as the proof's two lists without a proof, are left out; the
  // names follow the key, joined by commas without blanks.
  for (const char* Key : {"weak_channels", "untouched_channels", "false_touches", "missed_channels"}) {
    if (!Summary.contains(QString::fromLatin1(Key))) continue;
    FOut << '\t' << Key << ' ';
    const QJsonArray Names = Summary.value(QString::fromLatin1(Key)).toArray();
    for (qsizetype i = 0; i < Names.size(); ++i) FOut << (i ? "," : "") << Names[i].toString().toStdString();
  }
  FOut << std::endl;
  for (const std::string& Problem : P.Problems) FOut << "problem\t" << Problem << std::endl;
}

namespace {

// What a recording's settings say of the module: its channels and its thresholds.
struct TRecordedModule {
  TChannelFlags Active{};
  TChipThresholds Thresholds;  // the adjustments of the channels not in use left out (0)
};

TRecordedModule ModuleOf(const TSettingsModel& Model) {
  TRecordedModule M;
  // Adjustments of unused channels are zeroed so that modules with the same channels in use
  // compare equal whatever those adjustments hold.
  M.Active = ActiveChannels(Model.Grid);
  M.Thresholds =
      ChipThresholdsOf(Model.Baseline(TSettingsGroup::Thresholds), Model.Baseline(TSettingsGroup::TouchThr));
  for (size_t c = 0; c < M.Active.size(); ++c)
    if (!M.Active[c]) M.Thresholds.TouchAdjust[c] = 0;
  return M;
}

// "8 x 10": the Tx rows and Rx columns the active channels span.
std::string MatrixText(const TChannelFlags& Active) {
  const TChannelSpan Span = SpanOf(Active);
  return std::to_string(Span.Rows) + " x " + std::to_string(Span.Columns);
}

// Why the recording of File does not stand in for a capture of Module; empty when it does.
std::string RecordingMisfit(const TRecordingContext& Context, const TSettingsImageLayout& Layout,
                            const TRecordedModule& Module, const std::string& File) {
  // All three blocks must be in the recorded stream options.
  constexpr uint16_t kNeeded = kStrDeltas | kStrProx | kStrTouch;
  if ((Context.Stream.Options & kNeeded) != kNeeded)
    return "the recording " + File + " does not stream the deltas, prox and touch bits that the tuning needs";
  // A settings image shorter than the layout's length cannot be decoded.
  if (Context.Settings.size() < static_cast<size_t>(kSettingsImageLength))
    return "the recording " + File + " holds no settings image";
  TSettingsModel Model;
  // The recorded image is decoded with the live session's image layout, into a fresh model, before
  // its channels and thresholds are compared.
  Model.ImageToBaselines(std::span<const uint8_t>(Context.Settings.data(), kSettingsImageLength), Layout);
  Model.SetAllFromBaselines();
  const TRecordedModule Recorded = ModuleOf(Model);
  if (Recorded.Active != Module.Active)
    return "the recording " + File + " is of another channel matrix (" + MatrixText(Recorded.Active) +
           " channels in use) than the module tuned (" + MatrixText(Module.Active) + ")";
  // The thresholds must match the module's exactly, as the tuning measures the recording against
  // them.
  if (Recorded.Thresholds != Module.Thresholds)
    return "the recording " + File + " was made with other thresholds than the module tuned has; record it again";
  return {};
}

}  // namespace

bool THeadlessSession::OpenTuneRecordings() {
  TSession& Session = FForm.Session;
  const TRecordedModule Module = ModuleOf(FForm.SettingsForm.Model);
  // A recording already open, as the touch one of a tuning without CT, is only checked; the others
  // are opened first, and one that does not fit the module is refused.
  const auto Open = [&](const std::string& File, std::unique_ptr<TReplayFrameSource>& Replay) {
    if (File.empty()) return true;
    if (!Replay) {
      Replay = std::make_unique<TReplayFrameSource>();
      std::string Error;
      if (!Replay->Open(File, Error)) {
        FErr << "error: the recording " << File << " cannot be used: " << Error << std::endl;
        return false;
      }
    }
    const std::string Misfit = RecordingMisfit(Replay->Context(), Session.Transfer.ImageLayout, Module, File);
    if (Misfit.empty()) return true;
    FErr << "error: " << Misfit << "." << std::endl;
    return false;
  };
  if (!Open(FOptions.IdleFrom, FIdleReplay) || !Open(FOptions.TouchFrom, FTouchReplay)) {
    Finish(kExitReplayFailed);
    return false;
  }
  // A recording counts as at least one frame, so one with no reports still marks its capture as
  // recorded; 0 means that capture is live.
  FTuner.IdleRecordedFrames = FIdleReplay ? static_cast<int>(std::max<uint64_t>(FIdleReplay->Recording().Reports, 1)) : 0;
  FTuner.TouchRecordedFrames =
      FTouchReplay ? static_cast<int>(std::max<uint64_t>(FTouchReplay->Recording().Reports, 1)) : 0;
  return true;
}

// Both captures from recordings: the touch recording's context stands in for the start sequence
// (the thresholds the tuning measures against are its own), and the idle one is checked against it.
int THeadlessSession::StartTuneWithoutCt() {
  // The touch recording is begun as the session's source in place of the start sequence.
  FTouchReplay = std::make_unique<TReplayFrameSource>();
  std::string Error;
  if (!FTouchReplay->Open(FOptions.TouchFrom, Error) || !BeginReplay(FForm, *FTouchReplay, Error)) {
    FErr << "error: the recording " << FOptions.TouchFrom << " cannot be used: " << Error << std::endl;
    FExitCode = kExitReplayFailed;
    return FExitCode;
  }
  PrintDeviceLine();
  StartOutput();
  return -1;
}

void THeadlessSession::FollowTuneRecordings(TTuneStep Step) {
  // The idle and touch steps want their recording; every other step wants the CT, shown as null.
  TReplayFrameSource* Wanted = Step == TTuneStep::Idle    ? FIdleReplay.get()
                               : Step == TTuneStep::Touch ? FTouchReplay.get()
                                                          : nullptr;
  if (Wanted == FTunePlaying) return;
  if (FTunePlaying) FTunePlaying->Pause();
  FTunePlaying = Wanted;
  // The source changes once the frame in hand has been handled; the tuner takes no frame of the
  // other source meanwhile.
  QTimer::singleShot(0, &FWatchTimer, [this, Wanted] { SwitchTuneSource(Wanted); });
}

void THeadlessSession::SwitchTuneSource(TReplayFrameSource* Replay) {
  // Skipped once the session has ended or when a later step has asked for another source
  // meanwhile.
  if (FExitCode >= 0 || Replay != FTunePlaying) return;
  TSession& Session = FForm.Session;
  std::string Error;
  if (!Replay) {
    // Going back to the CT needs a recording playing, a saved live stream definition and a CT to
    // go back to.
    if (!Session.Replaying() || !FLiveStream || FOptions.TuneWithoutCt()) return;
    // The saved live stream definition is restored before the CT's frames are used again.
    if (!ApplyRecordedStream(FForm, *FLiveStream, Error)) {
      FErr << "error: " << Error << std::endl;
      return Finish(kExitSessionFailed);
    }
    Session.UseCtFrames();
    return;
  }
  // The live stream definition is saved only when leaving the CT, not when moving from one
  // recording to the other.
  if (!Session.Replaying()) {
    const TStreamLayout& Layout = Session.Settings().StreamLayout();
    FLiveStream = TRecordedStream{StreamOptionsOf(Layout), Layout.TouchPoints, Layout.FStreamLength,
                                  Layout.NoOfAdrChanges};
  }
  Session.SetFrameSource(*Replay);
  FollowRecordedStreams(*Replay);
  const TTuneStep Capture = Replay == FIdleReplay.get() ? TTuneStep::Idle : TTuneStep::Touch;
  // A clean end tells the tuner that capture is complete; an error message ends the session.
  Replay->OnEnd = [this, Capture](const std::string& Message) {
    if (Message.empty()) return FTuner.EndRecording(Capture);
    FErr << "error: " << Message << std::endl;
    Finish(kExitReplayFailed);
  };
  Replay->SetSpeed(0);
  Replay->Play();
}

// The recorded stream definitions are used as they come; one that cannot be ends the session.
void THeadlessSession::FollowRecordedStreams(TReplayFrameSource& Replay) {
  Replay.OnStream = [this](const TRecordedStream& Stream) {
    std::string Error;
    if (ApplyRecordedStream(FForm, Stream, Error)) return;
    FErr << "error: " << Error << std::endl;
    Finish(kExitReplayFailed);
  };
}

// The recording's context stands in for the start sequence: the CT's ID, the controller, the
// settings image and the stream definition; the recorded stream definitions are used as they come.
int THeadlessSession::StartReplay() {
  TSession& Session = FForm.Session;
  FReplay = std::make_unique<TReplayFrameSource>();
  std::string Error;
  if (!FReplay->Open(FOptions.ReplayFile, Error) || !BeginReplay(FForm, *FReplay, Error)) {
    FErr << "error: " << Error << std::endl;
    FExitCode = kExitReplayFailed;
    return FExitCode;
  }
  FollowRecordedStreams(*FReplay);
  // A clean end of the recording ends the session with kExitOk; an error ends it as a failed
  // replay.
  FReplay->OnEnd = [this](const std::string& Message) {
    if (Message.empty()) return Finish(kExitOk);
    FErr << "error: " << Message << std::endl;
    Finish(kExitReplayFailed);
  };
  PrintDeviceLine();
  // A replay starts no recording: only the log may be pending.
  FFramesAtStart = FFramesAtLine = Session.FramesDecoded();
  FStreamingSince = Session.TickCount();
  FLogPending = !FOptions.LogFile.empty();
  StartOutput();
  FReplay->SetSpeed(FOptions.ReplaySpeed);
  FReplay->Play();
  return -1;
}

bool THeadlessSession::StartRecording(const TDecodedFrame& Frame) {
  // Cleared first, so a recording that fails to start is not tried again on the next frame.
  FRecordPending = false;
  TSession& Session = FForm.Session;
  FRecorder.WriteFailed = [this](const std::string& Error) {
    FErr << "error: " << Error << std::endl;
    Finish(kExitRecordFailed);
  };
  const std::string MapName = MemoryMapFileName(FForm.Environment.AppPath()).filename().string();
  std::string Error;
  if (!FRecorder.Start(FOptions.RecordFile, SessionRecordingContext(Session, MapName), Error)) {
    FErr << "error: " << Error << std::endl;
    return false;
  }
  // The lines and the analysis count the frames of the recording.
  FFramesAtStart = FFramesAtLine = Frame.Number;
  FLine = TLineSummary{};
  // With a recording, the analysis starts listening here, so both begin with the same frame.
  if (FOptions.Analyse > 0) FNoise.Listen(Session.Frames);
  return true;
}

// The log's channels are known once the chip's settings are read (no frame is decoded before):
// all, or those in use.
bool THeadlessSession::StartLog() {
  TLogColumns Columns = FOptions.LogColumns;
  // The log covers all channels when asked, otherwise those in use in the settings grid.
  if (FOptions.LogAllChannels)
    Columns.Channels.fill(true);
  else
    Columns.Channels = ActiveChannels(FForm.SettingsForm.Model.Grid);
  // The ALP state is read from the settings controls on each call; false when the control is
  // missing.
  FLogger.ALPEnabled = [this] {
    const TControlState* ALP = FForm.SettingsForm.Controls.Find("ALPImplementedCheckBox");
    return ALP && ALP->Checked;
  };
  FLogger.WriteFailed = [this](const std::string& Error) {
    FErr << "error: " << Error << std::endl;
    Finish(kExitLogFailed);
  };
  // LogEvery above 0 selects EverySample with that interval; otherwise AllSamples, with the
  // interval kept at 1 or more.
  const TLogMode Mode = FOptions.LogEvery > 0 ? TLogMode::EverySample : TLogMode::AllSamples;
  std::string Error;
  if (FLogger.Start(FOptions.LogFile, Columns, Mode, std::max(FOptions.LogEvery, 1), Error)) return true;
  FErr << "error: " << Error << std::endl;
  return false;
}

// Each frame adds to the summary of the next status line.
void THeadlessSession::FrameDecoded(const TDecodedFrame& Frame) {
  const TLiveData& Live = Frame.Live;
  // The recording starts with the next frame once the settings read at the start is in.
  if (FRecordPending && !FForm.Session.Transfer.Reading() && !FForm.Session.Transfer.StartupPending()) {
    if (!StartRecording(Frame)) Finish(kExitRecordFailed);
    return;
  }
  if (FLogPending) {
    // The logger listens from the next frame on; this first one it is handed here.
    FLogPending = false;
    if (!StartLog()) {
      Finish(kExitLogFailed);
      return;
    }
    FLogger.LogStep(Live);
  }
  TLineSummary::TTouches Touches{};
  int Count = 0;
  // Touch slots up to the session's clamped maximum; a slot counts only when both its coordinates
  // are below kNoTouch, and touches are packed from index 0.
  for (int k = 0; k < ClampTouchPoints(FForm.Session.MaxMultiTouches()); ++k)
    if (Live.XPos[k] < kNoTouch && Live.YPos[k] < kNoTouch)
      Touches[Count++] = {static_cast<int>(Live.XPos[k]), static_cast<int>(Live.YPos[k]), Live.TouchStrength[k],
                          Live.Area[k]};
  // A frame without touches leaves the summary as it is, so a line shows the latest frame with
  // touches since the previous line.
  if (Count > 0) {
    FLine.Touches = Touches;
    FLine.TouchCount = Count;
  }
  // Relative movement adds up over the frames of one line.
  FLine.RelX += Live.RelXPos;
  FLine.RelY += Live.RelYPos;
  const std::string& Gesture = FForm.Controls[MainCtl::GestureLabel].Caption;
  // Only a change of the gesture caption records a gesture, so a gesture shown over many frames
  // counts once, and a return to None keeps the last one.
  if (Gesture != FShownGesture) {
    FShownGesture = Gesture;
    if (Gesture != kNoGesture) FLine.Gesture = Gesture;
  }
  const uint64_t Decoded = Frame.Number;
  // Unsigned differences of frame numbers: with Every 10 and FFramesAtLine 100, frame 110 prints a
  // line.
  if (FOptions.Every > 0 && Decoded - FFramesAtLine >= static_cast<uint64_t>(FOptions.Every)) PrintStatusLine();
  // The frame limit counts from FFramesAtStart, which a recording moves to its first frame.
  if (FOptions.Frames > 0 && Decoded - FFramesAtStart >= static_cast<uint64_t>(FOptions.Frames)) Finish(kExitOk);
}

void THeadlessSession::CheckSession() {
  if (FExitCode >= 0) return;
  // The settings save is checked on every tick before anything else, so it happens as soon as the
  // read completes.
  if (!SaveSettingsOnceRead(false)) {
    Finish(kExitSettingsFile);
    return;
  }
  if (StopRequested) {
    Finish(kExitOk);
  } else if (!FReplay && !(FOptions.Tune && FOptions.TuneWithoutCt()) && !FForm.Session.PowerOn()) {
    FErr << "The session has ended." << std::endl;
    Finish(kExitSessionFailed);
  } else if (!FOptions.ExportHex.empty()) {
    CheckExport();
  } else if (FOptions.Tune) {
    CheckTuning();
  } else if (FOptions.Seconds > 0 && SecondsStreaming() >= FOptions.Seconds) {
    Finish(kExitOk);
  }
}

// The export reads the settings image again once the start's read has filled the settings (so
// the chip's own settings version is known) and ends the session.
void THeadlessSession::CheckExport() {
  TSettingsTransfer& Transfer = FForm.Session.Transfer;
  if (FExport == TExportStep::Waiting) {
    // Waits until the start's read has filled the settings.
    if (Transfer.StartupPending() || Transfer.Reading()) return;
    THexExportChoice Choice;
    Choice.AddressText = FOptions.HexAddress;
    Choice.Type = FOptions.HexType;
    Choice.OutputPath = FOptions.ExportHex;
    // The suggested name is the output file's name without its last suffix: "a.b.hex" gives "a.b".
    Choice.Suggested = QFileInfo(QString::fromStdString(FOptions.ExportHex)).completeBaseName().toStdString();
    // The version fields come from what the start's read filled in.
    Choice.Major = Transfer.CustomerVer1;
    Choice.Minor = Transfer.CustomerVer2;
    FExport = TExportStep::Reading;
    if (!FForm.HexExport.ExportHex(Choice)) {
      FErr << "error: the settings read for the export could not start" << std::endl;
      Finish(kExitExportFailed);
    }
  } else if (FExport == TExportStep::Reading && !Transfer.Reading()) {
    FErr << "error: the settings for the export did not come" << std::endl;  // the read timed out
    Finish(kExitExportFailed);
  }
}

void THeadlessSession::ExportDone(bool Ok) {
  // Only the end of the export this session started counts.
  if (FExport != TExportStep::Reading) return;
  FExport = TExportStep::Done;
  if (!Ok) {
    Finish(kExitExportFailed);
  } else if (FForm.HexExport.OutputFile().empty()) {
    FErr << "error: " << FOptions.ExportHex << " exists and was not replaced (--answer=yes replaces it)" << std::endl;
    Finish(kExitExportFailed);
  } else {
    Finish(kExitOk);
  }
}

// The last state is shown, the stream stopped and the DUT powered off.
void THeadlessSession::Finish(int ExitCode) {
  // The first exit code wins; later calls do nothing.
  if (FExitCode >= 0) return;
  // Success becomes kExitSettingsFile when the settings asked to be saved cannot be saved now.
  if (ExitCode == kExitOk && !SaveSettingsOnceRead(true)) ExitCode = kExitSettingsFile;
  FExitCode = ExitCode;
  FStatusTimer.stop();
  FRecorder.Stop();
  if (FReplay) FReplay->Pause();
  for (TReplayFrameSource* Replay : {FIdleReplay.get(), FTouchReplay.get()})
    if (Replay) Replay->Pause();
  FNoise.Stop();
  FTuner.Cancel();
  // A last status line for the frames since the previous line, only in status-line mode and on
  // success.
  if (ExitCode == kExitOk && FOptions.Analyse == 0 && !FOptions.Tune && FForm.Session.FramesDecoded() != FFramesAtLine)
    PrintStatusLine();
  // The Start button acts as Stop while it offers to stop.
  if (FForm.SessionHost.StopOffered()) FForm.SessionHost.StartButtonClick();
}

// The tick difference is cut to 32 bits before dividing, so a wrapped 32-bit tick count still
// gives the span: a start at 4294967000 and a tick of 500 give 796 ms, 0.796 s.
double THeadlessSession::SecondsStreaming() { return static_cast<uint32_t>(FForm.Session.TickCount() - FStreamingSince) / 1000.0; }

void THeadlessSession::PrintDeviceLine() {
  const TDeviceIdentity& Device = FForm.Session.Firmware.Device;
  if (FOptions.Json) {
    const QJsonObject Line{{"device", QString::fromStdString(Device.Name)},
                           {"product", Device.ProductNumber},
                           {"project", Device.ProjectNumber},
                           {"major", Device.MajorVersion},
                           {"minor", Device.MinorVersion}};
    FOut << QJsonDocument(Line).toJson(QJsonDocument::Compact).toStdString() << std::endl;
  } else {
    FOut << "Device: " << Device.Name << " (product " << Device.ProductNumber << ", project " << Device.ProjectNumber
         << ", firmware " << Device.MajorVersion << "." << Device.MinorVersion << ")" << std::endl;
  }
}

void THeadlessSession::PrintStatusLine() {
  // Taken before printing, so the next Every interval counts from this line.
  FFramesAtLine = FForm.Session.FramesDecoded();
  FOut << (FOptions.Json ? StatusJson() : StatusText()) << std::endl;
  // Each line sums only the frames since the previous one.
  FLine = TLineSummary{};
}

std::string THeadlessSession::StatusText() {
  const TSession& Session = FForm.Session;
  // Time since streaming began, mode, last cycle time, the latest touches, then the movement,
  // gesture and frame counters.
  std::string Line = Fixed(SecondsStreaming(), 1) + "s  " + FForm.Controls[MainCtl::ModePanel].Caption + "  cycle " +
                     std::to_string(Session.LiveData.PrevCycleTime) + " ms  touches " + std::to_string(FLine.TouchCount);
  for (int k = 0; k < FLine.TouchCount; ++k) {
    const TLineSummary::TTouch& T = FLine.Touches[k];
    Line += " (" + std::to_string(T.X) + ", " + std::to_string(T.Y) + " s=" + std::to_string(T.Strength) +
            " a=" + std::to_string(T.Area) + ")";
  }
  Line += "  rel (" + std::to_string(FLine.RelX) + ", " + std::to_string(FLine.RelY) + ")  gesture " + FLine.Gesture +
          "  decoded " + std::to_string(Session.FramesDecoded() - FFramesAtStart) + "  missed " +
          std::to_string(Session.FramesMissed()) + "  dropped " + std::to_string(Session.ReportsDropped()) +
          "  stream errors " + std::to_string(Session.StreamErrors());
  return Line;
}

std::string THeadlessSession::StatusJson() {
  const TSession& Session = FForm.Session;
  QJsonArray Touches;
  for (int k = 0; k < FLine.TouchCount; ++k) {
    const TLineSummary::TTouch& T = FLine.Touches[k];
    Touches.append(QJsonObject{{"x", T.X}, {"y", T.Y}, {"strength", T.Strength}, {"area", T.Area}});
  }
  // Time is rounded to hundredths; the counters are passed as qint64, the widest integer
  // QJsonValue takes.
  const QJsonObject Line{
      {"time", std::round(SecondsStreaming() * 100) / 100},
      {"mode", QString::fromStdString(FForm.Controls[MainCtl::ModePanel].Caption)},
      {"cycle_ms", Session.LiveData.PrevCycleTime},
      {"touches", Touches},
      {"rel", QJsonObject{{"x", FLine.RelX}, {"y", FLine.RelY}}},
      {"gesture", QString::fromStdString(FLine.Gesture)},
      {"decoded", static_cast<qint64>(Session.FramesDecoded() - FFramesAtStart)},
      {"missed", static_cast<qint64>(Session.FramesMissed())},
      {"dropped", static_cast<qint64>(Session.ReportsDropped())},
      {"stream_errors", static_cast<qint64>(Session.StreamErrors())},
  };
  return QJsonDocument(Line).toJson(QJsonDocument::Compact).toStdString();
}
