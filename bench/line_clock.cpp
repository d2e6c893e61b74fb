/*
 * Cuts a child's growing output into timed lines: run() pumps the pipes on the thread the
 * constructor starts, stamp() appends finished lines under the mutex, and wait_for() sleeps until
 * one matches or time runs out.
 */
#include "bench/line_clock.h"

namespace bench {

LineClock::LineClock(support::Child& child, Clock::time_point start)
    : child_(child), start_(start), thread_([this] { run(); }) {}

LineClock::~LineClock() { stop(); }

double LineClock::wait_for(const std::string& prefix, double timeout_s) {
  std::unique_lock<std::mutex> lock(mutex_);
  double at = -1;
  arrived_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] {
    for (const StampedLine& line : lines_) {
      if (line.text.rfind(prefix, 0) == 0) {
        at = line.at_s;
        return true;
      }
    }
    return false;
  });
  return at;
}

std::vector<StampedLine> LineClock::stop() {
  stopping_ = true;
  // A second call, as from the destructor after an explicit stop(), finds the thread already
  // joined and skips this.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

void LineClock::run() {
  while (!stopping_) {
    // The child's runner calls back after each read of its pipes, so a
    // line is stamped when it arrives.
    const bool stopped = child_.read_until(
        [this] {
          stamp();
          return stopping_.load();
        },
        0.1);
    if (!stopped && child_.outcome().ending != support::Outcome::Ending::running) return;
  }
}

void LineClock::stamp() {
  const std::string& out = child_.out();
  size_t newline = 0;
  // Text without its newline yet stays for a later call: after "ab\ncd", taken_ is 3 and "cd"
  // waits.
  while ((newline = out.find('\n', taken_)) != std::string::npos) {
    const double at = std::chrono::duration<double>(Clock::now() - start_).count();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back({at, out.substr(taken_, newline - taken_)});
    }
    taken_ = newline + 1;
    arrived_.notify_all();
  }
}

}  // namespace bench
