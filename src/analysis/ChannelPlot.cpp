/*
 * Keeps a sliding time window of count, reference and delta samples for the chosen channels in
 * ring buffers indexed by the absolute sample number modulo FCapacity, so that FTimes and every
 * channel's three vectors share one place per sample. TakeFrame writes the next place, and Trim
 * moves FOldest past samples beyond the capacity or older than the window. SetWindowSeconds
 * reallocates the buffers and moves the kept samples to their new places. Points reads a time span
 * by binary search and, for long spans, reduces it to smallest and largest values per part. Tsv
 * and SavePlotData write the whole window as text.
 */
#include "analysis/ChannelPlot.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "chip/StreamLayout.h"

const char* PlotSeriesName(TPlotSeries Series) {
  switch (Series) {
    case TPlotSeries::Count: return "Count";
    case TPlotSeries::Reference: return "Reference";
    case TPlotSeries::Delta: return "Delta";
  }
  return "";
}

std::string PlotChannelName(int Channel) {
  // The channel number is Tx * kLiveColumns + Rx; with ten columns, channel 34 gives "Tx3Rx4".
  return "Tx" + std::to_string(Channel / kLiveColumns) + "Rx" + std::to_string(Channel % kLiveColumns);
}

uint16_t TChannelPlotData::StreamOptions() const {
  // Each shown series adds its stream flag and a hidden one adds 0, so with only deltas shown the
  // result is kStrDeltas alone.
  return static_cast<uint16_t>((SeriesShown(TPlotSeries::Count) ? kStrCounts : 0) |
                               (SeriesShown(TPlotSeries::Reference) ? kStrReferences : 0) |
                               (SeriesShown(TPlotSeries::Delta) ? kStrDeltas : 0));
}

// This sizes FTimes and sets FCapacity before any frame arrives; with FCapacity still 0, Ring
// would take a modulo by zero. The default 10 s gives ceil(10 * 1000) + 1 = 10001 places.
TChannelPlotData::TChannelPlotData() { SetWindowSeconds(kDefaultWindowSeconds); }

void TChannelPlotData::Listen(TFrameStream& Stream) {
  // Each decoded frame goes to TakeFrame with its live values and tick count; the lambda holds
  // this, so frames reach the object only while FSubscription is kept.
  FSubscription = Stream.Subscribe([this](const TDecodedFrame& Frame) { TakeFrame(Frame.Live, Frame.TimeMs); });
}

bool TChannelPlotData::HasChannel(int Channel) const { return SlotOf(Channel) >= 0; }

int TChannelPlotData::SlotOf(int Channel) const {
  // The position found is the slot shared by FChannels and FRings; the search is linear over at
  // most kMaxChannels entries.
  const auto It = std::find(FChannels.begin(), FChannels.end(), Channel);
  return It == FChannels.end() ? -1 : static_cast<int>(It - FChannels.begin());
}

bool TChannelPlotData::AddChannel(int Channel) {
  if (Channel < 0 || Channel >= kLiveChannels || HasChannel(Channel)) return false;
  if (static_cast<int>(FChannels.size()) >= kMaxChannels) return false;
  TChannelRing Ring;
  Ring.Channel = Channel;
  // First is an absolute sample number, so HasValue and Points can skip the samples taken before
  // the channel was chosen, whose places hold zeros.
  Ring.First = FTaken;
  // The three buffers are allocated here, at full capacity, so that TakeFrame never allocates.
  for (auto& Values : Ring.Values) Values.assign(static_cast<size_t>(FCapacity), 0);
  FChannels.push_back(Channel);
  FRings.push_back(std::move(Ring));
  return true;
}

bool TChannelPlotData::RemoveChannel(int Channel) {
  const int Slot = SlotOf(Channel);
  if (Slot < 0) return false;
  // Both vectors are erased at the same slot to keep them parallel; the slots of later channels
  // move down by one.
  FChannels.erase(FChannels.begin() + Slot);
  FRings.erase(FRings.begin() + Slot);
  return true;
}

void TChannelPlotData::SetWindowSeconds(double Seconds) {
  FWindowSeconds = std::clamp(Seconds, kMinWindowSeconds, kMaxWindowSeconds);
  // There is one place per millisecond at kMaxFrameRate, plus one more; for example, 2.5 s gives
  // ceil(2500) + 1 = 2501 places.
  const int Capacity = static_cast<int>(std::ceil(FWindowSeconds * kMaxFrameRate)) + 1;
  if (Capacity != FCapacity) {
    // The newest samples that fit move to their places in the new buffers.
    const uint64_t Keep = std::min<uint64_t>(FTaken - FOldest, static_cast<uint64_t>(Capacity));
    const uint64_t From = FTaken - Keep;
    // A sample's new place is its number modulo the new capacity, which is what Ring computes once
    // FCapacity has been updated.
    const auto NewPlace = [Capacity](uint64_t Sample) { return static_cast<size_t>(Sample % static_cast<uint64_t>(Capacity)); };
    std::vector<uint64_t> Times(static_cast<size_t>(Capacity), 0);
    // Ring(s) still uses the old FCapacity here, so FCapacity may change only after every buffer
    // has been copied.
    for (uint64_t s = From; s < FTaken; ++s) Times[NewPlace(s)] = FTimes[Ring(s)];
    for (TChannelRing& R : FRings)
      for (auto& Values : R.Values) {
        std::vector<int32_t> Moved(static_cast<size_t>(Capacity), 0);
        for (uint64_t s = From; s < FTaken; ++s) Moved[NewPlace(s)] = Values[Ring(s)];
        Values = std::move(Moved);
      }
    FTimes = std::move(Times);
    FCapacity = Capacity;
    // The First values of the rings are absolute sample numbers, so they stay valid after the
    // move.
    FOldest = From;
  }
  // Trim also runs when the capacity is unchanged, and it drops by time whatever a shorter window
  // no longer covers.
  Trim();
}

void TChannelPlotData::Clear() {
  // The buffers stay allocated; their old contents simply fall out of range. FLastTick is left
  // alone, because FTaken == 0 makes the next step 0.
  FTaken = 0;
  FOldest = 0;
  FLastMs = 0;
  // Every chosen channel has values from the first sample after the clear.
  for (TChannelRing& R : FRings) R.First = 0;
}

void TChannelPlotData::TakeFrame(const TLiveData& Live, uint32_t TimeMs) {
  if (FPaused) return;
  // The unsigned 32-bit difference spans the tick wrap; for example, a previous tick of 0xFFFFFFF0
  // and a new one of 0x10 give a step of 0x20, which is 32 ms.
  const uint32_t Step = FTaken == 0 ? 0 : TimeMs - FLastTick;  // modulo 2^32
  // A step of 2^31 or more adds nothing, so the times never decrease, which is what the binary
  // search in Points relies on.
  if (Step < 0x80000000u) FLastMs += Step;  // else the tick went back
  FLastTick = TimeMs;
  // When the buffers are full, this place holds the oldest sample, and Trim then moves FOldest
  // past it.
  const size_t At = Ring(FTaken);
  FTimes[At] = FLastMs;
  for (TChannelRing& R : FRings) {
    const auto C = static_cast<size_t>(R.Channel);
    // The channel number indexes the live arrays directly; AddChannel admits only 0 to
    // kLiveChannels - 1.
    R.Values[Index(TPlotSeries::Count)][At] = Live.FCurrentChs[C];
    R.Values[Index(TPlotSeries::Reference)][At] = Live.FCurrentLTAs[C];
    R.Values[Index(TPlotSeries::Delta)][At] = Live.FCurrentDeltas[C];
  }
  ++FTaken;
  Trim();
}

void TChannelPlotData::Trim() {
  // The capacity rule comes first: with a capacity of 10001, FTaken of 10002 and FOldest of 0,
  // FOldest becomes 1, because sample 0's place was just overwritten.
  if (FTaken - FOldest > static_cast<uint64_t>(FCapacity)) FOldest = FTaken - static_cast<uint64_t>(FCapacity);
  if (FTaken == 0) return;
  const uint64_t Newest = FTimes[Ring(FTaken - 1)];
  // A 10 s window gives 10000 ms.
  const auto WindowMs = static_cast<uint64_t>(std::llround(FWindowSeconds * 1000));
  // Until the newest time reaches the window length, nothing is old enough, and this return also
  // keeps Newest - WindowMs from wrapping below zero. After it, with the newest at 25000 ms,
  // samples before 15000 ms are dropped and one at exactly 15000 ms stays.
  if (Newest < WindowMs) return;
  while (FOldest < FTaken && FTimes[Ring(FOldest)] < Newest - WindowMs) ++FOldest;
}

bool TChannelPlotData::HasValue(int Slot, int Sample) const {
  // Sample counts from FOldest; the channel has a value when the absolute number FOldest + Sample
  // is at or after its First.
  return FOldest + static_cast<uint64_t>(Sample) >= FRings[static_cast<size_t>(Slot)].First;
}

int TChannelPlotData::Value(int Slot, TPlotSeries Series, int Sample) const {
  // Slot must be below Channels().size() and Sample below Samples(); nothing here checks them.
  return FRings[static_cast<size_t>(Slot)].Values[Index(Series)][Ring(FOldest + static_cast<uint64_t>(Sample))];
}

void TChannelPlotData::Points(int Slot, TPlotSeries Series, double From, double To, int MaxPoints,
                              std::vector<TPlotPoint>& Out) const {
  Out.clear();
  // The samples of the span (times only grow): from the first at or after From that has a value
  // up to the last at or before To.
  const int Count = Samples();
  // A lower-bound search over samples 0 to Count that returns the first sample for which Before is
  // false; it relies on the times never decreasing.
  const auto FirstAt = [this, Count](auto Before) {
    int Low = 0, High = Count;
    while (Low < High) {
      const int Mid = (Low + High) / 2;
      if (Before(Time(Mid)))
        Low = Mid + 1;
      else
        High = Mid;
    }
    return Low;
  };
  const TChannelRing& R = FRings[static_cast<size_t>(Slot)];
  // The number of leading samples with no value for this channel: with FOldest at 100 and First at
  // 130, the first 30 samples are skipped, and the count is capped at Count.
  const int Valid = static_cast<int>(std::min<uint64_t>(R.First > FOldest ? R.First - FOldest : 0, static_cast<uint64_t>(Count)));
  const int Begin = std::max(FirstAt([From](double T) { return T < From; }), Valid);
  // End is one past the last sample whose time is at or before To.
  const int End = FirstAt([To](double T) { return T <= To; });
  if (Begin >= End) return;

  // A walk through the ring from Begin.
  const std::vector<int32_t>& Values = R.Values[Index(Series)];
  size_t At = Ring(FOldest + static_cast<uint64_t>(Begin));
  const auto Next = [this, &At] {
    if (++At == static_cast<size_t>(FCapacity)) At = 0;
  };
  const auto Point = [this, &Values](size_t Place) {
    return TPlotPoint{static_cast<double>(FTimes[Place]) / 1000, static_cast<double>(Values[Place])};
  };
  // Few enough samples go out one by one; a MaxPoints below 2 counts as 2.
  if (End - Begin <= std::max(MaxPoints, 2)) {
    for (int s = Begin; s < End; ++s, Next()) Out.push_back(Point(At));
    return;
  }
  // Each part gives its smallest and largest value, in time order.
  const int Buckets = std::max(MaxPoints / 2, 1);
  // A zero-width span counts as 1e-9, so that every part still gets an end.
  const double Span = std::max(To - From, 1e-9);
  int s = Begin;
  for (int b = 0; b < Buckets && s < End; ++b) {
    const bool Last = b + 1 == Buckets;
    // The end of part b is in milliseconds and clamped at 0 for spans that start before time 0.
    // For example, From 2 s, To 4 s and 4 parts put the end of the first part at 2500 ms.
    const auto BucketEndMs = static_cast<uint64_t>(std::max((From + Span * (b + 1) / Buckets) * 1000, 0.0));
    size_t Low = At, High = At;
    int Taken = 0;
    // The last part takes every remaining sample up to End, so the rounding of the part ends loses
    // none; Low and High start at the part's first sample.
    for (; s < End && (Last || FTimes[At] <= BucketEndMs); ++s, ++Taken, Next()) {
      if (Values[At] < Values[Low]) Low = At;
      if (Values[At] > Values[High]) High = At;
    }
    // A part that falls in a gap between samples gives no point and leaves s where it was.
    if (Taken == 0) continue;
    // Ring places in time order: those at or after the part's start place come first.
    const size_t Start = Ring(FOldest + static_cast<uint64_t>(s - Taken));
    const auto Order = [Start, this](size_t Place) {
      // This is the forward distance from Start around the ring, so the order holds when a part
      // wraps past the end of the buffers. With a capacity of 10 and Start at 8, places 9 and 1
      // get 1 and 3.
      return Place >= Start ? Place - Start : Place + static_cast<size_t>(FCapacity) - Start;
    };
    const size_t First = Order(Low) <= Order(High) ? Low : High, Second = First == Low ? High : Low;
    Out.push_back(Point(First));
    // A part with one sample, or with equal values throughout, gives a single point.
    if (Second != First) Out.push_back(Point(Second));
  }
}

std::string TChannelPlotData::Tsv() const {
  std::string Text = "Time (s)";
  for (int Channel : FChannels)
    for (TPlotSeries Series : kPlotSeries)
      if (SeriesShown(Series)) Text += std::string("\t") + PlotSeriesName(Series) + " " + PlotChannelName(Channel);
  Text += "\n";
  char Cell[32];
  for (int s = 0; s < Samples(); ++s) {
    // Whatever the locale, "." separates the decimals.
    const auto Written = std::to_chars(Cell, Cell + sizeof Cell, Time(s), std::chars_format::fixed, 3);
    Text.append(Cell, Written.ptr);
    for (int Slot = 0; Slot < static_cast<int>(FChannels.size()); ++Slot)
      for (TPlotSeries Series : kPlotSeries) {
        if (!SeriesShown(Series)) continue;
        Text += '\t';
        // An empty cell keeps the columns aligned for samples taken before the channel was chosen.
        if (HasValue(Slot, s)) Text += std::to_string(Value(Slot, Series, s));
      }
    Text += '\n';
  }
  return Text;
}

bool SavePlotData(const std::string& File, const std::string& Text, std::string& Error) {
  // In binary mode the line breaks are written as "\n" unchanged on every platform.
  std::ofstream Out(File, std::ios::binary | std::ios::trunc);
  if (Out) Out << Text;
  // The flush makes a failed write show up here, rather than go unnoticed when Out closes.
  if (Out && Out.flush()) return true;
  Error = "The plot data cannot be saved to " + File + ": " + std::strerror(errno);
  return false;
}
