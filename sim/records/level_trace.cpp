/*
 * Writes a trace line for each level that differs from the last one traced. A held level leaves
 * its stored value alone, so the first note after the hold writes the net change, or nothing if
 * the level came back.
 */
#include "sim/records/level_trace.h"

#include "sim/records/trace_events.h"

namespace sim {

void LevelTrace::note(Trace& trace, Nanos now, const Levels& levels, const HeldBack& held) {
  for (int port = 0; port < 2; ++port) {
    if (!held.ports[port] && levels.ports[port] != ports_[port]) {
      ports_[port] = levels.ports[port];
      trace_events::port_levels(trace, now, port, levels.ports[port]);
    }
  }
  if (held.whole_state) return;
  if (levels.int_level != int_level_) {
    int_level_ = levels.int_level;
    trace_events::int_level(trace, now, levels.int_level);
  }
  if (!held.gpio4 && levels.gpio4 != gpio4_) {
    gpio4_ = levels.gpio4;
    trace_events::gpio4_level(trace, now, levels.gpio4);
  }
}

}  // namespace sim
