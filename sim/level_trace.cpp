/*
 * Compares the board's present levels with those last traced, and writes a line for each that
 * differs.
 */
#include "level_trace.h"

namespace sim {

void LevelTrace::note(Trace& trace, Nanos now, const Levels& levels, const HeldBack& held) {
  for (int port = 0; port < 2; ++port) {
    // A held port's stored value stays untouched, so one that returns to it leaves no line.
    if (!held.ports[port] && levels.ports[port] != ports_[port]) {
      ports_[port] = levels.ports[port];
      trace.line(now, "P%d %02x", port, levels.ports[port]);
    }
  }
  if (held.whole_state) return;
  if (levels.int_level != int_level_) {
    int_level_ = levels.int_level;
    trace.line(now, "INT %d", levels.int_level);
  }
  if (levels.gpio4 != gpio4_) {
    gpio4_ = levels.gpio4;
    trace.line(now, "GPIO4 %d", levels.gpio4);
  }
}

}  // namespace sim
