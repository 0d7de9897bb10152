#pragma once
// The two captures of a tuning, as a listener of the session's decoded frames:
//   - idle (the pad untouched): per channel the noise of the delta (peak to peak, RMS, its
//     largest excursion), the reference, and the prox and touch bits that noise alone set. A
//     capture is disturbed when, after its first tenth, a channel and a neighbour both rise far
//     above their own noise for several frames running, as under a finger;
//   - touch (a finger sweeps the pad): per frame the channel under the centre of the touch (the
//     delta-weighted centre of the 5 x 5 channels around the strongest one) is the touched one;
//     its signal is a high percentile of its deltas while it is. It ends once every active
//     channel has its signal (or, for a proof, has shown its touch bit), or after its frames.
// Both watch, per channel, the deltas at which the prox and touch bits switch and at which they
// did not (TSwitchBracket): the measured thresholds.
//
// The capture's storage is allocated once, when it is made; taking a frame allocates nothing.

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "chip/FrameStream.h"
#include "chip/LiveData.h"
#include "tuning/TuningRules.h"

using TChannelFlags = std::array<bool, kLiveChannels>;

// The Tx rows and Rx columns that the channels in use span (0 x 0 when none is).
struct TChannelSpan {
  int Rows = 0;
  int Columns = 0;
};
TChannelSpan SpanOf(const TChannelFlags& Active);

// Where one output of a channel switches, bracketed by the frames: the threshold lies above
// Below and at or under AtOrAbove.
struct TSwitchBracket {
  int Below = INT_MIN;      // the largest delta at which the output did not switch
  int AtOrAbove = INT_MAX;  // the smallest delta at which it did
  void Stayed(int Delta) { Below = Delta > Below ? Delta : Below; }
  void Switched(int Delta) { AtOrAbove = Delta < AtOrAbove ? Delta : AtOrAbove; }
  bool Seen() const { return AtOrAbove != INT_MAX; }
  // The middle of the whole deltas the bracket leaves; the smallest delta that switched when the
  // frames contradict each other (a debounce or hysteresis the bits do not show).
  std::optional<double> Threshold() const;
  void Merge(const TSwitchBracket& Other);
};

// Prox on; touch on (from out of touch); touch off (the clear threshold: a touching channel
// stays in touch at or above it).
struct TChannelSwitches {
  TSwitchBracket Prox, TouchOn, TouchOff;
  void Merge(const TChannelSwitches& Other);
};
using TSwitchMap = std::array<TChannelSwitches, kLiveChannels>;

struct TIdleChannel {
  int Frames = 0;
  double MeanDelta = 0;
  double Rms = 0;  // of the delta about its mean
  int MinDelta = 0, MaxDelta = 0;
  double MeanReference = 0;
  int ProxFrames = 0;   // frames with the prox bit set
  int TouchFrames = 0;  // ... the touch bit
  int PeakToPeak() const { return MaxDelta - MinDelta; }
  // The largest excursion of the delta from 0 either way.
  int NoisePeak() const { return MaxDelta > -MinDelta ? MaxDelta : -MinDelta; }
};

struct TIdleResult {
  std::array<TIdleChannel, kLiveChannels> Channels{};
  int Frames = 0;
  bool Disturbed = false;
  int DisturbedChannel = -1;
  TSwitchMap Switches{};
};

struct TTouchChannel {
  int TouchedFrames = 0;       // frames in which it was the touched one
  std::optional<int> Signal;   // once touched for the rules' minimum of frames
  int TouchBitFrames = 0;      // frames with its touch bit set
  int ProxBitFrames = 0;
  int MaxDelta = 0;
};

struct TTouchResult {
  std::array<TTouchChannel, kLiveChannels> Channels{};
  int Frames = 0;
  TSwitchMap Switches{};
};

class TTuningCapture {
public:
  static constexpr int kHistogramBins = 4096;  // a delta of 4095 or more counts in the last bin
  static constexpr int kSustainedFrames = 5;   // a disturbance lasts this long
  static constexpr int kDisturbFloor = 10;     // ... and rises this far above 4 x the noise

  enum class TKind { None, Idle, Touch };
  // What ends a touch capture before its frames are through.
  enum class TTouchEnd { EverySignal, EveryTouchBit };

  TTuningCapture();
  TTuningCapture(const TTuningCapture&) = delete;
  TTuningCapture& operator=(const TTuningCapture&) = delete;

  // An idle capture of Frames frames over the Active channels, after Settle frames left out
  // (the finger that was just asked to leave, frames already on their way).
  void StartIdle(int Frames, const TChannelFlags& Active, int Settle = 0);
  // A touch capture of at most Frames frames; Idle gives each channel's noise.
  void StartTouch(int Frames, const TChannelFlags& Active, const TIdleResult& Idle, const TTuningRules& Rules,
                  TTouchEnd End);
  // Takes the frames of Stream from now on; Stop ends that (the figures stay).
  void Listen(TFrameStream& Stream);
  void Stop() { FSubscription.Reset(); }

  void TakeFrame(const TLiveData& Live);
  TKind Kind() const { return FKind; }
  bool Complete() const { return FComplete; }
  int Frames() const { return FFrames; }
  int FramesWanted() const { return FFramesWanted; }
  // Touch capture: active channels with a signal (or a touch bit, for a proof) so far.
  int ChannelsDone() const { return FChannelsDone; }
  int ActiveCount() const { return FActiveCount; }
  bool ChannelDone(int Channel) const { return FDone[static_cast<size_t>(Channel)]; }
  // Called once, from TakeFrame, when the capture is complete.
  std::function<void()> OnComplete;

  TIdleResult IdleResult() const;
  TTouchResult TouchResult() const;

private:
  struct TIdleAccumulator {
    int64_t Sum = 0;
    int64_t SumSquares = 0;
    int Min = INT_MAX, Max = INT_MIN;
    int64_t ReferenceSum = 0;
    int Prox = 0, Touch = 0;
    int CalibrationMin = INT_MAX, CalibrationMax = INT_MIN;
  };
  void Begin(TKind Kind, int Frames, const TChannelFlags& Active);
  void WatchSwitches(const TLiveData& Live);
  void TakeIdle(const TLiveData& Live);
  void TakeTouch(const TLiveData& Live);
  bool Raised(const TLiveData& Live, int Channel) const;
  int Percentile(int Channel, double Share) const;
  void MarkDone(int Channel);
  void Finish();

  TFrameSubscription FSubscription;
  TKind FKind = TKind::None;
  TTouchEnd FEnd = TTouchEnd::EverySignal;
  TChannelFlags FActive{};
  int FActiveCount = 0;
  int FFramesWanted = 0;
  int FFrames = 0;
  int FSettle = 0;
  bool FComplete = false;
  bool FHavePrevious = false;
  TChannelFlags FPrevTouch{};
  TSwitchMap FSwitches{};

  std::array<TIdleAccumulator, kLiveChannels> FIdle{};
  int FCalibrationFrames = 0;
  std::array<int, kLiveChannels> FDisturbLevel{};
  int FRaisedRun = 0;
  bool FDisturbed = false;
  int FDisturbedChannel = -1;

  TTuningRules FRules;
  std::array<int, kLiveChannels> FNoisePeak{};     // from the idle capture
  std::array<int, kLiveChannels> FFingerLevel{};   // a finger's delta rises above this
  std::array<int, kLiveChannels> FTouched{};
  std::array<int, kLiveChannels> FTouchBits{};
  std::array<int, kLiveChannels> FProxBits{};
  std::array<int, kLiveChannels> FMaxDelta{};
  TChannelFlags FDone{};
  int FChannelsDone = 0;
  std::vector<uint32_t> FHistogram;  // kHistogramBins per channel
};
