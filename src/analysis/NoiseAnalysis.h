#pragma once
// Noise and signal per channel over a window of decoded frames (500 by default), as a listener
// of the decoded-frame stream. Per channel:
//   - while it is quiet (neither in touch nor in prox, and the frame reports no touch point): the
//     mean count, the peak-to-peak noise (largest minus smallest count) and the standard deviation;
//   - while it is in touch: the mean signal (delta);
//   - SNR = mean signal / peak-to-peak noise, when both are known and the noise is above 0.
// A channel's figures use only the frames whose touch state fits. The windows follow each other:
// when one is full its figures are published and the next starts empty. Taking a frame
// allocates nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "chip/FrameStream.h"
#include "chip/LiveData.h"

struct TChannelNoise {
  int Channel = 0;       // 10 x Tx + Rx
  int NoiseFrames = 0;   // quiet frames
  double MeanCount = 0;
  int PeakToPeak = 0;
  double StdDev = 0;
  int SignalFrames = 0;  // frames in touch
  double MeanDelta = 0;
  std::optional<double> SNR;
  int Tx() const { return Channel / kLiveColumns; }
  int Rx() const { return Channel % kLiveColumns; }
};

using TNoiseFigures = std::array<TChannelNoise, kLiveChannels>;

class TNoiseAnalysis {
public:
  static constexpr int kDefaultWindow = 500;

  TNoiseAnalysis() { Restart(); }
  TNoiseAnalysis(const TNoiseAnalysis&) = delete;
  TNoiseAnalysis& operator=(const TNoiseAnalysis&) = delete;

  // Takes the frames of Stream from now on; Stop ends that.
  void Listen(TFrameStream& Stream);
  void Stop() { FSubscription.Reset(); }
  bool Listening() const { return FSubscription.Active(); }

  // Frames per window (at least 1); the window being filled starts again.
  void SetWindow(int Frames);
  int Window() const { return FWindow; }
  // Drops the window being filled (the published figures stay).
  void Restart();

  void TakeFrame(const TLiveData& Live);
  int FramesInWindow() const { return FFrames; }
  uint64_t WindowsCompleted() const { return FCompleted; }
  // The figures of the last full window; all zero until one is full.
  const TNoiseFigures& Figures() const { return FFigures; }
  // A window is full: its figures are in Figures().
  std::function<void()> OnWindow;

private:
  struct TAccumulator {
    int64_t Sum = 0;
    uint64_t SumSquares = 0;
    uint16_t Min = UINT16_MAX;
    uint16_t Max = 0;
    int Quiet = 0;
    int64_t DeltaSum = 0;
    int Touched = 0;
  };
  void Publish();

  TFrameSubscription FSubscription;
  int FWindow = kDefaultWindow;
  int FFrames = 0;
  uint64_t FCompleted = 0;
  std::array<TAccumulator, kLiveChannels> FAcc{};
  TNoiseFigures FFigures{};
};

// One channel's figures as tab-separated text, and the header line of such lines.
std::string NoiseHeaderTsv();
std::string NoiseLineTsv(const TChannelNoise& Figures);

// The table of the channels marked in Channels: the header line, then one line per channel,
// each ended by a line break.
std::string NoiseTableTsv(const TNoiseFigures& Figures, const std::array<bool, kLiveChannels>& Channels);
// Writes Text to File (created or replaced); false with the reason in Error.
bool SaveNoiseTable(const std::string& File, const std::string& Text, std::string& Error);
