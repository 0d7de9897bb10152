/*
 * Runs a threshold tuning as a state machine over TTuneStep. Start reads the chip's thresholds, or
 * takes the replayed recording's thresholds from the settings model. It makes sure the stream
 * carries what the captures need, then starts the idle capture. Each capture subscribes to the
 * session's decoded frames through Listen and feeds a TTuningCapture, whose OnComplete calls
 * CaptureComplete. CaptureComplete chooses the next step: idle, then touch, then the proposal; in
 * a proof, idle, then touch, then FinishProof. Apply and Undo write the Thresholds and TouchThr
 * groups through the model and transfer, check them by a read-back, and snapshot the chip's
 * earlier values before the first write.
 */
#include "tuning/Tuner.h"

#include <algorithm>
#include <cmath>

#include "chip/StreamLayout.h"
#include "files/SettingsFile.h"
#include "logging/LogUnit.h"
#include "session/Session.h"

namespace {

constexpr int kProgressEvery = 25;  // frames between progress notices
constexpr double kSettleSeconds = 0.5;  // an idle capture starts this long after the pad was to be left
// Indexes into the Thresholds group's entries for prox, touch set and touch clear.
// ChipThresholdsOf reads only these three and Apply replaces only these three.
constexpr size_t kProxEntry = 2, kSetEntry = 4, kClearEntry = 5;

size_t At(int Channel) { return static_cast<size_t>(Channel); }

// Takes the low byte of the value as a two's-complement signed byte. 254 gives -2, 5 gives 5, and
// 0x1FE also gives -2.
int Signed(int Byte) { return static_cast<int8_t>(static_cast<uint8_t>(Byte)); }

}  // namespace

const char* TuneStepName(TTuneStep Step) {
  switch (Step) {
    case TTuneStep::Ready: return "ready";
    case TTuneStep::Idle: return "idle";
    case TTuneStep::Touch: return "touch";
    case TTuneStep::Proposed: return "proposed";
    case TTuneStep::ProveIdle: return "prove idle";
    case TTuneStep::ProveTouch: return "prove touch";
    case TTuneStep::Proven: return "proven";
    case TTuneStep::ProofFailed: return "proof failed";
    case TTuneStep::CannotTune: return "cannot tune";
  }
  // Reached only for a value outside the enum's named steps.
  return "";
}

// Thr must hold at least six entries, since index 5 is read. Adjust may be shorter or longer than
// TouchAdjust; only the shorter length is copied, each entry taken as a signed byte.
TChipThresholds ChipThresholdsOf(std::span<const int> Thr, std::span<const int> Adjust) {
  TChipThresholds Chip;
  Chip.Prox = Thr[kProxEntry];
  Chip.TouchSet = Thr[kSetEntry];
  Chip.TouchClear = Thr[kClearEntry];
  for (size_t c = 0; c < Chip.TouchAdjust.size() && c < Adjust.size(); ++c) Chip.TouchAdjust[c] = Signed(Adjust[c]);
  return Chip;
}

TTuner::TTuner(TSession& Session) : FSession(Session) {
  // Every capture completion, whether by frame count or by all channels done, reports here;
  // FCapture is a member, so it never outlives this.
  FCapture.OnComplete = [this] { CaptureComplete(); };
}

int TTuner::FramesFor(double Seconds) const {
  const std::span<const int> Timings = FSession.Settings().SettingsModel().Baseline(TSettingsGroup::Timings);
  // The Timings group's first two entries form a 16-bit report period in milliseconds, high byte
  // first. max(1, ...) keeps a zero period from dividing by zero. Example: entries 0 and 20 give
  // 20 ms, so 0.5 s is ceil(500 / 20) = 25 frames and 10 s is 500 frames.
  const int PeriodMs = std::max(1, (Timings[0] & 0xFF) << 8 | (Timings[1] & 0xFF));
  // Rounds up and never returns less than one frame, so even a zero-second capture waits for one
  // frame.
  return std::max(1, static_cast<int>(std::ceil(Seconds * 1000 / PeriodMs)));
}

// The thresholds the chip holds, as bytes (Thr: the Thresholds group's entries). A read that
// fails (a busy CT may time out while it stops a fast stream) is tried once more.
bool TTuner::ReadChip(TChipThresholds& Chip, std::array<int, 8>& Thr, std::array<int, kLiveChannels>& Adjust) {
  TSettingsTransfer& Transfer = FSession.Transfer;
  const auto Read = [&Transfer](TSettingsGroup Group, std::span<int> Entries) {
    // Each group read gets exactly two attempts; the || skips the second when the first succeeds.
    return Transfer.ReadGroupFromChip(Group, Entries) || Transfer.ReadGroupFromChip(Group, Entries);
  };
  // Chip is assigned only when both groups have been read.
  if (!Read(TSettingsGroup::Thresholds, Thr)) return false;
  if (!Read(TSettingsGroup::TouchThr, Adjust)) return false;
  Chip = ChipThresholdsOf(Thr, Adjust);
  return true;
}

// The captures need the deltas, references and bits in the stream.
void TTuner::EnsureStream() {
  TSettingsModel& Model = FSession.Settings().SettingsModel();
  // Nothing to do when the chip's setup already holds all four stream options and the model's
  // current setup equals it.
  if ((Model.FPrevSetup & kStreamOptions) == kStreamOptions && Model.FCurSetup == Model.FPrevSetup) return;
  // Adds the options while keeping the chip's other stream options, then makes the model's
  // controls the Streaming group's baseline.
  Model.SetStreamingSetup(Model.FPrevSetup | kStreamOptions);
  Model.TakeControlsAsBaseline(TSettingsGroup::Streaming);
  // When the stream cannot be stopped, nothing is sent to the chip.
  if (!FSession.Access.StopStreaming()) return;
  FSession.Settings().SetupStreaming();
  FSession.Access.RestartStreaming();
}

void TTuner::Enter(TTuneStep Step, const std::string& Message) {
  FStep = Step;
  FMessage = Message;
  StepChanged.Notify(Step);
}

bool TTuner::Start(std::string& Error) {
  // Drops any capture in progress first, so Start can be called again at any step.
  Cancel();
  const bool Replaying = FSession.Replaying();
  // A replay counts as streaming, whatever the session state is.
  if (!Replaying && FSession.State() != TSessionState::Running) {
    Error = "the session does not stream: press Start first";
    return false;
  }
  if (Replaying) {
    // The recording's settings, as the replay put them in the model.
    const TSettingsModel& Model = FSession.Settings().SettingsModel();
    const std::span<const int> Thr = Model.Baseline(TSettingsGroup::Thresholds);
    // Copies at most eight entries; a shorter baseline leaves the rest of FChipThr untouched.
    std::copy_n(Thr.begin(), std::min(Thr.size(), FChipThr.size()), FChipThr.begin());
    FChip = ChipThresholdsOf(FChipThr, Model.Baseline(TSettingsGroup::TouchThr));
  } else {
    std::array<int, kLiveChannels> Adjust{};
    if (!ReadChip(FChip, FChipThr, Adjust)) {
      Error = "the chip's thresholds could not be read";
      return false;
    }
    // The stream options are only changed for a live chip, and only after its thresholds were
    // read.
    EnsureStream();
  }
  // The active channels are fixed for the whole tuning, proof included; ModuleChannels gives the
  // current ones instead.
  FActive = ActiveChannels(FSession.Settings().SettingsModel().Grid);
  FRepeated = false;
  FApplied = false;  // Undo keeps what the chip held before the first write of any measurement
  FProposal = TTuningProposal{};
  FProof = TTuningProof{};
  FIdle = TIdleResult{};
  FTouch = TTouchResult{};
  StartIdle();
  return true;
}

TChannelFlags TTuner::ModuleChannels() const {
  return ActiveChannels(FSession.Settings().SettingsModel().Grid);
}

// A step whose frames a recording gives.
bool TTuner::Recorded() const {
  // Only the idle and touch steps can take a recording; the proof steps are always live.
  return (FStep == TTuneStep::Idle && IdleRecordedFrames > 0) || (FStep == TTuneStep::Touch && TouchRecordedFrames > 0);
}

// A recorded capture takes the frames the session replays, a live one those of the chip: while
// the owner switches the session's source, the other frames are not taken.
void TTuner::Listen() {
  FProgressFrames = 0;
  FFrames = FSession.Frames.Subscribe([this](const TDecodedFrame& Frame) {
    // A frame whose source, replayed or live, does not match the step's is skipped and not
    // counted. For example, a live frame that arrives while a touch step waits for its recording
    // is skipped.
    if (Recorded() != FSession.Replaying()) return;
    FCapture.TakeFrame(Frame.Live);
    // Counts every frame handed to the capture, including those it ignores while settling or after
    // completing, and notifies on every 25th.
    if (++FProgressFrames % kProgressEvery == 0) Progress.Notify();
  });
}

void TTuner::StartIdle() {
  // A proof is under way once a proposal has been applied, or when Prove has already set
  // ProveIdle. A proof idle capture never takes a recording.
  const bool Proof = FStep == TTuneStep::ProveIdle || FApplied;
  const bool FromRecording = !Proof && IdleRecordedFrames > 0;
  // A recording was made with the pad left: nothing to leave out.
  if (FromRecording)
    FCapture.StartIdle(IdleRecordedFrames, FActive, 0);
  else
    FCapture.StartIdle(FramesFor(IdleSeconds), FActive, FramesFor(kSettleSeconds));
  FStep = Proof ? TTuneStep::ProveIdle : TTuneStep::Idle;
  Listen();
  Enter(FStep, FromRecording ? "The idle capture takes the recording." : "Keep the pad untouched.");
}

void TTuner::StartTouch(TTuningCapture::TTouchEnd End) {
  // Only the first sweep ends on EverySignal. Any other end marks the proof sweep, which measures
  // noise against the proof's own idle result.
  const bool Proof = End != TTuningCapture::TTouchEnd::EverySignal;
  const TIdleResult& Noise = Proof ? FProof.Idle : FIdle;
  const bool FromRecording = !Proof && TouchRecordedFrames > 0;
  FCapture.StartTouch(FromRecording ? TouchRecordedFrames : FramesFor(TouchSeconds), FActive, Noise, Rules, End);
  FStep = Proof ? TTuneStep::ProveTouch : TTuneStep::Touch;
  Listen();
  Enter(FStep, FromRecording ? "The touch capture takes the recording."
                             : "Sweep a finger over the whole pad, row by row.");
}

void TTuner::StopTouch() {
  // Ignored outside the two touch steps; an idle capture cannot be cut short here.
  if (FStep != TTuneStep::Touch && FStep != TTuneStep::ProveTouch) return;
  CaptureComplete();
}

void TTuner::EndRecording(TTuneStep Capture) {
  // Acts only while that capture is the current step, fed by a recording and not yet complete, so
  // a late or repeated call does nothing.
  if (FStep != Capture || !Recorded() || FCapture.Complete()) return;
  // A recording that gave the capture no frame ends the tuning instead of building results from
  // nothing.
  if (FCapture.Frames() == 0) {
    FFrames.Reset();
    Enter(TTuneStep::CannotTune, std::string("The ") + (FStep == TTuneStep::Idle ? "idle" : "touch") +
                                     " recording holds no frame the tuning can take.");
    return;
  }
  CaptureComplete();
}

void TTuner::Cancel() {
  // Unsubscribes first, so no frame reaches the capture after the step changes. Steps other than
  // the four capture steps keep their state.
  FFrames.Reset();
  if (FStep == TTuneStep::Idle || FStep == TTuneStep::Touch) Enter(TTuneStep::Ready);
  // Cancelling a proof falls back to Proposed, keeping the proposal and what Apply wrote.
  if (FStep == TTuneStep::ProveIdle || FStep == TTuneStep::ProveTouch) Enter(TTuneStep::Proposed);
}

void TTuner::CaptureComplete() {
  // Unsubscribes before the next step is chosen; StartIdle and StartTouch subscribe again through
  // Listen.
  FFrames.Reset();
  switch (FStep) {
    case TTuneStep::Idle:
    case TTuneStep::ProveIdle: {
      const TIdleResult Result = FCapture.IdleResult();
      if (Result.Disturbed) {
        // A disturbed recording is not repeated, since replaying it would give the same frames.
        if (FStep == TTuneStep::Idle && IdleRecordedFrames > 0) {
          Enter(TTuneStep::CannotTune, "The idle recording is disturbed (a finger near " +
                                           ChannelName(Result.DisturbedChannel) +
                                           "): record it again with the pad untouched.");
          return;
        }
        // A live idle capture is repeated once. A second disturbance ends a first tuning in
        // CannotTune and a proof in ProofFailed.
        if (FRepeated) {
          Enter(FStep == TTuneStep::Idle ? TTuneStep::CannotTune : TTuneStep::ProofFailed,
                "The idle capture was disturbed twice (a finger near " + ChannelName(Result.DisturbedChannel) +
                    "): keep the pad untouched.");
          return;
        }
        FRepeated = true;
        StartIdle();
        return;
      }
      // Cleared so that the proof's idle capture gets its own repeat.
      FRepeated = false;
      if (FStep == TTuneStep::Idle) {
        FIdle = Result;
        StartTouch(TTuningCapture::TTouchEnd::EverySignal);
      } else {
        FProof.Idle = Result;
        StartTouch(TTuningCapture::TTouchEnd::EveryTouchBit);
      }
      return;
    }
    case TTuneStep::Touch: {
      FTouch = FCapture.TouchResult();
      FProposal = ProposeThresholds(FIdle, FTouch, FChip, FActive, Rules);
      if (!FProposal.CanTune) {
        std::string Why = "Nothing to propose";
        // Problems "a" and "b" give "Nothing to propose: a: b."
        for (const std::string& Problem : FProposal.Problems) Why += ": " + Problem;
        Enter(TTuneStep::CannotTune, Why + ".");
        return;
      }
      Enter(TTuneStep::Proposed);
      return;
    }
    case TTuneStep::ProveTouch:
      FProof.Touch = FCapture.TouchResult();
      FinishProof();
      return;
    default: return;
  }
}

void TTuner::FinishProof() {
  // The margins are measured against the thresholds that the accepted rows give, which are those
  // that Apply wrote.
  const TChipThresholds Applied = AcceptedThresholds(FProposal);
  FProof.FalseTouches.clear();
  FProof.Missed.clear();
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!FActive[At(c)]) continue;
    const TIdleChannel& Rest = FProof.Idle.Channels[At(c)];
    // A channel fails at rest when any prox or touch bit showed in the proof idle capture. It is
    // missed when the sweep never set its touch bit.
    if (Rest.ProxFrames > 0 || Rest.TouchFrames > 0) FProof.FalseTouches.push_back(c);
    if (FProof.Touch.Channels[At(c)].TouchBitFrames == 0) FProof.Missed.push_back(c);
    const TTunedChannel& Ch = FProposal.Channels[At(c)];
    // Both gains are needed for the margins; a channel lacking either keeps empty margins.
    if (!Ch.SetGain || !Ch.ClearGain) continue;
    // Each per-channel threshold is the global one plus the channel's signed adjustment, clamped
    // to 1..255, then scaled by its gain. Example: set 40 and adjustment -5 give 35 times SetGain.
    const double On = *Ch.SetGain * std::clamp(Applied.TouchSet + Applied.TouchAdjust[At(c)], 1, 255);
    double Lowest = *Ch.ClearGain * std::clamp(Applied.TouchClear + Applied.TouchAdjust[At(c)], 1, 255);
    // The prox threshold is taken as the lowest when its scaled value is below the scaled clear
    // threshold.
    if (FProposal.ProxGain) Lowest = std::min(Lowest, *FProposal.ProxGain * Applied.Prox);
    FProof.ThresholdMargin[At(c)] = Lowest - Rest.NoisePeak();
    if (Ch.Signal) FProof.SignalMargin[At(c)] = *Ch.Signal - On;
  }
  // The margins do not decide the result; only the false touches and missed channels do.
  FProof.Passed = FProof.FalseTouches.empty() && FProof.Missed.empty();
  std::string Text;
  auto List = [](const std::vector<int>& Channels) {
    std::string Names;
    for (int c : Channels) Names += (Names.empty() ? "" : ", ") + ChannelName(c);
    return Names;
  };
  if (!FProof.FalseTouches.empty()) Text += "Bits at rest on " + List(FProof.FalseTouches) + ". ";
  if (!FProof.Missed.empty()) Text += "No touch on " + List(FProof.Missed) + ".";
  Enter(FProof.Passed ? TTuneStep::Proven : TTuneStep::ProofFailed, FProof.Passed ? "Proven." : Text);
}

void TTuner::SetAccepted(size_t Row, bool Accepted) {
  // A row outside the diff is ignored.
  if (Row < FProposal.Diff.size()) FProposal.Diff[Row].Accepted = Accepted;
}

// The two groups through the model and the transfer, as the settings window's Apply writes them,
// then read back.
bool TTuner::Write(const std::array<int, 8>& Thr, const std::array<int, kLiveChannels>& Adjust, std::string& Error) {
  TSettingsModel& Model = FSession.Settings().SettingsModel();
  TSettingsTransfer& Transfer = FSession.Transfer;
  // Thresholds is written and accepted before TouchThr is set. If TouchThr then fails, the new
  // Thresholds is already on the chip and in the model's baseline.
  Model.SetThrValues(Thr);
  if (!Transfer.WriteAllThr()) {
    // A failed write reverts the model's group, so it keeps no pending change.
    Model.RevertGroup(TSettingsGroup::Thresholds);
    Error = "the thresholds could not be written";
    return false;
  }
  Model.AcceptGroup(TSettingsGroup::Thresholds);
  Model.SetTThrValues(Adjust);
  if (!Transfer.WriteAllTThr()) {
    Model.RevertGroup(TSettingsGroup::TouchThr);
    Error = "the touch-threshold adjustments could not be written";
    return false;
  }
  Model.AcceptGroup(TSettingsGroup::TouchThr);
  TChipThresholds Back;
  std::array<int, 8> BackThr{};
  std::array<int, kLiveChannels> BackAdjust{};
  if (!ReadChip(Back, BackThr, BackAdjust)) {
    Error = "the thresholds could not be read back";
    return false;
  }
  for (size_t i = 0; i < Thr.size(); ++i)
    if ((Thr[i] & 0xFF) != BackThr[i]) {
      Error = "the thresholds read back differ from those written";
      return false;
    }
  for (size_t i = 0; i < Adjust.size(); ++i)
    if ((Adjust[i] & 0xFF) != BackAdjust[i]) {
      Error = "the touch-threshold adjustments read back differ from those written (" + ChannelName(static_cast<int>(i)) + ")";
      return false;
    }
  return true;
}

bool TTuner::Apply(std::string& Error) {
  if (FSession.Replaying()) {
    Error = "a recording has no chip to write to";
    return false;
  }
  if (FStep != TTuneStep::Proposed && FStep != TTuneStep::Proven && FStep != TTuneStep::ProofFailed) {
    Error = "there is no proposal to apply";
    return false;
  }
  TSettingsModel& Model = FSession.Settings().SettingsModel();
  // Apply writes through the same two model groups, so it refuses while they hold pending edits.
  if (Model.IsChanged(TSettingsGroup::Thresholds) || Model.IsChanged(TSettingsGroup::TouchThr)) {
    Error = "the settings window has thresholds not yet applied: apply or undo them first";
    return false;
  }
  // The chip is read only before the first write. Later Applies keep this snapshot, so Undo
  // returns to the chip as it was before the tuning wrote anything.
  if (!FSnapshot) {
    std::array<int, 8> Thr{};
    std::array<int, kLiveChannels> Adjust{};
    TChipThresholds Now;
    if (!ReadChip(Now, Thr, Adjust)) {
      Error = "the chip's thresholds could not be read before the write";
      return false;
    }
    FSnapshot.emplace(Thr, Adjust);
  }
  const TChipThresholds Wanted = AcceptedThresholds(FProposal);
  std::array<int, 8> Thr{};
  const std::span<const int> Chip = Model.Baseline(TSettingsGroup::Thresholds);
  // Starts from the model's baseline for the group, so the five other entries are written back
  // unchanged.
  std::copy_n(Chip.begin(), Thr.size(), Thr.begin());
  Thr[kProxEntry] = Wanted.Prox;
  Thr[kSetEntry] = Wanted.TouchSet;
  Thr[kClearEntry] = Wanted.TouchClear;
  std::array<int, kLiveChannels> Adjust{};
  const std::span<const int> ChipAdjust = Model.Baseline(TSettingsGroup::TouchThr);
  // Inactive channels keep their baseline adjustment, taken as a signed byte.
  for (int c = 0; c < kLiveChannels; ++c)
    Adjust[At(c)] = FActive[At(c)] ? Wanted.TouchAdjust[At(c)] : Signed(ChipAdjust[At(c)]);
  if (!Write(Thr, Adjust, Error)) {
    std::string UndoError;
    // Writes the snapshot back. Undo's own error is dropped, so Error keeps the first failure.
    Undo(UndoError);
    return false;
  }
  FApplied = true;
  // Applying again after a proof returns to Proposed, so the new values need a proof of their own.
  if (FStep != TTuneStep::Proposed) Enter(TTuneStep::Proposed);
  return true;
}

bool TTuner::Undo(std::string& Error) {
  if (!FSnapshot) {
    Error = "nothing was written";
    return false;
  }
  // A failed write keeps the snapshot, so Undo can be tried again.
  if (!Write(FSnapshot->first, FSnapshot->second, Error)) return false;
  FApplied = false;
  FSnapshot.reset();
  if (FStep == TTuneStep::Proven || FStep == TTuneStep::ProofFailed) Enter(TTuneStep::Proposed);
  return true;
}

bool TTuner::Save(const std::string& Path, std::string& Error) const {
  // Saves the model, not the chip; after Apply, the model's baselines hold what was written.
  return WriteGroupSettingsFile(Path, FSession.Settings().SettingsModel(), Error);
}

bool TTuner::Prove(std::string& Error) {
  if (!FApplied) {
    Error = "apply the proposal before proving it";
    return false;
  }
  FProof = TTuningProof{};
  FRepeated = false;
  // Set before StartIdle, which reads FStep to make this a live proof capture.
  FStep = TTuneStep::ProveIdle;
  StartIdle();
  return true;
}
