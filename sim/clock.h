// The board's time: real, or virtual (moved on only by the board itself).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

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
  // Virtual time only: moves the clock on to t; it never goes back.
  void move_to(Nanos t);
  // Virtual time: lets what is due up to target happen, due(target), then
  // moves the clock on to target. One advance at a time, so that any
  // number of threads may sleep: a sleeper whose end another's advance
  // has passed returns at once, at the later time.
  template <typename Due>
  void advance_to(Nanos target, Due&& due);

  // Board time as CLOCK_MONOTONIC nanoseconds, the clock of GPIO events.
  uint64_t monotonic_ns(Nanos t) const { return static_cast<uint64_t>(monotonic_start_ + t); }
  // CLOCK_REALTIME nanoseconds now (virtual time counts from the real start).
  uint64_t realtime_ns() const { return static_cast<uint64_t>(realtime_start_ + now()); }

  // lguSleep: in real time a sleep on the realtime clock; in virtual time
  // what is due meanwhile happens, due(t), and the clock moves on at once.
  template <typename Due>
  void sleep(double seconds, Due&& due);

  // Real time only: sleep for d on the realtime clock, resuming with the
  // rest of it after a signal.
  static void sleep_realtime(Nanos d);

 private:
  // Seconds as nanoseconds; beyond about four months a sleep is cut short,
  // as the clock would overflow long before anybody waited for it.
  static Nanos length_of(double seconds);

  bool virtual_;
  int64_t monotonic_start_;
  int64_t realtime_start_;
  std::atomic<Nanos> virtual_now_{0};
  std::mutex advancing_;
};

template <typename Due>
void Clock::advance_to(Nanos target, Due&& due) {
  std::lock_guard<std::mutex> lock(advancing_);
  due(target);
  move_to(target);
}

template <typename Due>
void Clock::sleep(double seconds, Due&& due) {
  if (!(seconds > 0)) return;
  const Nanos length = length_of(seconds);
  if (!virtual_) {
    sleep_realtime(length);
    return;
  }
  advance_to(now() + length, due);
}

// Formats board time as seconds with six decimals, e.g. "2.000500".
struct TimeText {
  explicit TimeText(Nanos t);
  char text[32];
};

}  // namespace sim
