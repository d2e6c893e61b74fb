// What the board looks like from outside at one moment, for the machine
// event stream: its pins and who drives them, INT and GPIO 4, the cable,
// the expander's faults and the bus's transfers. Plain data.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/hardware/bus_traffic.h"
#include "sim/hardware/nets.h"

namespace sim {

struct BoardState {
  bool virtual_clock = false;
  bool loopback = true;
  bool answering = true;
  bool powered = true;
  int address = 0x27;  // where the expander answers on bus 1
  IntWiring int_wiring = IntWiring::normal;
  std::array<uint8_t, 2> pins{0xff, 0xff};
  std::array<PortDrivers, 2> drivers{};
  bool int_asserted = false;
  int gpio4 = 1;
  BusTraffic traffic;  // on I2C bus 1

  bool operator==(const BoardState&) const = default;
};

// The state's fields as the event stream writes them, `KEY=VALUE` joined by
// blanks (docs/board.md, "Machine events").
std::string state_fields(const BoardState& state);

}  // namespace sim
