#include "sim/hardware/nets.h"

#include <cstddef>

namespace sim {

namespace {

uint8_t resolve(PortDrive external, PortDrive output) {
  return static_cast<uint8_t>((external.mask & external.levels) |
                              (~external.mask & output.mask & output.levels) |
                              (~external.mask & ~output.mask));
}

// Two drivers of one kind on the joined nets: a pin that one of them does
// not drive counts as high in the wired-AND.
PortDrive joined(PortDrive a, PortDrive b) {
  return {static_cast<uint8_t>(a.mask | b.mask),
          static_cast<uint8_t>((a.levels | ~a.mask) & (b.levels | ~b.mask))};
}

}  // namespace

namespace {

// Port 1's drive as port 0's pins see it over the cable's wires: bit i is
// P1.wires[i]'s; a pin without a wire sees none.
PortDrive over_cable(PortDrive port1, const CableWires& wires) {
  PortDrive seen;
  for (int pin = 0; pin < 8; ++pin) {
    const int other = wires[static_cast<size_t>(pin)];
    if (other < 0) continue;
    seen.mask = static_cast<uint8_t>(seen.mask | (((port1.mask >> other) & 1) << pin));
    seen.levels = static_cast<uint8_t>(seen.levels | (((port1.levels >> other) & 1) << pin));
  }
  return seen;
}

// The pin on the other port that the cable joins to this one, or -1.
int joined_pin(const PinDrivers& d, int port, int pin) {
  if (!d.loopback) return -1;
  if (port == 0) return d.wires[static_cast<size_t>(pin)];
  for (int i = 0; i < 8; ++i) {
    if (d.wires[static_cast<size_t>(i)] == pin) return i;
  }
  return -1;
}

}  // namespace

std::array<uint8_t, 2> pin_levels(const PinDrivers& d) {
  if (!d.loopback) {
    return {resolve(d.external[0], d.outputs[0]), resolve(d.external[1], d.outputs[1])};
  }
  // Each net seen from its port-0 pin: port 1's drivers brought over.
  const uint8_t port0 = resolve(joined(d.external[0], over_cable(d.external[1], d.wires)),
                                joined(d.outputs[0], over_cable(d.outputs[1], d.wires)));
  // A port-1 pin on a wire has its net's level; one without, its own.
  uint8_t port1 = resolve(d.external[1], d.outputs[1]);
  for (int pin = 0; pin < 8; ++pin) {
    const int other = joined_pin(d, 1, pin);
    if (other < 0) continue;
    const auto bit = static_cast<uint8_t>(1U << pin);
    port1 = static_cast<uint8_t>(((port0 >> other) & 1) != 0 ? (port1 | bit) : (port1 & ~bit));
  }
  return {port0, port1};
}

std::array<PortDrivers, 2> pin_drivers(const PinDrivers& d) {
  std::array<PortDrivers, 2> drivers{};
  for (int port = 0; port < 2; ++port) {
    const int other = 1 - port;
    for (int pin = 0; pin < 8; ++pin) {
      const auto has = [](PortDrive drive, int at) {
        return at >= 0 && ((drive.mask >> at) & 1) != 0;
      };
      const int there = joined_pin(d, port, pin);
      // A drive from outside beats an output anywhere on the net.
      const bool outside_here = has(d.external[port], pin);
      const bool outside_there = has(d.external[other], there);
      const bool output_here = has(d.outputs[port], pin);
      const bool output_there = has(d.outputs[other], there);
      PinDriver& driver = drivers[port][pin];
      if (outside_here) {
        driver = PinDriver::outside;
      } else if (outside_there || (!output_here && output_there)) {
        driver = PinDriver::cable;
      } else if (output_here) {
        driver = PinDriver::output;
      } else {
        driver = PinDriver::pull_up;
      }
    }
  }
  return drivers;
}

int int_line_level(bool int_asserted, IntWiring wiring) {
  switch (wiring) {
    case IntWiring::stuck:
      return 0;
    case IntWiring::unwired:
      return 1;
    case IntWiring::normal:
      break;
  }
  return int_asserted ? 0 : 1;
}

}  // namespace sim
