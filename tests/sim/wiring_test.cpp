// The board's wiring on its own: the levels it settles the nets to, from the
// expander's registers, the drives from outside, the cable and INT's wiring.
#include "sim/board/wiring.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using sim::IntWiring;
using sim::PortDrive;
using sim::WiringCommand;

constexpr int kAddress = 0x27;
constexpr PortDrive kNone{0x00, 0x00};
// Port 0's pin 0 an output, driven low.
const std::vector<std::pair<uint8_t, uint8_t>> kP00Low = {{6, 0xfe}, {2, 0xfe}};

struct WiringCase {
  std::string name;
  std::vector<WiringCommand> commands;
  std::vector<std::pair<uint8_t, uint8_t>> writes;  // register, value
  std::array<PortDrive, 2> outside;
  std::array<uint8_t, 2> ports;
  int int_level;
  int int_line;
  bool loopback;
};

// A case by its name, in CTest's list and in failures.
void PrintTo(const WiringCase& c, std::ostream* os) { *os << c.name; }

class WiringSettles : public testing::TestWithParam<WiringCase> {};

TEST_P(WiringSettles, ToTheLevelsOfItsNets) {
  const WiringCase& c = GetParam();
  sim::Wiring wiring(1, kAddress);
  for (const WiringCommand& command : c.commands) wiring.perform(command);
  for (const auto& [reg, value] : c.writes)
    ASSERT_TRUE(wiring.bus().write_byte_data(kAddress, reg, value));
  const sim::Wiring::Settled settled = wiring.settle(c.outside);
  EXPECT_EQ(settled.ports, c.ports);
  EXPECT_EQ(settled.int_level, c.int_level);
  EXPECT_EQ(settled.int_line, c.int_line);
  EXPECT_EQ(settled.loopback, c.loopback);
  // The expander's pins take the levels settled.
  EXPECT_EQ((std::array<uint8_t, 2>{wiring.pins(0), wiring.pins(1)}), c.ports);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WiringSettles,
    testing::Values(
        WiringCase{"pull_ups_alone", {}, {}, {kNone, kNone}, {0xff, 0xff}, 1, 1, true},
        // Port 1's pin 0 follows over the cable, and INT asserts for it.
        WiringCase{"output_over_the_cable", {}, kP00Low, {kNone, kNone}, {0xfe, 0xfe}, 0, 0, true},
        // An output pin's own level does not assert INT.
        WiringCase{"output_without_the_cable",
                   {sim::SetWiring{false}},
                   kP00Low,
                   {kNone, kNone},
                   {0xfe, 0xff},
                   1,
                   1,
                   false},
        WiringCase{"outside_beats_the_output",
                   {},
                   kP00Low,
                   {kNone, PortDrive{0x01, 0x01}},
                   {0xff, 0xff},
                   1,
                   1,
                   true},
        // Without supply INT lets go, whatever the pins do.
        WiringCase{"unpowered",
                   {sim::SetPower{false}},
                   {},
                   {kNone, PortDrive{0x80, 0x00}},
                   {0x7f, 0x7f},
                   1,
                   1,
                   true},
        WiringCase{"int_stuck_holds_the_line_low",
                   {sim::SetIntWiring{IntWiring::stuck}},
                   {},
                   {kNone, kNone},
                   {0xff, 0xff},
                   1,
                   0,
                   true},
        WiringCase{"int_unwired_leaves_the_line_high",
                   {sim::SetIntWiring{IntWiring::unwired}},
                   {},
                   {kNone, PortDrive{0x08, 0x00}},
                   {0xf7, 0xf7},
                   0,
                   1,
                   true}),
    [](const testing::TestParamInfo<WiringCase>& info) { return info.param.name; });

}  // namespace
