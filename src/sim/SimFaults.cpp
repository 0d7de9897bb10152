/*
 * Parses a fault list into a TSimFaults: the text is split at commas, each entry at colons, and
 * ApplyEntry turns one entry into a noise level or a channel fault. Channels written tTrR become
 * the index 10 * T + R. Parsing works on a copy that is stored back only when every entry is
 * valid, so a failing entry leaves the caller's faults untouched.
 */
#include "sim/SimFaults.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Accepts only when the whole text is a decimal in 0..Max; an empty text, trailing characters, a
// value that overflows int, a negative or one above Max give nullopt.
std::optional<int> Number(std::string_view Text, int Max) {
  int Value = 0;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != Text.data() + Text.size() || Value < 0 || Value > Max)
    return std::nullopt;
  return Value;
}

// "t3r4": Tx row 3, Rx column 4.
std::optional<int> Channel(std::string_view Text) {
  // Example: "t12r3" gives Tx 12 and Rx 3, channel 123, the largest being t14r9 = 149, inside the
  // 150 channels. A missing Tx digit ("tr3") leaves an empty text that Number rejects.
  if (Text.size() < 4 || (Text[0] != 't' && Text[0] != 'T')) return std::nullopt;
  const size_t R = Text.find_first_of("rR");
  if (R == std::string_view::npos) return std::nullopt;
  const auto Tx = Number(Text.substr(1, R - 1), 14);
  const auto Rx = Number(Text.substr(R + 1), 9);
  if (!Tx || !Rx) return std::nullopt;
  return 10 * *Tx + *Rx;
}

// Always returns at least one part, so Parts[0] in ApplyEntry is valid; an empty text or adjacent
// separators give empty parts, which ApplyEntry rejects, so a trailing comma fails the whole list.
std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t End = Text.find(Separator, Start);
    Parts.push_back(Text.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start));
    if (End == std::string_view::npos) return Parts;
    Start = End + 1;
  }
}

bool ApplyEntry(std::string_view Entry, TSimFaults& Faults) {
  const std::vector<std::string_view> Parts = Split(Entry, ':');
  const std::string_view Kind = Parts[0];
  if (Kind == "noise" && Parts.size() == 2) {
    const auto PeakToPeak = Number(Parts[1], 1000);
    if (PeakToPeak) Faults.NoisePeakToPeak = *PeakToPeak;
    return PeakToPeak.has_value();
  }
  if (Kind == "noise" && Parts.size() == 3) {
    const auto C = Channel(Parts[1]);
    const auto PeakToPeak = Number(Parts[2], 1000);
    if (!C || !PeakToPeak) return false;
    Faults.ChannelNoise[static_cast<size_t>(*C)] = *PeakToPeak;
    return true;
  }
  // A short names two channels and every other kind one; an unknown kind keeps Fault at None and
  // is rejected below.
  const size_t Channels = Kind == "short" ? 2 : 1;
  if (Parts.size() != Channels + 1) return false;
  TSimChannelFault Fault = TSimChannelFault::None;
  if (Kind == "open") Fault = TSimChannelFault::Open;
  if (Kind == "noisy") Fault = TSimChannelFault::Noisy;
  if (Kind == "short") Fault = TSimChannelFault::Shorted;
  if (Kind == "ati") Fault = TSimChannelFault::AtiError;
  if (Kind == "compmax") Fault = TSimChannelFault::CompensationMax;
  if (Kind == "weak") Fault = TSimChannelFault::Weak;
  if (Fault == TSimChannelFault::None) return false;
  std::vector<int> Found;
  for (size_t i = 1; i < Parts.size(); ++i) {
    const auto C = Channel(Parts[i]);
    if (!C) return false;
    Found.push_back(*C);
  }
  // A short of a channel with itself is refused; each named channel then takes the fault,
  // replacing one set by an earlier entry.
  if (Found.size() == 2 && Found[0] == Found[1]) return false;
  for (int C : Found) Faults.Channels[static_cast<size_t>(C)] = Fault;
  return true;
}

}  // namespace

bool TSimFaults::AnyAtiError() const {
  return std::find(Channels.begin(), Channels.end(), TSimChannelFault::AtiError) != Channels.end();
}

bool TSimFaults::CompensationAtTop(int Channel) const {
  const TSimChannelFault Fault = At(Channel);
  return Fault == TSimChannelFault::AtiError || Fault == TSimChannelFault::CompensationMax;
}

bool ParseSimFaults(const std::string& Text, TSimFaults& Faults, std::string& Error) {
  TSimFaults Result = Faults;
  for (std::string_view Entry : Split(Text, ',')) {
    if (!ApplyEntry(Entry, Result)) {
      Error = "'" + std::string(Entry) + "' is not a fault (open:tTrR, noisy:tTrR, short:tTrR:tTrR, ati:tTrR, compmax:tTrR, weak:tTrR, noise:N, noise:tTrR:N)";
      return false;
    }
  }
  Faults = Result;
  return true;
}
