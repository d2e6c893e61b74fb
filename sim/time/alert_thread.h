// lgpio's alert thread: started by the first chip open, it passes over the
// armed alert lines every 0.5 ms. A pass reads each line's edges through
// its debounce and watchdog and calls the line's own alerts function with
// the records they made; then looks at each line again for debounces and
// watchdogs whose time is up (50 us ago), calling its function likewise;
// then calls the samples function with the records that are at least
// 0.5 ms old, or with none (line_calls.h).
//
// What is modelled here is that thread's behaviour: its buffer, a pass's
// draining, the closing call and the missed wake-up. Its passes and its
// closing call are events of the scheduler's queue, whose entries for them
// it keeps; the scheduler's loop makes them at their times, in both real
// and virtual time, on a thread that is not the program's (the loop's own
// in real time, the host's in virtual time: scheduler.h), so that the
// calls come from a thread of their own, as lgpio's do.
#pragma once

#include <lgpio.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/hardware/alert_buffer.h"
#include "sim/hardware/alert_line.h"
#include "sim/hardware/clock.h"
#include "sim/records/trace.h"
#include "sim/time/event_queue.h"

namespace sim {

// What the alert thread needs of the board.
class AlertSource {
 public:
  virtual ~AlertSource() = default;
  // At a pass at t: the line events that have happened by t go into the
  // buffer, each line's together, with a call for each line that has its
  // own function. (What is due by t has happened: the scheduler saw to it.)
  virtual void drain(Nanos t, AlertBuffer& into, std::vector<LineCall>& calls) = 0;
  // Then, after those calls: what each armed line's debounce and watchdog
  // report at t without an edge, likewise.
  virtual void time_out(Nanos t, AlertBuffer& into, std::vector<LineCall>& calls) = 0;
};

class AlertThread {
 public:
  static constexpr Nanos kPassInterval = 500 * kMicrosecond;
  // lgpio times debounces and watchdogs out this long before the pass, so
  // that the kernel has given every line's edges up to then.
  static constexpr Nanos kTimeOutLeeway = 50 * kMicrosecond;

  enum class Signal { none, claim, close };

  // The passes' and the closing call's entries go into queue.
  AlertThread(Clock& clock, Trace& trace, AlertSource& source, EventQueue& queue,
              int missed_wakeups);
  ~AlertThread();
  AlertThread(const AlertThread&) = delete;
  AlertThread& operator=(const AlertThread&) = delete;

  void start();  // at the first chip open; later calls do nothing
  void stop();   // no more passes or closing call: their entries are cancelled
  void set_callback(lgGpioAlertsFunc_t function, void* userdata);

  // After every change to the alert lines: how many are armed, whether
  // an alert claim or a chip close signalled the thread, and how many
  // alert lines were let go. lgpio's thread, once it has found no armed
  // alert, waits for a signal without looking again, so the signal of a
  // claim that lands in between is lost; the missed_wakeups setting
  // makes that many such claims be lost, the first ones; a negative
  // number, every one.
  //
  // lgpio's free of an alert line waits until the thread has dropped it:
  // the end of the pass under way, which still reads the line. A thread
  // that finds no armed alert left makes one more call, with every record
  // it holds whatever their age (the closing call), before it waits; so
  // does a waiting thread that a close wakes. Notes the change, and says
  // whether the caller must wait, up to let_go_at(), for that pass or call.
  enum class Wait { none, for_let_go };
  Wait note_change(int armed, Signal signal, int released);
  Nanos let_go_at();

  // On the scheduler's loop, once the event's time has come: the pass due
  // at t, made at the time it is (t in virtual time; in real time the wall
  // clock's, a little later), with the next one kPassInterval after it, as
  // lgpio's thread polls with a 0.5 ms timeout after each pass; or the
  // closing call now.
  // Each returns false, having done nothing, when its entry in the queue
  // changed since the scheduler looked (a claim or a free came in between).
  bool make_pass(Nanos t);
  bool make_closing_call();
  uint64_t calls() const { return calls_.load(std::memory_order_relaxed); }
  uint64_t empty_calls() const { return empty_calls_.load(std::memory_order_relaxed); }

 private:
  // The samples function and its user data, changed together under mutex_.
  struct Callback {
    lgGpioAlertsFunc_t function = nullptr;
    void* userdata = nullptr;
  };

  bool active() const {
    return started_ && !stopping_ && (armed_ > 0 || last_pass_due_) && !asleep_;
  }
  // With mutex_ held: whether to make the call that empties the buffer.
  bool take_closing_call();
  // With mutex_ held, after a change of the state: the queue's entries of
  // the next pass (a first one kPassInterval from now when the thread has
  // just become active) and of the closing call. The caller then tells the
  // queue's waiter (EventQueue::changed) without the lock.
  void publish(bool became_active);
  // The calls, with the samples function as it was when the pass or the
  // closing call was taken (under mutex_, once).
  void pass(Nanos now, const Callback& callback);
  void closing_call(Nanos now, const Callback& callback);
  void call(Nanos now, int count, const Callback& callback);
  void trace_records(Nanos now, int count);

  Clock& clock_;
  Trace& trace_;
  AlertSource& source_;
  EventQueue& queue_;

  std::mutex mutex_;  // guards the state below up to the buffer
  bool started_ = false;
  bool stopping_ = false;
  int armed_ = 0;
  bool asleep_ = false;         // a claim's signal was missed
  bool last_pass_due_ = false;  // over lines let go
  bool closing_call_due_ = false;
  int missed_wakeups_;  // still to miss; negative: all

  Callback callback_;

  AlertBuffer buffer_;  // the alert thread's own: only the calls touch it
  // A pass's calls of the lines' own functions, likewise.
  std::vector<LineCall> line_calls_;
  std::atomic<uint64_t> calls_{0};
  std::atomic<uint64_t> empty_calls_{0};
  uint64_t empty_since_traced_ = 0;
};

}  // namespace sim
