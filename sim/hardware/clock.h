// The board's time: real, or virtual (moved on only by the scheduler).
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace sim {

using Nanos = int64_t;  // board time: nanoseconds since the board started

constexpr Nanos kMicrosecond = 1'000;
constexpr Nanos kMillisecond = 1'000'000;
constexpr Nanos kSecond = 1'000'000'000;
constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

class Clock {
 public:
  explicit Clock(bool virtual_time);

  bool is_virtual() const { return virtual_; }
  Nanos now() const;

  // Board time as CLOCK_MONOTONIC nanoseconds, the clock of GPIO events.
  uint64_t monotonic_ns(Nanos t) const { return static_cast<uint64_t>(monotonic_start_ + t); }
  // CLOCK_REALTIME nanoseconds now (virtual time counts from the real start).
  uint64_t realtime_ns() const { return static_cast<uint64_t>(realtime_start_ + now()); }

  // Real time only: sleep for d on the realtime clock, resuming with the
  // rest of it after a signal.
  static void sleep_realtime(Nanos d);

  // Seconds as nanoseconds; beyond about four months a sleep is cut short,
  // as the clock would overflow long before anybody waited for it.
  static Nanos length_of(double seconds);

 private:
  friend class Scheduler;
  // Virtual time only: moves the clock on to t; it never goes back.
  void move_to(Nanos t);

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
