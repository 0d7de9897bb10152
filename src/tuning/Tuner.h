#pragma once
// A tuning of the module behind the session, step by step: an idle capture (repeated once when a
// finger disturbed it), a touch capture while a finger sweeps the pad, the proposal; then, on
// request, its accepted rows written through the settings transfer that the settings window
// uses and read back, undone, saved as a settings file, and proven by an idle run and a sweep
// measured again. The steps run on the session's decoded frames; whoever guides the user (the
// window, the headless run, a simulated user) listens to StepChanged.
//
// Capture lengths are in seconds of the chip's own time: counted in its Active-mode report
// periods, so that a capture covers the same stretch of the module's life at any stream rate.

#include <array>
#include <cstdint>
#include <utility>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chip/LiveData.h"
#include "chip/StreamLayout.h"
#include "common/Listeners.h"
#include "tuning/TuningCapture.h"
#include "tuning/TuningProposal.h"
#include "tuning/TuningRules.h"

class TSession;

enum class TTuneStep {
  Ready,       // nothing measured yet
  Idle,        // keep the pad untouched
  Touch,       // sweep a finger over the whole pad
  Proposed,    // the proposal and its diff are there
  ProveIdle,   // after Apply: keep the pad untouched
  ProveTouch,  // sweep again
  Proven,      // no bit at rest, every channel touched
  ProofFailed, // the proof names the channels
  CannotTune,  // the measurements do not allow a proposal (Message says why)
};
const char* TuneStepName(TTuneStep Step);
// The thresholds that the Thresholds group's entries (Thr) and the per-channel touch-threshold
// bytes (Adjust, missing ones 0) hold.
TChipThresholds ChipThresholdsOf(std::span<const int> Thr, std::span<const int> Adjust);

// What the proof after Apply found.
struct TTuningProof {
  bool Passed = false;
  std::vector<int> FalseTouches;  // channels with prox or touch bits at rest
  std::vector<int> Missed;        // channels that never showed their touch bit in the sweep
  // Per channel: the lowest threshold (prox or touch clear) minus the noise peak, and the signal
  // minus the touch set threshold, in counts.
  std::array<std::optional<double>, kLiveChannels> ThresholdMargin{}, SignalMargin{};
  TIdleResult Idle;
  TTouchResult Touch;
};

class TTuner {
public:
  // What the captures read from every frame.
  static constexpr uint16_t kStreamOptions = kStrProx | kStrTouch | kStrReferences | kStrDeltas;

  explicit TTuner(TSession& Session);
  TTuner(const TTuner&) = delete;
  TTuner& operator=(const TTuner&) = delete;

  TTuningRules Rules;
  double IdleSeconds = 10;
  double TouchSeconds = 120;
  // A recording may stand in for the idle or the touch capture: its owner plays it into the
  // session's frame stream while the step asks for it and calls EndRecording at its end. The
  // capture then takes the recorded frames alone (the frames the session decodes while it
  // replays), up to this many (a recording's reports); 0: the capture is live. A disturbed idle
  // recording is not repeated: the tuning cannot go on.
  int IdleRecordedFrames = 0;
  int TouchRecordedFrames = 0;

  // Reads the chip's thresholds and starts the idle capture. While the session replays a
  // recording there is no chip: the thresholds are those of the recording's settings (the
  // settings model's). False with Error when the session does not stream or the thresholds
  // cannot be read.
  bool Start(std::string& Error);
  // Ends the step in progress: the touch capture with what it has, any other capture for nothing.
  void StopTouch();
  // The recording that stood in for Capture (Idle or Touch) has ended: that capture, when still
  // in progress, ends with what it has.
  void EndRecording(TTuneStep Capture);
  void Cancel();

  TTuneStep Step() const { return FStep; }
  const std::string& Message() const { return FMessage; }
  const TTuningCapture& Capture() const { return FCapture; }
  const TIdleResult& Idle() const { return FIdle; }
  const TTouchResult& Touch() const { return FTouch; }
  const TTuningProposal& Proposal() const { return FProposal; }
  const TChannelFlags& Active() const { return FActive; }
  // The channels in use as the session's settings hold them now (before a tuning starts).
  TChannelFlags ModuleChannels() const;
  void SetAccepted(size_t Row, bool Accepted);

  // Writes the accepted rows and reads them back; the first write keeps what the chip held for
  // Undo. False with Error (what was written is undone) when a write or the read-back fails or
  // the settings window holds changes of the same groups not yet applied.
  bool Apply(std::string& Error);
  bool Applied() const { return FApplied; }
  // Puts back what the chip held before the first write, and reads it back.
  bool Undo(std::string& Error);
  bool CanUndo() const { return FSnapshot.has_value(); }
  // The settings window's values (the applied thresholds among them) as a settings file.
  bool Save(const std::string& Path, std::string& Error) const;
  // After Apply: the idle run, then the sweep. False with Error when nothing was applied.
  bool Prove(std::string& Error);
  const TTuningProof& Proof() const { return FProof; }

  // What the chip's thresholds were when the tuning started, and are now as written.
  const TChipThresholds& ChipAtStart() const { return FChip; }
  TListeners<TTuneStep> StepChanged;
  // Progress of a capture, every few frames (for a window's maps).
  TListeners<> Progress;

private:
  int FramesFor(double Seconds) const;
  void Listen();
  bool ReadChip(TChipThresholds& Chip, std::array<int, 8>& Thr, std::array<int, kLiveChannels>& Adjust);
  bool Write(const std::array<int, 8>& Thr, const std::array<int, kLiveChannels>& Adjust, std::string& Error);
  void EnsureStream();
  void Enter(TTuneStep Step, const std::string& Message = {});
  void CaptureComplete();
  void StartIdle();
  void StartTouch(TTuningCapture::TTouchEnd End);
  void FinishProof();
  bool Recorded() const;

  TSession& FSession;
  TTuningCapture FCapture;
  TTuneStep FStep = TTuneStep::Ready;
  std::string FMessage;
  bool FRepeated = false;  // the idle capture was repeated once
  TChannelFlags FActive{};
  TChipThresholds FChip;
  std::array<int, 8> FChipThr{};
  TIdleResult FIdle;
  TTouchResult FTouch;
  TTuningProposal FProposal;
  bool FApplied = false;
  std::optional<std::pair<std::array<int, 8>, std::array<int, kLiveChannels>>> FSnapshot;
  TTuningProof FProof;
  int FProgressFrames = 0;
  TFrameSubscription FFrames;
};
