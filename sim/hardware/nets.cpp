/*
 * Settles the two ports' pins and the INT line from their drivers. Levels are computed a whole
 * byte at a time with masks, winning drivers pin by pin. The two paths encode the same precedence
 * separately, so a change to one needs its match in the other.
 */
#include "sim/hardware/nets.h"

namespace sim {

namespace {

// Level bits outside a mask are ignored: external {0x01, 0x00} over output {0x03, 0x03} gives
// 0xfe.
uint8_t resolve(PortDrive external, PortDrive output) {
  return static_cast<uint8_t>((external.mask & external.levels) |
                              (~external.mask & output.mask & output.levels) |
                              (~external.mask & ~output.mask));
}

// Two drivers of one kind on the joined nets: a pin that one of them does
// not drive counts as high in the wired-AND.
PortDrive joined(PortDrive a, PortDrive b) {
  // Bits that neither drives come out 1 in levels, which resolve() masks away.
  return {static_cast<uint8_t>(a.mask | b.mask),
          static_cast<uint8_t>((a.levels | ~a.mask) & (b.levels | ~b.mask))};
}

}  // namespace

std::array<uint8_t, 2> pin_levels(const PinDrivers& d) {
  if (d.loopback) {
    // Joining each kind before resolving lets an outside high on one port beat a low output on the
    // other.
    const uint8_t net =
        resolve(joined(d.external[0], d.external[1]), joined(d.outputs[0], d.outputs[1]));
    return {net, net};
  }
  return {resolve(d.external[0], d.outputs[0]), resolve(d.external[1], d.outputs[1])};
}

std::array<PortDrivers, 2> pin_drivers(const PinDrivers& d) {
  std::array<PortDrivers, 2> drivers{};
  for (int port = 0; port < 2; ++port) {
    const int other = 1 - port;
    for (int pin = 0; pin < 8; ++pin) {
      const auto has = [pin](PortDrive drive) { return ((drive.mask >> pin) & 1) != 0; };
      // A drive from outside beats an output anywhere on the net.
      const bool outside_here = has(d.external[port]);
      const bool outside_there = d.loopback && has(d.external[other]);
      const bool output_here = has(d.outputs[port]);
      const bool output_there = d.loopback && has(d.outputs[other]);
      PinDriver& driver = drivers[port][pin];
      if (outside_here) {
        driver = PinDriver::outside;
      } else if (outside_there || (!output_here && output_there)) {
        // With outputs at both ends, each pin reports its own, even where the other's low sets the
        // net.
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
