// The one owner of the board's virtual time. The scenario's stimulus says
// what it would do next and when; the scheduler moves the clock to that
// time and lets it happen, step by step in time order; an advance (a
// sleep, a transfer that stretches, a free that waits for the alert
// thread) lets what is due up to its target happen, through the alert
// thread's passes, then moves the clock to the target. No other part of
// the board moves the clock. In real time the clock is the wall clock's
// and the same steps are only played.
#pragma once

#include <cstddef>
#include <mutex>

#include "clock.h"

namespace sim {

// What the scheduler plays: the scenario's stimulus, stepped in time order.
class Stimulus {
 public:
  virtual ~Stimulus() = default;
  // The time of the next step due by t (readied to be taken), or kNever.
  virtual Nanos next_step(Nanos t) = 0;
  // Takes the step next_step readied.
  virtual void take_step() = 0;
  // When the next step is due, whatever the time; kNever when none is.
  virtual Nanos next_due() const = 0;
};

class Scheduler {
 public:
  explicit Scheduler(Clock& clock) : clock_(clock) {}

  // Plays at most that many steps of what is due by t, each at its own
  // time; whether it played all of it. At equal times the stimulus says
  // which step comes first.
  bool play(Stimulus& stimulus, Nanos t, size_t steps);
  // Virtual time, before the alert thread's pass at t: the stimulus up to
  // t, then the clock at t.
  void play_then_reach(Stimulus& stimulus, Nanos t);

  // Virtual time: lets what is due up to target happen, due(target), then
  // moves the clock on to target. One advance at a time, so that any
  // number of threads may sleep: a sleeper whose end another's advance
  // has passed returns at once, at the later time.
  template <typename Due>
  void advance_to(Nanos target, Due&& due);
  // lguSleep: in real time a sleep on the realtime clock; in virtual time
  // an advance by the sleep's length.
  template <typename Due>
  void sleep(double seconds, Due&& due);

 private:
  Clock& clock_;
  std::mutex advancing_;
};

template <typename Due>
void Scheduler::advance_to(Nanos target, Due&& due) {
  std::lock_guard<std::mutex> lock(advancing_);
  due(target);
  clock_.move_to(target);
}

template <typename Due>
void Scheduler::sleep(double seconds, Due&& due) {
  if (!(seconds > 0)) return;
  const Nanos length = Clock::length_of(seconds);
  if (!clock_.is_virtual()) {
    Clock::sleep_realtime(length);
    return;
  }
  advance_to(clock_.now() + length, due);
}

}  // namespace sim
