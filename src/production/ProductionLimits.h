#pragma once
// The limits of the end-of-line test: what a good module measures, channel by channel, and what
// the file that holds them looks like.
//
// A limits file is an ini file (common/IniFile.h) with comments (";"):
//   [limits]      version=1, product, project, firmware=MAJOR.MINOR, tx, rx: the device and
//                 matrix the limits are for; a unit that differs cannot be tested against them;
//                 max_attempts=N: a unit ID is tested at most N times (0 or missing: no limit);
//                 guard_band=P: a passing value within P % of its limits' width (of the limit's
//                 size with one limit) from a limit is marginal (0 or missing: off)
//   [provenance]  how they were made: units, method, k, margin, program, created, serials
//   [ignore]      channels=t0r0 t3r4 ...: channels no test looks at
//   [stimulus]    enabled=-1 asks for a touch after the idle frames (delta and snr), frames=100
//                 frames under touch
//   (a value may be followed by a comment: "min=300 ; the default")
//   one section per quantity (count, reference, compensation, ratio, peak_to_peak, std_dev,
//   drift, delta, snr) with, from the weakest to the strongest:
//     min=, max=            a scalar default for every channel
//     edge.min=, edge.max=  for the edge channels (first and last Tx row and Rx column)
//     min.row3=, max.row3=  a full row of the Tx x Rx matrix, one value per Rx column
//     min.t3r4=, max.t3r4=  one channel
//     hard.min=, hard.max=  what learnt limits are clipped to
//   [unit.N]      the per-channel figures of the N-th unit the limits were learnt from (learn mode)
// A value left out is no limit on that side. Channels are numbered 10 x Tx + Rx.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "chip/ChannelName.h"
#include "chip/LiveData.h"

// The test classes, in the order they run; the first one that fails ends the test.
enum class TTestClass { Identity, Electrical, Uniformity, Noise, Stimulus };
inline constexpr int kTestClasses = 5;
const char* TestClassName(TTestClass Test);  // "identity", "electrical", ...

// What is measured per channel, and the test class each belongs to.
enum class TQuantity { Count, Reference, Compensation, Ratio, PeakToPeak, StdDev, Drift, Delta, SNR };
inline constexpr int kQuantities = 9;
const char* QuantityName(TQuantity Quantity);  // the section name: "count", "peak_to_peak", ...
TTestClass QuantityTest(TQuantity Quantity);
std::optional<TQuantity> QuantityByName(const std::string& Name);

inline constexpr double kNoLowLimit = -std::numeric_limits<double>::infinity();
inline constexpr double kNoHighLimit = std::numeric_limits<double>::infinity();

struct TRange {
  double Min = kNoLowLimit;
  double Max = kNoHighLimit;
  bool Contains(double Value) const { return Value >= Min && Value <= Max; }
  bool Limited() const { return Min != kNoLowLimit || Max != kNoHighLimit; }
  friend bool operator==(const TRange&, const TRange&) = default;
};

// One quantity's limits as written: the layers of the file, resolved per channel by At().
struct TQuantityLimits {
  TRange Default;
  TRange Edge;                                                                  // each side falls back to Default
  std::array<std::optional<double>, kLiveChannels> MatrixMin{}, MatrixMax{};    // rows of the matrix
  std::array<std::optional<double>, kLiveChannels> ChannelMin{}, ChannelMax{};  // overrides
  TRange Hard;
  // The limits of Channel; Edge tells whether it is an edge channel of the matrix.
  TRange At(int Channel, bool Edge) const;
  bool Any() const;
};

// The device and matrix the limits are for (and a unit's own, to compare).
struct TLimitsBinding {
  int Product = 0;
  int Project = 0;
  int Major = 0;
  int Minor = 0;
  int Tx = 0;
  int Rx = 0;
  friend bool operator==(const TLimitsBinding&, const TLimitsBinding&) = default;
};

struct TProvenance {
  int Units = 0;
  std::string Method;  // "median +- k x MAD, floors ..." or "by hand"
  double K = 0;
  double Margin = 0;    // minimum relative margin
  std::string Program;  // the program's version
  std::string Created;  // ISO date and time
  std::string Serials;  // of the units learnt from
};

// The figures of one unit kept for learning: per quantity one value per channel (NaN: none).
struct TLearntUnit {
  std::string Serial;
  std::array<std::array<double, kLiveChannels>, kQuantities> Values{};
  std::array<double, kLiveChannels> Spread{};  // the count's frame-to-frame standard deviation
};

struct TLimits {
  static constexpr int kVersion = 1;
  static constexpr int kDefaultFrames = 500;
  static constexpr int kDefaultStimulusFrames = 100;
  int Version = kVersion;
  TLimitsBinding Binding;
  TProvenance Provenance;
  int Frames = kDefaultFrames;                  // idle frames of the noise test
  bool Stimulus = false;                        // [stimulus] enabled
  int StimulusFrames = kDefaultStimulusFrames;  // [stimulus] frames: under touch
  int MaxAttempts = 0;                          // [limits] max_attempts; 0: no limit
  double GuardBand = 0;                         // [limits] guard_band, percent; 0: off
  std::array<bool, kLiveChannels> Ignored{};
  std::array<TQuantityLimits, kQuantities> Quantities{};
  std::vector<TLearntUnit> Units;

  TQuantityLimits& operator[](TQuantity Q) { return Quantities[static_cast<size_t>(Q)]; }
  const TQuantityLimits& operator[](TQuantity Q) const { return Quantities[static_cast<size_t>(Q)]; }
};

// The channel of a name "t3r4" (ChannelName's, chip/LiveData.h); nothing for a text that is no channel.
std::optional<int> ChannelByName(const std::string& Name);
// An edge channel of a Tx x Rx matrix: on its first or last row or column.
bool IsEdgeChannel(int Channel, int Tx, int Rx);

// Reads FileName; false with the reason in Error (missing file, wrong version, a value that is
// not a number, an unknown channel).
bool LoadLimits(const std::string& FileName, TLimits& Limits, std::string& Error);
// Writes Limits to FileName (created or replaced) with a comment header.
bool SaveLimits(const std::string& FileName, const TLimits& Limits, std::string& Error);
// The SHA-256 of the file's bytes in hexadecimal, empty when it cannot be read: which limits a
// result was judged by.
std::string LimitsFileHash(const std::string& FileName);
