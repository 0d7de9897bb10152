/*
 * Turns the per-unit figures kept in Limits.Units into per-channel matrix limits. For each
 * quantity in the rule table and each live channel, the median of the units' values is the centre
 * and 1.4826 x their MAD is the spread. The margin is the spread times k, raised to the quantity's
 * floors and relative margin, and the result is clipped to both the hard limits and the possible
 * range. LearnLimits then records in the provenance how the limits were made and from which
 * serials; quantities with no rule, such as delta and SNR, are left untouched.
 */
#include "production/ProductionLearn.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Scales a median absolute deviation to a standard deviation for normally spread values.
constexpr double kMadToSigma = 1.4826;

// How one quantity is learnt; a quantity with no entry in kRules is never learnt.
struct TLearnRule {
  TQuantity Quantity;
  bool Lower;             // a lower limit is learnt too
  bool SpreadFloor;       // the frames' own spread x k is a floor
  double RelativeMargin;  // of |centre|
  double LeastMargin;     // in the quantity's unit
  TRange Possible;        // what the quantity can be at all
};

constexpr double kRelativeMargin = 0.10;

const TLearnRule kRules[] = {
    {TQuantity::Count, true, true, kRelativeMargin, 4, {0, 65535}},
    {TQuantity::Reference, true, true, kRelativeMargin, 4, {0, 65535}},
    {TQuantity::Compensation, true, false, kRelativeMargin, 3, {kCompensationLow + 1, kCompensationHigh - 1}},
    {TQuantity::Ratio, true, false, kRelativeMargin, 0.02, {0, kNoHighLimit}},
    // Noise figures vary from window to window by about their own size.
    {TQuantity::PeakToPeak, false, false, 1.0, 4, {0, 65535}},
    {TQuantity::StdDev, false, false, 1.0, 1, {0, 65535}},
    {TQuantity::Drift, false, false, 1.0, 4, {0, 65535}},
};

// Sorts Values in place, so the caller's order is lost; an even count averages the two middle
// values, e.g. {1, 3, 4, 8} gives 3.5. The vector must not be empty, which every caller checks
// first.
double Median(std::vector<double>& Values) {
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

}  // namespace

// k shrinks as units are added: 1 unit gives 9, 6 units give 4, 30 units give 3.2; zero units are
// treated as one.
double LearnK(int Units) { return 3.0 + 6.0 / std::max(Units, 1); }

TLearntUnit LearntUnit(const std::string& Serial, const TUnitFigures& Figures) {
  TLearntUnit Unit;
  Unit.Serial = Serial;
  Unit.Values = Figures.Values;
  Unit.Spread = Figures.Spread;
  return Unit;
}

void LearnLimits(TLimits& Limits, const std::string& Program, const std::string& Created) {
  const int Units = static_cast<int>(Limits.Units.size());
  const double k = LearnK(Units);
  std::vector<double> Values, Deviations, Spreads;
  for (const TLearnRule& Rule : kRules) {
    TQuantityLimits& L = Limits[Rule.Quantity];
    for (int c = 0; c < kLiveChannels; ++c) {
      const auto i = static_cast<size_t>(c);
      Values.clear();
      Spreads.clear();
      for (const TLearntUnit& Unit : Limits.Units) {
        const double V = Unit.Values[static_cast<size_t>(Rule.Quantity)][i];
        if (!std::isnan(V)) Values.push_back(V);
        if (!std::isnan(Unit.Spread[i])) Spreads.push_back(Unit.Spread[i]);
      }
      // Both matrix limits are cleared first, so a channel with no value in any unit ends with no
      // learnt limit rather than a stale one.
      L.MatrixMin[i].reset();
      L.MatrixMax[i].reset();
      if (Values.empty()) continue;
      const double Centre = Median(Values);
      Deviations.clear();
      for (double V : Values) Deviations.push_back(std::abs(V - Centre));
      const double Spread = kMadToSigma * Median(Deviations);
      // Example for count with 10 units (k = 3.6), centre 1000 and MAD 10: spread 14.8, k x spread
      // 53.4, relative margin 100, least margin 4, so the margin is 100 and the limits are
      // 900..1100 before clipping.
      double Margin = std::max({k * Spread, Rule.RelativeMargin * std::abs(Centre), Rule.LeastMargin});
      if (Rule.SpreadFloor && !Spreads.empty()) Margin = std::max(Margin, k * Median(Spreads));
      const double Low = std::max({Centre - Margin, Rule.Possible.Min, L.Hard.Min});
      const double High = std::min({Centre + Margin, Rule.Possible.Max, L.Hard.Max});
      // min and max keep the pair ordered when clipping pushes Low above High; noise rules learn
      // only the upper limit, so their MatrixMin stays empty.
      if (Rule.Lower) L.MatrixMin[i] = std::min(Low, High);
      L.MatrixMax[i] = std::max(Low, High);
    }
  }
  TProvenance& P = Limits.Provenance;
  P.Units = Units;
  P.Method =
      "learnt: median +- k x 1.4826 MAD per channel, k = 3 + 6 / units; floors: k x frame spread (count, "
      "reference), least margins; minimum relative margin 10 % (noise figures 100 %)";
  P.K = k;
  P.Margin = kRelativeMargin;
  P.Program = Program;
  P.Created = Created;
  P.Serials.clear();
  // Serials are joined with single blanks, in the order of Limits.Units.
  for (const TLearntUnit& Unit : Limits.Units) P.Serials += (P.Serials.empty() ? "" : " ") + Unit.Serial;
}
