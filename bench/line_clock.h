// Standard output of a child, line by line, each line with the moment it
// arrived, read on a thread of its own while the bench does other work.
// Nothing else may use the child until stop().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"

namespace bench {

using Clock = std::chrono::steady_clock;

struct StampedLine {
  double at_s;       // seconds from the start given
  std::string text;  // without its '\n'
};

class LineClock {
 public:
  LineClock(support::Child& child, Clock::time_point start);
  ~LineClock();
  LineClock(const LineClock&) = delete;
  LineClock& operator=(const LineClock&) = delete;

  // Seconds from the start to the first line that starts with the prefix,
  // or a negative number when none came in time.
  double wait_for(const std::string& prefix, double timeout_s);
  // Stops reading and gives every line so far; the child is the caller's
  // again.
  std::vector<StampedLine> stop();

 private:
  void run();
  void stamp();

  support::Child& child_;
  const Clock::time_point start_;
  size_t taken_ = 0;  // bytes of the child's output already made lines
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<StampedLine> lines_;
  std::thread thread_;
};

}  // namespace bench
