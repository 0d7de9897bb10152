#pragma once
// A finger that sweeps the whole pad, row after row: what an engineer does to measure the signal
// of every channel. The finger lands before the first column of a Tx row, slides along the row's
// centre at kColumnsPerSecond (chip time) past the last column, lifts for kLiftMs and lands on
// the next row; after the last row it starts again at the first. Positions are in channel
// pitches of the sensor, whatever the XY settings report them as.

#include <cstdint>

class TSimSweep {
public:
  static constexpr double kColumnsPerSecond = 4;
  static constexpr int kLiftMs = 200;

  void Reset() { FElapsedMs = 0; }
  // One controller cycle of StepMs on a pad of Rows x Columns channels.
  void Step(int StepMs, int Rows, int Columns);

  bool Down() const { return FDown; }
  double Row() const { return FRow; }
  double Column() const { return FColumn; }
  // Milliseconds one sweep over the whole pad takes.
  static int64_t SweepMs(int Rows, int Columns);

private:
  static int64_t RowMs(int Columns);
  int64_t FElapsedMs = 0;
  bool FDown = false;
  double FRow = 0, FColumn = 0;
};
