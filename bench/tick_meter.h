// How long a 20 ms tick lasts on this machine right now: a thread sleeps
// 20 ms at a time as lguSleep does (an absolute deadline on the realtime
// clock) and keeps the mean of what each sleep took. Latency and period
// are judged against it, so that a loaded machine does not fail a sound
// program.
#pragma once

#include <atomic>
#include <thread>

namespace bench {

class TickMeter {
 public:
  TickMeter();
  ~TickMeter();
  TickMeter(const TickMeter&) = delete;
  TickMeter& operator=(const TickMeter&) = delete;

  // The mean tick so far, in milliseconds; stops the meter.
  double stop();

 private:
  void run();

  std::atomic<bool> stopping_{false};
  double total_ms_ = 0;
  int ticks_ = 0;
  std::thread thread_;
};

}  // namespace bench
