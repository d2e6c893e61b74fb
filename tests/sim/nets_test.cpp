// The board's nets: which driver sets each pin's level, over the loopback
// cable or without it, and what GPIO 4's line carries.
#include "sim/hardware/nets.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using sim::IntWiring;
using sim::PinDrivers;
using sim::PortDrive;

// One row of the level table: the drivers to set up and the byte that each port must then read.
// Index 0 is port 0 and index 1 is port 1; bit n of a byte is pin n.
struct NetCase {
  std::string name;
  PinDrivers drivers;
  std::array<uint8_t, 2> levels;
};

// The two arrays have the same type, so a call that swaps them still compiles: outside drives come
// first, the expander's own outputs second, each with port 0 before port 1.
PinDrivers drivers(bool loopback, std::array<PortDrive, 2> external,
                   std::array<PortDrive, 2> outputs) {
  PinDrivers d;
  d.loopback = loopback;
  d.external = external;
  d.outputs = outputs;
  return d;
}

// A zero mask drives no pin, so the second byte, the levels, has no effect.
constexpr PortDrive kNone{0x00, 0x00};

// The rows fix the ranking: an outside drive beats an output, an output beats the pull-up, and
// between two equals that disagree the low one wins. With the cable, pin n of port 0 and pin n of
// port 1 form one net and share a level; without it each port is worked out alone.
TEST(Nets, EachPinTakesItsStrongestDriver) {
  // A PortDrive is a mask of driven pins, then their levels. {0x0f, 0x00} pulls pins 0 to 3 low
  // and leaves 4 to 7 to the pull-up, which gives 0xf0; the cable copies that to port 1, which
  // otherwise stays at 0xff. In the last row port 1 has pins 4 and 6 driven high from outside and
  // the rest low, hence 0x50.
  const NetCase cases[] = {
      {"undriven pins float to the pull-up",
       drivers(true, {kNone, kNone}, {kNone, kNone}),
       {0xff, 0xff}},
      {"levels of undriven pins are ignored",
       drivers(false, {PortDrive{0x00, 0x00}, kNone}, {PortDrive{0x00, 0x00}, kNone}),
       {0xff, 0xff}},
      {"an output reaches the other port over the cable",
       drivers(true, {kNone, kNone}, {PortDrive{0x0f, 0x00}, kNone}),
       {0xf0, 0xf0}},
      {"without the cable an output stays on its port",
       drivers(false, {kNone, kNone}, {PortDrive{0x0f, 0x00}, kNone}),
       {0xf0, 0xff}},
      {"an outside drive beats an output on the other port",
       drivers(true, {kNone, PortDrive{0x01, 0x01}}, {PortDrive{0x01, 0x00}, kNone}),
       {0xff, 0xff}},
      {"an outside drive beats an output on its own port",
       drivers(false, {PortDrive{0x80, 0x00}, kNone}, {PortDrive{0x80, 0x80}, kNone}),
       {0x7f, 0xff}},
      {"two outside drives that disagree: the low one wins",
       drivers(true, {PortDrive{0x02, 0x02}, PortDrive{0x02, 0x00}}, {kNone, kNone}),
       {0xfd, 0xfd}},
      {"two outputs that disagree: the low one wins",
       drivers(true, {kNone, kNone}, {PortDrive{0x04, 0x04}, PortDrive{0x04, 0x00}}),
       {0xfb, 0xfb}},
      {"two outputs that agree high stay high",
       drivers(true, {kNone, kNone}, {PortDrive{0x04, 0x04}, PortDrive{0x04, 0x04}}),
       {0xff, 0xff}},
      {"without the cable each port has its own drivers",
       drivers(false, {kNone, PortDrive{0xf0, 0x50}},
               {PortDrive{0x03, 0x01}, PortDrive{0x0f, 0x00}}),
       {0xfd, 0x50}},
  };
  for (const NetCase& c : cases) {
    const std::array<uint8_t, 2> levels = sim::pin_levels(c.drivers);
    EXPECT_EQ(levels[0], c.levels[0]) << c.name;
    EXPECT_EQ(levels[1], c.levels[1]) << c.name;
  }
}

// INT is active-low, so with normal wiring an asserted interrupt reads 0. A stuck line reads 0 and
// an unwired one reads 1, whatever the expander asserts; the six rows are all the combinations.
TEST(Nets, Gpio4FollowsIntUnlessTheWiringHoldsIt) {
  struct IntCase {
    bool asserted;
    IntWiring wiring;
    int level;
  };
  const IntCase cases[] = {
      {false, IntWiring::normal, 1}, {true, IntWiring::normal, 0},   {false, IntWiring::stuck, 0},
      {true, IntWiring::stuck, 0},   {false, IntWiring::unwired, 1}, {true, IntWiring::unwired, 1},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(sim::int_line_level(c.asserted, c.wiring), c.level)
        << "asserted " << c.asserted << " wiring " << static_cast<int>(c.wiring);
  }
}

}  // namespace

namespace {

// Which driver each pin shows, as the board's machine events report it:
// letters per pin, pin 0 first (o output, x outside, c cable, u pull-up).
std::string letters(const sim::PortDrivers& port) {
  std::string text;
  for (sim::PinDriver d : port) {
    // Whatever is not one of the three named drivers falls through to the pull-up's letter.
    text += d == sim::PinDriver::output    ? 'o'
            : d == sim::PinDriver::outside ? 'x'
            : d == sim::PinDriver::cable   ? 'c'
                                           : 'u';
  }
  return text;
}

// The strings run from pin 0 on the left, the reverse of a binary number: mask 0x08 is pin 3, the
// fourth letter.
TEST(Nets, EachPinNamesTheDriverThatWins) {
  struct Case {
    std::string name;
    PinDrivers drivers;
    std::array<std::string, 2> shown;
  };
  // A pin shows 'c' when the winning driver sits on the other port, even if the pin is itself an
  // output: the press on port 1's pin 3 outranks port 0's output there, so port 0 reads
  // "ooocoooo". Between equals a pin names its own side, so both ends show 'x' in the last row
  // although the two drives disagree on the level.
  const Case cases[] = {
      {"nothing drives: the pull-ups",
       drivers(true, {kNone, kNone}, {kNone, kNone}),
       {"uuuuuuuu", "uuuuuuuu"}},
      {"port 0's outputs reach port 1 over the cable",
       drivers(true, {kNone, kNone}, {PortDrive{0xff, 0x00}, kNone}),
       {"oooooooo", "cccccccc"}},
      {"without the cable port 1 is left to its pull-ups",
       drivers(false, {kNone, kNone}, {PortDrive{0xff, 0x00}, kNone}),
       {"oooooooo", "uuuuuuuu"}},
      {"a press on port 1 beats port 0's output over the cable",
       drivers(true, {kNone, PortDrive{0x08, 0x00}}, {PortDrive{0xff, 0xff}, kNone}),
       {"ooocoooo", "cccxcccc"}},
      {"a press without the cable stays on its pin",
       drivers(false, {kNone, PortDrive{0x08, 0x00}}, {PortDrive{0xff, 0xff}, kNone}),
       {"oooooooo", "uuuxuuuu"}},
      {"outputs on both sides: each pin its own",
       drivers(true, {kNone, kNone}, {PortDrive{0x0f, 0x00}, PortDrive{0x30, 0x00}}),
       {"ooooccuu", "ccccoouu"}},
      {"outside on both sides of a net: each its own",
       drivers(true, {PortDrive{0x01, 0x00}, PortDrive{0x01, 0x01}}, {kNone, kNone}),
       {"xuuuuuuu", "xuuuuuuu"}},
  };
  for (const Case& c : cases) {
    const auto shown = sim::pin_drivers(c.drivers);
    EXPECT_EQ(letters(shown[0]), c.shown[0]) << c.name;
    EXPECT_EQ(letters(shown[1]), c.shown[1]) << c.name;
  }
}

}  // namespace
