// The scheduler's queue in virtual time: the stimulus's steps and the alert
// thread's passes run in time order, at one time in the fixed order
// (stimulus, then the pass, then the advance's end), each with the clock at
// its own time; the passes' calls come from the alert thread. In real time
// the same loop runs on a thread of its own and waits on the wall clock.
#include "sim/time/scheduler.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/hardware/clock.h"
#include "sim/records/trace.h"
#include "sim/time/alert_thread.h"
#include "sim/time/event_queue.h"

namespace {

using sim::kMicrosecond;
using sim::Nanos;

// What happened, in order; written on whichever thread runs the advance,
// read once the advance has returned.
struct Log {
  const sim::Clock* clock = nullptr;
  std::thread::id test_thread = std::this_thread::get_id();
  std::vector<std::string> lines;

  void add(const std::string& what, Nanos t) {
    lines.push_back(what + " " + std::to_string(t / kMicrosecond) + " at " +
                    std::to_string(clock->now() / kMicrosecond));
  }
};

class Steps final : public sim::Stimulus {
 public:
  Steps(Log& log, std::vector<Nanos> times) : log_(log), times_(std::move(times)) {}
  Nanos ready_step(Nanos t) override { return next_due() <= t ? next_due() : sim::kNever; }
  void take_step() override { log_.add("step", times_[next_++]); }
  Nanos next_due() const override { return next_ < times_.size() ? times_[next_] : sim::kNever; }
  bool chattering() const override { return false; }

 private:
  Log& log_;
  std::vector<Nanos> times_;
  size_t next_ = 0;
};

class Chips final : public sim::AlertSource {
 public:
  explicit Chips(Log& log) : log_(log) {}
  void drain(Nanos t, sim::AlertBuffer&, std::vector<sim::LineCall>&) override {
    log_.add("drain", t);
  }
  void time_out(Nanos, sim::AlertBuffer&, std::vector<sim::LineCall>&) override {}

 private:
  Log& log_;
};

void on_call(int count, lgGpioAlert_p, void* userdata) {
  auto* log = static_cast<Log*>(userdata);
  const bool own_thread = std::this_thread::get_id() != log->test_thread;
  log->add(own_thread ? "call" : "call on the caller's thread", count);
}

// The queue's head: the earliest event, and at one time the closing call,
// the step, the pass and the advance's end in that order; without the
// alert thread's events, only the step and the end.
TEST(EventQueue, TakesTheEarliestAndAtOneTimeTheKindsInOrder) {
  using sim::Event;
  sim::EventQueue queue;
  EXPECT_EQ(queue.head().at, sim::kNever);
  queue.schedule(Event::advance_end, 700);
  queue.schedule(Event::pass, 500);
  queue.schedule(Event::step, 600);
  EXPECT_EQ(queue.head().event, Event::pass);
  EXPECT_EQ(queue.head().at, 500);
  EXPECT_EQ(queue.head(false).event, Event::step);
  queue.schedule(Event::step, 500);
  EXPECT_EQ(queue.head().event, Event::step);
  queue.schedule(Event::closing_call, 500);
  EXPECT_EQ(queue.head().event, Event::closing_call);
  EXPECT_EQ(queue.head(false).event, Event::step);
  queue.cancel(Event::closing_call);
  queue.cancel(Event::step);
  queue.schedule(Event::advance_end, 500);
  EXPECT_EQ(queue.head().event, Event::pass);
  EXPECT_EQ(queue.head(false).event, Event::advance_end);
  EXPECT_EQ(queue.head(false).at, 500);
}

// A scheduler and an alert thread as the board builds them: the scheduler
// first, whose queue the alert thread's passes go into; the steps, the
// drains and the calls written to log.
struct Parts {
  Parts(bool virtual_time, std::vector<Nanos> step_times)
      : clock(virtual_time),
        chips(log),
        steps(log, std::move(step_times)),
        scheduler(clock, board_lock, steps, alerts),
        alerts(clock, trace, chips, scheduler.queue(), 0) {
    log.clock = &clock;
    alerts.start();
    alerts.set_callback(on_call, &log);
  }
  sim::Clock clock;
  sim::Trace trace;
  Log log;
  Chips chips;
  std::mutex board_lock;
  Steps steps;
  sim::Scheduler scheduler;
  sim::AlertThread alerts;
};

TEST(Scheduler, RunsTheStimulusAndThePassesInTimeOrderAndTheStimulusFirstAtOneTime) {
  Parts parts(true, {500 * kMicrosecond, 500 * kMicrosecond, 1200 * kMicrosecond,
                     1500 * kMicrosecond, 1700 * kMicrosecond});
  sim::Clock& clock = parts.clock;
  Log& log = parts.log;
  sim::Scheduler& scheduler = parts.scheduler;
  sim::AlertThread& alerts = parts.alerts;
  // One alert armed at 0: a pass every 0.5 ms from 0.5 ms on.
  EXPECT_EQ(alerts.note_change(1, sim::AlertThread::Signal::claim, 0),
            sim::AlertThread::Wait::none);

  scheduler.advance_to(1500 * kMicrosecond);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"step 500 at 500", "step 500 at 500", "drain 500 at 500",
                                      "call 0 at 500", "drain 1000 at 1000", "call 0 at 1000",
                                      "step 1200 at 1200", "step 1500 at 1500",
                                      "drain 1500 at 1500", "call 0 at 1500"}));
  EXPECT_EQ(clock.now(), 1500 * kMicrosecond);

  // No pass falls in the next advance: the step at 1.7 ms, then the end.
  log.lines.clear();
  scheduler.advance_to(1800 * kMicrosecond);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"step 1700 at 1700"}));
  EXPECT_EQ(clock.now(), 1800 * kMicrosecond);

  // The alert let go: its last pass, then the closing call at once, then
  // no more passes.
  log.lines.clear();
  EXPECT_EQ(alerts.note_change(0, sim::AlertThread::Signal::none, 1),
            sim::AlertThread::Wait::for_let_go);
  scheduler.advance_to(4000 * kMicrosecond);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"drain 2000 at 2000", "call 0 at 2000", "call 0 at 2000"}));
  EXPECT_EQ(clock.now(), 4000 * kMicrosecond);
  scheduler.stop();
  alerts.stop();
}

// Real time: the loop's thread waits on the wall clock for each event and
// makes it once due, the calls on that thread; a wait of lgpio's calls
// returns once the loop has made what was due by its end.
TEST(Scheduler, InRealTimeTheLoopsThreadMakesEachEventOnceItIsDue) {
  Parts parts(false, {2000 * kMicrosecond, 4000 * kMicrosecond});
  sim::Clock& clock = parts.clock;
  Log& log = parts.log;
  std::mutex& board_lock = parts.board_lock;
  sim::Scheduler& scheduler = parts.scheduler;
  sim::AlertThread& alerts = parts.alerts;
  {
    // As the board does once it is built: the loop's thread starts.
    std::lock_guard<std::mutex> lock(board_lock);
    scheduler.stimulus_changed();
  }
  EXPECT_EQ(alerts.note_change(1, sim::AlertThread::Signal::claim, 0),
            sim::AlertThread::Wait::none);
  scheduler.sleep(0.006);
  EXPECT_GE(clock.now(), 6000 * kMicrosecond);
  // Let go of the alert: once the wait returns, the loop makes nothing more,
  // and what it wrote may be read.
  EXPECT_EQ(alerts.note_change(0, sim::AlertThread::Signal::none, 1),
            sim::AlertThread::Wait::for_let_go);
  scheduler.wait_for_let_go();

  std::vector<Nanos> step_times;
  int calls = 0;
  for (const std::string& line : log.lines) {
    EXPECT_EQ(line.find("on the caller's thread"), std::string::npos) << line;
    std::istringstream words(line);
    std::string what;
    Nanos due = 0;
    std::string at;
    Nanos made = 0;
    words >> what >> due >> at >> made;
    if (what == "call") {
      ++calls;
      continue;
    }
    EXPECT_GE(made, due) << line;  // never before its time
    if (what == "step") step_times.push_back(due);
  }
  EXPECT_EQ(step_times, (std::vector<Nanos>{2000, 4000}));
  // Passes from 0.5 ms on while armed, the last one and the closing call.
  EXPECT_GE(calls, 2);
  scheduler.stop();
  alerts.stop();
}

}  // namespace
