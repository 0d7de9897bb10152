#pragma once
// From the captures to settings: per channel the noise, signal and SNR; the thresholds the chip
// actually applied, measured as the deltas at which its bits switched; from those the mapping
// from each threshold setting to a delta (a gain: delta counts per step of the setting, per
// channel for touch, whatever scaling the firmware uses); and the proposal from the rules.
//
// The touch thresholds of a channel are the global set and clear thresholds plus its signed
// touch-threshold adjustment; global values and adjustments are chosen together: the global set
// threshold is the median of what the tuned channels want, each channel's adjustment makes up
// the rest. Prox is one global threshold: above every channel's noise by the rules' factor and at
// about the rules' share of the weakest tuned signal. A channel whose signal does not clear its
// noise by the minimum SNR is weak: it is flagged and gets no threshold of its own; a channel the
// sweep never touched is listed, never guessed.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "chip/ChannelName.h"
#include "chip/SettingsTables.h"
#include "tuning/TuningCapture.h"
#include "tuning/TuningRules.h"

inline constexpr const char* kWeakChannelText = "weak channel: check the sensor or overlay";

// The thresholds as the chip holds them: bytes of the Thresholds group and signed adjustments.
struct TChipThresholds {
  int Prox = 0;
  int TouchSet = 0;
  int TouchClear = 0;
  std::array<int, kLiveChannels> TouchAdjust{};  // -128..127
  friend bool operator==(const TChipThresholds&, const TChipThresholds&) = default;
};

enum class TChannelStatus { Inactive, Tuned, Weak, Untouched, Unmeasured };
const char* ChannelStatusName(TChannelStatus Status);

// How a channel's SNR reads against the rules' minimum: below it fails, below twice it warns.
enum class TSnrClass { Unknown, Fail, Warn, Pass };
TSnrClass ClassifySnr(const std::optional<double>& Snr, double MinSnr);

struct TTunedChannel {
  int Channel = 0;
  TChannelStatus Status = TChannelStatus::Inactive;
  int NoisePP = 0;
  double NoiseRms = 0;
  int NoisePeak = 0;
  double Reference = 0;
  int IdleProxFrames = 0, IdleTouchFrames = 0;  // bits that noise alone set
  std::optional<int> Signal;
  std::optional<double> Snr;
  // Measured deltas at which the chip's bits switch with its present settings.
  std::optional<double> ProxOn, TouchOn, TouchOff;
  std::optional<double> SetGain, ClearGain;  // delta per step of (threshold + adjustment)
  // Not switched here, or switched far out of line with the others (frames missing where the
  // bit switched): the other channels' median gain is used.
  bool GainFromOthers = false;
  // The proposal: the adjustment and the deltas the proposed settings give.
  int Adjust = 0;
  std::optional<double> ProposedTouchOn, ProposedTouchOff;
  std::string Reason;
  int Tx() const { return Channel / kLiveColumns; }
  int Rx() const { return Channel % kLiveColumns; }
};

// One setting the proposal changes.
struct TDiffRow {
  std::string Setting;  // "Prox Threshold", "Touch Set Threshold", "Touch Clear Threshold", "Touch Adjust t3r4"
  TSettingsGroup Group = TSettingsGroup::Thresholds;
  int Entry = 0;        // in the group's entries
  int ChipValue = 0;
  int Proposed = 0;
  std::string Reason;   // the rule that bound the value
  bool Accepted = true;
};

struct TTuningProposal {
  std::array<TTunedChannel, kLiveChannels> Channels{};
  std::optional<double> ProxGain;  // delta per step of the prox threshold
  TChipThresholds Chip;            // what the chip held
  TChipThresholds Proposed;        // = Chip where nothing is proposed
  std::string ProxReason, SetReason, ClearReason;
  std::vector<TDiffRow> Diff;
  std::vector<int> Weak, Untouched;
  std::vector<std::string> Problems;  // what could not be measured or proposed
  bool CanTune = false;               // a proposal for the touch thresholds exists
};

TTuningProposal ProposeThresholds(const TIdleResult& Idle, const TTouchResult& Touch, const TChipThresholds& Chip,
                                  const TChannelFlags& Active, const TTuningRules& Rules);

// The proposal's settings with only the accepted rows of Diff taken.
TChipThresholds AcceptedThresholds(const TTuningProposal& Proposal);
