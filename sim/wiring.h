// The board's wiring: the expander on I2C bus 1 (at 0x27 unless strapped
// otherwise), its pins on the nets with the loopback cable and the
// scenario's drives from outside, and its INT on GPIO 4; with the faults a
// scenario sets in them (the device not answering, failing transfers, INT
// stuck or unwired). After every change it settles the nets, moves GPIO 4
// and traces the levels.
#pragma once

#include <array>
#include <cstdint>

#include "board_state.h"
#include "expander.h"
#include "gpio_chip.h"
#include "i2c_bus.h"
#include "level_trace.h"
#include "nets.h"
#include "scenario.h"
#include "trace.h"
#include "vcd.h"

namespace sim {

class Wiring {
 public:
  static constexpr int kIntGpio = 4;

  // The expander answers at address (0x20..0x27) on bus 1.
  Wiring(uint32_t seed, int address);
  Wiring(const Wiring&) = delete;
  Wiring& operator=(const Wiring&) = delete;

  I2cBus& bus() { return bus_; }
  const Expander& expander() const { return expander_; }
  uint8_t pins(int port) const { return expander_.pins(port); }

  // The wiring's part of the board's state: pins and their drivers, INT,
  // GPIO 4, the cable, the expander's faults and the bus's traffic.
  void describe(BoardState& state) const;

  // A scenario command for the wiring or the bus; others change nothing.
  void perform(const WiringCommand& command);

  // What drives the pins from outside, and which ports' level lines the
  // trace holds back (a chatter runs on them).
  struct Outside {
    std::array<PortDrive, 2> drives;
    std::array<bool, 2> held;
  };
  void settle(const Outside& outside, GpioChip& chip, Nanos now, uint64_t timestamp, Trace& trace,
              Vcd& vcd);

 private:
  Expander expander_;
  I2cBus bus_;
  int address_;
  bool loopback_ = true;
  IntWiring int_wiring_ = IntWiring::normal;
  LevelTrace level_trace_;
  std::array<PortDrivers, 2> drivers_{};  // as last settled
  int gpio4_ = 1;
};

}  // namespace sim
