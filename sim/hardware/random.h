// The board's source of random faults: SplitMix64, small and the same on
// every platform and standard library, so a seed gives the same run
// everywhere.
#pragma once

#include <cstdint>

namespace sim {

class Random {
 public:
  explicit Random(uint64_t seed = 1) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // True with probability p: a uniform draw in [0, 1) below p.
  bool chance(double p) {
    constexpr double kUnit = 1.0 / 9007199254740992.0;  // 2^-53
    return static_cast<double>(next() >> 11) * kUnit < p;
  }

 private:
  uint64_t state_;
};

}  // namespace sim
