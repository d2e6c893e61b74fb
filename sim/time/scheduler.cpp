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
    : clock_(clock), board_lock_(board_lock), stimulus_(stimulus), alerts_(alerts) {}

Scheduler::~Scheduler() { stop(); }

bool Scheduler::play_due(Nanos t, size_t steps) {
  for (; steps > 0; --steps) {
    const Nanos at = stimulus_.ready_step(t);
    if (at == kNever) return true;
    clock_.move_to(at);
    stimulus_.take_step();
  }
  const Nanos due = stimulus_.next_due();
  next_due_.store(due, std::memory_order_release);
  return due > t;
}

void Scheduler::advance_to(Nanos target) {
  if (alerts_.on_alert_thread()) return;
  std::lock_guard<std::mutex> lock(advancing_);
  if (alerts_.pass_due_by(target)) {
    bool ran = false;
    auto advance = [this, target, &ran] {
      run_events_until(target, true);
      ran = true;
    };
    alerts_.host(advance);
    if (ran) return;
    // The alert thread stopped (the board is going): no passes come.
  }
  run_events_until(target, false);
}

void Scheduler::run_events_until(Nanos target, bool with_passes) {
  for (;;) {
    const AlertThread::Pass pass = with_passes ? alerts_.take_pass(target) : AlertThread::Pass{};
    if (pass.kind == AlertThread::Pass::Kind::closing_call) {
      alerts_.make(pass);
      continue;
    }
    const bool passing = pass.kind == AlertThread::Pass::Kind::pass;
    const Nanos until = passing ? pass.at : target;
    // Most passes have no step before them: the board's lock is left alone.
    if (next_due_.load(std::memory_order_acquire) <= until) {
      std::lock_guard<std::mutex> lock(board_lock_);
      play_due(until, std::numeric_limits<size_t>::max());
    }
    if (!passing) break;
    clock_.move_to(pass.at);
    alerts_.make(pass);
  }
  clock_.move_to(target);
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

void Scheduler::stimulus_changed() {
  next_due_.store(stimulus_.next_due(), std::memory_order_release);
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
    Nanos due = kNever;
    bool chattering = false;
    {
      std::lock_guard<std::mutex> lock(board_lock_);
      due = stimulus_.next_due();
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
