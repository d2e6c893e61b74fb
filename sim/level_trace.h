// What the trace shows of the board's levels: a line when a port's pins,
// INT or GPIO 4 change. While a chatter runs these would be a line a
// toggle: its port's lines, and INT's and GPIO 4's, are held back, and a
// level that differs from the one last traced shows once they are not.
#pragma once

#include <array>
#include <cstdint>

#include "trace.h"
#include "vcd.h"

namespace sim {

class LevelTrace {
 public:
  // held: which ports have a chatter running; INT and GPIO 4 are held
  // while any port is.
  void note(Trace& trace, Nanos now, const Vcd::Levels& levels, std::array<bool, 2> held);

 private:
  std::array<uint8_t, 2> ports_{0xff, 0xff};
  int int_level_ = 1;
  int gpio4_ = 1;
};

}  // namespace sim
