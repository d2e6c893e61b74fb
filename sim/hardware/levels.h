// What the board's nets carry at one moment: the levels the wiring settles
// them to, which the trace and the waveform file show.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

struct Levels {
  std::array<uint8_t, 2> ports;  // the pins of ports 0 and 1
  int int_level;                 // the expander's INT output (0: asserted)
  int gpio4;                     // the level on GPIO 4
  // Of the header's lines that the waveform file shows besides GPIO 4
  // (bit N for line N), the levels on them.
  uint64_t lines = 0;
};

}  // namespace sim
