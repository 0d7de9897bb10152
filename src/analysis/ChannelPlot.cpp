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
  return "Tx" + std::to_string(Channel / kLiveColumns) + "Rx" + std::to_string(Channel % kLiveColumns);
}

uint16_t TChannelPlotData::StreamOptions() const {
  return static_cast<uint16_t>((SeriesShown(TPlotSeries::Count) ? kStrCounts : 0) |
                               (SeriesShown(TPlotSeries::Reference) ? kStrReferences : 0) |
                               (SeriesShown(TPlotSeries::Delta) ? kStrDeltas : 0));
}

TChannelPlotData::TChannelPlotData() { SetWindowSeconds(kDefaultWindowSeconds); }

void TChannelPlotData::Listen(TFrameStream& Stream) {
  FSubscription = Stream.Subscribe([this](const TDecodedFrame& Frame) { TakeFrame(Frame.Live, Frame.TimeMs); });
}

bool TChannelPlotData::HasChannel(int Channel) const { return SlotOf(Channel) >= 0; }

int TChannelPlotData::SlotOf(int Channel) const {
  const auto It = std::find(FChannels.begin(), FChannels.end(), Channel);
  return It == FChannels.end() ? -1 : static_cast<int>(It - FChannels.begin());
}

bool TChannelPlotData::AddChannel(int Channel) {
  if (Channel < 0 || Channel >= kLiveChannels || HasChannel(Channel)) return false;
  if (static_cast<int>(FChannels.size()) >= kMaxChannels) return false;
  TChannelRing Ring;
  Ring.Channel = Channel;
  Ring.First = FTaken;
  for (auto& Values : Ring.Values) Values.assign(static_cast<size_t>(FCapacity), 0);
  FChannels.push_back(Channel);
  FRings.push_back(std::move(Ring));
  return true;
}

bool TChannelPlotData::RemoveChannel(int Channel) {
  const int Slot = SlotOf(Channel);
  if (Slot < 0) return false;
  FChannels.erase(FChannels.begin() + Slot);
  FRings.erase(FRings.begin() + Slot);
  return true;
}

void TChannelPlotData::SetWindowSeconds(double Seconds) {
  FWindowSeconds = std::clamp(Seconds, kMinWindowSeconds, kMaxWindowSeconds);
  const int Capacity = static_cast<int>(std::ceil(FWindowSeconds * kMaxFrameRate)) + 1;
  if (Capacity != FCapacity) {
    // The newest samples that fit move to their places in the new buffers.
    const uint64_t Keep = std::min<uint64_t>(FTaken - FOldest, static_cast<uint64_t>(Capacity));
    const uint64_t From = FTaken - Keep;
    const auto NewPlace = [Capacity](uint64_t Sample) { return static_cast<size_t>(Sample % static_cast<uint64_t>(Capacity)); };
    std::vector<uint64_t> Times(static_cast<size_t>(Capacity), 0);
    for (uint64_t s = From; s < FTaken; ++s) Times[NewPlace(s)] = FTimes[Ring(s)];
    for (TChannelRing& R : FRings)
      for (auto& Values : R.Values) {
        std::vector<int32_t> Moved(static_cast<size_t>(Capacity), 0);
        for (uint64_t s = From; s < FTaken; ++s) Moved[NewPlace(s)] = Values[Ring(s)];
        Values = std::move(Moved);
      }
    FTimes = std::move(Times);
    FCapacity = Capacity;
    FOldest = From;
  }
  Trim();
}

void TChannelPlotData::Clear() {
  FTaken = 0;
  FOldest = 0;
  FLastMs = 0;
  for (TChannelRing& R : FRings) R.First = 0;
}

void TChannelPlotData::TakeFrame(const TLiveData& Live, uint32_t TimeMs) {
  if (FPaused) return;
  const uint32_t Step = FTaken == 0 ? 0 : TimeMs - FLastTick;  // modulo 2^32
  if (Step < 0x80000000u) FLastMs += Step;  // else the tick went back
  FLastTick = TimeMs;
  const size_t At = Ring(FTaken);
  FTimes[At] = FLastMs;
  for (TChannelRing& R : FRings) {
    const auto C = static_cast<size_t>(R.Channel);
    R.Values[Index(TPlotSeries::Count)][At] = Live.FCurrentChs[C];
    R.Values[Index(TPlotSeries::Reference)][At] = Live.FCurrentLTAs[C];
    R.Values[Index(TPlotSeries::Delta)][At] = Live.FCurrentDeltas[C];
  }
  ++FTaken;
  Trim();
}

void TChannelPlotData::Trim() {
  if (FTaken - FOldest > static_cast<uint64_t>(FCapacity)) FOldest = FTaken - static_cast<uint64_t>(FCapacity);
  if (FTaken == 0) return;
  const uint64_t Newest = FTimes[Ring(FTaken - 1)];
  const auto WindowMs = static_cast<uint64_t>(std::llround(FWindowSeconds * 1000));
  if (Newest < WindowMs) return;
  while (FOldest < FTaken && FTimes[Ring(FOldest)] < Newest - WindowMs) ++FOldest;
}

bool TChannelPlotData::HasValue(int Slot, int Sample) const {
  return FOldest + static_cast<uint64_t>(Sample) >= FRings[static_cast<size_t>(Slot)].First;
}

int TChannelPlotData::Value(int Slot, TPlotSeries Series, int Sample) const {
  return FRings[static_cast<size_t>(Slot)].Values[Index(Series)][Ring(FOldest + static_cast<uint64_t>(Sample))];
}

void TChannelPlotData::Points(int Slot, TPlotSeries Series, double From, double To, int MaxPoints,
                              std::vector<TPlotPoint>& Out) const {
  Out.clear();
  const int Count = Samples();
  // The samples of the span: the first at or after From with a value, up to the last at or before To.
  int Begin = 0;
  while (Begin < Count && (Time(Begin) < From || !HasValue(Slot, Begin))) ++Begin;
  int End = Begin;
  while (End < Count && Time(End) <= To) ++End;
  if (Begin >= End) return;
  const int Buckets = std::max(MaxPoints / 2, 1);
  if (End - Begin <= std::max(MaxPoints, 2)) {
    for (int s = Begin; s < End; ++s) Out.push_back({Time(s), static_cast<double>(Value(Slot, Series, s))});
    return;
  }
  const double Span = std::max(To - From, 1e-9);
  int s = Begin;
  for (int b = 0; b < Buckets && s < End; ++b) {
    const double BucketEnd = b + 1 == Buckets ? To : From + Span * (b + 1) / Buckets;
    int Low = s, High = s;
    for (; s < End && (Time(s) <= BucketEnd || b + 1 == Buckets); ++s) {
      if (Value(Slot, Series, s) < Value(Slot, Series, Low)) Low = s;
      if (Value(Slot, Series, s) > Value(Slot, Series, High)) High = s;
    }
    if (s == Low && s == High) continue;  // an empty part
    const int First = std::min(Low, High), Second = std::max(Low, High);
    Out.push_back({Time(First), static_cast<double>(Value(Slot, Series, First))});
    if (Second != First) Out.push_back({Time(Second), static_cast<double>(Value(Slot, Series, Second))});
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
        if (HasValue(Slot, s)) Text += std::to_string(Value(Slot, Series, s));
      }
    Text += '\n';
  }
  return Text;
}

bool SavePlotData(const std::string& File, const std::string& Text, std::string& Error) {
  std::ofstream Out(File, std::ios::binary | std::ios::trunc);
  if (Out) Out << Text;
  if (Out && Out.flush()) return true;
  Error = "The plot data cannot be saved to " + File + ": " + std::strerror(errno);
  return false;
}
