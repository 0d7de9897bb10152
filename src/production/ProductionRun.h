#pragma once
// A unit on the line: the measurement of one CT's unit in its own session (TUnitTest), what a
// station of several CTs gives back (TUnitRun, IProductionStation), and the judged result that
// is printed, reported and stored (TUnitResult).

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "production/ProductionLimits.h"
#include "production/ProductionTest.h"
#include "session/Session.h"

// What one CT's session measured: the chip and the figures of its idle frames, or why it could not.
struct TUnitRun {
  std::string CtSerial;
  std::string Error;  // a communication or start failure: the unit cannot be tested
  TChipSnapshot Chip;
  TUnitFigures Figures;
  uint64_t FramesMissed = 0;
};

// What a measurement takes: Frames idle frames, then, with StimulusFrames, that many frames
// under touch once the operator (or the fixture) has touched the unit.
struct TMeasureRequest {
  int Frames = TLimits::kDefaultFrames;
  int StimulusFrames = 0;
};

// The measuring side of a station: each CT is a socket with its own session. A socket measures
// its unit on its own, while the others measure theirs (operators load units one by one), or
// every connected CT at once (the headless check, learning). The windows and the headless check
// are handed one; the program builds it over its sessions.
class IProductionStation {
 public:
  virtual ~IProductionStation() = default;
  // The CTs connected now, by serial number.
  virtual std::vector<std::string> CtSerials() = 0;
  // Measures the unit behind every connected CT; Done gets one run per CT on the thread that
  // called, once all have ended. False when a measurement still runs.
  virtual bool Measure(TMeasureRequest Request, std::function<void(std::vector<TUnitRun> Runs)> Done) = 0;
  // Measures the unit behind the CT CtSerial alone; Done gets its run on the thread that called,
  // once it has ended. False when that socket still measures.
  virtual bool MeasureSocket(const std::string& CtSerial, TMeasureRequest Request,
                             std::function<void(TUnitRun Run)> Done) = 0;
  // A measurement runs on some socket, or on the socket of CtSerial.
  virtual bool Busy() const = 0;
  virtual bool SocketBusy(const std::string& CtSerial) const = 0;
};

// One unit's measurement in a running session: once the start's settings read is in, the chip
// is taken from the settings image and the idle frames are measured; with stimulus frames the
// unit then waits for its touch (AwaitingTouch) and measures the frames under touch.
class TUnitTest {
 public:
  TUnitTest(TSession& Session, TMeasureRequest Request);
  TUnitTest(const TUnitTest&) = delete;
  TUnitTest& operator=(const TUnitTest&) = delete;

  // Moves on as the session goes; true once the measurement has ended (see Run).
  bool Poll();
  const TUnitRun& Run() const { return FRun; }
  bool Measuring() const { return FState == TState::Measuring; }
  // The idle frames are in; the unit waits to be touched.
  bool AwaitingTouch() const { return FState == TState::AwaitingTouch; }
  // The unit is touched now: its frames under touch are measured. Or it is not: the stimulus
  // test is not run.
  void BeginTouch();
  void SkipTouch();

 private:
  enum class TState { Settings, Measuring, AwaitingTouch, Touched, Done };
  void Fail(const std::string& Error);
  void TouchFiguresIn();
  TSession& FSession;
  TMeasureRequest FRequest;
  TState FState = TState::Settings;
  uint64_t FMissedAtStart = 0;
  TUnitMeter FMeter;
  TNoiseAnalysis FTouch;
  bool FTouchDone = false;
  TUnitRun FRun;
};

struct TUnitResult {
  std::string RunId;    // a UUID: the run's identity in every store
  std::string Time;     // ISO 8601, UTC
  std::string Station;  // the computer's name
  std::string UnitId;   // as scanned or given
  std::string LimitsFile;
  std::string LimitsHash;
  TUnitRun Run;
  TVerdict Verdict;
  int Attempt = 1;      // the how-manieth judged run of UnitId this is; 0: not tested, no attempt
  int MaxAttempts = 0;  // the limits' max_attempts (0: no limit)
  // The unit failed its last allowed attempt.
  bool Reject() const { return Verdict.Outcome == TOutcome::Fail && MaxAttempts > 0 && Attempt >= MaxAttempts; }
};

// The result of Run against Limits (a communication failure cannot be tested).
TUnitResult JudgeRun(const TLimits& Limits, const std::string& LimitsFile, const std::string& UnitId,
                     const TUnitRun& Run);
// The exit code of a set of results: 0 all pass, Fail when one failed, CannotTest when one
// could not be tested (or there was none).
int StationExitCode(const std::vector<TUnitResult>& Results, int FailCode, int CannotTestCode);
// One JSON object (one line): verdict, unit_id, ct_serial, attempt (null when the unit could not
// be tested), max_attempts (with a limit),
// reject (true after the last allowed attempt failed), failures (test, what, channel, tx, rx,
// value, limit), failed_test, marginal (passing values within the guard band: test, what,
// channel, tx, rx, value, limit, the nearer one), run_id, error.
std::string ResultJson(const TUnitResult& Result);
// The JSON object (one line) of a learning run: limits (the file), verdict ("learnt", or "refused"
// when units failed the hard limits) and, when refused, units: ct_serial, unit_id and failures
// as in ResultJson.
std::string LearnJson(const std::string& LimitsFile, const std::vector<TUnitResult>& Refused);
// The station's name (the host name).
std::string StationName();
