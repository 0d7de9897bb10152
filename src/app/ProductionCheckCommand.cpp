#include "app/ProductionCheckCommand.h"

#include <QDateTime>
#include <QEventLoop>

#include <filesystem>

#include "app/ProductionStation.h"
#include "common/Virelo.h"
#include "link/HidPump.h"
#include "mainform/MainUnit.h"
#include "production/ProductionLearn.h"
#include "production/ProductionReport.h"
#include "production/ResultsStore.h"

namespace {

// Every unit measured over Frames frames, each in its own session.
std::vector<TUnitRun> MeasureAll(THidController& Controller, int Frames, std::ostream& Err) {
  THidPump Pump(Controller);
  TProductionStation Station(Controller, Err);
  std::vector<TUnitRun> Runs;
  QEventLoop Loop;
  bool Ended = false;
  Station.Measure(Frames, [&](std::vector<TUnitRun> Done) {
    Runs = std::move(Done);
    Ended = true;
    Loop.quit();
  });
  if (!Ended) Loop.exec();
  return Runs;
}

// Several CTs with one --unit-id: each unit gets the ID with its CT's serial number.
std::string UnitIdOf(const TOptions& Options, const TUnitRun& Run, size_t Units) {
  if (Options.UnitId.empty()) return {};
  return Units > 1 ? Options.UnitId + "-" + Run.CtSerial : Options.UnitId;
}

}  // namespace

std::string ProductionDataFolder() { return GetLocalAppDataFolder() + "/Virelo/"; }

int RunProductionCheck(THidController& Controller, const TOptions& Options, std::ostream& Out, std::ostream& Err) {
  TLimits Limits;
  std::string Error;
  if (!LoadLimits(Options.CheckLimits, Limits, Error)) {
    Err << "error: " << Error << std::endl;
    return kExitCannotTest;
  }
  TResultsStore Store;
  const std::string Target = Options.ResultsDb.empty() ? TResultsStore::DefaultFile(ProductionDataFolder()) : Options.ResultsDb;
  if (!Store.Open(Target, TResultsStore::DefaultFile(ProductionDataFolder()), Error)) {
    Err << "error: " << Error << std::endl;
    return kExitResultsNotStored;
  }
  const std::vector<TUnitRun> Runs = MeasureAll(Controller, Options.Frames > 0 ? Options.Frames : Limits.Frames, Err);
  if (Runs.empty()) {
    Err << "No Configuration Tool found." << std::endl;
    return kExitCannotTest;
  }
  std::vector<TUnitResult> Results;
  bool Stored = true;
  for (const TUnitRun& Run : Runs) {
    TUnitResult Result = JudgeRun(Limits, Options.CheckLimits, UnitIdOf(Options, Run, Runs.size()), Run);
    Out << ResultJson(Result) << std::endl;
    std::string Page;
    if (!Options.ReportDir.empty() && !WriteReport(Options.ReportDir, Result, Page, Error))
      Err << "error: " << Error << std::endl;
    if (!Store.Store(Result, Error)) {
      Err << "error: " << Error << std::endl;
      Stored = false;
    }
    Results.push_back(std::move(Result));
  }
  if (const int Waiting = Store.Waiting(); Waiting > 0)
    Err << "info: " << Waiting << " runs wait for the results server" << std::endl;
  const int Code = StationExitCode(Results, kExitUnitFailed, kExitCannotTest);
  return Code == kExitOk && !Stored ? kExitResultsNotStored : Code;
}

int RunLearnLimits(THidController& Controller, const TOptions& Options, std::ostream& Out, std::ostream& Err) {
  TLimits Limits;
  std::string Error;
  const bool Exists = std::filesystem::exists(Options.LearnLimits);
  if (Exists && !LoadLimits(Options.LearnLimits, Limits, Error)) {
    Err << "error: " << Error << std::endl;
    return kExitCannotTest;
  }
  const std::vector<TUnitRun> Runs = MeasureAll(Controller, Options.Frames > 0 ? Options.Frames : Limits.Frames, Err);
  if (Runs.empty()) {
    Err << "No Configuration Tool found." << std::endl;
    return kExitCannotTest;
  }
  for (const TUnitRun& Run : Runs) {
    if (!Run.Error.empty()) {
      Err << "error: " << Run.CtSerial << ": " << Run.Error << std::endl;
      return kExitCannotTest;
    }
    const TLimitsBinding Binding{Run.Chip.Product, Run.Chip.Project, Run.Chip.Major, Run.Chip.Minor, Run.Chip.Tx, Run.Chip.Rx};
    if (Limits.Units.empty() && !Exists) Limits.Binding = Binding;
    if (const std::string Mismatch = IdentityMismatch(Limits.Binding, Run.Chip); !Mismatch.empty()) {
      Err << "error: " << Run.CtSerial << ": the unit does not fit the limits: " << Mismatch << std::endl;
      return kExitCannotTest;
    }
    const std::string UnitId = UnitIdOf(Options, Run, Runs.size());
    Limits.Units.push_back(LearntUnit(UnitId.empty() ? Run.CtSerial : UnitId, Run.Figures));
  }
  const std::string Created = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
  LearnLimits(Limits, "V" + GetFileVersionString(CurrentExecutablePath()), Created);
  if (!SaveLimits(Options.LearnLimits, Limits, Error)) {
    Err << "error: " << Error << std::endl;
    return kExitFailure;
  }
  Out << "{\"limits\":\"" << Options.LearnLimits << "\",\"units\":" << Limits.Units.size()
      << ",\"k\":" << LearnK(static_cast<int>(Limits.Units.size())) << "}" << std::endl;
  return kExitOk;
}
