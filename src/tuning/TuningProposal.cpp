/*
 * Turns an idle capture and a touch capture into proposed chip thresholds, working in three passes
 * over the channels. ProposeThresholds first copies each active channel's noise, signal, SNR and
 * measured switch deltas, and divides those deltas by the settings that produced them to get gains
 * and their medians. It then sorts the channels into untouched, weak, unmeasured or tuned. Finally
 * it sets the global touch set at the median of what the tuned channels want, lets per-channel
 * adjustments make up the rest, and takes clear and prox from what remains. Each changed setting
 * becomes a diff row, and AcceptedThresholds lays only the accepted rows back onto the chip's
 * values.
 */
#include "tuning/TuningProposal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

size_t At(int Channel) { return static_cast<size_t>(Channel); }

// A channel's measured gain may differ this much from the median of all channels.
constexpr double kGainTolerance = 0.15;

// Takes the values by copy, so sorting leaves the caller's vector as it was. An empty vector has
// no median, and an even count averages the two middle values: {1, 3, 4, 8} gives (3 + 4) / 2 =
// 3.5.
std::optional<double> Median(std::vector<double> Values) {
  if (Values.empty()) return std::nullopt;
  std::sort(Values.begin(), Values.end());
  const size_t Half = Values.size() / 2;
  return Values.size() % 2 ? Values[Half] : (Values[Half - 1] + Values[Half]) / 2;
}

std::string Number(double Value, int Decimals = 0) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

std::string Percent(double Share) { return Number(Share * 100, Share * 100 == std::floor(Share * 100) ? 0 : 1) + " %"; }

// Keeps a setting used as a divisor or multiplier within 1..255, so it is never zero: a TouchSet
// of 3 with an adjustment of -5 counts as 1.
int Byte(int Value) { return std::clamp(Value, 1, 255); }

// Only settings whose value changes get a row, and every row starts out accepted.
void AddRow(TTuningProposal& P, const std::string& Setting, TSettingsGroup Group, int Entry, int From, int To,
            const std::string& Reason) {
  if (From != To) P.Diff.push_back({Setting, Group, Entry, From, To, Reason, true});
}

}  // namespace

// With MinSnr 5, an SNR of 4 fails, 7 warns, 10 passes, and a missing SNR is unknown.
TSnrClass ClassifySnr(const std::optional<double>& Snr, double MinSnr) {
  return !Snr ? TSnrClass::Unknown : *Snr < MinSnr ? TSnrClass::Fail : *Snr < 2 * MinSnr ? TSnrClass::Warn : TSnrClass::Pass;
}

const char* ChannelStatusName(TChannelStatus Status) {
  switch (Status) {
    case TChannelStatus::Inactive: return "inactive";
    case TChannelStatus::Tuned: return "tuned";
    case TChannelStatus::Weak: return "weak";
    case TChannelStatus::Untouched: return "untouched";
    case TChannelStatus::Unmeasured: return "unmeasured";
  }
  return "";
}

TTuningProposal ProposeThresholds(const TIdleResult& Idle, const TTouchResult& Touch, const TChipThresholds& Chip,
                                  const TChannelFlags& Active, const TTuningRules& Rules) {
  TTuningProposal P;
  // Anything the proposal leaves alone keeps the chip's value.
  P.Chip = P.Proposed = Chip;
  std::vector<double> ProxGains, SetGains, ClearGains;

  // What was measured, channel by channel.
  for (int c = 0; c < kLiveChannels; ++c) {
    TTunedChannel& Ch = P.Channels[At(c)];
    Ch.Channel = c;
    if (!Active[At(c)]) continue;
    const TIdleChannel& Noise = Idle.Channels[At(c)];
    const TTouchChannel& Touched = Touch.Channels[At(c)];
    Ch.NoisePP = Noise.PeakToPeak();
    Ch.NoiseRms = Noise.Rms;
    Ch.NoisePeak = Noise.NoisePeak();
    Ch.Reference = Noise.MeanReference;
    Ch.IdleProxFrames = Noise.ProxFrames;
    Ch.IdleTouchFrames = Noise.TouchFrames;
    Ch.Signal = Touched.Signal;
    // Divides by the peak-to-peak noise, but by at least 1, so a channel with no noise and a
    // signal of 40 gets an SNR of 40. An SNR exists exactly when a signal does.
    if (Ch.Signal) Ch.Snr = *Ch.Signal / static_cast<double>(std::max(1, Ch.NoisePP));
    // Merges the idle and touch brackets so that each threshold is bracketed by the frames of both
    // captures.
    TChannelSwitches Switches = Idle.Switches[At(c)];
    Switches.Merge(Touch.Switches[At(c)]);
    Ch.ProxOn = Switches.Prox.Threshold();
    Ch.TouchOn = Switches.TouchOn.Threshold();
    Ch.TouchOff = Switches.TouchOff.Threshold();
    const int Adjust = Chip.TouchAdjust[At(c)];
    // A gain is the measured delta per step of the setting: prox switching on at 60 counts under a
    // prox setting of 20 gives 3. Only positive measured thresholds are counted.
    if (Ch.ProxOn && *Ch.ProxOn > 0) ProxGains.push_back(*Ch.ProxOn / Byte(Chip.Prox));
    if (Ch.TouchOn && *Ch.TouchOn > 0) {
      // The chip applies the global threshold plus the channel's adjustment, so the gain divides
      // by their sum, kept to a byte.
      Ch.SetGain = *Ch.TouchOn / Byte(Chip.TouchSet + Adjust);
      SetGains.push_back(*Ch.SetGain);
    }
    if (Ch.TouchOff && *Ch.TouchOff > 0) {
      Ch.ClearGain = *Ch.TouchOff / Byte(Chip.TouchClear + Adjust);
      ClearGains.push_back(*Ch.ClearGain);
    }
  }
  P.ProxGain = Median(ProxGains);
  const std::optional<double> SetGain = Median(SetGains);
  // When no channel's touch bit ever switched off, the clear gain falls back to the set gain.
  const std::optional<double> ClearGain = ClearGains.empty() ? SetGain : Median(ClearGains);
  if (!SetGain)
    P.Problems.push_back("touch thresholds: no channel's touch bit switched on, so the delta a setting gives "
                         "could not be measured; nothing is proposed for them");
  if (!P.ProxGain)
    P.Problems.push_back("prox threshold: no channel's prox bit switched on, so the delta it gives could not be "
                         "measured; nothing is proposed for it");

  // Which channels can be tuned, and what each wants.
  std::vector<double> SetBytes;
  std::array<double, kLiveChannels> WantSet{}, WantClear{};
  for (int c = 0; c < kLiveChannels; ++c) {
    TTunedChannel& Ch = P.Channels[At(c)];
    if (!Active[At(c)]) continue;
    // The checks run in order (untouched, weak, unmeasured, tuned), and each channel takes only
    // the first status that applies.
    if (!Ch.Signal) {
      Ch.Status = TChannelStatus::Untouched;
      Ch.Reason = "not touched by the sweep";
      P.Untouched.push_back(c);
      continue;
    }
    if (*Ch.Snr < Rules.MinSnr) {
      Ch.Status = TChannelStatus::Weak;
      Ch.Reason = std::string(kWeakChannelText) + " (SNR " + Number(*Ch.Snr, 1) + " below " + Number(Rules.MinSnr, 1) + ")";
      P.Weak.push_back(c);
      continue;
    }
    if (!SetGain) {
      Ch.Status = TChannelStatus::Unmeasured;
      Ch.Reason = "touch threshold not measured";
      continue;
    }
    Ch.Status = TChannelStatus::Tuned;
    // A gain far from the other channels' comes from frames missing where the bit switched, not
    // from the chip: the others' is taken instead.
    const auto OutOfLine = [](const std::optional<double>& Gain, double Median) {
      // A gain is out of line when it is missing or lies more than 15 % from the median: with a
      // median of 3.0, a gain of 3.5 is 0.5 away, more than 0.45, so the median replaces it.
      return !Gain || std::abs(*Gain - Median) > kGainTolerance * Median;
    };
    if (OutOfLine(Ch.SetGain, *SetGain)) {
      Ch.GainFromOthers = true;
      Ch.SetGain = SetGain;
    }
    if (OutOfLine(Ch.ClearGain, *ClearGain)) Ch.ClearGain = ClearGain;
    // With a signal of 200 and a share of 0.5, the set delta is 100 counts; a gain of 2 makes that
    // 50 steps. With a hysteresis of 0.2, clear wants 80 counts divided by the clear gain.
    const double SetDelta = Rules.TouchSetShare * *Ch.Signal;
    WantSet[At(c)] = SetDelta / *Ch.SetGain;
    WantClear[At(c)] = SetDelta * (1 - Rules.TouchClearHysteresis) / *Ch.ClearGain;
    SetBytes.push_back(WantSet[At(c)]);
  }

  // The touch thresholds: the global ones at the median, the adjustments make up the rest.
  if (!SetBytes.empty()) {
    P.CanTune = true;
    // The global set is the median wanted byte, rounded and kept within 1..255.
    const int Set = Byte(static_cast<int>(std::lround(*Median(SetBytes))));
    std::vector<double> ClearBytes;
    for (int c = 0; c < kLiveChannels; ++c) {
      TTunedChannel& Ch = P.Channels[At(c)];
      if (Ch.Status != TChannelStatus::Tuned) continue;
      const int Wanted = static_cast<int>(std::lround(WantSet[At(c)] - Set));
      // The adjustment must fit a signed byte, and Set plus it must stay within 1..255: with Set
      // 200, it may range from -128 to 55.
      Ch.Adjust = std::clamp(Wanted, std::max(-128, 1 - Set), std::min(127, 255 - Set));
      // The same adjustment is added to the clear threshold, so it is taken off each channel's
      // wanted clear before the median is formed.
      ClearBytes.push_back(WantClear[At(c)] - Ch.Adjust);
      Ch.Reason = Percent(Rules.TouchSetShare) + " of signal " + std::to_string(*Ch.Signal) + " = " +
                  Number(Rules.TouchSetShare * *Ch.Signal) + " counts" + (Ch.Adjust != Wanted ? ", held by the range" : "") +
                  (Ch.GainFromOthers ? "; the other channels' gain" : "");
    }
    // Clear stays at least 1 and under Set. When Set is 1, clear is also 1.
    const int Clear = std::clamp(static_cast<int>(std::lround(*Median(ClearBytes))), 1, std::max(1, Set - 1));
    P.Proposed.TouchSet = Set;
    P.Proposed.TouchClear = Clear;
    P.SetReason = "median of " + Percent(Rules.TouchSetShare) + " of the signal over " +
                  std::to_string(SetBytes.size()) + " tuned channels (touch_set_share)";
    P.ClearReason = Percent(Rules.TouchClearHysteresis) + " below the set threshold (touch_clear_hysteresis)";
    for (int c = 0; c < kLiveChannels; ++c) {
      TTunedChannel& Ch = P.Channels[At(c)];
      if (Ch.Status != TChannelStatus::Tuned) continue;
      P.Proposed.TouchAdjust[At(c)] = Ch.Adjust;
      // The deltas the proposal would give are each gain times the byte the chip would apply.
      Ch.ProposedTouchOn = *Ch.SetGain * Byte(Set + Ch.Adjust);
      Ch.ProposedTouchOff = *Ch.ClearGain * Byte(Clear + Ch.Adjust);
    }
  }
  // Channels that are not tuned keep their adjustment.
  for (int c = 0; c < kLiveChannels; ++c)
    if (P.Channels[At(c)].Status != TChannelStatus::Tuned) P.Channels[At(c)].Adjust = Chip.TouchAdjust[At(c)];

  // Prox: above every channel's noise, at about the share of the weakest tuned signal, below the
  // touch set threshold.
  if (P.ProxGain && P.CanTune) {
    // Floor starts at 1 count. A Lowest of 0 means that no tuned channel has been seen yet.
    double Floor = 1, Weakest = 0, Lowest = 0;
    int FloorChannel = -1, WeakestChannel = -1;
    for (int c = 0; c < kLiveChannels; ++c) {
      const TTunedChannel& Ch = P.Channels[At(c)];
      if (!Active[At(c)]) continue;
      // The noise floor covers every active channel, weak and untouched ones included.
      const double NoiseFloor = Rules.ProxNoiseFactor * std::max(1, Ch.NoisePeak);
      if (NoiseFloor > Floor) {
        Floor = NoiseFloor;
        FloorChannel = c;
      }
      if (Ch.Status != TChannelStatus::Tuned) continue;
      if (WeakestChannel < 0 || *Ch.Signal < Weakest) {
        Weakest = *Ch.Signal;
        WeakestChannel = c;
      }
      if (Lowest == 0 || *Ch.ProposedTouchOn < Lowest) Lowest = *Ch.ProposedTouchOn;
    }
    const double Share = Rules.ProxShare * Weakest;
    double ProxDelta = std::max(Share, Floor);
    P.ProxReason = Share >= Floor ? Percent(Rules.ProxShare) + " of the weakest tuned signal, " + ChannelName(WeakestChannel) +
                                        " (prox_share)"
                                  : Number(Rules.ProxNoiseFactor, 1) + " x the noise peak of " + ChannelName(FloorChannel) +
                                        " (prox_noise_factor)";
    // Prox must stay below the lowest proposed touch-on delta. When it does not, the noise floor
    // is used instead and the problem is recorded.
    if (ProxDelta >= Lowest) {
      P.Problems.push_back("prox threshold: the noise (" + Number(Floor) + " counts) leaves no room below touch (" +
                           Number(Lowest) + " counts)");
      ProxDelta = Floor;
      P.ProxReason = Number(Rules.ProxNoiseFactor, 1) + " x the noise peak (prox_noise_factor); above touch";
    }
    // Rounds steps up, taking off 1e-9 first so that an exact quotient such as 90 / 3 = 30 gives
    // 30 and not 31 through float error.
    P.Proposed.Prox = Byte(static_cast<int>(std::ceil(ProxDelta / *P.ProxGain - 1e-9)));
    if (P.Proposed.Prox == 255 || P.Proposed.Prox == 1) P.ProxReason += ", held by the range";
  }

  // Entries 2, 4 and 5 of the Thresholds group and channel entries of TouchThr are the numbers
  // that AcceptedThresholds maps back.
  AddRow(P, "Prox Threshold", TSettingsGroup::Thresholds, 2, Chip.Prox, P.Proposed.Prox, P.ProxReason);
  AddRow(P, "Touch Set Threshold", TSettingsGroup::Thresholds, 4, Chip.TouchSet, P.Proposed.TouchSet, P.SetReason);
  AddRow(P, "Touch Clear Threshold", TSettingsGroup::Thresholds, 5, Chip.TouchClear, P.Proposed.TouchClear, P.ClearReason);
  for (int c = 0; c < kLiveChannels; ++c) {
    const TTunedChannel& Ch = P.Channels[At(c)];
    if (Ch.Status == TChannelStatus::Tuned)
      AddRow(P, "Touch Adjust " + ChannelName(c), TSettingsGroup::TouchThr, c, Chip.TouchAdjust[At(c)], Ch.Adjust, Ch.Reason);
  }
  return P;
}

TChipThresholds AcceptedThresholds(const TTuningProposal& Proposal) {
  // Starts from what the chip held, so a rejected row keeps the chip's value rather than the
  // proposed one.
  TChipThresholds T = Proposal.Chip;
  for (const TDiffRow& Row : Proposal.Diff) {
    if (!Row.Accepted) continue;
    if (Row.Group == TSettingsGroup::TouchThr) {
      T.TouchAdjust[At(Row.Entry)] = Row.Proposed;
    } else if (Row.Entry == 2) {
      T.Prox = Row.Proposed;
    } else if (Row.Entry == 4) {
      T.TouchSet = Row.Proposed;
    } else if (Row.Entry == 5) {
      T.TouchClear = Row.Proposed;
    }
  }
  return T;
}
