/*
 * Builds the statistics of one idle capture or one touch capture from decoded frames. Begin resets
 * what both kinds share, then StartIdle or StartTouch sets up the kind's own state. TakeFrame
 * skips settle frames, updates the switch brackets and the kind's accumulator, and calls Finish,
 * which calls OnComplete. Finish runs once enough frames are taken, or once MarkDone has seen
 * every active channel. An idle capture also calibrates a per-channel disturbance level from its
 * first frames and flags a finger held on neighbouring channels. IdleResult and TouchResult turn
 * the accumulators into results; for the other kind they give only the frame count and switches.
 */
#include "tuning/TuningCapture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWindow = 2;  // the touch centre is taken over the 5 x 5 channels around the strongest

size_t At(int Channel) { return static_cast<size_t>(Channel); }

}  // namespace

std::optional<double> TSwitchBracket::Threshold() const {
  if (!Seen()) return std::nullopt;
  // With no Below seen, or brackets crossed by noise, the lowest switching delta is the answer.
  // Otherwise the midpoint of Below + 1 and AtOrAbove: Below 30 and AtOrAbove 36 give (31 + 36) /
  // 2 = 33.5.
  if (Below == INT_MIN || Below >= AtOrAbove) return AtOrAbove;
  return (static_cast<double>(Below) + 1 + AtOrAbove) / 2;
}

void TSwitchBracket::Merge(const TSwitchBracket& Other) {
  // Keeps the tighter bound on each side: the higher Below and the lower AtOrAbove.
  Below = std::max(Below, Other.Below);
  AtOrAbove = std::min(AtOrAbove, Other.AtOrAbove);
}

void TChannelSwitches::Merge(const TChannelSwitches& Other) {
  Prox.Merge(Other.Prox);
  TouchOn.Merge(Other.TouchOn);
  TouchOff.Merge(Other.TouchOff);
}

// Rows and Columns reach the last row and column holding an active channel; they are not counts of
// active channels. With 8 columns, channels 0 and 10 give 2 rows and 3 columns.
TChannelSpan SpanOf(const TChannelFlags& Active) {
  TChannelSpan Span;
  for (int c = 0; c < kLiveChannels; ++c)
    if (Active[static_cast<size_t>(c)]) {
      Span.Rows = std::max(Span.Rows, c / kLiveColumns + 1);
      Span.Columns = std::max(Span.Columns, c % kLiveColumns + 1);
    }
  return Span;
}

// One row of kHistogramBins bins per channel, indexed as channel * kHistogramBins + delta.
TTuningCapture::TTuningCapture() : FHistogram(static_cast<size_t>(kLiveChannels) * kHistogramBins, 0) {}

void TTuningCapture::Listen(TFrameStream& Stream) {
  // Feeds every decoded frame of Stream; the subscription lasts as long as FSubscription holds it.
  FSubscription = Stream.Subscribe([this](const TDecodedFrame& Frame) { TakeFrame(Frame.Live); });
}

void TTuningCapture::Begin(TKind Kind, int Frames, const TChannelFlags& Active) {
  FKind = Kind;
  FActive = Active;
  FActiveCount = static_cast<int>(std::count(Active.begin(), Active.end(), true));
  // At least one frame, so a zero or negative request completes after one taken frame.
  FFramesWanted = std::max(1, Frames);
  FFrames = 0;
  FComplete = false;
  FSettle = 0;
  FHavePrevious = false;
  FPrevTouch = {};
  FSwitches = {};
}

void TTuningCapture::StartIdle(int Frames, const TChannelFlags& Active, int Settle) {
  Begin(TKind::Idle, Frames, Active);
  FSettle = std::max(0, Settle);
  FIdle = {};
  // A tenth of the wanted frames, but at least 20: 500 wanted gives 50, and 100 gives 20. It
  // depends on Begin having set FFramesWanted.
  FCalibrationFrames = std::max(20, FFramesWanted / 10);
  // INT_MAX keeps Raised false until calibration sets the levels.
  FDisturbLevel.fill(INT_MAX);
  FRaisedRun = 0;
  FDisturbed = false;
  FDisturbedChannel = -1;
}

void TTuningCapture::StartTouch(int Frames, const TChannelFlags& Active, const TIdleResult& Idle,
                                const TTuningRules& Rules, TTouchEnd End) {
  Begin(TKind::Touch, Frames, Active);
  FEnd = End;
  FRules = Rules;
  for (int c = 0; c < kLiveChannels; ++c) {
    const TIdleChannel& Noise = Idle.Channels[At(c)];
    FNoisePeak[At(c)] = Noise.NoisePeak();
    // A finger needs twice the idle noise peak, but never less than kDisturbFloor.
    FFingerLevel[At(c)] = std::max(2 * Noise.NoisePeak(), kDisturbFloor);
  }
  FTouched = {};
  FTouchBits = {};
  FProxBits = {};
  // INT_MIN marks a channel whose delta was never seen.
  FMaxDelta.fill(INT_MIN);
  FDone = {};
  FChannelsDone = 0;
  std::fill(FHistogram.begin(), FHistogram.end(), 0u);
}

void TTuningCapture::TakeFrame(const TLiveData& Live) {
  // Frames before any Start call or after completion are ignored.
  if (FKind == TKind::None || FComplete) return;
  if (FSettle > 0) {
    // Settle frames count neither toward the wanted frames nor toward the switches.
    --FSettle;
    return;
  }
  ++FFrames;
  WatchSwitches(Live);
  if (FKind == TKind::Idle)
    TakeIdle(Live);
  else
    TakeTouch(Live);
  // The frame count finishes the capture only if MarkDone has not already done so.
  if (!FComplete && FFrames >= FFramesWanted) Finish();
}

void TTuningCapture::Finish() {
  FComplete = true;
  if (OnComplete) OnComplete();
}

// The bits of this frame against the deltas of this frame; touch on or off by the state before.
void TTuningCapture::WatchSwitches(const TLiveData& Live) {
  // The prox brackets need no history. The touch brackets compare with the previous frame's bit,
  // so the first frame only records it.
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!FActive[At(c)]) continue;
    const int Delta = Live.FCurrentDeltas[At(c)];
    TChannelSwitches& S = FSwitches[At(c)];
    if (Live.FProxBools[At(c)])
      S.Prox.Switched(Delta);
    else
      S.Prox.Stayed(Delta);
    const bool Touch = Live.FTouchBools[At(c)];
    if (FHavePrevious) {
      // A channel that was touching feeds TouchOff and any other feeds TouchOn. For TouchOff,
      // dropping out of touch counts as Stayed, meaning below the clear threshold.
      TSwitchBracket& Bracket = FPrevTouch[At(c)] ? S.TouchOff : S.TouchOn;
      // Off: a touching channel that stays is at or above the clear threshold.
      if (FPrevTouch[At(c)] == Touch)
        FPrevTouch[At(c)] ? Bracket.Switched(Delta) : Bracket.Stayed(Delta);
      else
        FPrevTouch[At(c)] ? Bracket.Stayed(Delta) : Bracket.Switched(Delta);
    }
    FPrevTouch[At(c)] = Touch;
  }
  FHavePrevious = true;
}

// A channel far above its own noise (known once the first frames have shown it).
bool TTuningCapture::Raised(const TLiveData& Live, int Channel) const {
  return FActive[At(Channel)] && Live.FCurrentDeltas[At(Channel)] > FDisturbLevel[At(Channel)];
}

void TTuningCapture::TakeIdle(const TLiveData& Live) {
  // The first FCalibrationFrames taken frames both accumulate and calibrate; disturbance is judged
  // only after them.
  const bool Calibrating = FFrames <= FCalibrationFrames;
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!FActive[At(c)]) continue;
    TIdleAccumulator& A = FIdle[At(c)];
    const int Delta = Live.FCurrentDeltas[At(c)];
    A.Sum += Delta;
    A.SumSquares += static_cast<int64_t>(Delta) * Delta;
    A.Min = std::min(A.Min, Delta);
    A.Max = std::max(A.Max, Delta);
    A.ReferenceSum += Live.FCurrentLTAs[At(c)];
    A.Prox += Live.FProxBools[At(c)] ? 1 : 0;
    A.Touch += Live.FTouchBools[At(c)] ? 1 : 0;
    if (Calibrating) {
      A.CalibrationMin = std::min(A.CalibrationMin, Delta);
      A.CalibrationMax = std::max(A.CalibrationMax, Delta);
    }
  }
  if (Calibrating) {
    if (FFrames == FCalibrationFrames)
      for (int c = 0; c < kLiveChannels; ++c) {
        const TIdleAccumulator& A = FIdle[At(c)];
        // Four times the calibration spread plus the floor: a min of -3 and a max of 5 give 4 * 8
        // + kDisturbFloor.
        if (FActive[At(c)]) FDisturbLevel[At(c)] = 4 * (A.CalibrationMax - A.CalibrationMin) + kDisturbFloor;
      }
    return;
  }
  // A finger: a channel and one of its neighbours far above their noise, frame after frame.
  int RaisedChannel = -1;
  // Takes the lowest-numbered raised channel that has a raised channel among its up to eight
  // neighbours, and stops at the first such channel.
  for (int c = 0; c < kLiveChannels && RaisedChannel < 0; ++c) {
    if (!Raised(Live, c)) continue;
    const int Row = c / kLiveColumns, Column = c % kLiveColumns;
    for (int r = std::max(0, Row - 1); r <= std::min(kLiveRows - 1, Row + 1) && RaisedChannel < 0; ++r)
      for (int k = std::max(0, Column - 1); k <= std::min(kLiveColumns - 1, Column + 1); ++k)
        if ((r != Row || k != Column) && Raised(Live, r * kLiveColumns + k)) {
          RaisedChannel = c;
          break;
        }
  }
  // Any frame without such a pair restarts the run.
  FRaisedRun = RaisedChannel < 0 ? 0 : FRaisedRun + 1;
  // Only the first sustained disturbance is kept; the capture still runs to its frame count.
  if (FRaisedRun >= kSustainedFrames && !FDisturbed) {
    FDisturbed = true;
    FDisturbedChannel = RaisedChannel;
  }
}

void TTuningCapture::MarkDone(int Channel) {
  // Each channel counts once, so repeated touches cannot finish the capture early.
  if (FComplete || FDone[At(Channel)]) return;
  FDone[At(Channel)] = true;
  if (++FChannelsDone >= FActiveCount) Finish();
}

void TTuningCapture::TakeTouch(const TLiveData& Live) {
  int Strongest = -1;
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!FActive[At(c)]) continue;
    const int Delta = Live.FCurrentDeltas[At(c)];
    FMaxDelta[At(c)] = std::max(FMaxDelta[At(c)], Delta);
    if (Live.FTouchBools[At(c)]) {
      ++FTouchBits[At(c)];
      // In the proof sweep, a channel is done at its first touch bit.
      if (FEnd == TTouchEnd::EveryTouchBit) MarkDone(c);
    }
    FProxBits[At(c)] += Live.FProxBools[At(c)] ? 1 : 0;
    // On equal deltas the lower channel stays the strongest.
    if (Strongest < 0 || Delta > Live.FCurrentDeltas[At(Strongest)]) Strongest = c;
  }
  // The centre is only taken while the strongest delta exceeds that channel's finger level, and
  // not once MarkDone has finished the capture.
  if (FComplete || Strongest < 0 || Live.FCurrentDeltas[At(Strongest)] <= FFingerLevel[At(Strongest)]) return;
  // The centre of the touch, weighted by each channel's delta above its noise.
  const int Row = Strongest / kLiveColumns, Column = Strongest % kLiveColumns;
  double Weight = 0, RowSum = 0, ColumnSum = 0;
  for (int r = std::max(0, Row - kWindow); r <= std::min(kLiveRows - 1, Row + kWindow); ++r)
    for (int k = std::max(0, Column - kWindow); k <= std::min(kLiveColumns - 1, Column + kWindow); ++k) {
      const int c = r * kLiveColumns + k;
      if (!FActive[At(c)]) continue;
      // A channel at or below its noise peak weighs nothing.
      const double W = std::max(0, Live.FCurrentDeltas[At(c)] - FNoisePeak[At(c)]);
      Weight += W;
      RowSum += W * r;
      ColumnSum += W * k;
    }
  if (Weight <= 0) return;
  // Rounds the weighted row and column: weights 30 at row 2 and 10 at row 3 give 2.25, so row 2.
  const int Touched = static_cast<int>(std::lround(RowSum / Weight)) * kLiveColumns +
                      static_cast<int>(std::lround(ColumnSum / Weight));
  if (Touched < 0 || Touched >= kLiveChannels || !FActive[At(Touched)]) return;
  // Bins the centre channel's delta, not the strongest channel's, clamped into the histogram's
  // range.
  const int Bin = std::clamp<int>(Live.FCurrentDeltas[At(Touched)], 0, kHistogramBins - 1);
  ++FHistogram[At(Touched) * kHistogramBins + static_cast<size_t>(Bin)];
  // In the first sweep, a channel is done after MinTouchedFrames frames with the centre on it.
  if (++FTouched[At(Touched)] >= FRules.MinTouchedFrames && FEnd == TTouchEnd::EverySignal) MarkDone(Touched);
}

int TTuningCapture::Percentile(int Channel, double Share) const {
  const int Count = FTouched[At(Channel)];
  // Returns the lowest bin whose cumulative count reaches ceil(Share * Count), and at least 1.
  // With 10 touched frames and Share 0.9, that is the bin of the 9th smallest delta.
  const auto Rank = static_cast<int64_t>(std::ceil(Share * Count));
  int64_t Seen = 0;
  const uint32_t* Bins = FHistogram.data() + At(Channel) * kHistogramBins;
  for (int b = 0; b < kHistogramBins; ++b) {
    Seen += Bins[b];
    if (Seen >= std::max<int64_t>(Rank, 1)) return b;
  }
  // Reached when the channel has no touched frame.
  return kHistogramBins - 1;
}

TIdleResult TTuningCapture::IdleResult() const {
  TIdleResult Result;
  Result.Frames = FFrames;
  Result.Disturbed = FDisturbed;
  Result.DisturbedChannel = FDisturbedChannel;
  Result.Switches = FSwitches;
  // With another kind or no frames, only the counts and flags are set, so the divisions below
  // never see zero frames.
  if (FKind != TKind::Idle || FFrames == 0) return Result;
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!FActive[At(c)]) continue;
    const TIdleAccumulator& A = FIdle[At(c)];
    TIdleChannel& C = Result.Channels[At(c)];
    C.Frames = FFrames;
    C.MeanDelta = static_cast<double>(A.Sum) / FFrames;
    // The variance is the mean of squares minus the squared mean, floored at zero against rounding
    // below zero.
    C.Rms = std::sqrt(std::max(0.0, static_cast<double>(A.SumSquares) / FFrames - C.MeanDelta * C.MeanDelta));
    C.MinDelta = A.Min;
    C.MaxDelta = A.Max;
    C.MeanReference = static_cast<double>(A.ReferenceSum) / FFrames;
    C.ProxFrames = A.Prox;
    C.TouchFrames = A.Touch;
  }
  return Result;
}

TTouchResult TTuningCapture::TouchResult() const {
  TTouchResult Result;
  Result.Frames = FFrames;
  Result.Switches = FSwitches;
  if (FKind != TKind::Touch) return Result;
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!FActive[At(c)]) continue;
    TTouchChannel& C = Result.Channels[At(c)];
    C.TouchedFrames = FTouched[At(c)];
    C.TouchBitFrames = FTouchBits[At(c)];
    C.ProxBitFrames = FProxBits[At(c)];
    C.MaxDelta = FMaxDelta[At(c)];
    // Signal stays empty for a channel with fewer than MinTouchedFrames centre hits.
    if (C.TouchedFrames >= FRules.MinTouchedFrames) C.Signal = Percentile(c, FRules.SignalPercentile);
  }
  return Result;
}
