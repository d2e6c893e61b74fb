// Edge detection acts on the logical level: the table of line flags, edge
// flags and physical direction on GPIO 4, with the record's level.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <optional>

#include "tests/sim/recorder.h"
#include "tests/support/check_row.h"

namespace {

struct EdgeCase {
  int line_flags;
  int edges;
  bool physical_fall;         // INT asserting pulls GPIO 4 low
  std::optional<int> record;  // the record's level, or no record
};

const char* direction(bool fall) { return fall ? "fall" : "rise"; }

TEST(Edges, FollowTheLogicalLevel) {
  const EdgeCase cases[] = {
      {0, LG_RISING_EDGE, true, std::nullopt},
      {0, LG_RISING_EDGE, false, 1},
      {0, LG_FALLING_EDGE, true, 0},
      {0, LG_FALLING_EDGE, false, std::nullopt},
      {0, LG_BOTH_EDGES, true, 0},
      {0, LG_BOTH_EDGES, false, 1},
      {LG_SET_ACTIVE_LOW, LG_RISING_EDGE, true, 1},
      {LG_SET_ACTIVE_LOW, LG_RISING_EDGE, false, std::nullopt},
      {LG_SET_ACTIVE_LOW, LG_FALLING_EDGE, true, std::nullopt},
      {LG_SET_ACTIVE_LOW, LG_FALLING_EDGE, false, 0},
      {LG_SET_ACTIVE_LOW, LG_BOTH_EDGES, true, 1},
      {LG_SET_ACTIVE_LOW, LG_BOTH_EDGES, false, 0},
  };
  for (const EdgeCase& c : cases) {
    const std::string name = (testing::Message() << "flags " << c.line_flags << " edges " << c.edges
                                                 << " " << direction(c.physical_fall))
                                 .GetString();
    support::check_row(name, [&] {
      // Port 1's pins are inputs at power-on: a change there asserts INT.
      // Without the loopback cable, port 0 keeps out of it.
      lgpio_sim::reset({.scenario = "clock virtual\nat 0 wiring off\nat 0.1 p1 0xfe\n"});
      Recorder recorder;
      const int chip = lgGpiochipOpen(0);
      const int i2c = lgI2cOpen(1, 0x27, 0);
      recorder.install();
      ASSERT_EQ(lgGpioClaimAlert(chip, c.line_flags, c.edges, 4, -1), 0);
      lguSleep(0.2);  // INT asserts at 0.1 s
      if (!c.physical_fall) {
        recorder.records.clear();
        ASSERT_EQ(lgI2cReadByteData(i2c, 1), 0xfe);  // the read releases INT
        lguSleep(0.1);
      }
      const auto records = recorder.taken();
      if (!c.record) {
        EXPECT_TRUE(records.empty());
        return;
      }
      ASSERT_EQ(records.size(), 1U);
      EXPECT_EQ(records[0].level, *c.record);
      EXPECT_EQ(records[0].gpio, 4);
      EXPECT_EQ(records[0].chip, 0);
      EXPECT_EQ(records[0].flags, 0);
    });
  }
  lgpio_sim::reset();
}

}  // namespace
