/*
 * Runs one update check without windows and writes its records to Out. It returns kExitOk only
 * when the check reports success with no error text; otherwise Err gets the reason.
 */
#include "app/UpdateCheckCommand.h"

#include "update/HeadlessCheck.h"

int RunUpdateCheckCommand(const TOptions& Options, std::ostream& Out, std::ostream& Err) {
  const THeadlessCheckResult Result = RunUpdateCheck(Options.UpdateServer);
  Out << FormatUpdateJsonLines(Result);
  Out.flush();
  if (Result.Success && Result.Error.empty()) return kExitOk;
  Err << "Update check failed: " << (Result.Error.empty() ? std::string("the version list could not be fetched") : Result.Error)
      << "\n";
  return kExitUpdateCheckFailed;
}
