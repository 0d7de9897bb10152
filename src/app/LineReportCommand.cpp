/*
 * Runs the line report: opens the results store, narrows its runs by the options' period and
 * station, builds the report, then writes it as an HTML page or prints it as text or JSON. Any
 * failure prints one "error:" line and returns kExitLineReportFailed.
 */
#include "app/LineReportCommand.h"

#include "app/ProductionCheckCommand.h"
#include "production/LineReport.h"
#include "production/ResultsStore.h"

int RunLineReport(const TOptions& Options, std::ostream& Out, std::ostream& Err) {
  TResultsStore Store;
  const std::string Local = TResultsStore::DefaultFile(ProductionDataFolder());
  std::string Error;
  if (!Store.Open(Options.ResultsDb.empty() ? Local : Options.ResultsDb, Local, Error)) {
    Err << "error: " << Error << std::endl;
    return kExitLineReportFailed;
  }
  TLineFilter Filter;
  Filter.Since = Options.Since;
  Filter.Until = Options.Until;
  Filter.Station = Options.Station;
  TLineReport Report;
  if (!BuildLineReport(Store, Filter, Report, Error)) {
    Err << "error: " << Error << std::endl;
    return kExitLineReportFailed;
  }
  if (!Options.HtmlDir.empty()) {
    std::string Page;
    if (!WriteLineReport(Options.HtmlDir, Report, Page, Error)) {
      Err << "error: " << Error << std::endl;
      return kExitLineReportFailed;
    }
    Err << "info: the line report is in " << Page << std::endl;
  } else {
    Out << (Options.Json ? LineReportJson(Report) + "\n" : LineReportText(Report));
  }
  // Drift alarms set the exit code even after the report was printed or its page written.
  return Report.DriftAlarms() > 0 ? kExitDriftAlarm : kExitOk;
}
