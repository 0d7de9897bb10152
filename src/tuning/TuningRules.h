#pragma once
// The rules that turn a module's measurements into thresholds, from a small file the engineer
// may edit: "key = value" lines, "#" or ";" comments, unknown keys refused so that a misspelt
// rule is not silently ignored. The defaults are the usual rules of thumb for capacitive
// sensing: the touch set threshold at 70-80 % of the signal, the clear threshold 10-15 % below
// it, prox at about 40 % of the signal and well above the noise, and a signal at least five
// times the peak-to-peak noise.

#include <string>

struct TTuningRules {
  double TouchSetShare = 0.75;          // touch_set_share: of the channel's signal
  double TouchClearHysteresis = 0.125;  // touch_clear_hysteresis: clear this share below set
  double ProxShare = 0.40;              // prox_share: of the weakest tuned channel's signal
  double ProxNoiseFactor = 2.0;         // prox_noise_factor: prox at least this x a channel's noise peak
  double MinSnr = 5.0;                  // min_snr: signal / peak-to-peak noise below this is a weak channel
  double SignalPercentile = 0.90;       // signal_percentile: of the deltas while the channel is touched
  int MinTouchedFrames = 8;             // min_touched_frames: before a channel's signal counts

  // The rules as the file holds them (the defaults: a file to start editing from).
  std::string Text() const;
  // False with the line named in Error for a file that is not one; Rules keep the defaults for
  // keys the text does not name.
  static bool Parse(const std::string& Text, TTuningRules& Rules, std::string& Error);
  static bool Load(const std::string& Path, TTuningRules& Rules, std::string& Error);
};
