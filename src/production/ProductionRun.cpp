/*
 * Measures one unit and turns the run into judged results and one-line JSON. TUnitTest is a state
 * machine driven by repeated Poll calls. In Settings it waits for the settings read, takes the
 * chip from the image and starts the meter. In Measuring it waits for the idle frames and stores
 * their figures. With stimulus frames it then waits in AwaitingTouch until BeginTouch or SkipTouch
 * is called from outside; after BeginTouch, Touched waits for the touch window and adds delta and
 * SNR. Any failure goes through Fail to Done with an error. JudgeRun stamps identity, time and
 * limits and evaluates the run, and ResultJson and LearnJson serialise results.
 */
#include "production/ProductionRun.h"

#include <QDateTime>
#include <QSysInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cmath>

TUnitTest::TUnitTest(TSession& Session, TMeasureRequest Request) : FSession(Session), FRequest(Request) {
  // The serial is taken at construction, so even a failed run names its CT.
  FRun.CtSerial = Session.VireloHidTool1.SerialNumber();
}

void TUnitTest::Fail(const std::string& Error) {
  // Stopping the meter ends its frame listening; the error then makes JudgeRun return a
  // cannot-test verdict.
  FMeter.Stop();
  FRun.Error = Error;
  FState = TState::Done;
}

bool TUnitTest::Poll() {
  if (FState == TState::Done) return true;
  // Checked on each Poll before Done. The newest message box entry, if any, becomes the reason.
  if (!FSession.PowerOn() || !FSession.IsStreaming()) {
    Fail("the session ended: " + (FSession.MessageBox.Count() > 0
                                      ? FSession.MessageBox.Items(FSession.MessageBox.Count() - 1).Text
                                      : std::string("no message")));
    return true;
  }
  if (FState == TState::Settings) {
    const TSettingsTransfer& Transfer = FSession.Transfer;
    // Keeps waiting while the start's settings read is still pending or running.
    if (Transfer.StartupPending() || Transfer.Reading()) return false;
    if (Transfer.ImagesCompleted() == 0) {
      Fail("the settings of the device were not read");
      return true;
    }
    TChipSnapshot& Chip = FRun.Chip;
    if (!ReadChipSnapshot(Transfer.FAllNonVol, FSession.Addresses, Chip)) {
      Fail("the memory map lacks the channel registers");
      return true;
    }
    const TDeviceIdentity& Device = FSession.Firmware.Device;
    Chip.Product = Device.ProductNumber;
    Chip.Project = Device.ProjectNumber;
    Chip.Major = Device.MajorVersion;
    Chip.Minor = Device.MinorVersion;
    // FramesMissed later counts only the frames missed during this measurement.
    FMissedAtStart = FSession.FramesMissed();
    FMeter.Begin(FRequest.Frames);
    FMeter.Listen(FSession.Frames);
    FState = TState::Measuring;
    return false;
  }
  if (FState == TState::Measuring) {
    if (!FMeter.Done()) return false;
    FRun.Figures = FMeter.Figures(FRun.Chip);
    // Without stimulus frames, control falls through to Done below.
    if (FRequest.StimulusFrames > 0) {
      FState = TState::AwaitingTouch;
      return false;
    }
  } else if (FState == TState::AwaitingTouch || (FState == TState::Touched && !FTouchDone)) {
    return false;
  } else if (FState == TState::Touched) {
    TouchFiguresIn();
  }
  // Reached after idle frames without stimulus, or after the touch figures are in.
  FRun.FramesMissed = FSession.FramesMissed() - FMissedAtStart;
  FState = TState::Done;
  return true;
}

void TUnitTest::BeginTouch() {
  if (FState != TState::AwaitingTouch) return;
  FState = TState::Touched;
  FTouchDone = false;
  FTouch.SetWindow(FRequest.StimulusFrames);
  // The callback captures this. TUnitTest cannot be copied, so the pointer always refers to the
  // object that listens.
  FTouch.OnWindow = [this] {
    FTouch.Stop();
    FTouchDone = true;
  };
  FTouch.Listen(FSession.Frames);
}

void TUnitTest::SkipTouch() {
  if (FState != TState::AwaitingTouch) return;
  // Delta and SNR stay unset and Stimulated stays false, so the stimulus test is not run.
  FRun.FramesMissed = FSession.FramesMissed() - FMissedAtStart;
  FState = TState::Done;
}

// Per channel in touch during the frames under touch: its mean delta, and its SNR over its idle
// peak-to-peak noise (at least one count).
void TUnitTest::TouchFiguresIn() {
  TUnitFigures& F = FRun.Figures;
  F.Stimulated = true;
  for (const TChannelNoise& N : FTouch.Figures()) {
    // Skips channels with no touched frames or with no idle count.
    if (N.SignalFrames == 0 || std::isnan(F.At(TQuantity::Count, N.Channel))) continue;
    F.At(TQuantity::Delta, N.Channel) = N.MeanDelta;
    // A floor of 1 avoids dividing by tiny noise: delta 120 with peak-to-peak 8 gives 15, and with
    // 0.5 gives 120.
    F.At(TQuantity::SNR, N.Channel) = N.MeanDelta / std::max(F.At(TQuantity::PeakToPeak, N.Channel), 1.0);
  }
}

TUnitResult JudgeRun(const TLimits& Limits, const std::string& LimitsFile, const std::string& UnitId,
                     const TUnitRun& Run) {
  TUnitResult R;
  // Each judgement gets a new UUID and the current UTC time, including repeats of the same unit.
  R.RunId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  R.Time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  R.Station = StationName();
  R.UnitId = UnitId;
  R.LimitsFile = LimitsFile;
  R.LimitsHash = LimitsFileHash(LimitsFile);
  R.Run = Run;
  R.MaxAttempts = Limits.MaxAttempts;
  // A run error skips Evaluate; the verdict keeps only the outcome and the reason.
  if (!Run.Error.empty()) {
    R.Verdict.Outcome = TOutcome::CannotTest;
    R.Verdict.Reason = Run.Error;
    return R;
  }
  R.Verdict = Evaluate(Limits, Run.Chip, Run.Figures);
  return R;
}

int StationExitCode(const std::vector<TUnitResult>& Results, int FailCode, int CannotTestCode) {
  // No results counts as cannot test. Any cannot-test result returns at once; otherwise one fail
  // is enough for FailCode.
  if (Results.empty()) return CannotTestCode;
  int Code = 0;
  for (const TUnitResult& R : Results) {
    if (R.Verdict.Outcome == TOutcome::CannotTest) return CannotTestCode;
    if (R.Verdict.Outcome == TOutcome::Fail) Code = FailCode;
  }
  return Code;
}

namespace {

QJsonValue Number(double Value) {
  if (!std::isfinite(Value)) return QJsonValue();
  // Rounded to 3 decimals; a NaN or infinite value becomes JSON null.
  return std::round(Value * 1000) / 1000;
}

QJsonObject Finding(TTestClass Test, const std::string& What, int Channel, double Value, double Limit) {
  return QJsonObject{{"test", TestClassName(Test)},
                     {"what", QString::fromStdString(What)},
                     {"channel", Channel >= 0 ? QJsonValue(Channel) : QJsonValue()},
                     {"tx", Channel >= 0 ? QJsonValue(Channel / kLiveColumns) : QJsonValue()},
                     {"rx", Channel >= 0 ? QJsonValue(Channel % kLiveColumns) : QJsonValue()},
                     {"value", Number(Value)},
                     {"limit", Number(Limit)}};
}

QJsonArray FailuresJson(const TVerdict& Verdict) {
  QJsonArray Failures;
  for (const TFailure& F : Verdict.Failures) Failures.append(Finding(F.Test, F.What, F.Channel, F.Value, F.Limit));
  return Failures;
}

}  // namespace

std::string ResultJson(const TUnitResult& R) {
  const QJsonArray Failures = FailuresJson(R.Verdict);
  QJsonArray Marginal;
  for (const TMeasurement& M : R.Verdict.Measurements) {
    if (!M.Marginal) continue;
    // Reports the limit the value is closer to. An infinite limit is infinitely far away, so the
    // finite one is chosen.
    const double Nearer = std::abs(M.Value - M.Limit.Min) < std::abs(M.Limit.Max - M.Value) ? M.Limit.Min : M.Limit.Max;
    Marginal.append(Finding(QuantityTest(M.Quantity), QuantityName(M.Quantity), M.Channel, M.Value, Nearer));
  }
  QJsonObject Line{
      {"verdict", OutcomeName(R.Verdict.Outcome)},
      {"unit_id", QString::fromStdString(R.UnitId)},
      {"ct_serial", QString::fromStdString(R.Run.CtSerial)},
      {"attempt", R.Attempt > 0 ? QJsonValue(R.Attempt) : QJsonValue()},
      {"failures", Failures},
      {"failed_test", R.Verdict.FailedTest ? QJsonValue(TestClassName(*R.Verdict.FailedTest)) : QJsonValue()},
      {"frames", R.Run.Figures.Frames},
      {"missed", static_cast<qint64>(R.Run.FramesMissed)},
      {"run_id", QString::fromStdString(R.RunId)}};
  // max_attempts and reject appear only when the limits set a maximum.
  if (R.MaxAttempts > 0) {
    Line.insert("max_attempts", R.MaxAttempts);
    Line.insert("reject", R.Reject());
  }
  if (!Marginal.isEmpty()) Line.insert("marginal", Marginal);
  if (!R.Verdict.Reason.empty()) Line.insert("error", QString::fromStdString(R.Verdict.Reason));
  // The compact form puts the object on a single line.
  return QJsonDocument(Line).toJson(QJsonDocument::Compact).toStdString();
}

std::string LearnJson(const std::string& LimitsFile, const std::vector<TUnitResult>& Refused) {
  // "learnt" only when no unit was refused.
  QJsonObject Line{{"limits", QString::fromStdString(LimitsFile)}, {"verdict", Refused.empty() ? "learnt" : "refused"}};
  if (!Refused.empty()) {
    QJsonArray Units;
    for (const TUnitResult& R : Refused)
      Units.append(QJsonObject{{"ct_serial", QString::fromStdString(R.Run.CtSerial)},
                               {"unit_id", QString::fromStdString(R.UnitId)},
                               {"failures", FailuresJson(R.Verdict)}});
    Line.insert("units", Units);
  }
  return QJsonDocument(Line).toJson(QJsonDocument::Compact).toStdString();
}

std::string StationName() { return QSysInfo::machineHostName().toStdString(); }
