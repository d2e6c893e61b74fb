// Collects what the alert thread hands to a samples function.
#pragma once

#include <lgpio.h>

#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lgpio_sim.h"

struct Recorder {
  std::mutex mutex;
  std::vector<lgGpioReport_t> records;
  int calls = 0;
  int empty_calls = 0;
  std::thread::id thread;

  static void callback(int count, lgGpioAlert_p alerts, void* userdata) {
    auto* self = static_cast<Recorder*>(userdata);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->calls;
    if (count == 0) ++self->empty_calls;
    for (int i = 0; i < count; ++i) self->records.push_back(alerts[i].report);
    self->thread = std::this_thread::get_id();
  }

  void install() { lgGpioSetSamplesFunc(&Recorder::callback, this); }

  std::vector<lgGpioReport_t> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return records;
  }
  int call_count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

// The trace's events without their times, one string a line.
inline std::vector<std::string> trace_events() {
  std::vector<std::string> events;
  std::istringstream lines(lgpio_sim::trace());
  std::string line;
  while (std::getline(lines, line)) events.push_back(line.substr(line.find(' ') + 1));
  return events;
}
