#include "sim/time/scheduler.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace sim {

namespace {

// In real time the stimulus thread plays what is due in batches of at most
// this many steps (a statement, or a chatter's toggle), and between two
// batches, and while a chatter runs, lets go of the board's lock for at
// least kBatchPause: the program's calls get their turn however far behind
// the stimulus is, and a chatter's toggles are at most the player's kept
// few a pause, at any frequency.
constexpr size_t kLargestBatch = 1024;
constexpr Nanos kBatchPause = 500 * kMicrosecond;

}  // namespace

Scheduler::Scheduler(Clock& clock, std::mutex& board_lock, Stimulus& stimulus, AlertThread& alerts)
    : clock_(clock), board_lock_(board_lock), stimulus_(stimulus), alerts_(alerts) {
  queue_.schedule(Event::step, 0);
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
    switch (next.event) {
      case Event::closing_call:
        alerts_.make_closing_call();
        break;
      case Event::step: {
        // The stimulus up to the next event of another kind. Most passes
        // have no step before them, and leave the board's lock alone.
        Nanos until = target;
        if (with_alert_thread) {
          until = std::min({until, queue_.at(Event::closing_call), queue_.at(Event::pass)});
        }
        std::lock_guard<std::mutex> board(board_lock_);
        play_due(until, std::numeric_limits<size_t>::max());
        break;
      }
      case Event::pass:
        clock_.move_to(next.at);
        alerts_.make_pass(next.at);
        break;
      case Event::advance_end:
        clock_.move_to(target);
        queue_.cancel(Event::advance_end);
        return;
    }
  }
}

void Scheduler::sleep(double seconds) {
  if (!(seconds > 0)) return;
  const Nanos length = Clock::length_of(seconds);
  if (!clock_.is_virtual()) {
    Clock::sleep_realtime(length);
    return;
  }
  advance_to(clock_.now() + length);
}

void Scheduler::wait_for_delivery(Nanos changed) {
  if (!clock_.is_virtual()) {
    alerts_.wait_for_pass_at(changed + AlertThread::kPassInterval);
    return;
  }
  // The records must be 0.5 ms old: the first pass at or after that age
  // has been made by the next pass's time after it.
  advance_to(changed + 2 * AlertThread::kPassInterval);
}

void Scheduler::wait_for_let_go() {
  if (on_alert_thread()) return;
  if (!clock_.is_virtual()) {
    alerts_.wait_for_pass_at(clock_.now());
    return;
  }
  advance_to(alerts_.let_go_at());
}

void Scheduler::stimulus_changed() {
  queue_.schedule(Event::step, stimulus_.next_due());
  if (clock_.is_virtual()) return;
  {
    std::lock_guard<std::mutex> lock(waiting_);
    if (stopping_) return;
    changed_ = true;
  }
  if (thread_.joinable()) {
    wake_.notify_all();
  } else if (stimulus_.next_due() != kNever) {
    thread_ = std::thread([this] { play_in_real_time(); });
  }
}

void Scheduler::stop() {
  {
    std::lock_guard<std::mutex> lock(waiting_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  host_.stop();
}

void Scheduler::play_in_real_time() {
  // Waits without the board's lock, for d or until the stimulus changed
  // (d negative: for as long as it takes); false when the thread is to end.
  const auto wait = [this](Nanos d) {
    std::unique_lock<std::mutex> lock(waiting_);
    const auto woken = [this] { return stopping_ || changed_; };
    if (d < 0) {
      wake_.wait(lock, woken);
    } else {
      wake_.wait_for(lock, std::chrono::nanoseconds(d), woken);
    }
    changed_ = false;
    return !stopping_;
  };
  for (;;) {
    const Nanos due = queue_.at(Event::step);
    bool chattering = false;
    {
      std::lock_guard<std::mutex> lock(board_lock_);
      chattering = stimulus_.chattering();
    }
    if (due == kNever) {
      // Until a chatter from the control FIFO, or the end.
      if (!wait(-1)) return;
      continue;
    }
    const Nanos ahead = due - clock_.now();
    if (ahead > 0) {
      if (!wait(chattering ? std::max(ahead, kBatchPause) : ahead)) return;
      continue;
    }
    bool behind = false;
    {
      std::lock_guard<std::mutex> lock(board_lock_);
      behind = !play_due(clock_.now(), kLargestBatch);
      chattering = stimulus_.chattering();
    }
    if ((behind || chattering) && !wait(kBatchPause)) return;
  }
}

}  // namespace sim
