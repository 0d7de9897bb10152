/*
 * Subscribes to a tuner's step changes. On each listed simulated CT whose module is a simulated
 * trackpad, it restarts a finger sweep on the touch steps and lifts the finger on the idle steps;
 * other steps change nothing.
 */
#include "app/SimulatedTuningUser.h"

#include "sim/SimBus.h"
#include "sim/SimTrackpad.h"

TSubscription FollowTuningAsSimulatedUser(TTuner& Tuner, std::vector<int> CTs) {
  return Tuner.StepChanged.Subscribe([CTs = std::move(CTs)](TTuneStep Step) {
    const bool Sweep = Step == TTuneStep::Touch || Step == TTuneStep::ProveTouch;
    const bool Still = Step == TTuneStep::Idle || Step == TTuneStep::ProveIdle;
    if (!Sweep && !Still) return;
    for (int Ct : CTs)
      TSimBus::Instance().WithCT(Ct, [Sweep](TSimCT& C) {
        if (auto* Chip = dynamic_cast<TSimTrackpad*>(&C.Dut())) {
          // A sweep starts off the pad before the first row, as a user's does.
          if (Sweep) {
            Chip->SetTouchMode(TSimTouchMode::Sweep);
            Chip->RestartSweep();
          }
          Chip->SetTouching(Sweep);
        }
      });
  });
}
