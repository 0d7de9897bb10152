#pragma once
// The station over the program's sessions: one session (the main window's logic without a
// window) per connected CT, all on one HID layer through a split that lets each session see
// its own CT alone. The sessions start one after the other and then stream at once; each
// measures its unit (TUnitTest), and once all have ended every session is stopped and its DUT
// powered off. The sessions' questions are declined (no firmware update during a test);
// message-list items go to Log with the CT's serial number. With stimulus frames, the operator
// is asked (through Operator: a box, a fixture's answer, a test's script) to touch each unit in
// turn once its idle frames are in.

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
  bool Busy() const override { return !FUnits.empty(); }
  // The time a unit may take beyond its frames at the slowest report rate before it counts as a
  // communication failure.
  int GraceMs = 15000;
  // The program whose data (the memory map) the sessions read from beside it: this one, unless
  // the station runs inside another program.
  std::string ProgramPath = CurrentExecutablePath();
  // Every unit whose session started is taking its frames now (once per measurement).
  std::function<void()> AllMeasuring;

 private:
  struct TUnit;
  void Watch();
  void AskForTouch(TUnit& Unit);
  void Finish();

  THidControllerSplit FSplit;
  IPrompt& FOperator;
  std::ostream& FLog;
  bool FAsking = false;  // a touch question is open
  std::vector<std::unique_ptr<TUnit>> FUnits;
  std::function<void(std::vector<TUnitRun>)> FDone;
  QTimer FWatch;
  qint64 FDeadline = 0;
  bool FAllMeasuring = false;
};
