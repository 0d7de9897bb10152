#include "app/ProductionCheckCommand.h"

#include <QEventLoop>

#include "app/HeadlessSession.h"
#include "app/ProductionStation.h"
#include "common/Virelo.h"
#include "link/HidPump.h"
#include "mainform/MainUnit.h"
#include "production/ProductionLine.h"

namespace {

// One test or learning run of the line over every connected CT; false when it could not start.
bool RunLine(TProductionLine& Line) {
  QEventLoop Loop;
  Line.Changed = [&Line, &Loop] {
    if (Line.Phase() == TProductionLine::TPhase::Done) Loop.quit();
  };
  if (!Line.Start()) return false;
  if (Line.Phase() != TProductionLine::TPhase::Done) Loop.exec();
  return true;
}

void PrintMessage(const TProductionLine& Line, std::ostream& Err) {
  // A unit the line refused to test (a reject that has had its attempts) is said as an error.
  if (!Line.Refusal().empty()) Err << "error: " << Line.Refusal() << std::endl;
  const bool Error = Line.Verdict() == "CANNOT TEST" || Line.Verdict() == "NOT LEARNT";
  if (!Line.Message().empty()) Err << (Error ? "error: " : "info: ") << Line.Message() << std::endl;
}

// What a check and a learning run take alike from the command line.
void TakeLineOptions(TProductionLine& Line, const std::string& LimitsFile, const TOptions& Options) {
  Line.LimitsFile = LimitsFile;
  Line.UnitId = Options.UnitId;
  Line.Frames = Options.Frames;
}

}  // namespace

std::string ProductionDataFolder() { return VireloDataFolder(); }

int RunProductionCheck(THidController& Controller, const TOptions& Options, std::ostream& Out, std::ostream& Err) {
  TResultsStore Store;
  const std::string Local = TResultsStore::DefaultFile(ProductionDataFolder());
  std::string Error;
  if (!Store.Open(Options.ResultsDb.empty() ? Local : Options.ResultsDb, Local, Error)) {
    Err << "error: " << Error << std::endl;
    return kExitResultsNotStored;
  }
  THidPump Pump(Controller);
  THeadlessPrompt Operator(Options.Answer, Err);
  TProductionStation Station(Controller, Operator, Err);
  TProductionLine Line(Station, Store);
  TakeLineOptions(Line, Options.CheckLimits, Options);
  Line.ReportDir = Options.ReportDir;
  // Without --unit-id the units are tested and printed, but their runs are not stored.
  Line.RequireUnitId = false;
  const bool Ran = RunLine(Line);
  PrintMessage(Line, Err);
  if (!Ran) return kExitCannotTest;
  for (const TUnitResult& Result : Line.Results()) Out << ResultJson(Result) << std::endl;
  const int Code = StationExitCode(Line.Results(), kExitUnitFailed, kExitCannotTest);
  return Code == kExitOk && Line.StoreFailed() ? kExitResultsNotStored : Code;
}

int RunLearnLimits(THidController& Controller, const TOptions& Options, std::ostream& Out, std::ostream& Err) {
  TResultsStore Closed;  // learning stores no runs
  THidPump Pump(Controller);
  THeadlessPrompt Operator(Options.Answer, Err);
  TProductionStation Station(Controller, Operator, Err);
  TProductionLine Line(Station, Closed);
  TakeLineOptions(Line, Options.LearnLimits, Options);
  Line.LearnMode = true;
  Line.Program = "V" + GetFileVersionString(CurrentExecutablePath());
  const bool Ran = RunLine(Line);
  PrintMessage(Line, Err);
  const bool Refused = Ran && Line.Verdict() == "NOT LEARNT";
  if (!Ran || (Line.Verdict() != "LEARNT" && !Refused)) return kExitCannotTest;
  Out << LearnJson(Options.LearnLimits, Line.Results()) << std::endl;
  return Refused ? kExitNotLearnt : kExitOk;
}
