#include "production/ProductionLine.h"

#include <QDateTime>

#include <filesystem>

#include "production/ProductionLearn.h"
#include "production/ProductionReport.h"

TProductionLine::TProductionLine(IProductionStation& Station, TResultsStore& Store)
    : FStation(Station), FStore(Store) {}

void TProductionLine::Notify() {
  if (Changed) Changed();
}

namespace {

std::string Named(const std::string& UnitId) { return UnitId.empty() ? "A unit without an ID" : "Unit " + UnitId; }

}  // namespace

bool TProductionLine::Start() {
  // A scan is never lost without a word: the refusal names the unit, and what is shown still
  // belongs to the unit tested before.
  if (FPhase == TPhase::Measuring || FStation.Busy()) {
    FRefusal = Named(UnitId) + " was not tested: the test of " +
               (FVerdictUnitId.empty() ? std::string("another unit") : FVerdictUnitId) +
               " is still running. Scan it again once that verdict shows.";
    Notify();
    return false;
  }
  if (UnitId.empty() && RequireUnitId && !LearnMode) {
    FRefusal = "No unit ID: scan the unit's barcode; a unit without an ID is not tested.";
    Notify();
    return false;
  }
  TLimits Limits;
  const bool NewLimits = LearnMode && !std::filesystem::exists(LimitsFile);
  std::string Problem;
  size_t Cts = 0;
  if (LimitsFile.empty()) {
    Problem = "Choose a limits file.";
  } else if (!NewLimits && !LoadLimits(LimitsFile, Limits, Problem)) {
  } else if ((Cts = FStation.CtSerials().size()) == 0) {
    Problem = "No Configuration Tool found.";
  }
  // A unit that failed every attempt the limits allow is not tested again; what is shown stays.
  if (Problem.empty() && !LearnMode && Limits.MaxAttempts > 0 && FStore.IsOpen() && !UnitId.empty() && Cts == 1 &&
      FStore.NextAttempt(UnitId) > Limits.MaxAttempts) {
    FRefusal = Named(UnitId) + " is a reject: it has had its " + std::to_string(Limits.MaxAttempts) +
               " attempts and is not tested again.";
    Notify();
    return false;
  }
  FRefusal.clear();
  FMessage = Problem;
  FResults.clear();
  FVerdict.clear();
  FStoreFailed = false;
  FLimits = std::move(Limits);
  FNewLimits = NewLimits;
  if (!FMessage.empty()) {
    FVerdict = "CANNOT TEST";
    FVerdictUnitId = UnitId;
    FPhase = TPhase::Done;
    Notify();
    return false;
  }
  FVerdictUnitId = UnitId;
  FPhase = TPhase::Measuring;
  Notify();
  const TMeasureRequest Request{Frames > 0 ? Frames : FLimits.Frames,
                                LearnMode || !FLimits.Stimulus ? 0 : FLimits.StimulusFrames};
  FStation.Measure(Request, [this](std::vector<TUnitRun> Runs) { Ended(std::move(Runs)); });
  return true;
}

// The ID scanned for this measurement: UnitId may have changed since (a scan refused meanwhile).
std::string TProductionLine::UnitIdOf(const TUnitRun& Run, size_t Units) const {
  if (FVerdictUnitId.empty()) return {};
  return Units > 1 ? FVerdictUnitId + "-" + Run.CtSerial : FVerdictUnitId;
}

void TProductionLine::Ended(std::vector<TUnitRun> Runs) {
  FPhase = TPhase::Done;
  if (Runs.empty()) {
    FVerdict = "CANNOT TEST";
    FMessage = "No Configuration Tool found.";
  } else if (LearnMode) {
    Learn(Runs);
  } else {
    Judge(Runs);
  }
  Notify();
}

void TProductionLine::Judge(const std::vector<TUnitRun>& Runs) {
  bool Unnamed = false;
  for (const TUnitRun& Run : Runs) {
    TUnitResult Result = JudgeRun(FLimits, LimitsFile, UnitIdOf(Run, Runs.size()), Run);
    const bool Judged = Result.Verdict.Outcome != TOutcome::CannotTest;
    // A unit that could not be tested had no attempt.
    Result.Attempt = !Judged ? 0 : FStore.IsOpen() ? FStore.NextAttempt(Result.UnitId) : 1;
    std::string Error, Page;
    if (!ReportDir.empty() && !WriteReport(ReportDir, Result, Page, Error)) FMessage += Error + "\n";
    Unnamed = Unnamed || Result.UnitId.empty();
    if (FStore.IsOpen() && !Result.UnitId.empty() && !FStore.Store(Result, Error)) {
      FMessage += Error + "\n";
      FStoreFailed = true;
    }
    FResults.push_back(std::move(Result));
  }
  if (Unnamed && FStore.IsOpen()) FMessage += "No unit ID: the runs are not stored.\n";
  const int Code = StationExitCode(FResults, 1, 2);
  FVerdict = Code == 0 ? "PASS" : Code == 1 ? "FAIL" : "CANNOT TEST";
  if (const int Waiting = FStore.IsOpen() ? FStore.Waiting() : 0; Waiting > 0)
    FMessage += std::to_string(Waiting) + " runs wait for the results server.\n";
}

namespace {

constexpr size_t kFailuresNamed = 10;  // per unit in the message; the results hold them all

std::string RefusalText(const TUnitResult& Unit) {
  std::string Text = Unit.Run.CtSerial + (Unit.UnitId.empty() ? "" : ", unit " + Unit.UnitId) + ": ";
  const std::vector<TFailure>& Failures = Unit.Verdict.Failures;
  for (size_t i = 0; i < Failures.size() && i < kFailuresNamed; ++i)
    Text += (i > 0 ? "; " : "") + CheckFailureText(Failures[i]);
  if (Failures.size() > kFailuresNamed) Text += "; and " + std::to_string(Failures.size() - kFailuresNamed) + " more";
  return Text;
}

}  // namespace

void TProductionLine::Learn(const std::vector<TUnitRun>& Runs) {
  if (FNewLimits) FLimits.Binding = Runs.front().Chip;
  for (const TUnitRun& Run : Runs) {
    if (!Run.Error.empty()) {
      FVerdict = "CANNOT TEST";
      FMessage = Run.CtSerial + ": " + Run.Error;
      return;
    }
    if (const std::string Mismatch = IdentityMismatch(FLimits.Binding, Run.Chip); !Mismatch.empty()) {
      FVerdict = "CANNOT TEST";
      FMessage = Run.CtSerial + ": the unit does not fit the limits: " + Mismatch;
      return;
    }
  }
  // A unit that fails what no learnt limits can change is no golden unit: the limits learnt from
  // it would fail it. One such unit refuses the whole learning, and the limits file is left alone.
  for (const TUnitRun& Run : Runs) {
    TVerdict Hard = EvaluateHardLimits(FLimits, Run.Chip, Run.Figures);
    if (Hard.Outcome == TOutcome::Pass) continue;
    Hard.Ran[static_cast<size_t>(TTestClass::Identity)] = true;
    TUnitResult Refused;
    Refused.Time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    Refused.Station = StationName();
    Refused.UnitId = UnitIdOf(Run, Runs.size());
    Refused.LimitsFile = LimitsFile;
    Refused.Run = Run;
    Refused.Verdict = std::move(Hard);
    FResults.push_back(std::move(Refused));
  }
  if (!FResults.empty()) {
    FVerdict = "NOT LEARNT";
    FMessage = "Nothing is learnt: a golden unit must pass the hard limits, and " + std::to_string(FResults.size()) +
               " of " + std::to_string(Runs.size()) + (Runs.size() == 1 ? " unit" : " units") + " failed them; " +
               (FNewLimits ? "no limits file was written." : LimitsFile + " is left as it was.");
    for (const TUnitResult& Unit : FResults) FMessage += "\n" + RefusalText(Unit);
    return;
  }
  for (const TUnitRun& Run : Runs) {
    const std::string Id = UnitIdOf(Run, Runs.size());
    FLimits.Units.push_back(LearntUnit(Id.empty() ? Run.CtSerial : Id, Run.Figures));
  }
  LearnLimits(FLimits, Program, QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString());
  std::string Error;
  if (!SaveLimits(LimitsFile, FLimits, Error)) {
    FVerdict = "CANNOT TEST";
    FMessage = Error;
    return;
  }
  FVerdict = "LEARNT";
  FMessage = "The limits are learnt from " + std::to_string(FLimits.Units.size()) +
             " units (k = " + std::to_string(LearnK(static_cast<int>(FLimits.Units.size()))).substr(0, 4) + ").";
}
