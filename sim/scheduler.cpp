/*
 * Steps a stimulus through time: next_step readies one step, the clock is moved to its time, and
 * only then take_step acts.
 */
#include "scheduler.h"

namespace sim {

bool Scheduler::play(Stimulus& stimulus, Nanos t, size_t steps) {
  for (; steps > 0; --steps) {
    const Nanos at = stimulus.next_step(t);
    if (at == kNever) return true;
    clock_.move_to(at);
    stimulus.take_step();
  }
  return stimulus.next_due() > t;
}

void Scheduler::play_then_reach(Stimulus& stimulus, Nanos t) {
  if (!clock_.is_virtual()) return;
  play(stimulus, t, static_cast<size_t>(-1));
  clock_.move_to(t);
}

}  // namespace sim
