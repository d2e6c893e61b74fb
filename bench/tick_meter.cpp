/*
 * A thread times one sleep after another and adds up the results until it is stopped, when the
 * mean is worked out.
 */
#include "bench/tick_meter.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace bench {

namespace {

constexpr long kTickNs = 20'000'000;

void sleep_one_tick() {
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_nsec += kTickNs;
  // Nanoseconds must stay below one second: 990,000,000 + 20,000,000 becomes 10,000,000 in the
  // next second.
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_nsec -= 1'000'000'000;
    ++deadline.tv_sec;
  }
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace

TickMeter::TickMeter() : thread_([this] { run(); }) {}

TickMeter::~TickMeter() { stop(); }

double TickMeter::stop() {
  stopping_ = true;
  // The totals are not atomic, so they are read only after the join.
  if (thread_.joinable()) thread_.join();
  return ticks_ > 0 ? total_ms_ / ticks_ : 0;
}

void TickMeter::run() {
  while (!stopping_) {
    const auto start = std::chrono::steady_clock::now();
    sleep_one_tick();
    total_ms_ +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++ticks_;
  }
}

}  // namespace bench
