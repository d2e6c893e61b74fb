// The tests' typed back doors: a pin driven from outside, a register and
// INT read without a transfer, and bad arguments refused with nothing
// changed.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "tests/sim/recorder.h"

namespace {

int transfers() {
  int count = 0;
  for (const std::string& event : trace_events()) count += event.rfind("lgI2c", 0) == 0 ? 1 : 0;
  return count;
}

TEST(BackDoors, ADrivenPinMovesIntAndALookLatchesNothing) {
  // Without the cable port 0 keeps out of it.
  lgpio_sim::reset({.scenario = "clock virtual\nat 0 wiring off\n"});
  EXPECT_EQ(lgpio_sim::int_level(), 1);
  lgpio_sim::drive_pin(1, 3, 0);
  EXPECT_EQ(lgpio_sim::int_level(), 0);
  EXPECT_EQ(lgpio_sim::expander_register(1), 0xf7);
  EXPECT_EQ(lgpio_sim::int_level(), 0);  // the look latched nothing
  EXPECT_EQ(transfers(), 0);
  const int i2c = lgI2cOpen(1, 0x27, 0);
  EXPECT_EQ(lgI2cReadByteData(i2c, 1), 0xf7);
  EXPECT_EQ(lgpio_sim::int_level(), 1);  // the read did
  lgpio_sim::release_pin(1, 3);
  EXPECT_EQ(lgpio_sim::expander_register(1), 0xff);
  EXPECT_EQ(lgpio_sim::int_level(), 0);  // back to the pull-up: a change again
  EXPECT_EQ(lgI2cWriteByteData(i2c, 6, 0x00), 0);
  EXPECT_EQ(lgpio_sim::expander_register(6), 0x00);
  EXPECT_EQ(lgpio_sim::expander_register(7), 0xff);
}

TEST(BackDoors, BadArgumentsAreRefusedAndChangeNothing) {
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"port 2", [] { lgpio_sim::drive_pin(2, 0, 0); }},
      {"port -1", [] { lgpio_sim::release_pin(-1, 0); }},
      {"pin 8", [] { lgpio_sim::drive_pin(1, 8, 0); }},
      {"pin -1", [] { lgpio_sim::release_pin(1, -1); }},
      {"level 2", [] { lgpio_sim::drive_pin(1, 0, 2); }},
      {"register 8", [] { lgpio_sim::expander_register(8); }},
      {"register -1", [] { lgpio_sim::expander_register(-1); }},
  };
  for (const auto& c : cases) {
    lgpio_sim::reset({.scenario = "clock virtual\n"});
    const std::string before = lgpio_sim::trace();
    EXPECT_THROW(c.call(), std::invalid_argument) << c.name;
    EXPECT_EQ(lgpio_sim::trace(), before) << c.name;
    EXPECT_EQ(lgpio_sim::expander_register(1), 0xff) << c.name;
    EXPECT_EQ(lgpio_sim::int_level(), 1) << c.name;
  }
}

}  // namespace
