#pragma once
// --check and --learn-limits: the end-of-line test of every connected CT's unit without windows.

#include <ostream>

#include "app/Options.h"
#include "link/HidLayer.h"

// Tests every unit against Options.CheckLimits: one JSON line per CT on Out, reports and the
// results store as the options say; messages on Err. The exit code of the check.
int RunProductionCheck(THidController& Controller, const TOptions& Options, std::ostream& Out, std::ostream& Err);
// Measures every unit, adds it to Options.LearnLimits' statistics and learns the limits again;
// when a unit fails the hard limits nothing is learnt or written, the units and their failures
// are named, and the exit code is kExitNotLearnt.
int RunLearnLimits(THidController& Controller, const TOptions& Options, std::ostream& Out, std::ostream& Err);
// The application data folder of the results (the local application-data folder + "/Virelo/").
std::string ProductionDataFolder();
