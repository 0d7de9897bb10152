#pragma once
// The data of the channel plot: the counts, references and deltas of chosen channels against
// time over the last N seconds (10 by default), as a listener of the decoded-frame stream.
//
// Each frame taken adds one sample: its time and, per chosen channel, the three values. A sample
// older than the window (measured back from the newest) is dropped, and so is the oldest when the
// buffers are full (they hold the window at kMaxFrameRate frames per second). A channel chosen
// later has no values for the samples before it. The buffers are allocated when the channels or
// the window change; taking a frame allocates nothing.
//
// Paused, the data take no frames: the picture, its zoom and what is saved stay as they were at
// the pause, however long it lasts. On resume the samples go on after a gap, and the window drops
// the old ones as usual.
//
// Times are seconds since the first frame taken (after Clear), from the frames' tick counts (in
// milliseconds, across their wrap; a tick before the previous one counts as that one).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chip/FrameStream.h"
#include "chip/LiveData.h"

enum class TPlotSeries { Count, Reference, Delta };
inline constexpr int kPlotSeriesKinds = 3;
inline constexpr std::array<TPlotSeries, kPlotSeriesKinds> kPlotSeries{TPlotSeries::Count, TPlotSeries::Reference,
                                                                      TPlotSeries::Delta};
// "Count", "Reference" or "Delta".
const char* PlotSeriesName(TPlotSeries Series);
// "Tx3Rx4": the channel's row and column, as the log names them.
std::string PlotChannelName(int Channel);

// One point of a plotted line.
struct TPlotPoint {
  double Time = 0;
  double Value = 0;
};

class TChannelPlotData {
public:
  static constexpr double kDefaultWindowSeconds = 10;
  static constexpr double kMinWindowSeconds = 1;
  static constexpr double kMaxWindowSeconds = 120;
  static constexpr int kMaxFrameRate = 1000;
  static constexpr int kMaxChannels = 16;

  TChannelPlotData();
  TChannelPlotData(const TChannelPlotData&) = delete;
  TChannelPlotData& operator=(const TChannelPlotData&) = delete;

  // Takes the frames of Stream from now on; Stop ends that.
  void Listen(TFrameStream& Stream);
  void Stop() { FSubscription.Reset(); }
  bool Listening() const { return FSubscription.Active(); }

  // The chosen channels (10 x Tx + Rx), in the order chosen. Adding refuses a channel out of
  // range, one already chosen, and more than kMaxChannels.
  bool AddChannel(int Channel);
  bool RemoveChannel(int Channel);
  const std::vector<int>& Channels() const { return FChannels; }
  bool HasChannel(int Channel) const;
  // Index of Channel in Channels(); -1 when not chosen.
  int SlotOf(int Channel) const;

  // The series shown and saved (all three at first).
  void ShowSeries(TPlotSeries Series, bool Shown) { FShown[Index(Series)] = Shown; }
  bool SeriesShown(TPlotSeries Series) const { return FShown[Index(Series)]; }

  // The stream blocks the shown series need (kStrCounts, kStrReferences, kStrDeltas).
  uint16_t StreamOptions() const;

  // Seconds kept, kMinWindowSeconds to kMaxWindowSeconds; the newest samples that fit stay.
  void SetWindowSeconds(double Seconds);
  double WindowSeconds() const { return FWindowSeconds; }
  int Capacity() const { return FCapacity; }

  void SetPaused(bool Paused) { FPaused = Paused; }
  bool Paused() const { return FPaused; }
  // Drops every sample; the next frame's time is 0.
  void Clear();

  void TakeFrame(const TLiveData& Live, uint32_t TimeMs);
  uint64_t FramesTaken() const { return FTaken; }

  // The samples in the window, 0 the oldest.
  int Samples() const { return static_cast<int>(FTaken - FOldest); }
  double Time(int Sample) const { return static_cast<double>(TimeMs(Sample)) / 1000; }
  double NewestTime() const { return Samples() > 0 ? Time(Samples() - 1) : 0; }
  // Whether the channel in Slot was chosen when Sample was taken, and its value then.
  bool HasValue(int Slot, int Sample) const;
  int Value(int Slot, TPlotSeries Series, int Sample) const;

  // The line of one series from time From to To, with at most about MaxPoints points: when more
  // samples fall in that span, each of MaxPoints / 2 equal parts of it gives its smallest and its
  // largest value, in time order, so that no peak is lost. Out is cleared first.
  void Points(int Slot, TPlotSeries Series, double From, double To, int MaxPoints, std::vector<TPlotPoint>& Out) const;

  // The samples as tab-separated text: the header line "Time (s)" and one column per chosen
  // channel and shown series ("Count Tx3Rx4"), then one line per sample, the time with three
  // decimals and an empty cell where the channel was not chosen yet; each line ends in a line break.
  std::string Tsv() const;

private:
  struct TChannelRing {
    int Channel = 0;
    uint64_t First = 0;  // the first sample taken with the channel chosen
    std::array<std::vector<int32_t>, kPlotSeriesKinds> Values;
  };
  static size_t Index(TPlotSeries Series) { return static_cast<size_t>(Series); }
  size_t Ring(uint64_t Sample) const { return static_cast<size_t>(Sample % static_cast<uint64_t>(FCapacity)); }
  void Trim();
  uint64_t TimeMs(int Sample) const { return FTimes[Ring(FOldest + static_cast<uint64_t>(Sample))]; }

  TFrameSubscription FSubscription;
  std::vector<int> FChannels;
  std::vector<TChannelRing> FRings;  // one per chosen channel, in the same order
  std::array<bool, kPlotSeriesKinds> FShown{true, true, true};
  double FWindowSeconds = kDefaultWindowSeconds;
  int FCapacity = 0;
  bool FPaused = false;
  std::vector<uint64_t> FTimes;  // milliseconds since the first frame
  uint64_t FTaken = 0;   // samples taken since Clear
  uint64_t FOldest = 0;  // the oldest sample still in the window
  uint32_t FLastTick = 0;  // tick count of the newest frame
  uint64_t FLastMs = 0;    // its time
};

// Writes Text to File (created or replaced); false with the reason in Error.
bool SavePlotData(const std::string& File, const std::string& Text, std::string& Error);
