/*
 * Keeps the queue's pass and closing-call entries in step with the armed alert lines, and makes
 * those calls when they come due. Changes of state happen under mutex_ and end in publish, which
 * rewrites the entries. make_pass and make_closing_call check under the same mutex that their
 * event still stands, copy the samples function, then run unlocked. A pass gathers records into
 * buffer_, and call hands a number of them from its front to the samples function and drops them.
 */
#include "sim/time/alert_thread.h"

#include <algorithm>
#include <cstdint>

#include "sim/records/trace_events.h"
#include "sim/time/line_calls.h"

namespace sim {

AlertThread::AlertThread(Clock& clock, Trace& trace, AlertSource& source, EventQueue& queue,
                         int missed_wakeups)
    : clock_(clock),
      trace_(trace),
      source_(source),
      queue_(queue),
      missed_wakeups_(missed_wakeups) {}

AlertThread::~AlertThread() { stop(); }

void AlertThread::start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || stopping_) return;
    started_ = true;
    publish(false);
  }
  queue_.changed();
}

void AlertThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // With stopping_ set active() is false, so publish would otherwise queue a pending closing
    // call for now.
    closing_call_due_ = false;
    publish(false);
  }
  queue_.changed();
}

void AlertThread::set_callback(lgGpioAlertsFunc_t function, void* userdata) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = {function, userdata};
}

AlertThread::Wait AlertThread::note_change(int armed, Signal signal, int released) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool was_active = active();
  const bool was_waiting = armed_ == 0;
  armed_ = armed;
  if (was_active && released > 0) {
    // Keeps active() true even with nothing armed, so the queued pass survives and comes before
    // the closing call.
    last_pass_due_ = true;
    if (armed == 0) closing_call_due_ = true;
  } else if (signal == Signal::close && started_ && !was_active && armed == 0) {
    closing_call_due_ = true;  // woken, it finds nothing armed
  }
  // Asleep after a missed signal, it waits for the next: a claim's.
  if (signal == Signal::claim && (was_waiting || asleep_) && missed_wakeups_ != 0) {
    // With 2 still to miss, two such claims leave the thread asleep and the third wakes it; a
    // negative count is never used up.
    if (missed_wakeups_ > 0) --missed_wakeups_;
    asleep_ = true;
  } else if (signal != Signal::none) {
    asleep_ = false;
  }
  publish(!was_active && active());
  const Wait wait = last_pass_due_ || closing_call_due_ ? Wait::for_let_go : Wait::none;
  lock.unlock();
  queue_.changed();
  return wait;
}

Nanos AlertThread::let_go_at() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_pass_due_ ? queue_.at(Event::pass) : clock_.now();
}

void AlertThread::publish(bool became_active) {
  // A claim came before the last pass: the thread never found none.
  if (closing_call_due_ && active() && !last_pass_due_) closing_call_due_ = false;
  if (!active()) {
    queue_.cancel(Event::pass);
  } else if (became_active) {
    // A thread that was already active keeps its entry, so further claims do not push the next
    // pass back.
    queue_.schedule(Event::pass, clock_.now() + kPassInterval);
  }
  queue_.schedule(Event::closing_call, closing_call_due_ && !active() ? clock_.now() : kNever);
}

bool AlertThread::take_closing_call() {
  if (!closing_call_due_) return false;
  if (active()) {
    // A claim came before the last pass: the thread never found none.
    if (!last_pass_due_) closing_call_due_ = false;
    return false;
  }
  closing_call_due_ = false;
  return true;
}

bool AlertThread::make_pass(Nanos t) {
  Nanos now = 0;
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.at(Event::pass) != t) return false;
    now = std::max(t, clock_.now());
    // Counted from when the pass is made: due at 1000 us but made at 1030, it puts the next at
    // 1530, not 1500.
    queue_.schedule(Event::pass, now + kPassInterval);
    last_pass_due_ = false;
    // With last_pass_due_ cleared and nothing armed, this cancels the pass just queued and lets a
    // pending closing call become due.
    publish(false);
    callback = callback_;
  }
  pass(now, callback);
  return true;
}

bool AlertThread::make_closing_call() {
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool taken = take_closing_call();
    publish(false);
    if (!taken) return false;
    callback = callback_;
  }
  closing_call(clock_.now(), callback);
  return true;
}

void AlertThread::pass(Nanos now, const Callback& callback) {
  const int before = buffer_.size();
  line_calls_.clear();
  source_.drain(now, buffer_, line_calls_);
  call_lines(line_calls_, buffer_, trace_, clock_, now);
  line_calls_.clear();
  source_.time_out(now - kTimeOutLeeway, buffer_, line_calls_);
  call_lines(line_calls_, buffer_, trace_, clock_, now);
  buffer_.sort_from(before);
  // At 2000 us the cutoff is 1500: a record from 1200 goes out now, one from 1700 waits for a
  // later pass.
  call(now, buffer_.due(clock_.monotonic_ns(now - kPassInterval)), callback);
}

void AlertThread::closing_call(Nanos now, const Callback& callback) {
  call(now, buffer_.size(), callback);
}

void AlertThread::call(Nanos now, int count, const Callback& callback) {
  if (callback.function != nullptr) {
    // No lock is held during the call: it may call back into lgpio.
    callback.function(count, buffer_.front(), callback.userdata);
    // Only this thread counts, so the counters need no read-modify-write.
    calls_.store(calls_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (count == 0) {
      empty_calls_.store(empty_calls_.load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
      ++empty_since_traced_;
    } else {
      trace_records(now, count);
    }
  }
  // Removed only after the call and the trace have read them; with no samples function set the
  // records are dropped all the same.
  buffer_.remove_front(count);
}

void AlertThread::trace_records(Nanos now, int count) {
  if (trace_.on()) {
    trace_events::AlertRecord shown[trace_events::kAlertRecordsShown];
    const int shown_count = std::min(count, trace_events::kAlertRecordsShown);
    for (int i = 0; i < shown_count; ++i) {
      const lgGpioReport_t& r = buffer_.front()[i].report;
      shown[i] = {r.gpio, r.level, static_cast<Nanos>(r.timestamp - clock_.monotonic_ns(0))};
    }
    trace_events::alerts(trace_, now, count, empty_since_traced_, shown, shown_count);
  }
  // Starts again after each call with records, whether or not the trace is on.
  empty_since_traced_ = 0;
}

}  // namespace sim
