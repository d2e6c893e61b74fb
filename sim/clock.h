// The board's time: real, or virtual (moved on only by the board itself).
#pragma once

#include <atomic>
#include <cstdint>

namespace sim {

using Nanos = int64_t;  // board time: nanoseconds since the board started

constexpr Nanos kMicrosecond = 1'000;
constexpr Nanos kMillisecond = 1'000'000;
constexpr Nanos kSecond = 1'000'000'000;

class Clock {
 public:
  explicit Clock(bool virtual_time);

  bool is_virtual() const { return virtual_; }
  Nanos now() const;
  // Virtual time only: move the clock on to t.
  void set(Nanos t) { virtual_now_.store(t, std::memory_order_release); }

  // Board time as CLOCK_MONOTONIC nanoseconds, the clock of GPIO events.
  uint64_t monotonic_ns(Nanos t) const { return static_cast<uint64_t>(monotonic_start_ + t); }
  // CLOCK_REALTIME nanoseconds now (virtual time counts from the real start).
  uint64_t realtime_ns() const { return static_cast<uint64_t>(realtime_start_ + now()); }

  // Real time only: sleep for d on the realtime clock, resuming after signals.
  static void sleep_realtime(Nanos d);

 private:
  bool virtual_;
  int64_t monotonic_start_;
  int64_t realtime_start_;
  std::atomic<Nanos> virtual_now_{0};
};

// Formats board time as seconds with six decimals, e.g. "2.000500".
struct TimeText {
  explicit TimeText(Nanos t);
  char text[32];
};

}  // namespace sim
