#include "sim/time/alert_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "sim/records/trace_events.h"
#include "sim/time/hand_over.h"

namespace sim {

AlertThread::AlertThread(Clock& clock, Trace& trace, AlertSource& source, int missed_wakeups)
    : clock_(clock), trace_(trace), source_(source), missed_wakeups_(missed_wakeups) {}

AlertThread::~AlertThread() { stop(); }

void AlertThread::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] {
    thread_id_.store(std::this_thread::get_id());
    clock_.is_virtual() ? run_virtual() : run_real();
  });
}

void AlertThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_requested_.store(true, std::memory_order_release);
  request_.fetch_add(1, std::memory_order_acq_rel);
  request_.notify_all();
  wake_.notify_all();
  passed_.notify_all();
  if (thread_.joinable() && !on_alert_thread()) thread_.join();
}

void AlertThread::set_callback(lgGpioAlertsFunc_t function, void* userdata) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = {function, userdata};
}

bool AlertThread::must_wait_after_change(int armed, Signal signal, int released) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool was_active = active();
  const bool was_waiting = armed_ == 0;
  armed_ = armed;
  if (was_active && released > 0) {
    last_pass_due_ = true;
    if (armed == 0) closing_call_due_ = true;
  } else if (signal == Signal::close && started_ && !was_active && armed == 0) {
    closing_call_due_ = true;  // woken, it finds nothing armed
  }
  // Asleep after a missed signal, it waits for the next: a claim's.
  if (signal == Signal::claim && (was_waiting || asleep_) && missed_wakeups_ != 0) {
    if (missed_wakeups_ > 0) --missed_wakeups_;
    asleep_ = true;
  } else if (signal != Signal::none) {
    asleep_ = false;
  }
  if (!was_active && active()) next_pass_ = clock_.now() + kPassInterval;
  if (active() || closing_call_due_) wake_.notify_all();
  return last_pass_due_ || closing_call_due_;
}

Nanos AlertThread::let_go_at() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_pass_due_ ? next_pass_ : clock_.now();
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

void AlertThread::run_real() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || active() || closing_call_due_; });
      if (stopping_) return;
      if (take_closing_call()) {
        lock.unlock();
        closing_call(clock_.now());
        continue;
      }
    }
    // lgpio polls the armed lines with a 0.5 ms timeout.
    std::this_thread::sleep_for(std::chrono::nanoseconds(kPassInterval));
    if (stop_requested_.load(std::memory_order_acquire)) return;
    const Nanos now = clock_.now();
    pass(now);
    bool closing_now = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_pass_ = now;
      last_pass_due_ = false;
      closing_now = take_closing_call();
    }
    passed_.notify_all();
    if (closing_now) closing_call(now);
  }
}

void AlertThread::run_virtual() {
  uint64_t seen = 0;
  for (;;) {
    seen =
        await_counter(request_, board_cpu_, [seen](uint64_t request) { return request != seen; });
    if (stop_requested_.load(std::memory_order_acquire)) {
      // Nobody waits for a job that will not run.
      done_.store(UINT64_MAX, std::memory_order_release);
      done_.notify_all();
      return;
    }
    alert_cpu_.store(sched_getcpu(), std::memory_order_relaxed);
    job_(job_context_);
    done_.store(seen, std::memory_order_release);
    done_.notify_all();
  }
}

bool AlertThread::pass_due_by(Nanos t) {
  std::lock_guard<std::mutex> lock(mutex_);
  return closing_call_due_ || (active() && next_pass_ <= t);
}

AlertThread::Pass AlertThread::take_pass(Nanos t) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (take_closing_call()) return {Pass::Kind::closing_call, clock_.now()};
  if (!active() || next_pass_ > t) return {};
  const Pass pass{Pass::Kind::pass, next_pass_};
  next_pass_ += kPassInterval;
  last_pass_due_ = false;
  return pass;
}

void AlertThread::make(const Pass& pass) {
  if (pass.kind == Pass::Kind::pass) {
    this->pass(pass.at);
  } else if (pass.kind == Pass::Kind::closing_call) {
    closing_call(clock_.now());
  }
}

void AlertThread::host_job(void (*job)(void*), void* context) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || stopping_) return;
  }
  job_ = job;
  job_context_ = context;
  board_cpu_.store(sched_getcpu(), std::memory_order_relaxed);
  const uint64_t request = request_.fetch_add(1, std::memory_order_acq_rel) + 1;
  request_.notify_one();
  // The thread may take two requests at once and answer the later one.
  await_counter(done_, alert_cpu_, [request](uint64_t done) { return done >= request; });
}

void AlertThread::wait_for_pass_at(Nanos t) {
  std::unique_lock<std::mutex> lock(mutex_);
  passed_.wait_for(lock, std::chrono::milliseconds(100),
                   [&] { return stopping_ || !active() || last_pass_ >= t; });
}

void AlertThread::pass(Nanos now) {
  source_.drain(now, buffer_);
  call(now, buffer_.due(clock_.monotonic_ns(now - kPassInterval)));
}

void AlertThread::closing_call(Nanos now) { call(now, buffer_.size()); }

void AlertThread::call(Nanos now, int count) {
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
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
  empty_since_traced_ = 0;
}

}  // namespace sim
