// What the trace shows of the board's levels: a line when a port's pins,
// INT or GPIO 4 change. Lines held back while a chatter runs (hold_back.h)
// are not lost: a level that differs from the one last traced shows once
// its lines are no longer held.
#pragma once

#include <array>
#include <cstdint>

#include "sim/hardware/clock.h"
#include "sim/hardware/levels.h"
#include "sim/records/hold_back.h"
#include "sim/records/trace.h"

namespace sim {

class LevelTrace {
 public:
  void note(Trace& trace, Nanos now, const Levels& levels, const HeldBack& held);

 private:
  std::array<uint8_t, 2> ports_{0xff, 0xff};
  int int_level_ = 1;
  int gpio4_ = 1;
};

}  // namespace sim
