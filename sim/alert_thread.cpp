/*
 * Runs the thread that makes the alert passes: each collects the source's edges, hands those old
 * enough to the callback and then drops them. In real time the thread paces itself while alerts
 * are active; in virtual time it passes only when run_passes_until hands it a target, and the
 * caller waits until it is done. The mutex guards the arming state and pass times, while the
 * hand-over, the callback and the counters are atomics.
 */
#include "alert_thread.h"

#include <chrono>
#include <cstdio>

namespace sim {

namespace {

// The hand-over of virtual time polls rather than blocks: waking a blocked
// thread on another core of a virtual machine costs tens of microseconds,
// a yield about one. After this many idle yields the thread blocks.
constexpr int kSpinsBeforeBlocking = 20000;

}  // namespace

AlertThread::AlertThread(Clock& clock, Trace& trace, AlertSource& source, int missed_wakeups)
    : clock_(clock), trace_(trace), source_(source), missed_wakeups_(missed_wakeups) {}

AlertThread::~AlertThread() { stop(); }

void AlertThread::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] {
    // Stored before any pass, so that on_alert_thread() already holds inside the first callback.
    thread_id_.store(std::this_thread::get_id());
    clock_.is_virtual() ? run_virtual() : run_real();
  });
}

void AlertThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Set before the request count moves: the virtual loop, woken by the new count, must find the
  // stop and not take it for a hand-over.
  stop_requested_.store(true, std::memory_order_release);
  request_.fetch_add(1, std::memory_order_acq_rel);
  request_.notify_all();
  wake_.notify_all();
  passed_.notify_all();
  if (thread_.joinable() && !on_alert_thread()) thread_.join();
}

void AlertThread::set_callback(lgGpioAlertsFunc_t function, void* userdata) {
  // The userdata goes first, so a pass that loads the new function also finds its userdata.
  userdata_.store(userdata, std::memory_order_release);
  callback_.store(function, std::memory_order_release);
}

void AlertThread::alerts_changed(int armed, Signal signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool was_active = active();
  const bool was_waiting = armed_ == 0;
  armed_ = armed;
  // Asleep after a missed signal, it waits for the next: a claim's.
  if (signal == Signal::claim && (was_waiting || asleep_) && missed_wakeups_ != 0) {
    // With a count of 1 the first claim is slept through and the next one wakes the thread; a
    // negative count never runs down.
    if (missed_wakeups_ > 0) --missed_wakeups_;
    asleep_ = true;
  } else if (signal != Signal::none) {
    asleep_ = false;
  }
  if (!was_active && active()) {
    next_pass_ = clock_.now() + kPassInterval;
    wake_.notify_all();
  }
}

void AlertThread::run_real() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || active(); });
      if (stopping_) return;
    }
    // lgpio polls the armed lines with a 0.5 ms timeout.
    std::this_thread::sleep_for(std::chrono::nanoseconds(kPassInterval));
    if (stop_requested_.load(std::memory_order_acquire)) return;
    const Nanos now = clock_.now();
    pass(now);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded only after the callback has returned, which is what wait_for_pass_at relies on.
      last_pass_ = now;
    }
    passed_.notify_all();
  }
}

void AlertThread::run_virtual() {
  uint64_t seen = 0;
  for (;;) {
    uint64_t request = request_.load(std::memory_order_acquire);
    for (int spins = 0; request == seen; ++spins) {
      if (spins < kSpinsBeforeBlocking) {
        std::this_thread::yield();
      } else {
        request_.wait(seen, std::memory_order_acquire);
      }
      request = request_.load(std::memory_order_acquire);
    }
    seen = request;
    if (stop_requested_.load(std::memory_order_acquire)) return;
    const Nanos target = target_.load(std::memory_order_acquire);
    for (;;) {
      Nanos at = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!active() || next_pass_ > target) break;
        at = next_pass_;
        // Moved on before the pass, since a callback that arms alerts again may set it afresh. The
        // lock ends here too: the board calls alerts_changed with its own mutex held, and collect
        // takes that mutex.
        next_pass_ += kPassInterval;
      }
      pass(at);
    }
    done_.store(seen, std::memory_order_release);
  }
}

void AlertThread::run_passes_until(Nanos target) {
  // The thread would wait for itself for ever.
  if (on_alert_thread()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active() || next_pass_ > target) return;
  }
  target_.store(target, std::memory_order_release);
  const uint64_t request = request_.fetch_add(1, std::memory_order_acq_rel) + 1;
  request_.notify_one();
  while (done_.load(std::memory_order_acquire) != request) std::this_thread::yield();
}

void AlertThread::wait_for_pass_at(Nanos t) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The limit also frees a caller on the alert thread, whose own pass cannot end while it waits.
  passed_.wait_for(lock, std::chrono::milliseconds(100),
                   [&] { return stopping_ || !active() || last_pass_ >= t; });
}

void AlertThread::pass(Nanos now) {
  source_.collect(now, buffer_);
  // Records wait out one interval: with passes each 0.5 ms, an edge at 1.2 ms is held back at 1.5
  // and delivered at 2.0.
  const int due = buffer_.due(clock_.monotonic_ns(now - kPassInterval));
  const lgGpioAlertsFunc_t callback = callback_.load(std::memory_order_acquire);
  if (callback != nullptr) {
    // No lock is held during the call: it may call back into lgpio.
    callback(due, buffer_.front(), userdata_.load(std::memory_order_acquire));
    // Only this thread counts, so the counters need no read-modify-write.
    calls_.store(calls_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (due == 0) {
      empty_calls_.store(empty_calls_.load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
      ++empty_since_traced_;
    } else {
      trace_records(now, due);
    }
  }
  // Due records go even when no callback is set.
  buffer_.remove_front(due);
}

void AlertThread::trace_records(Nanos now, int count) {
  if (trace_.on()) {
    constexpr int kShown = 8;
    char records[kShown * 32] = "";
    int used = 0;
    for (int i = 0; i < count && i < kShown; ++i) {
      const lgGpioReport_t& r = buffer_.front()[i].report;
      // Subtracting the monotonic time of zero turns the timestamp back into board time.
      const TimeText at(static_cast<Nanos>(r.timestamp - clock_.monotonic_ns(0)));
      used += std::snprintf(records + used, sizeof records - used, " %d:%d@%s", r.gpio, r.level,
                            at.text);
    }
    trace_.line(now, "alerts %d (after %llu empty)%s%s", count,
                static_cast<unsigned long long>(empty_since_traced_), records,
                count > kShown ? " ..." : "");
  }
  empty_since_traced_ = 0;
}

}  // namespace sim
