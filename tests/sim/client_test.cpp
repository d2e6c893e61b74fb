// A small client of the board, as a program would use it: chip 0, the
// alert on GPIO 4, the expander on bus 1, and port 1 changed by the
// scenario.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <algorithm>

#include "tests/sim/recorder.h"

namespace {

constexpr const char* kScenario = "clock virtual\nat 1 wiring off\nat 1.5 p1 0x5a\n";

struct Client {
  Recorder recorder;
  int chip = -1;
  int i2c = -1;

  explicit Client(int edges) {
    lgpio_sim::reset({.scenario = kScenario});
    chip = lgGpiochipOpen(0);
    i2c = lgI2cOpen(1, 0x27, 0);
    recorder.install();
    EXPECT_EQ(lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, edges, 4, -1), 0);
    EXPECT_EQ(lgI2cWriteByteData(i2c, 6, 0x00), 0);  // port 0 outputs, still high
    EXPECT_EQ(lgI2cReadByteData(i2c, 6), 0x00);
    EXPECT_EQ(lgI2cReadByteData(i2c, 7), 0xff);
  }
  // Port 0 low at 0.02 s: over the loopback port 1 follows and INT asserts;
  // port 1 is read at 0.04 s and INT releases.
  void toggle_and_read() {
    lguSleep(0.02);
    EXPECT_EQ(lgI2cWriteByteData(i2c, 2, 0x00), 0);
    lguSleep(0.02);
    EXPECT_EQ(lgI2cReadByteData(i2c, 1), 0x00);
    EXPECT_EQ(lgI2cReadByteData(i2c, 0), 0x00);  // output pins show in the input register
    lguSleep(0.02);
  }
};

bool has(const std::vector<std::string>& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

TEST(Client, ActiveLowRisingEdgeRecordsWhenIntAsserts) {
  Client client(LG_RISING_EDGE);
  client.toggle_and_read();
  auto records = client.recorder.taken();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].level, 1);

  lguSleep(1.5);  // the cable comes off at 1 s: port 1 floats up to its pull-ups
  EXPECT_EQ(lgI2cReadByteData(client.i2c, 1), 0x5a);
  records = client.recorder.taken();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[1].level, 1);
  EXPECT_EQ(records[1].timestamp - records[0].timestamp, 980'000'000U);

  const auto events = trace_events();
  const std::vector<std::string> expected_order = {"lgI2cReadByteData(1, 7) = 255",
                                                   "P0 00",
                                                   "P1 00",
                                                   "INT 0",
                                                   "GPIO4 0",
                                                   "lgI2cWriteByteData(1, 2, 0) = 0",
                                                   "alerts 1 (after 40 empty) 4:1@0.020000",
                                                   "INT 1",
                                                   "GPIO4 1",
                                                   "lgI2cReadByteData(1, 1) = 0",
                                                   "scenario wiring off",
                                                   "P1 ff",
                                                   "INT 0",
                                                   "GPIO4 0"};
  auto at = events.begin();
  for (const std::string& event : expected_order) {
    at = std::find(at, events.end(), event);
    ASSERT_NE(at, events.end()) << "missing, or out of order: " << event;
  }
  EXPECT_TRUE(has(events, "alerts 1 (after 1959 empty) 4:1@1.000000"));
}

TEST(Client, ActiveLowFallingEdgeRecordsOnlyWhenIntReleases) {
  Client client(LG_FALLING_EDGE);
  lguSleep(0.02);
  ASSERT_EQ(lgI2cWriteByteData(client.i2c, 2, 0x00), 0);
  lguSleep(0.02);
  EXPECT_TRUE(client.recorder.taken().empty());  // INT asserted: no record
  ASSERT_EQ(lgI2cReadByteData(client.i2c, 1), 0x00);
  lguSleep(0.02);
  const auto records = client.recorder.taken();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].level, 0);
  EXPECT_TRUE(has(trace_events(), "alerts 1 (after 80 empty) 4:0@0.040000"));
}

TEST(Client, APinChangeDuringAReadIsDeliveredBeforeTheReadReturns) {
  lgpio_sim::reset({.scenario = "clock virtual\nat 0 during-read 1 p1 0x0f\n"});
  Recorder recorder;
  const int chip = lgGpiochipOpen(0);
  const int i2c = lgI2cOpen(1, 0x27, 0);
  recorder.install();
  ASSERT_EQ(lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 4, -1), 0);
  lguSleep(0.02);
  EXPECT_EQ(lgI2cReadByteData(i2c, 0), 0xff);  // another register: nothing happens
  EXPECT_TRUE(recorder.taken().empty());
  EXPECT_EQ(lgI2cReadByteData(i2c, 1), 0xff);  // the device answered before the change
  const auto records = recorder.taken();
  ASSERT_EQ(records.size(), 1U);  // and the call came before the read returned
  EXPECT_EQ(records[0].level, 1);
  EXPECT_EQ(lgI2cReadByteData(i2c, 1), 0x0f);
}

}  // namespace
