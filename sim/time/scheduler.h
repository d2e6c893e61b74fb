// The one owner of the board's time. Its queue (event_queue.h) holds what
// happens next: the scenario's stimulus's next step (the timeline's
// statements and the chatters' toggles, merged by the player), the alert
// thread's next pass and its closing call, and the end of the advance
// under way (a sleeper's wake-up, a transfer that stretches, a free that
// waits for the alert thread). Each source keeps its entry up to date.
//
// "Advance to T" takes the queue's head, earliest first, until it is T's
// end, moving the clock to each event's time, then sets the time to T. At
// one time the order is the kinds' (event_queue.h):
//   1. the alert thread's closing call, when one is due, at the time it is
//      due (before anything else happens);
//   2. the stimulus's steps at t: the timeline's statement first, then the
//      chatters' toggles;
//   3. the alert thread's pass at t, which sees them;
//   4. the advance's end at t: the sleeper wakes after the pass.
// A chatter's toggles between two other events are cut to its last ones up
// to the next of them (see ScenarioPlayer::ready_step), so the stimulus is
// played up to the next event of another kind.
//
// While the alert thread has events due the advance runs on the host's
// thread (host.h), since the alert thread's calls must come from a thread
// of their own: the advancing thread hands it the whole advance at once
// and waits, rather than one hand-over a pass. No other part of the board
// moves the clock.
//
// Real and virtual time differ in how the queue's next time is waited for:
// in virtual time it is run to (advance_to); in real time the clock is the
// wall clock's, the stimulus's steps are played by a thread of the
// scheduler's when they are due, and the alert thread's passes by its own
// thread (alert_thread.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "sim/hardware/clock.h"
#include "sim/time/alert_thread.h"
#include "sim/time/event_queue.h"
#include "sim/time/host.h"

namespace sim {

// The scenario's stimulus as the scheduler plays it; every call is made
// with the board's lock held.
class Stimulus {
 public:
  virtual ~Stimulus() = default;
  // Readies the next step due by t to be taken, cutting a chatter's run of
  // toggles to its last few before it; the step's time, or kNever when
  // none is due by t.
  virtual Nanos ready_step(Nanos t) = 0;
  // Takes the step ready_step readied, and everything it leads to.
  virtual void take_step() = 0;
  // When the next step is due, whatever the time; kNever when none is.
  virtual Nanos next_due() const = 0;
  // Real time: whether a chatter runs, which paces the stimulus thread.
  virtual bool chattering() const = 0;
};

class Scheduler {
 public:
  // board_lock is the board's, which every step of the stimulus needs. The
  // alert thread may be built after the scheduler, with its queue.
  Scheduler(Clock& clock, std::mutex& board_lock, Stimulus& stimulus, AlertThread& alerts);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  EventQueue& queue() { return queue_; }

  // With the board's lock held: plays at most that many steps of what is
  // due by t, each at its own time; whether it played all of it.
  bool play_due(Nanos t, size_t steps);

  // Virtual time: runs every event up to target, then moves the clock on to
  // target. One advance at a time, so that any number of threads may sleep:
  // a sleeper whose end another's advance has passed returns at once, at
  // the later time. On the alert thread (a callback's call) it does
  // nothing: the thread would wait for its own passes.
  void advance_to(Nanos target);

  // The waits of lgpio's calls, without the board's lock: lguSleep (in real
  // time a sleep on the realtime clock); a transfer that stretches until
  // the alert thread's next pass that can deliver the records of a change
  // made at changed; a call that waits for the alert thread to let go of
  // lines (its last pass over them, or its closing call). A callback's own
  // calls, on the alert thread, do not wait for it.
  void sleep(double seconds);
  void wait_for_delivery(Nanos changed);
  void wait_for_let_go();
  bool on_alert_thread() const { return host_.on_host_thread() || alerts_.on_alert_thread(); }

  // With the board's lock held: what the stimulus has to play changed other
  // than by its own steps (a command came from the control FIFO, or the
  // board started). In real time the stimulus thread starts if it has
  // anything to play, or looks again.
  void stimulus_changed();
  // Without the board's lock: the stimulus thread and the host end.
  void stop();

 private:
  // Virtual time, on the host's thread (or, when the alert thread has
  // nothing due, on the advancing thread): the events up to target, the
  // clock at target.
  void run_events_until(Nanos target, bool with_alert_thread);
  void play_in_real_time();

  Clock& clock_;
  std::mutex& board_lock_;
  Stimulus& stimulus_;
  AlertThread& alerts_;
  // The step's entry is the stimulus's next step as last seen with the
  // board's lock held (by play_due and stimulus_changed, the only ways it
  // changes); 0 until first seen.
  EventQueue queue_;
  Host host_;
  std::mutex advancing_;

  // The real-time stimulus thread's own wait, apart from the board's lock.
  std::mutex waiting_;
  std::condition_variable wake_;
  bool changed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace sim
