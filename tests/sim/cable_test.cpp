// The loopback cable's wires as a scenario gives them (`cable P0.a>P1.b`):
// a wire joins its two pins into one net, a crossed wire joins other pins,
// and a pin without a wire keeps its own drivers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "sim/hardware/nets.h"

namespace {

using sim::CableWires;
using sim::PinDriver;
using sim::PinDrivers;
using sim::PortDrive;

// Works out pin levels and drivers for two ports of eight pins joined by a given set of wires, and
// compares them with results worked by hand. The on helper packs wires, outside drives and outputs
// into one PinDrivers, which goes straight to sim::pin_levels or sim::pin_drivers. No simulator
// reset is involved.
constexpr PortDrive kNone{0x00, 0x00};
// The index is the port 0 pin, the value the port 1 pin at the wire's other end, and -1 means no
// wire.
constexpr CableWires kOneWire = {0, -1, -1, -1, -1, -1, -1, -1};
constexpr CableWires kCrossed = {3, 1, 2, 0, 4, 5, 6, 7};  // P0.0>P1.3, P0.3>P1.0

// Both arrays are indexed by port; bit n of a drive is pin n.
PinDrivers on(const CableWires& wires, std::array<PortDrive, 2> external,
              std::array<PortDrive, 2> outputs) {
  PinDrivers d;
  d.wires = wires;
  d.external = external;
  d.outputs = outputs;
  return d;
}

// A pin that nothing drives reads 1, so each expected byte is 0xff less the bits of the low net.
// Crossed, P0.0 low clears bit 0 of port 0 (0xfe) and bit 3 of port 1 (0xf7).
TEST(Cable, EachWireJoinsItsPinsAndNoOthers) {
  const struct {
    std::string name;
    PinDrivers drivers;
    std::array<uint8_t, 2> levels;
  } cases[] = {
      {"one wire: P0.0's output low reaches P1.0",
       on(kOneWire, {kNone, kNone}, {PortDrive{0x01, 0x00}, kNone}),
       {0xfe, 0xfe}},
      {"one wire: P0.1's output low stays on port 0",
       on(kOneWire, {kNone, kNone}, {PortDrive{0x02, 0x00}, kNone}),
       {0xfd, 0xff}},
      {"one wire: a drive on P1.1 from outside stays on port 1",
       on(kOneWire, {kNone, PortDrive{0x02, 0x00}}, {kNone, kNone}),
       {0xff, 0xfd}},
      {"crossed: P0.0 low reaches P1.3",
       on(kCrossed, {kNone, kNone}, {PortDrive{0x01, 0x00}, kNone}),
       {0xfe, 0xf7}},
      {"crossed: P1.0 driven low from outside reaches P0.3",
       on(kCrossed, {kNone, PortDrive{0x01, 0x00}}, {kNone, kNone}),
       {0xf7, 0xfe}},
      {"crossed: straight wires stay straight",
       on(kCrossed, {kNone, kNone}, {PortDrive{0x20, 0x00}, kNone}),
       {0xdf, 0xdf}},
  };
  for (const auto& c : cases) {
    const std::array<uint8_t, 2> levels = sim::pin_levels(c.drivers);
    EXPECT_EQ(levels[0], c.levels[0]) << c.name;
    EXPECT_EQ(levels[1], c.levels[1]) << c.name;
  }
}

TEST(Cable, ACrossedWireNamesTheCableAsTheDriver) {
  const auto drivers =
      sim::pin_drivers(on(kCrossed, {kNone, kNone}, {PortDrive{0x01, 0x00}, kNone}));
  EXPECT_EQ(drivers[0][0], PinDriver::output);
  EXPECT_EQ(drivers[1][3], PinDriver::cable);
  // P1.0 is wired too, but to P0.3, which nothing drives, so the pull-up still sets its level.
  EXPECT_EQ(drivers[1][0], PinDriver::pull_up);
  const auto one = sim::pin_drivers(on(kOneWire, {kNone, kNone}, {PortDrive{0x02, 0x00}, kNone}));
  EXPECT_EQ(one[1][1], PinDriver::pull_up) << "no wire on P0.1";
}

}  // namespace
