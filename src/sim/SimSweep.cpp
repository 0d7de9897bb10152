/*
 * Turns accumulated chip time, taken modulo one full sweep, into the finger's current row, column
 * and contact state. Row and column counts below one are raised to one.
 */
#include "sim/SimSweep.h"

#include <algorithm>

// From one column before the first to one past the last.
int64_t TSimSweep::RowMs(int Columns) {
  // Example: 10 columns take 11 * 1000 / 4 = 2750 ms of sliding, plus 200 ms of lift, for 2950 ms
  // per row.
  return static_cast<int64_t>((Columns + 1) * 1000 / kColumnsPerSecond) + kLiftMs;
}

int64_t TSimSweep::SweepMs(int Rows, int Columns) { return std::max(1, Rows) * RowMs(std::max(1, Columns)); }

void TSimSweep::Step(int StepMs, int Rows, int Columns) {
  Rows = std::max(1, Rows);
  Columns = std::max(1, Columns);
  FElapsedMs = (FElapsedMs + StepMs) % SweepMs(Rows, Columns);
  const int64_t rowMs = RowMs(Columns);
  const int64_t inRow = FElapsedMs % rowMs;
  FRow = static_cast<double>(FElapsedMs / rowMs);
  FDown = inRow < rowMs - kLiftMs;
  // Goes from -1 at the start of a row to Columns when the lift begins; for 10 columns, 2750 ms
  // gives -1 + 11 = 10.
  FColumn = -1 + static_cast<double>(inRow) * kColumnsPerSecond / 1000;
}
