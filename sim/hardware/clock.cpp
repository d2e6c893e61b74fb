#include "sim/hardware/clock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace sim {

namespace {

int64_t read_clock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kSecond + ts.tv_nsec;
}

// Seconds of sleep beyond this are cut short.
constexpr double kLongestSleep = 1e7;

}  // namespace

Clock::Clock(bool virtual_time)
    : virtual_(virtual_time),
      monotonic_start_(read_clock(CLOCK_MONOTONIC)),
      realtime_start_(read_clock(CLOCK_REALTIME)) {}

Nanos Clock::now() const {
  if (virtual_) return virtual_now_.load(std::memory_order_acquire);
  return read_clock(CLOCK_MONOTONIC) - monotonic_start_;
}

void Clock::move_to(Nanos t) {
  if (!virtual_) return;
  Nanos now = virtual_now_.load(std::memory_order_acquire);
  while (now < t && !virtual_now_.compare_exchange_weak(now, t, std::memory_order_acq_rel)) {
  }
}

Nanos Clock::length_of(double seconds) {
  return static_cast<Nanos>(
      std::llround(std::min(seconds, kLongestSleep) * static_cast<double>(kSecond)));
}

void Clock::sleep_realtime(Nanos d) {
  // A relative sleep that goes on with what is left after a signal, as
  // lguSleep's: a step of the wall clock does not move its end.
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(d / kSecond);
  ts.tv_nsec = static_cast<long>(d % kSecond);
  timespec left{};
  while (clock_nanosleep(CLOCK_REALTIME, 0, &ts, &left) == EINTR) ts = left;
}

TimeText::TimeText(Nanos t) {
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(t / kSecond),
                static_cast<long long>((t % kSecond) / kMicrosecond));
}

}  // namespace sim
