/*
 * Drives one production station through its two paths. Start checks the scan and loads the limits,
 * then hands the measurement to the station. The station's callback Ended passes every CT's run to
 * Judge (testing) or to Learn (learning new limits). With sockets, Start hands off to Scan, which
 * starts one free socket, and SocketEnded later judges that socket's run alone. Both paths use
 * JudgeOne to number the attempt, write the report and store the run. FPhase, FResults, FMessage,
 * FVerdict and FRefusal are the state the window reads, and Notify follows each change to them.
 */
#include "production/ProductionLine.h"

#include <QDateTime>

#include <algorithm>
#include <filesystem>

#include "production/ProductionLearn.h"
#include "production/ProductionReport.h"

TProductionLine::TProductionLine(IProductionStation& Station, TResultsStore& Store)
    : FStation(Station), FStore(Store) {}

// Changed may be left unset (the headless check), so it is called only when it holds a target.
void TProductionLine::Notify() {
  if (Changed) Changed();
}

namespace {

// An empty ID still gives a readable subject for the refusal texts, which all start with it.
std::string Named(const std::string& UnitId) { return UnitId.empty() ? "A unit without an ID" : "Unit " + UnitId; }

}  // namespace

bool TProductionLine::Start() {
  // The sockets are brought up to date before deciding, so a CT plugged in or pulled since the
  // last scan counts. With fewer than two sockets the scan falls through to measuring every CT at
  // once.
  if (SocketMode && !LearnMode && FPhase != TPhase::Measuring) {
    RefreshSockets();
    if (SocketsInUse()) return Scan();
  }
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
  // In learn mode a missing file means new limits: nothing is loaded, and Learn takes the binding
  // from the first run.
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
  if (Problem.empty() && !LearnMode && Cts == 1) {
    if (std::string Reject = RejectRefusal(Limits); !Reject.empty()) {
      FRefusal = std::move(Reject);
      Notify();
      return false;
    }
  }
  // Everything shown is cleared only past the refusals, so a refused scan leaves the previous
  // verdict and its unit on screen.
  FRefusal.clear();
  FMessage = Problem;
  FResults.clear();
  FVerdict.clear();
  FStoreFailed = false;
  FLimits = std::move(Limits);
  FNewLimits = NewLimits;
  // A problem, unlike a refusal, replaces the shown result: the phase ends at Done with CANNOT
  // TEST for this unit.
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
  // A positive Frames overrides the file's, and learning never asks for a touch. Example: Frames
  // 0, file frames 500, stimulus on with 100 frames gives {500, 100}; in learn mode {500, 0}.
  const TMeasureRequest Request{Frames > 0 ? Frames : FLimits.Frames,
                                LearnMode || !FLimits.Stimulus ? 0 : FLimits.StimulusFrames};
  // The callback captures this, so the line must outlive the measurement it starts.
  FStation.Measure(Request, [this](std::vector<TUnitRun> Runs) { Ended(std::move(Runs)); });
  return true;
}

// The ID scanned for this measurement: UnitId may have changed since (a scan refused meanwhile).
std::string TProductionLine::UnitIdOf(const TUnitRun& Run, size_t Units) const {
  // An empty scan stays empty, so JudgeOne stores nothing for it. Example: ID "A12" with two CTs,
  // CT serial "CT7", gives "A12-CT7".
  if (FVerdictUnitId.empty()) return {};
  return Units > 1 ? FVerdictUnitId + "-" + Run.CtSerial : FVerdictUnitId;
}

void TProductionLine::Ended(std::vector<TUnitRun> Runs) {
  FPhase = TPhase::Done;
  // No runs at all means no CT answered the measurement.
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

// Why UnitId is not tested again: it failed every attempt Limits allow. Empty when it may be.
std::string TProductionLine::RejectRefusal(const TLimits& Limits) const {
  // A closed store, an empty ID or no limit never refuses. With MaxAttempts 3, NextAttempt 3 is
  // still tested and 4 is refused.
  if (Limits.MaxAttempts <= 0 || !FStore.IsOpen() || UnitId.empty() || FStore.NextAttempt(UnitId) <= Limits.MaxAttempts)
    return {};
  return Named(UnitId) + " is a reject: it has had its " + std::to_string(Limits.MaxAttempts) +
         " attempts and is not tested again.";
}

// The runs the results server has not taken yet, as a line of the message; empty when none.
std::string TProductionLine::WaitingNote() const {
  // A closed store counts as nothing waiting, so no line is added.
  const int Waiting = FStore.IsOpen() ? FStore.Waiting() : 0;
  return Waiting > 0 ? std::to_string(Waiting) + " runs wait for the results server.\n" : std::string();
}

// One unit judged, its attempt numbered, its report written and its run stored; what went wrong
// is added to Message.
TUnitResult TProductionLine::JudgeOne(const TLimits& Limits, const std::string& File, const std::string& Id,
                                      const TUnitRun& Run, std::string& Message) {
  TUnitResult Result = JudgeRun(Limits, File, Id, Run);
  const bool Judged = Result.Verdict.Outcome != TOutcome::CannotTest;
  // A unit that could not be tested had no attempt.
  Result.Attempt = !Judged ? 0 : FStore.IsOpen() ? FStore.NextAttempt(Result.UnitId) : 1;
  std::string Error, Page;
  // A report that fails does not stop the run being stored; both errors are gathered in Message,
  // one per line.
  if (!ReportDir.empty() && !WriteReport(ReportDir, Result, Page, Error)) Message += Error + "\n";
  if (FStore.IsOpen() && !Result.UnitId.empty() && !FStore.Store(Result, Error)) {
    Message += Error + "\n";
    FStoreFailed = true;
  }
  return Result;
}

namespace {

std::string WordOf(const std::vector<TUnitResult>& Results) {
  // The word follows the code: 0 is PASS, 1 is FAIL, any other is CANNOT TEST.
  const int Code = StationExitCode(Results, 1, 2);
  return Code == 0 ? "PASS" : Code == 1 ? "FAIL" : "CANNOT TEST";
}

}  // namespace

void TProductionLine::Judge(const std::vector<TUnitRun>& Runs) {
  bool Unnamed = false;
  for (const TUnitRun& Run : Runs) {
    FResults.push_back(JudgeOne(FLimits, LimitsFile, UnitIdOf(Run, Runs.size()), Run, FMessage));
    Unnamed = Unnamed || FResults.back().UnitId.empty();
  }
  // One line covers any number of unnamed units.
  if (Unnamed && FStore.IsOpen()) FMessage += "No unit ID: the runs are not stored.\n";
  FVerdict = WordOf(FResults);
  FMessage += WaitingNote();
}

void TProductionLine::RefreshSockets() {
  // Sorted so that socket numbers follow the CTs' serial order.
  std::vector<std::string> Serials = FStation.CtSerials();
  std::sort(Serials.begin(), Serials.end());
  const size_t Before = FSockets.size();
  // Gone is found before erasing, so a CT pulled while its socket measures still notifies even
  // though that socket is kept.
  const bool Gone = std::any_of(FSockets.begin(), FSockets.end(), [&Serials](const TSocket& S) {
    return std::find(Serials.begin(), Serials.end(), S.CtSerial) == Serials.end();
  });
  // A measuring socket is kept so that SocketEnded still finds it when its run ends.
  std::erase_if(FSockets, [&Serials](const TSocket& S) {
    return S.Phase != TSocketPhase::Measuring && std::find(Serials.begin(), Serials.end(), S.CtSerial) == Serials.end();
  });
  for (const std::string& Serial : Serials)
    if (std::none_of(FSockets.begin(), FSockets.end(), [&Serial](const TSocket& S) { return S.CtSerial == Serial; }))
      FSockets.emplace_back().CtSerial = Serial;
  std::sort(FSockets.begin(), FSockets.end(),
            [](const TSocket& A, const TSocket& B) { return A.CtSerial < B.CtSerial; });
  // Numbers are given again after each sort, so a socket's number can move when a CT is added or
  // removed.
  for (size_t i = 0; i < FSockets.size(); ++i) FSockets[i].Number = static_cast<int>(i) + 1;
  if (Gone || FSockets.size() != Before) Notify();
}

bool TProductionLine::SocketsMeasuring() const {
  return std::any_of(FSockets.begin(), FSockets.end(),
                     [](const TSocket& S) { return S.Phase == TSocketPhase::Measuring; });
}

// The scanned unit goes to the next socket in turn after the one started last that is free.
bool TProductionLine::Scan() {
  // A refusal touches no socket, so every socket's shown result stays.
  const auto Refuse = [this](std::string Why) {
    FRefusal = std::move(Why);
    Notify();
    return false;
  };
  if (UnitId.empty() && RequireUnitId)
    return Refuse("No unit ID: scan the unit's barcode; a unit without an ID is not tested.");
  // Only a non-empty ID can be found twice; units without an ID are never matched.
  for (const TSocket& S : FSockets)
    if (S.Phase == TSocketPhase::Measuring && !UnitId.empty() && S.UnitId == UnitId)
      return Refuse(Named(UnitId) + " is being tested on socket " + std::to_string(S.Number) +
                    " already; it was not started again.");
  const auto Last = std::find_if(FSockets.begin(), FSockets.end(),
                                 [this](const TSocket& S) { return S.CtSerial == FLastSocket; });
  // The search starts just after the socket started last, or at the first when that one is gone.
  // Example: three sockets, last started at index 1, tries indexes 2, 0, 1.
  const size_t First = Last == FSockets.end() ? 0 : static_cast<size_t>(Last - FSockets.begin()) + 1;
  TSocket* Free = nullptr;
  for (size_t n = 0; n < FSockets.size() && !Free; ++n) {
    TSocket& S = FSockets[(First + n) % FSockets.size()];
    // A socket is free only when neither this line nor the station sees it busy.
    if (S.Phase != TSocketPhase::Measuring && !FStation.SocketBusy(S.CtSerial)) Free = &S;
  }
  if (!Free) {
    std::string Busy;
    for (const TSocket& S : FSockets)
      Busy += (Busy.empty() ? "" : ", ") + std::to_string(S.Number) + (S.UnitId.empty() ? "" : " (" + S.UnitId + ")");
    return Refuse(Named(UnitId) + " was not tested: every socket is testing a unit (sockets " + Busy +
                  "). Scan it again once a socket shows its verdict.");
  }
  TLimits Limits;
  std::string Problem;
  if (LimitsFile.empty()) Problem = "Choose a limits file.";
  else LoadLimits(LimitsFile, Limits, Problem);
  if (!Problem.empty()) return Refuse(Named(UnitId) + " was not tested: " + Problem);
  // Unlike Start, the attempt limit is checked at every scan, since each socket's unit keeps its
  // own ID.
  if (std::string Reject = RejectRefusal(Limits); !Reject.empty()) return Refuse(std::move(Reject));
  FRefusal.clear();
  TSocket& S = *Free;
  S.UnitId = UnitId;
  S.Phase = TSocketPhase::Measuring;
  S.Verdict.clear();
  S.Result = TUnitResult{};
  S.Message.clear();
  S.LimitsFile = LimitsFile;
  S.Limits = std::move(Limits);
  FLastSocket = S.CtSerial;
  // Learning never reaches sockets (SocketsInUse), so only the file decides whether the touch
  // frames are asked for.
  const TMeasureRequest Request{Frames > 0 ? Frames : S.Limits.Frames, S.Limits.Stimulus ? S.Limits.StimulusFrames : 0};
  // The serial is copied for the callback because FSockets can be reordered or reallocated before
  // the run ends.
  const std::string Serial = S.CtSerial;
  Notify();
  // A socket that cannot start is judged as a run with an error, so it still reaches Done with a
  // verdict.
  if (!FStation.MeasureSocket(Serial, Request, [this, Serial](TUnitRun Run) { SocketEnded(Serial, std::move(Run)); })) {
    TUnitRun Failed;
    Failed.CtSerial = Serial;
    Failed.Error = "the socket could not start";
    SocketEnded(Serial, std::move(Failed));
  }
  return true;
}

void TProductionLine::SocketEnded(const std::string& CtSerial, TUnitRun Run) {
  const auto It = std::find_if(FSockets.begin(), FSockets.end(),
                               [&CtSerial](const TSocket& S) { return S.CtSerial == CtSerial; });
  if (It == FSockets.end()) return;
  TSocket& S = *It;
  S.Message.clear();
  // The limits and file kept at the scan are used, so changing LimitsFile meanwhile does not
  // change this unit's judgement.
  S.Result = JudgeOne(S.Limits, S.LimitsFile, S.UnitId, Run, S.Message);
  if (S.UnitId.empty() && FStore.IsOpen()) S.Message += "No unit ID: the run is not stored.\n";
  S.Message += WaitingNote();
  S.Verdict = WordOf({S.Result});
  S.Phase = TSocketPhase::Done;
  Notify();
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
  // For new limits the first run's chip fixes the binding, and every other run must then match it.
  if (FNewLimits) FLimits.Binding = Runs.front().Chip;
  for (const TUnitRun& Run : Runs) {
    // One run with an error ends the learning with nothing saved.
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
    // Identity is marked as run: IdentityMismatch above already passed for every run.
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
  // Any refused unit stops everything before the file is touched.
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
    // A unit without an ID is kept under its CT serial.
    FLimits.Units.push_back(LearntUnit(Id.empty() ? Run.CtSerial : Id, Run.Figures));
  }
  // The limits are learnt again from every kept unit, those read from the file included.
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
