#pragma once
// The station's work for the operator and for the headless check: a limits file, a unit ID and
// the mode (test against the limits, or learn them from good units); Start measures every
// connected CT's unit, judges each against the limits (or adds it to the limits' statistics and
// learns them again), writes the reports and stores each run. The "Production Test" window
// shows this state and forwards its actions; the headless check prints it.
// With sockets (SocketMode, two or more CTs, testing) each CT is a socket of its own: a scan goes
// to the next free socket and starts it at once while the others go on measuring; each socket's
// result (its unit, attempt, verdict, failures) stays until that socket's next scan; a scan when
// every socket is busy is refused aloud, naming the unit.

#include <functional>
#include <string>
#include <vector>

#include "production/ProductionRun.h"
#include "production/ResultsStore.h"

class TProductionLine {
 public:
  // Station and Store must outlive the line; Store may be closed (nothing is stored then).
  TProductionLine(IProductionStation& Station, TResultsStore& Store);

  std::string LimitsFile;
  std::string UnitId;      // several CTs: each unit is UnitId-<CT serial>
  // A test without a unit ID is refused; off (the headless check without --unit-id), it runs
  // but its runs are not stored: no run is ever stored without its unit.
  bool RequireUnitId = true;
  bool LearnMode = false;  // learn the limits from the units instead of testing them
  std::string ReportDir;   // empty: no reports
  int Frames = 0;          // idle frames; 0: the limits file's
  std::string Program;     // the program's version, for the limits' provenance
  // Several CTs are sockets, each testing the unit scanned for it (the window). Off: every CT
  // measures at once, each unit named UnitId-<CT serial> (the headless check).
  bool SocketMode = false;

  enum class TSocketPhase { Idle, Measuring, Done };
  struct TSocket {
    int Number = 0;  // 1, 2, ... in the order of the CTs' serial numbers
    std::string CtSerial;
    std::string UnitId;  // the unit scanned for it: the one measuring, or the one its result is of
    TSocketPhase Phase = TSocketPhase::Idle;
    std::string Verdict;  // once Done: "PASS", "FAIL" or "CANNOT TEST"
    TUnitResult Result;   // once Done
    std::string Message;  // once Done: what went wrong with its report or store, if anything
    std::string LimitsFile;  // as it was at the scan
    TLimits Limits;
  };
  // One per CT, with sockets; kept up to date at each scan and by RefreshSockets.
  const std::vector<TSocket>& Sockets() const { return FSockets; }
  // Brings the sockets up to the CTs connected now: a new CT gets a socket, an unplugged one
  // loses its own unless it is measuring. Notifies when they changed.
  void RefreshSockets();
  // Scans go to sockets now: SocketMode, two or more sockets, not learning.
  bool SocketsInUse() const { return SocketMode && !LearnMode && FSockets.size() >= 2; }
  // Some socket is measuring.
  bool SocketsMeasuring() const;

  enum class TPhase { Idle, Measuring, Done };
  TPhase Phase() const { return FPhase; }
  // Starts a measurement (with sockets: of the unit UnitId on the next free socket); false when it
  // cannot: no limits, no CT (Message and the verdict CANNOT
  // TEST), or refused (Refusal, and the last verdict stays as it was with its unit): a test is
  // running, no unit ID, a unit that has used up its attempts.
  bool Start();
  // Why the last scan was not tested, naming its unit, for the operator; empty when it was.
  const std::string& Refusal() const { return FRefusal; }
  // The unit ID the shown verdict and results belong to (the one scanned for them).
  const std::string& VerdictUnitId() const { return FVerdictUnitId; }
  // The results of the last test (one per CT); after learning, the units that refused it: each
  // judged by the hard limits alone (EvaluateHardLimits), with every failure.
  const std::vector<TUnitResult>& Results() const { return FResults; }
  // What went wrong or what was done, for the operator; empty when all went well.
  const std::string& Message() const { return FMessage; }
  // The overall word: "PASS", "FAIL", "CANNOT TEST", "LEARNT", "NOT LEARNT" (a unit failed the hard
  // limits: nothing was learnt, the limits file is as it was) or "" before the first end.
  const std::string& Verdict() const { return FVerdict; }
  bool StoreFailed() const { return FStoreFailed; }
  TResultsStore::TDayCounts Today() const { return FStore.Today(); }
  TResultsStore& Store() const { return FStore; }
  // The state changed: a start, an end.
  std::function<void()> Changed;

 private:
  bool Scan();
  void SocketEnded(const std::string& CtSerial, TUnitRun Run);
  std::string RejectRefusal(const TLimits& Limits) const;
  std::string WaitingNote() const;
  TUnitResult JudgeOne(const TLimits& Limits, const std::string& File, const std::string& Id, const TUnitRun& Run,
                       std::string& Message);
  void Ended(std::vector<TUnitRun> Runs);
  void Judge(const std::vector<TUnitRun>& Runs);
  void Learn(const std::vector<TUnitRun>& Runs);
  std::string UnitIdOf(const TUnitRun& Run, size_t Units) const;
  void Notify();

  IProductionStation& FStation;
  TResultsStore& FStore;
  TPhase FPhase = TPhase::Idle;
  TLimits FLimits;
  bool FNewLimits = false;
  std::vector<TUnitResult> FResults;
  std::string FMessage;
  std::string FVerdict;
  std::string FRefusal;
  std::string FVerdictUnitId;
  bool FStoreFailed = false;
  std::vector<TSocket> FSockets;
  std::string FLastSocket;  // the CT of the socket started last
};
