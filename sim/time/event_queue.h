// The queue of what happens next on the board's time: one entry for each
// kind of event, at its time or at none (kNever), taken earliest first and
// at one time in the order of the kinds. Each kind has one writer at a
// time (the stimulus's with the board's lock held, the alert thread's with
// its own lock, the advance's under the scheduler's), so an entry is an
// atomic time and the head a look at the four. Whoever waits for the
// head's time (the scheduler's loop in real time) is told when another
// thread changed it: a claim, a free, a command of the control FIFO.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "sim/hardware/clock.h"

namespace sim {

// The kinds of event, in their order at one time.
enum class Event : std::size_t {
  // lgpio's alert thread, finding no armed alert left, empties its buffer
  // in one more call: before anything else happens.
  closing_call,
  // The scenario's stimulus: the timeline's next statement or a chatter's
  // next toggle, whichever is first (the player merges them).
  step,
  // The alert thread's next pass over the armed lines, which sees every
  // step made at its time.
  pass,
  // The end of the advance under way (a sleeper wakes), after the pass.
  advance_end,
};

class EventQueue {
 public:
  static constexpr std::size_t kKinds = 4;

  // The event's time from now on: at (kNever: none).
  void schedule(Event event, Nanos at) {
    at_[index(event)].store(at, std::memory_order_release);
  }
  void cancel(Event event) { schedule(event, kNever); }
  Nanos at(Event event) const { return at_[index(event)].load(std::memory_order_acquire); }

  // Who is told of a change (changed()); set once, before other threads
  // use the queue.
  void set_waiter(void (*wake)(void*), void* context) {
    wake_ = wake;
    wake_context_ = context;
  }
  // After a change by another thread than the one that takes the head.
  void changed() const {
    if (wake_ != nullptr) wake_(wake_context_);
  }

  struct Entry {
    Event event;
    Nanos at;
  };
  // The earliest event, the earlier kind at one time; its at is kNever
  // when none is due. Without the alert thread's events: the stimulus's
  // and the advance's only.
  Entry head(bool with_alert_thread = true) const {
    Entry earliest{Event::advance_end, kNever};
    for (std::size_t i = 0; i < kKinds; ++i) {
      const auto event = static_cast<Event>(i);
      if (!with_alert_thread && (event == Event::closing_call || event == Event::pass)) continue;
      const Nanos t = at_[i].load(std::memory_order_acquire);
      if (t < earliest.at) earliest = {event, t};
    }
    return earliest;
  }

 private:
  static constexpr std::size_t index(Event event) { return static_cast<std::size_t>(event); }

  std::array<std::atomic<Nanos>, kKinds> at_{kNever, kNever, kNever, kNever};
  void (*wake_)(void*) = nullptr;
  void* wake_context_ = nullptr;
};

}  // namespace sim
