#pragma once
// The simulated chip's own pseudo-random numbers: a small 64-bit generator (splitmix64), so that
// the same seed gives the same live data on every platform and standard library.

#include <cstdint>

class TSimRandom {
public:
  explicit TSimRandom(uint64_t Seed = 0) : FState(Seed) {}

  void Seed(uint64_t Seed) { FState = Seed; }

  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Low to High, both included (High >= Low).
  int IntBetween(int Low, int High) {
    return Low + static_cast<int>(Next() % static_cast<uint64_t>(High - Low + 1));
  }

  // [Low, High).
  double RealBetween(double Low, double High) {
    const double unit = static_cast<double>(Next() >> 11) * 0x1.0p-53;
    return Low + (High - Low) * unit;
  }

  bool OneIn(int N) { return IntBetween(1, N) == 1; }

private:
  uint64_t FState;
};
