#pragma once
// The user of a simulated module during a tuning: keeps the pad untouched while the tuning asks
// for that and sweeps a finger over every channel while it asks for a sweep, as an engineer at
// the bench does when the tool tells him to.

#include <vector>

#include "common/Listeners.h"
#include "tuning/Tuner.h"

// Follows Tuner's steps on the modules behind the simulated CTs numbered CTs; lasts as long as
// the subscription.
[[nodiscard]] TSubscription FollowTuningAsSimulatedUser(TTuner& Tuner, std::vector<int> CTs);
