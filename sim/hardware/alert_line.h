// lgpio's record of one armed alert line, which its alert thread keeps
// from the claim to the free: the debounce and the watchdog that thread
// applies to the line's edges (the kernel's own debounce attribute is
// never set), and the line's own alerts function. The times and the
// function are the claiming handle's settings for the line at the claim;
// a setting made through that handle later changes the record at once.
#pragma once

#include <lgpio.h>

#include <cstdint>

#include "sim/hardware/alert_buffer.h"

namespace sim {

// What lgpio keeps of a line for one chip handle, whether claimed or not,
// until the handle is closed.
struct AlertSettings {
  int debounce_us = 0;
  int watchdog_us = 0;
  lgGpioAlertsFunc_t function = nullptr;
  void* userdata = nullptr;
};

// The records a pass made for one line, from `first` in the thread's
// buffer, for that line's own function (null: none is called).
struct LineCall {
  int first = 0;
  int count = 0;
  uint64_t claim = 0;  // the line's claim, in the order of all claims
  int gpio = 0;
  lgGpioAlertsFunc_t function = nullptr;
  void* userdata = nullptr;
};

class AlertLine {
 public:
  // edges is the claim's edge argument as given; base carries the chip,
  // the line and the notification handle of every record.
  AlertLine(int handle, int edges, uint64_t claim, const lgGpioAlert_t& base,
            const AlertSettings& settings);

  int handle() const { return handle_; }
  uint64_t claim() const { return claim_; }
  const AlertSettings& settings() const { return settings_; }
  void set(const AlertSettings& settings) { settings_ = settings; }

  // An edge read from the line's event buffer (timestamp in
  // CLOCK_MONOTONIC ns, the logical level after it).
  void edge(uint64_t timestamp, int level, AlertBuffer& into);
  // After the pass has read the line's edges: the watchdog counts from
  // the last of them, reported or not.
  void read_ended(uint64_t last_timestamp) { last_report_at_ = last_timestamp; }
  // A pass's look at the line without an edge, at t: a debounced edge
  // that has stayed, or the watchdog's timeout.
  void time_out(uint64_t t, AlertBuffer& into);

 private:
  bool report(uint64_t timestamp, int level, AlertBuffer& into) const;
  int64_t debounce_ns() const { return int64_t{settings_.debounce_us} * 1000; }
  int64_t watchdog_ns() const { return int64_t{settings_.watchdog_us} * 1000; }

  int handle_;
  int edges_;
  uint64_t claim_;
  lgGpioAlert_t base_;
  AlertSettings settings_;
  // lgpio's state of the line: the last edge and the last report, and
  // whether each has had its say since.
  uint64_t last_edge_at_ = 0;
  int last_edge_level_ = 0;
  uint64_t last_report_at_ = 0;
  int last_report_level_ = -1;  // none yet
  bool edge_reported_ = true;   // no edge waits for its debounce
  bool watchdog_fired_ = true;  // armed by the first edge report only
};

}  // namespace sim
