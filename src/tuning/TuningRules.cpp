/*
 * Reads and writes the tuning rules as "key = value" text through one table that pairs each key
 * with its allowed range and a pointer to the real or whole-number member it sets. Text walks the
 * table to print the current values. Parse checks each line against the table and writes into a
 * copy, so the caller's rules change only when the whole text passes. Load reads a file whole and
 * hands it to Parse, putting the path in front of any error.
 */
#include "tuning/TuningRules.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Each entry sets exactly one of Real and Whole; Text and Parse pick the member by testing Real
// first.
struct TRule {
  const char* Key;
  double Min, Max;
  double TTuningRules::*Real;
  int TTuningRules::*Whole;
};

// Text writes the keys in this order, and a key added here is at once printed and accepted by
// Parse.
constexpr TRule kRules[] = {
    {"touch_set_share", 0.05, 1.0, &TTuningRules::TouchSetShare, nullptr},
    {"touch_clear_hysteresis", 0.0, 0.9, &TTuningRules::TouchClearHysteresis, nullptr},
    {"prox_share", 0.01, 1.0, &TTuningRules::ProxShare, nullptr},
    {"prox_noise_factor", 1.0, 20.0, &TTuningRules::ProxNoiseFactor, nullptr},
    {"min_snr", 0.0, 1000.0, &TTuningRules::MinSnr, nullptr},
    {"signal_percentile", 0.5, 1.0, &TTuningRules::SignalPercentile, nullptr},
    {"min_touched_frames", 1, 100000, nullptr, &TTuningRules::MinTouchedFrames},
};

// A line of only spaces, tabs and carriage returns gives an empty string; " a b\r" gives "a b".
// The carriage return covers CRLF files read through getline.
std::string Trim(const std::string& Text) {
  const size_t First = Text.find_first_not_of(" \t\r");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t\r") - First + 1);
}

}  // namespace

std::string TTuningRules::Text() const {
  std::ostringstream Out;
  Out << "# Tuning rules: key = value\n";
  for (const TRule& Rule : kRules) {
    Out << Rule.Key << " = ";
    if (Rule.Real)
      Out << this->*Rule.Real;
    else
      Out << this->*Rule.Whole;
    Out << "\n";
  }
  return Out.str();
}

bool TTuningRules::Parse(const std::string& Text, TTuningRules& Rules, std::string& Error) {
  // A copy, so a bad later line leaves Rules as they were even after earlier lines passed.
  TTuningRules Result = Rules;
  std::istringstream In(Text);
  std::string Line;
  for (int Number = 1; std::getline(In, Line); ++Number) {
    // Everything from the first # or ; on is dropped, so no value can hold either character.
    const std::string Bare = Trim(Line.substr(0, Line.find_first_of("#;")));
    if (Bare.empty()) continue;
    const size_t Equals = Bare.find('=');
    // Quotes the line with its comment, as the engineer wrote it.
    const std::string Where = "line " + std::to_string(Number) + " '" + Trim(Line) + "'";
    if (Equals == std::string::npos) {
      Error = Where + ": not key = value";
      return false;
    }
    const std::string Key = Trim(Bare.substr(0, Equals)), Value = Trim(Bare.substr(Equals + 1));
    const TRule* Rule = nullptr;
    for (const TRule& R : kRules)
      if (Key == R.Key) Rule = &R;
    if (!Rule) {
      Error = Where + ": unknown rule '" + Key + "'";
      return false;
    }
    double Number_ = 0;
    // The whole value must be read: "0.7x" fails the end check, "inf" and "nan" fail isfinite,
    // ranges are inclusive (touch_set_share 0.05 passes, 0.04 fails), and min_touched_frames takes
    // "8.0" but not "8.5".
    const auto Parsed = std::from_chars(Value.data(), Value.data() + Value.size(), Number_);
    if (Value.empty() || Parsed.ec != std::errc() || Parsed.ptr != Value.data() + Value.size() ||
        !std::isfinite(Number_) || Number_ < Rule->Min || Number_ > Rule->Max ||
        (Rule->Whole && Number_ != std::floor(Number_))) {
      std::ostringstream Range;
      Range << Rule->Min << " to " << Rule->Max;
      Error = Where + ": " + Key + " takes a number from " + Range.str();
      return false;
    }
    // Lines apply in order, so a key named twice keeps its last value.
    if (Rule->Real)
      Result.*Rule->Real = Number_;
    else
      Result.*Rule->Whole = static_cast<int>(Number_);
  }
  Rules = Result;
  return true;
}

bool TTuningRules::Load(const std::string& Path, TTuningRules& Rules, std::string& Error) {
  std::ifstream In(Path);
  if (!In) {
    Error = "the rules file " + Path + " cannot be read";
    return false;
  }
  std::ostringstream Text;
  Text << In.rdbuf();
  if (Parse(Text.str(), Rules, Error)) return true;
  Error = Path + ", " + Error;
  return false;
}
