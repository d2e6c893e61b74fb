// The expander's registers and its interrupt rules.
#include "sim/hardware/expander.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using sim::Expander;

// Drives the expander model directly, without a bus or lgpio, through its register reads and
// writes, its pin levels and its power. The first tests pin down what each register holds and
// refuses, and what a power loss resets. The last runs tables of steps on a fresh expander and
// checks INT after every step. Behind the INT results is one rule: an input pin asserts INT while
// it differs from the level last latched, and reading its port's input register latches anew.
TEST(Expander, PowerOnRegisters) {
  Expander e;
  const uint8_t expected[8] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff};
  for (uint8_t reg = 0; reg < 8; ++reg) EXPECT_EQ(e.read(reg), expected[reg]) << int(reg);
  EXPECT_FALSE(e.int_asserted());
}

// With pins at 0x5a and polarity 0x81, register 0 reads 0xdb. Pins 0-3 are outputs whose
// flip-flops hold 1, yet the read shows the levels set on the pins.
TEST(Expander, InputRegisterShowsEveryPinXorPolarity) {
  Expander e;
  e.write(6, 0x0f);  // pins 0-3 of port 0 outputs
  e.set_pins(0, 0x5a);
  e.write(4, 0x81);
  EXPECT_EQ(e.read(0), 0x5a ^ 0x81);  // output pins included
  EXPECT_EQ(e.read(2), 0xff);         // the flip-flop, not the pins
}

// The write is accepted, hence true, but has no effect; false is kept for a register that does not
// exist or a part without power.
TEST(Expander, WritesToInputRegistersChangeNothing) {
  Expander e;
  e.set_pins(1, 0x33);
  EXPECT_TRUE(e.write(1, 0x00));
  EXPECT_EQ(e.read(1), 0x33);
}

TEST(Expander, RegistersBeyondSevenAreRefused) {
  Expander e;
  EXPECT_EQ(e.read(8), std::nullopt);
  EXPECT_FALSE(e.write(15, 0));
}

// A power loss: nothing answers and no pin is driven while it lasts; then
// the part starts from its power-on registers and latches its pins as
// they are, so INT is released.
TEST(Expander, PowerLossLosesTheRegisters) {
  Expander e;
  e.write(6, 0x00);
  e.write(2, 0x5a);
  e.write(5, 0x0f);
  e.set_pins(1, 0x00);  // differs from the latched 0xff: INT asserted
  ASSERT_TRUE(e.int_asserted());
  e.set_power(false);
  EXPECT_FALSE(e.int_asserted());
  // Register 6 was 0x00, making all of port 0 outputs, so an empty mask shows that the part has
  // let go of the pins.
  EXPECT_EQ(e.output_mask(0), 0);
  EXPECT_EQ(e.read(0), std::nullopt);
  EXPECT_FALSE(e.write(2, 0x00));
  // The pins move while the power is off. Power-on must latch 0x3c, not 0xff, or INT would be
  // asserted straight away.
  e.set_pins(1, 0x3c);
  e.set_power(true);
  const uint8_t expected[8] = {0xff, 0x3c, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff};
  // Uses peek because read on an input register releases INT itself, which would let the check
  // after the loop pass whatever power-on had done.
  for (uint8_t reg = 0; reg < 8; ++reg) EXPECT_EQ(e.peek(reg), expected[reg]) << int(reg);
  EXPECT_FALSE(e.int_asserted());
  EXPECT_EQ(e.output_mask(0), 0);
  // Power on while on is no reset.
  e.write(6, 0x00);
  e.set_power(true);
  EXPECT_EQ(e.peek(6), 0x00);
}

struct Step {
  std::string what;
  std::function<void(Expander&)> act;
  bool int_after;
};

struct InterruptCase {
  std::string name;
  std::vector<Step> steps;
};

// These helpers return the action for a later step, so they capture their arguments by value: the
// parameters are gone by the time it runs.
std::function<void(Expander&)> pins(int port, uint8_t levels) {
  return [=](Expander& e) { e.set_pins(port, levels); };
}
// The value read is dropped; only the effect of the read on INT matters to a step.
std::function<void(Expander&)> read(uint8_t reg) {
  return [=](Expander& e) { e.read(reg); };
}
std::function<void(Expander&)> write(uint8_t reg, uint8_t value) {
  return [=](Expander& e) { e.write(reg, value); };
}

// Take the return after a read: 0xff is latched at power-on, so 0xfe asserts. The read latches
// 0xfe and releases INT, and going back to 0xff now differs from the latch and asserts again.
// Without the read, the same return releases.
TEST(Expander, InterruptRules) {
  const std::vector<InterruptCase> cases = {
      {"asserts on an input change, a read of its port releases",
       {{"p1 pin 0 low", pins(1, 0xfe), true}, {"read port 1", read(1), false}}},
      {"releases when the pin returns",
       {{"p1 pin 0 low", pins(1, 0xfe), true}, {"pin back", pins(1, 0xff), false}}},
      {"a return after a read asserts again",
       {{"low", pins(1, 0xfe), true},
        {"read", read(1), false},
        {"back high", pins(1, 0xff), true}}},
      {"each port counts on its own",
       {{"p1 change", pins(1, 0x7f), true},
        {"read port 0", read(0), true},
        {"read port 1", read(1), false}}},
      {"reading other registers does not release",
       {{"p0 change", pins(0, 0x00), true},
        {"read output", read(2), true},
        {"read config", read(6), true},
        {"read port 0", read(0), false}}},
      {"outputs never interrupt",
       {{"port 0 outputs", write(6, 0x00), false}, {"p0 pins low", pins(0, 0x00), false}}},
      {"an output turned input interrupts at once if it differs",
       {{"port 0 outputs", write(6, 0x00), false},
        {"p0 pins low", pins(0, 0x00), false},
        {"back to inputs", write(6, 0xff), true}}},
      {"polarity does not make an interrupt", {{"invert port 1", write(5, 0xff), false}}},
  };
  for (const InterruptCase& c : cases) {
    // A new expander for each case starts with 0xff latched on both ports, the level the steps
    // count from.
    Expander e;
    for (const Step& step : c.steps) {
      step.act(e);
      EXPECT_EQ(e.int_asserted(), step.int_after) << c.name << ": after " << step.what;
    }
  }
}

}  // namespace
