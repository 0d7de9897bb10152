#pragma once
// --line-report: the line's yield, failures, capability and drift from the results database,
// without windows.

#include <ostream>

#include "app/Options.h"

// Prints the report of the runs in Options.ResultsDb (default: the local results file) as text,
// as JSON with --json, or writes it as an HTML page with --html; messages on Err. The exit code:
// kExitOk, kExitDriftAlarm when a channel drifted, kExitLineReportFailed when the database cannot
// be read or the page written.
int RunLineReport(const TOptions& Options, std::ostream& Out, std::ostream& Err);
