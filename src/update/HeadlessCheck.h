#pragma once
// The update check without a window, for the command line: runs one check to its end on the
// calling thread's event loop and tells, per record, what the window would offer.

#include <string>
#include <vector>

#include "update/WebCheckUnit.h"

struct THeadlessUpdateRecord {
  TUpdateRecord Record;
  TUpdateOffer Offer = TUpdateOffer::None;
};

struct THeadlessCheckResult {
  bool Success = false;  // the version list was fetched
  std::string Error;     // why the list could not be fetched or used; empty when it was
  std::vector<THeadlessUpdateRecord> Records;
};

// Runs the check against ServerAddress (https when it names no scheme). Needs a QCoreApplication
// (one is made for the call when there is none); returns when the check has finished.
THeadlessCheckResult RunUpdateCheck(const std::string& ServerAddress, const TCheckEnvironment& Environment,
                                    int TimeoutMs = kWebTimeoutMs);
// The same with the default server address (from the application-state file at IniFilePath when
// it names one) and the default environment.
THeadlessCheckResult RunUpdateCheck(const std::string& ServerAddressOrEmpty);

// One JSON object per line: name, installed, offered, downloaded, offer.
std::string FormatUpdateJson(const THeadlessUpdateRecord& Record);
std::string FormatUpdateJsonLines(const THeadlessCheckResult& Result);
