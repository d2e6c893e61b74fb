// The board's wiring: the expander on I2C bus 1 (at 0x27 unless strapped
// otherwise), its pins on the nets with the loopback cable and the
// scenario's drives from outside, and its INT output on the line to GPIO 4;
// with the faults a scenario sets in them (the device not answering,
// failing transfers, INT stuck or unwired). After every change it settles
// the nets and says the levels they settled to; what shows them is the
// board's.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "sim/hardware/expander.h"
#include "sim/hardware/i2c_bus.h"
#include "sim/hardware/nets.h"
#include "sim/hardware/register_file.h"
#include "sim/records/board_state.h"
#include "sim/scenario/scenario.h"

namespace sim {

class Wiring {
 public:
  // The expander (or the part in its place) answers at address
  // (0x20..0x27) on bus 1.
  Wiring(uint32_t seed, int address, Part part = Part::cat9555);
  // A register file beside the expander (never at its address).
  void add_register_file(const RegisterFileSetUp& set_up);
  Wiring(const Wiring&) = delete;
  Wiring& operator=(const Wiring&) = delete;

  I2cBus& bus() { return bus_; }
  const Expander& expander() const { return expander_; }
  uint8_t pins(int port) const { return expander_.pins(port); }

  // The wiring's part of the board's state: pins and their drivers, INT,
  // the cable, the expander's faults and the bus's traffic (GPIO 4's level
  // is the chip's).
  void describe(BoardState& state) const;

  // The loopback cable's wires, as the scenario's set-up gives them.
  void set_cable(const CableWires& wires) { wires_ = wires; }

  // A scenario command for the wiring or the bus.
  void perform(const WiringCommand& command);

  // The nets as they settled.
  struct Settled {
    std::array<uint8_t, 2> ports;  // the pins of ports 0 and 1
    int int_level;                 // the expander's INT output (0: asserted)
    int int_line;                  // what INT's wiring puts on GPIO 4's line
    bool loopback;                 // the cable joins pin n of port 0 and of port 1
  };
  // Settles the nets under the drives from outside, the expander's pins
  // taking their levels.
  Settled settle(const std::array<PortDrive, 2>& outside);

 private:
  Expander expander_;
  I2cBus bus_;
  std::map<int, RegisterFile> register_files_;  // by address; the bus points into it
  int address_;
  bool loopback_ = true;
  CableWires wires_ = kStraightCable;
  IntWiring int_wiring_ = IntWiring::normal;
  std::array<PortDrivers, 2> drivers_{};  // as last settled
};

}  // namespace sim
