#include "sim/time/scheduler.h"

#include <algorithm>
#include <chrono>

namespace sim {

namespace {

// The stimulus is played in batches of at most this many steps (a
// statement, or a chatter's toggle). In real time, between two batches and
// while a chatter runs, it lets go of the board's lock for at least
// kBatchPause: the program's calls get their turn however far behind the
// stimulus is, and a chatter's toggles are at most the player's kept few a
// pause, at any frequency.
constexpr size_t kLargestBatch = 1024;
constexpr Nanos kBatchPause = 500 * kMicrosecond;

}  // namespace

Scheduler::Scheduler(Clock& clock, std::mutex& board_lock, Stimulus& stimulus, AlertThread& alerts)
    : clock_(clock),
      board_lock_(board_lock),
      stimulus_(stimulus),
      alerts_(alerts),
      batch_pause_(clock.is_virtual() ? 0 : kBatchPause) {
  queue_.schedule(Event::step, 0);
  queue_.set_waiter(&Scheduler::wake_loop, this);
}

Scheduler::~Scheduler() { stop(); }

bool Scheduler::play_due(Nanos t, size_t steps) {
  bool played_all = false;
  for (; steps > 0; --steps) {
    const Nanos at = stimulus_.ready_step(t);
    if (at == kNever) {
      played_all = true;
      break;
    }
    clock_.move_to(at);
    stimulus_.take_step();
  }
  const Nanos due = stimulus_.next_due();
  queue_.schedule(Event::step, due);
  return played_all || due > t;
}

void Scheduler::advance_to(Nanos target) {
  if (on_alert_thread()) return;
  std::lock_guard<std::mutex> lock(advancing_);
  if (std::min(queue_.at(Event::closing_call), queue_.at(Event::pass)) <= target) {
    auto advance = [this, target] { run_events_until(target, true); };
    if (host_.run(advance)) return;
    // The host stopped (the board is going): the alert thread makes no
    // more calls.
  }
  run_events_until(target, false);
}

void Scheduler::run_events_until(Nanos target, bool with_alert_thread) {
  queue_.schedule(Event::advance_end, target);
  for (;;) {
    const EventQueue::Entry next = queue_.head(with_alert_thread);
    const Nanos reachable = reach(next.at);
    if (reachable == kNotReached) {
      std::lock_guard<std::mutex> lock(waiting_);
      if (stopping_) return;
      continue;
    }
    switch (next.event) {
      case Event::closing_call:
        alerts_.make_closing_call();
        break;
      case Event::step: {
        // The stimulus up to the next event of another kind. Most passes
        // have no step before them, and leave the board's lock alone.
        Nanos until = std::min(reachable, queue_.at(Event::advance_end));
        if (with_alert_thread) {
          until = std::min({until, queue_.at(Event::closing_call), queue_.at(Event::pass)});
        }
        std::lock_guard<std::mutex> board(board_lock_);
        const bool played_all = play_due(until, kLargestBatch);
        if (batch_pause_ > 0 && (!played_all || stimulus_.chattering())) {
          queue_.schedule(Event::step,
                          std::max(queue_.at(Event::step), clock_.now() + batch_pause_));
        }
        break;
      }
      case Event::pass:
        alerts_.make_pass(next.at);
        break;
      case Event::advance_end:
        queue_.cancel(Event::advance_end);
        return;
    }
  }
}

Nanos Scheduler::reach(Nanos at) {
  if (clock_.is_virtual()) {
    clock_.move_to(at);
    return kNever;
  }
  std::unique_lock<std::mutex> lock(waiting_);
  if (stopping_) return kNotReached;
  if (changed_) {
    changed_ = false;
    return kNotReached;
  }
  const Nanos now = clock_.now();
  if (at <= now) return now;
  // Everything due before at has been made.
  reached_ = now;
  idle_until_ = at;
  reached_changed_.notify_all();
  const auto woken = [this] { return stopping_ || changed_; };
  if (at == kNever) {
    wake_.wait(lock, woken);
  } else {
    wake_.wait_for(lock, std::chrono::nanoseconds(at - now), woken);
  }
  idle_until_ = kNotReached;
  changed_ = false;
  return kNotReached;
}

void Scheduler::reach_time(Nanos target) {
  if (clock_.is_virtual()) {
    advance_to(target);
    return;
  }
  const Nanos ahead = target - clock_.now();
  if (ahead > 0) Clock::sleep_realtime(ahead);
  if (on_alert_thread()) return;
  std::unique_lock<std::mutex> lock(waiting_);
  // Nothing is left to make by target while the loop waits, unchanged, for
  // a later head (most sleeps: the loop is not woken for them).
  if (reached_ >= target || (!changed_ && idle_until_ > target) || !loop_thread_.joinable()) {
    return;
  }
  changed_ = true;  // the loop looks at the time again
  wake_.notify_all();
  reached_changed_.wait(lock, [this, target] { return stopping_ || reached_ >= target; });
}

void Scheduler::sleep(double seconds) {
  if (!(seconds > 0)) return;
  reach_time(clock_.now() + Clock::length_of(seconds));
}

void Scheduler::wait_for_delivery(Nanos changed) {
  // The records must be 0.5 ms old: the first pass at or after that age
  // has been made by the next pass's time after it.
  reach_time(changed + 2 * AlertThread::kPassInterval);
}

void Scheduler::wait_for_let_go() {
  if (on_alert_thread()) return;
  reach_time(alerts_.let_go_at());
}

void Scheduler::stimulus_changed() {
  queue_.schedule(Event::step, stimulus_.next_due());
  queue_.changed();
}

void Scheduler::wake_loop() {
  if (clock_.is_virtual()) return;  // the thread that advances makes the changes
  std::lock_guard<std::mutex> lock(waiting_);
  if (stopping_) return;
  changed_ = true;
  if (loop_thread_.joinable()) {
    wake_.notify_all();
    return;
  }
  loop_thread_ = std::thread([this] {
    loop_thread_id_.store(std::this_thread::get_id());
    run_events_until(kNever, true);
  });
}

void Scheduler::stop() {
  {
    std::lock_guard<std::mutex> lock(waiting_);
    stopping_ = true;
  }
  wake_.notify_all();
  reached_changed_.notify_all();
  if (loop_thread_.joinable() && std::this_thread::get_id() != loop_thread_.get_id()) {
    loop_thread_.join();
  }
  host_.stop();
}

}  // namespace sim
