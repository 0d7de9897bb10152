#pragma once
// The station over the program's sessions: one session (the main window's logic without a
// window) per socket, that is per connected CT, all on one HID layer through a split that lets
// each session see its own CT alone. A socket's session starts when its unit is to be measured,
// measures it (TUnitTest), and is stopped with its DUT powered off as soon as its unit has ended,
// whatever the other sockets do. Starts are begun from the event loop one after the other, so
// that one session's settling pause lets the next begin: with several units the starts overlap
// instead of queueing, and every HID exchange still happens on this thread. The sessions'
// questions are declined (no firmware update during a test); message-list items go to Log with
// the CT's serial number. With stimulus frames, the operator is asked (through Operator: a box, a
// fixture's answer, a test's script) to touch each unit in turn once its idle frames are in.

#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/HidControllerSplit.h"
#include "common/Prompt.h"
#include "link/HidLayer.h"
#include "mainform/MainUnit.h"
#include "production/ProductionRun.h"

class TProductionStation : public IProductionStation {
 public:
  // Layer must outlive the station; the station takes its handlers. Log gets the sessions' messages.
  TProductionStation(THidController& Layer, IPrompt& Operator, std::ostream& Log);
  ~TProductionStation() override;

  std::vector<std::string> CtSerials() override;
  bool Measure(TMeasureRequest Request, std::function<void(std::vector<TUnitRun> Runs)> Done) override;
  bool MeasureSocket(const std::string& CtSerial, TMeasureRequest Request,
                     std::function<void(TUnitRun Run)> Done) override;
  bool Busy() const override { return !FUnits.empty() || FAllPending; }
  bool SocketBusy(const std::string& CtSerial) const override;
  // The time a unit may take beyond its frames at the slowest report rate before it counts as a
  // communication failure.
  int GraceMs = 15000;
  // The program whose data (the memory map) the sessions read from beside it: this one, unless
  // the station runs inside another program.
  std::string ProgramPath = CurrentExecutablePath();
  // Every unit of a measurement of all CTs whose session started is taking its frames now (once
  // per such measurement).
  std::function<void()> AllMeasuring;

 private:
  struct TUnit;
  void StartWaiting();
  void StartUnit(TUnit& Unit);
  void Watch();
  void AskForTouch(TUnit& Unit);
  void DropRetired(const std::string* Serial);
  void Drop(std::unique_ptr<TUnit> Unit);

  THidControllerSplit FSplit;
  IPrompt& FOperator;
  std::ostream& FLog;
  bool FAsking = false;    // a touch question is open
  bool FWatching = false;  // Watch runs (a nested event loop may call it again)
  std::vector<std::unique_ptr<TUnit>> FUnits;
  std::vector<std::unique_ptr<TUnit>> FRetired;  // ended, their sessions stopped, to be closed
  QTimer FWatch;
  bool FAllPending = false;    // a measurement of no CT at all ends from the event loop
  bool FAllMeasuring = true;   // AllMeasuring was told for the measurement of all that runs
};
