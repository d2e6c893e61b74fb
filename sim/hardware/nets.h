// The board's nets and what drives them, as a pure function of the
// drivers: port 0's and port 1's pins (the scenario from outside, the
// expander's outputs, the loopback cable between the ports, the expander's
// weak pull-ups) and the INT line to GPIO 4 (the expander's open-drain
// output and the board's pull-up, or a fault in the wiring).
#pragma once

#include <array>
#include <cstdint>

namespace sim {

// What drives GPIO 4: the expander's INT, a line stuck low, or nothing but
// the board's pull-up.
enum class IntWiring { normal, stuck, unwired };

// The pins of one port that a driver drives, and the levels it drives them to.
struct PortDrive {
  uint8_t mask = 0;
  uint8_t levels = 0;
};

struct PinDrivers {
  bool loopback = true;                 // pin n of port 0 and pin n of port 1 are one net
  std::array<PortDrive, 2> external{};  // from outside, by the scenario
  std::array<PortDrive, 2> outputs{};   // the expander's output pins
};

// Each pin's level: the external drive first, else an expander output,
// else the weak pull-up (1). Where two drivers of one kind disagree on a
// loopback net, the low one wins.
std::array<uint8_t, 2> pin_levels(const PinDrivers& drivers);

// What sets a pin's level: a drive from outside on the pin itself, the
// expander's output on it, the other port's pin over the loopback cable
// (driven from outside or by an output there), or the weak pull-up alone.
enum class PinDriver { outside, output, cable, pull_up };
using PortDrivers = std::array<PinDriver, 8>;

// The driver that wins on each pin, by the rules of pin_levels.
std::array<PortDrivers, 2> pin_drivers(const PinDrivers& drivers);

// The level on GPIO 4's line from outside: INT pulled up by the board, low
// while asserted, unless the wiring holds it.
int int_line_level(bool int_asserted, IntWiring wiring);

}  // namespace sim
