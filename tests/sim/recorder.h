// Collects what the alert thread hands to a samples function.
#pragma once

#include <lgpio.h>
#include <lgpio_sim.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/trace_line.h"

// The callback fills this on the alert thread while the test reads it from its own, so the mutex
// guards the fields. It is registered by address and must stay in place while alerts can still
// arrive.
struct Recorder {
  std::mutex mutex;
  std::vector<lgGpioReport_t> records;
  int calls = 0;
  // Calls that brought no record; they count in calls as well.
  int empty_calls = 0;
  std::thread::id thread;

  // Static, because lgpio takes a plain function pointer; the object comes back through userdata.
  static void callback(int count, lgGpioAlert_p alerts, void* userdata) {
    auto* self = static_cast<Recorder*>(userdata);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->calls;
    if (count == 0) ++self->empty_calls;
    for (int i = 0; i < count; ++i) self->records.push_back(alerts[i].report);
    self->thread = std::this_thread::get_id();
  }

  void install() { lgGpioSetSamplesFunc(&Recorder::callback, this); }

  // Returns a copy and clears nothing, so a later call gives the earlier records again.
  std::vector<lgGpioReport_t> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return records;
  }
  int call_count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

// The trace's lines, parsed.
inline std::vector<support::TraceLine> trace_lines() {
  return support::parse_trace(lgpio_sim::trace());
}

// The trace's events without their times, one string a line.
inline std::vector<std::string> trace_events() {
  std::vector<std::string> events;
  for (auto& line : support::parse_trace(lgpio_sim::trace()))
    events.push_back(std::move(line.event));
  return events;
}
