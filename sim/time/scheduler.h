// The one owner of the board's time. Its queue (event_queue.h) holds what
// happens next: the scenario's stimulus's next step (the timeline's
// statements and the chatters' toggles, merged by the player), the alert
// thread's next pass and its closing call, and, in virtual time, the end
// of the advance under way (a sleeper's wake-up, a transfer that
// stretches, a free that waits for the alert thread). Each source keeps
// its entry up to date.
//
// One loop (run_events_until) takes the queue's head, earliest first, and
// makes it, in real and in virtual time alike. At one time the order is
// the kinds' (event_queue.h):
//   1. the alert thread's closing call, when one is due, at the time it is
//      due (before anything else happens);
//   2. the stimulus's steps at t: the timeline's statement first, then the
//      chatters' toggles;
//   3. the alert thread's pass at t, which sees them;
//   4. the advance's end at t: the sleeper wakes after the pass.
// A chatter's toggles between two other events are cut to its last ones up
// to the next of them (see ScenarioPlayer::ready_step), so the stimulus is
// played up to the next event of another kind, at most 1,024 steps at a
// time.
//
// Real and virtual time differ only in how the head's time is reached
// (reach). In virtual time the clock is moved to it: the loop runs inside
// advance_to, on the thread that waits ("advance to T" takes the head until
// it is T's end, then sets the time to T), or, while the alert thread has
// events due, on the host's thread (host.h), since the alert thread's calls
// must come from a thread of their own: the advancing thread hands it the
// whole advance at once and waits, rather than one hand-over a pass. In
// real time the loop runs on a thread of its own, which waits on the wall
// clock until the head is due, woken early when another thread changes the
// queue (a claim, a free, a command of the control FIFO); a wait of lgpio's
// calls is a wait on the wall clock and then for the loop to have made
// what was due by then. Real time also pauses the stimulus after a batch
// that left work behind, and while a chatter runs, so that the program's
// calls get the board's lock. No other part of the board moves the clock.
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
  // Whether a chatter runs, which in real time paces the stimulus.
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

  // The waits of lgpio's calls, without the board's lock: lguSleep; a
  // transfer that stretches until the alert thread's next pass that can
  // deliver the records of a change made at changed; a call that waits for
  // the alert thread to let go of lines (its last pass over them, or its
  // closing call). A callback's own calls, on the alert thread, do not
  // wait for it (in real time its sleep still takes the wall clock's time).
  void sleep(double seconds);
  void wait_for_delivery(Nanos changed);
  void wait_for_let_go();
  bool on_alert_thread() const {
    return host_.on_host_thread() || std::this_thread::get_id() == loop_thread_id_.load();
  }

  // With the board's lock held: what the stimulus has to play changed other
  // than by its own steps (a command came from the control FIFO, or the
  // board started).
  void stimulus_changed();
  // Without the board's lock: the loop's thread and the host end.
  void stop();

 private:
  // The loop: makes the queue's head until the advance's end at target (in
  // real time, kNever: until the board stops). with_alert_thread false
  // leaves the alert thread's events out (virtual time, when none is due
  // by target).
  void run_events_until(Nanos target, bool with_alert_thread);
  // How the head's time at is reached, the one place real and virtual time
  // differ. Virtual: the clock is moved to at. Real: the loop's thread
  // waits on the wall clock until at, without the board's lock. Returns
  // the latest time events may now be made at (virtual kNever: the queue's
  // end bounds it; real: now), or kNotReached when the wait ended early
  // (the queue changed, or the board stops): the head is to be taken again.
  static constexpr Nanos kNotReached = -1;
  Nanos reach(Nanos at);
  // The board's time is target, with what was due by then made: virtual,
  // advance_to; real, a wait on the wall clock, then for the loop.
  void reach_time(Nanos target);
  // Real time: the loop's thread is told the queue changed (and started,
  // the first time).
  void wake_loop();
  static void wake_loop(void* scheduler) { static_cast<Scheduler*>(scheduler)->wake_loop(); }

  Clock& clock_;
  std::mutex& board_lock_;
  Stimulus& stimulus_;
  AlertThread& alerts_;
  // The step's entry is the stimulus's next step as last seen with the
  // board's lock held (by play_due and stimulus_changed, the only ways it
  // changes), in real time not before the end of a pause; 0 until first
  // seen.
  EventQueue queue_;
  Host host_;
  std::mutex advancing_;
  // How long the stimulus lets go of the board's lock after a batch that
  // left work behind, and while a chatter runs: real time only, as in
  // virtual time nobody waits on the wall clock meanwhile.
  const Nanos batch_pause_;

  // Real time: the loop's thread and its wait, apart from the board's lock;
  // reached_ is the time up to which it has made every event, as of its
  // last wait, and idle_until_ the head's time it waits for meanwhile
  // (kNotReached while it makes events).
  std::mutex waiting_;
  std::condition_variable wake_;
  std::condition_variable reached_changed_;
  bool changed_ = false;
  bool stopping_ = false;
  Nanos reached_ = 0;
  Nanos idle_until_ = kNotReached;
  std::thread loop_thread_;
  std::atomic<std::thread::id> loop_thread_id_{};
};

}  // namespace sim
