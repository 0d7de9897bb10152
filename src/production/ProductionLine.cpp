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

bool TProductionLine::Start() {
  if (FPhase == TPhase::Measuring || FStation.Busy()) {
    FMessage = "A test is running.";
    return false;
  }
  FMessage.clear();
  FResults.clear();
  FVerdict.clear();
  FStoreFailed = false;
  FLimits = TLimits{};
  FNewLimits = LearnMode && !std::filesystem::exists(LimitsFile);
  if (LimitsFile.empty()) {
    FMessage = "Choose a limits file.";
  } else if (!FNewLimits && !LoadLimits(LimitsFile, FLimits, FMessage)) {
  } else if (FStation.CtSerials().empty()) {
    FMessage = "No Configuration Tool found.";
  }
  if (!FMessage.empty()) {
    FVerdict = "CANNOT TEST";
    FPhase = TPhase::Done;
    Notify();
    return false;
  }
  FPhase = TPhase::Measuring;
  Notify();
  const TMeasureRequest Request{Frames > 0 ? Frames : FLimits.Frames,
                                LearnMode || !FLimits.Stimulus ? 0 : FLimits.StimulusFrames};
  FStation.Measure(Request, [this](std::vector<TUnitRun> Runs) { Ended(std::move(Runs)); });
  return true;
}

std::string TProductionLine::UnitIdOf(const TUnitRun& Run, size_t Units) const {
  if (UnitId.empty()) return {};
  return Units > 1 ? UnitId + "-" + Run.CtSerial : UnitId;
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
  for (const TUnitRun& Run : Runs) {
    TUnitResult Result = JudgeRun(FLimits, LimitsFile, UnitIdOf(Run, Runs.size()), Run);
    std::string Error, Page;
    if (!ReportDir.empty() && !WriteReport(ReportDir, Result, Page, Error)) FMessage += Error + "\n";
    if (FStore.IsOpen() && !FStore.Store(Result, Error)) {
      FMessage += Error + "\n";
      FStoreFailed = true;
    }
    FResults.push_back(std::move(Result));
  }
  const int Code = StationExitCode(FResults, 1, 2);
  FVerdict = Code == 0 ? "PASS" : Code == 1 ? "FAIL" : "CANNOT TEST";
  if (const int Waiting = FStore.IsOpen() ? FStore.Waiting() : 0; Waiting > 0)
    FMessage += std::to_string(Waiting) + " runs wait for the results server.\n";
}

void TProductionLine::Learn(const std::vector<TUnitRun>& Runs) {
  for (const TUnitRun& Run : Runs) {
    if (!Run.Error.empty()) {
      FVerdict = "CANNOT TEST";
      FMessage = Run.CtSerial + ": " + Run.Error;
      return;
    }
    if (FNewLimits && FLimits.Units.empty()) FLimits.Binding = Run.Chip;
    if (const std::string Mismatch = IdentityMismatch(FLimits.Binding, Run.Chip); !Mismatch.empty()) {
      FVerdict = "CANNOT TEST";
      FMessage = Run.CtSerial + ": the unit does not fit the limits: " + Mismatch;
      return;
    }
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
