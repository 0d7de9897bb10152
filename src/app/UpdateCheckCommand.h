#pragma once
// --check-updates: one update check without windows, its records as JSON lines.

#include <ostream>

#include "app/Options.h"

// Runs the check against Options.UpdateServer (or the default server), writes one JSON line per
// record to Out and why it failed to Err. Returns kExitOk when the list was fetched and read,
// kExitUpdateCheckFailed otherwise.
int RunUpdateCheckCommand(const TOptions& Options, std::ostream& Out, std::ostream& Err);
