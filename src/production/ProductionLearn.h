#pragma once
// Limits learnt from good units. Each unit measured in learn mode adds its figures to the limits
// file (a [unit.N] section); the limits are then worked out again from all of them, per channel:
//   centre = median over the units, spread = 1.4826 x MAD (the median absolute deviation,
//   scaled to a standard deviation), k = 3 + 6 / units (wide with few units, 3.2 with 30);
//   margin = the largest of k x spread, the floors and the minimum relative margin x |centre|;
//   the floors carry the limits while there are few units: for count and reference the
//   units' own frame-to-frame standard deviation x k, and a least margin per quantity in counts;
//   limits = centre - margin .. centre + margin for count, reference, compensation and ratio,
//   up to centre + margin for the noise figures (peak-to-peak, standard deviation, drift),
//   clipped to the quantity's hard limits and to what the quantity can be at all.
// Delta and SNR need a touch and are not learnt; limits written by hand are kept.

#include <string>

#include "production/ProductionLimits.h"
#include "production/ProductionTest.h"

double LearnK(int Units);

// The figures of a unit as the limits file keeps them.
TLearntUnit LearntUnit(const std::string& Serial, const TUnitFigures& Figures);

// Works out the learnt quantities of Limits from Limits.Units and fills the provenance
// (Program: the program's version, Created: the time).
void LearnLimits(TLimits& Limits, const std::string& Program, const std::string& Created);
