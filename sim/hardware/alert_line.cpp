#include "sim/hardware/alert_line.h"

namespace sim {

AlertLine::AlertLine(int handle, int edges, uint64_t claim, const lgGpioAlert_t& base,
                     const AlertSettings& settings)
    : handle_(handle), edges_(edges), claim_(claim), base_(base), settings_(settings) {}

bool AlertLine::report(uint64_t timestamp, int level, AlertBuffer& into) const {
  lgGpioAlert_t alert = base_;
  alert.report.timestamp = timestamp;
  alert.report.level = static_cast<uint8_t>(level);
  alert.report.flags = 0;
  // A full buffer takes no more, and the line's state stays as it was.
  return into.append(alert);
}

void AlertLine::time_out(uint64_t t, AlertBuffer& into) {
  const auto since = [t](uint64_t at) { return static_cast<int64_t>(t - at); };
  // An edge is reported once the line has stayed for longer than the
  // debounce time after it, at the end of that time; watching both edges,
  // only when it changes the level last reported.
  if (debounce_ns() != 0 && !edge_reported_ && since(last_edge_at_) > debounce_ns() &&
      (edges_ != LG_BOTH_EDGES || last_report_level_ != last_edge_level_)) {
    const uint64_t at = last_edge_at_ + static_cast<uint64_t>(debounce_ns());
    if (report(at, last_edge_level_, into)) {
      last_report_at_ = at;
      last_report_level_ = last_edge_level_;
      edge_reported_ = true;
      watchdog_fired_ = false;
    }
  }
  // One timeout report after each stream of edge reports, when none has
  // come for longer than the watchdog time: at the end of that time.
  if (watchdog_ns() != 0 && !watchdog_fired_ && since(last_report_at_) > watchdog_ns()) {
    const uint64_t at = last_report_at_ + static_cast<uint64_t>(watchdog_ns());
    if (report(at, LG_TIMEOUT, into)) {
      watchdog_fired_ = true;
      last_report_at_ = at;
      last_report_level_ = LG_TIMEOUT;
    }
  }
}

void AlertLine::edge(uint64_t timestamp, int level, AlertBuffer& into) {
  // The time since the previous edge decides that edge's fate first.
  time_out(timestamp, into);
  last_edge_at_ = timestamp;
  last_edge_level_ = level;
  edge_reported_ = false;
  if (debounce_ns() != 0) return;
  if (report(timestamp, level, into)) {
    watchdog_fired_ = false;
    last_report_at_ = timestamp;
    last_report_level_ = level;
  }
}

}  // namespace sim
