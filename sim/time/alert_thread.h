// lgpio's alert thread: started by the first chip open, it passes over the
// armed alert lines every 0.5 ms and calls the samples function on each
// pass, with the records that are at least 0.5 ms old, or with none.
//
// In virtual time the scheduler hands it a whole advance at once (the
// stimulus and the passes up to the advance's end, in the scheduler's
// order) and waits until it is done: the calls still come from this
// thread, and the clock does not move on behind them.
#pragma once

#include <lgpio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sim/hardware/alert_buffer.h"
#include "sim/hardware/clock.h"
#include "sim/records/trace.h"

namespace sim {

// What the alert thread needs of the board.
class AlertSource {
 public:
  virtual ~AlertSource() = default;
  // At a pass at t: the line events that have happened by t go into the
  // buffer. (What is due by t has happened: the scheduler saw to it.)
  virtual void drain(Nanos t, AlertBuffer& into) = 0;
};

class AlertThread {
 public:
  static constexpr Nanos kPassInterval = 500 * kMicrosecond;

  enum class Signal { none, claim, close };

  AlertThread(Clock& clock, Trace& trace, AlertSource& source, int missed_wakeups);
  ~AlertThread();
  AlertThread(const AlertThread&) = delete;
  AlertThread& operator=(const AlertThread&) = delete;

  void start();  // at the first chip open; later calls do nothing
  void stop();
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
  // does a waiting thread that a close wakes. Records the change, and
  // returns whether the caller must wait, up to let_go_at(), for that
  // pass or call.
  bool must_wait_after_change(int armed, Signal signal, int released);
  Nanos let_go_at();

  // Virtual time, the scheduler's events of the alert thread: a pass at its
  // time, or the closing call at the time it is made.
  struct Pass {
    enum class Kind { none, pass, closing_call };
    Kind kind = Kind::none;
    Nanos at = 0;
  };
  // Whether a pass (or the closing call) is due by t.
  bool pass_due_by(Nanos t);
  // On the alert thread: takes the closing call if it is due, else the next
  // pass if it is due by t, else none.
  Pass take_pass(Nanos t);
  // On the alert thread: makes the pass (its records drained at its time),
  // or the closing call (now).
  void make(const Pass& pass);
  // Virtual time: runs job() on the alert thread and returns once it has
  // returned; when the thread has stopped it returns without running it.
  template <typename Job>
  void host(Job& job) {
    host_job([](void* context) { (*static_cast<Job*>(context))(); }, &job);
  }
  // Real time: waits (briefly) until a pass at or after t has finished.
  void wait_for_pass_at(Nanos t);

  bool on_alert_thread() const { return std::this_thread::get_id() == thread_id_.load(); }
  uint64_t calls() const { return calls_.load(std::memory_order_relaxed); }
  uint64_t empty_calls() const { return empty_calls_.load(std::memory_order_relaxed); }

 private:
  bool active() const { return started_ && (armed_ > 0 || last_pass_due_) && !asleep_; }
  void run_real();
  void run_virtual();
  // With mutex_ held: whether to make the call that empties the buffer.
  bool take_closing_call();
  void host_job(void (*job)(void*), void* context);
  void pass(Nanos now);
  void closing_call(Nanos now);
  void call(Nanos now, int count);
  void trace_records(Nanos now, int count);

  Clock& clock_;
  Trace& trace_;
  AlertSource& source_;

  std::mutex mutex_;  // guards the state below up to the thread
  std::condition_variable wake_;
  std::condition_variable passed_;
  bool started_ = false;
  bool stopping_ = false;
  int armed_ = 0;
  bool asleep_ = false;         // a claim's signal was missed
  bool last_pass_due_ = false;  // over lines let go
  bool closing_call_due_ = false;
  int missed_wakeups_;   // still to miss; negative: all
  Nanos next_pass_ = 0;  // virtual time
  Nanos last_pass_ = -1;
  std::thread thread_;
  std::atomic<std::thread::id> thread_id_{};

  // The virtual-time hand-over: the scheduler raises request_, the thread
  // runs job_ and sets done_ to the same number; with the cores the two
  // sides last ran on. (Padding each side's half to a cache line of its
  // own measured slower in virtual_time and under_load, not faster.)
  std::atomic<uint64_t> request_{0};
  std::atomic<int> board_cpu_{-1};
  void (*job_)(void*) = nullptr;
  void* job_context_ = nullptr;
  std::atomic<uint64_t> done_{0};
  std::atomic<int> alert_cpu_{-1};
  std::atomic<bool> stop_requested_{false};

  // The samples function and its user data, changed together under mutex_.
  struct Callback {
    lgGpioAlertsFunc_t function = nullptr;
    void* userdata = nullptr;
  };
  Callback callback_;

  AlertBuffer buffer_;  // the alert thread's own
  std::atomic<uint64_t> calls_{0};
  std::atomic<uint64_t> empty_calls_{0};
  uint64_t empty_since_traced_ = 0;
};

}  // namespace sim
