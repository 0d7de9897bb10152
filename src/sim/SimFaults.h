#pragma once
// Faults of a simulated trackpad module, per channel, and the noise of its counts: what an
// end-of-line test has to find. They belong to the module (the sensor and its wiring), so they
// hold over power cycles and resets.
//   - open: the channel's line is broken; its count stays near 0 and a finger adds nothing;
//   - noisy: the channel picks up interference; its count jumps by up to 20 either way;
//   - short: two channels are shorted together; both read about a third above their neighbours;
//   - ati: the channel's ATI cannot reach its target; its compensation stays at the top of its
//     range, its count settles well below the target and the chip reports its ATI error flag;
//   - compmax: the channel needs all the compensation there is; its ATI reaches the target only
//     with the compensation at the top of its range, so the count is right and no ATI error is
//     flagged, but the channel has no compensation left for any drift.
//   - weak: the sensor couples poorly to a finger (a thick or lifted overlay over it); a finger
//     adds only kSimWeakSignalShare of the signal the other channels see.
// Noise: every measured channel's count spreads over this peak-to-peak amplitude instead of the
// chip's own +-2 counts; a channel of its own noise spreads over that one instead.

#include <array>
#include <cstdint>
#include <string>

enum class TSimChannelFault : uint8_t { None, Open, Noisy, Shorted, AtiError, CompensationMax, Weak };

inline constexpr int kSimFaultChannels = 150;  // 10 x Tx row + Rx column
inline constexpr int kSimNoisyChannelCounts = 20;
inline constexpr double kSimWeakSignalShare = 0.15;

struct TSimFaults {
  std::array<TSimChannelFault, kSimFaultChannels> Channels{};
  int NoisePeakToPeak = 0;  // 0: the chip's own noise
  std::array<int, kSimFaultChannels> ChannelNoise{};  // peak-to-peak of one channel; 0: the module's

  TSimChannelFault At(int Channel) const { return Channels[static_cast<size_t>(Channel)]; }
  bool AnyAtiError() const;
  // The ATI leaves the channel's compensation at the top of its range (AtiError, CompensationMax).
  bool CompensationAtTop(int Channel) const;
  friend bool operator==(const TSimFaults&, const TSimFaults&) = default;
};

// A comma list of open:CH, noisy:CH, short:CH:CH, ati:CH, compmax:CH, weak:CH, noise:N and
// noise:CH:N, CH written tTrR (Tx row T 0-14, Rx column R 0-9, e.g. t3r4); the faults are added to
// Faults. False with the entry named
// in Error for a list that is not one.
bool ParseSimFaults(const std::string& Text, TSimFaults& Faults, std::string& Error);
