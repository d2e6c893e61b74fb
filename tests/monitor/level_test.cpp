// The build that watches INT by reading GPIO 4 once a tick (LEVEL) beside
// the default build that arms lgpio's alert (ALERT): what differs between
// them, and that their output does not wherever INT reaches GPIO 4.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program.h"

namespace {

using support::kAlertProgram;
using support::kLevelProgram;
const std::string kConfigLines = support::startup_lines();

support::Run run_build(const char* program, const std::string& scenario) {
  support::Options options;
  options.program = program;
  options.scenario = "clock virtual\n" + scenario;
  options.timeout_s = 60;
  support::Run run = support::run(options);
  EXPECT_EQ(run.exit_status, 0) << program << ": " << run.ending() << "\n" << run.err;
  return run;
}

TEST(LevelStartup, ClaimsGpio4AsAnInputOnceAndArmsNoAlert) {
  const support::Run run = run_build(kLevelProgram, "at 0.5 end\n");
  EXPECT_EQ(run.out, kConfigLines);
  EXPECT_TRUE(run.program_errors().empty()) << run.err;
  const std::vector<std::string> expected = {
      "lgGpiochipOpen(0) = 0",
      "lgGpioGetChipInfo(0, ptr) = 0 lines 54 name \"gpiochip0\" label \"pinctrl-rp1\"",
      "lgI2cOpen(1, 39, 0) = 1",
      // A pulled-up input, never written: a write would make it an output.
      "lgGpioClaimInput(0, 32, 4) = 0",
      "lgI2cWriteByteData(1, 6, 0) = 0",
      "lgI2cWriteByteData(1, 7, 255) = 0",
      "lgI2cReadByteData(1, 6) = 0",
      "lgI2cReadByteData(1, 7) = 255",
      "lgI2cWriteByteData(1, 5, 0) = 0",
  };
  EXPECT_EQ(run.start_up_calls(), expected);
  // No alert, no callback, no wait for one: the first sleep is a tick.
  EXPECT_TRUE(run.calls("lgGpioClaimAlert").empty());
  EXPECT_TRUE(run.calls("lgGpioSetSamplesFunc").empty());
  const auto sleeps = run.calls("lguSleep");
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.front(), "lguSleep(0.02)");
  EXPECT_EQ(run.count("end calls 0 empty 0"), 1);
}

// Each tick of the LEVEL build, from its sleep to the next: the calls it
// made, in order.
std::vector<std::vector<std::string>> ticks_of(const support::Run& run) {
  std::vector<std::vector<std::string>> ticks;
  for (const std::string& call : run.calls()) {
    if (call == "lguSleep(0.02)") {
      ticks.emplace_back();
    } else if (!ticks.empty()) {
      ticks.back().push_back(call);
    }
  }
  return ticks;
}

TEST(LevelTick, ReadsGpio4AfterTheInversionAndPort1OnlyWhenItIsLow) {
  // Port 1 follows port 0 over the loopback cable: changes at ticks 100
  // and 150, each read in the tick that made it.
  const support::Run run = run_build(kLevelProgram, "at 3.1 end\n");
  EXPECT_EQ(run.out, std::string(kConfigLines) + "port 1:0\r\nport 1:ff\r\n");
  const auto ticks = ticks_of(run);
  ASSERT_GE(ticks.size(), 155u);
  for (size_t i = 0; i < ticks.size() - 1; ++i) {
    SCOPED_TRACE("tick " + std::to_string(i + 1));
    const int n = static_cast<int>(i + 1);
    std::vector<std::string> expected;
    if (n % 50 == 0) {
      expected.push_back("lgI2cWriteByteData(1, 2, " + std::string(n % 100 == 0 ? "0" : "255") +
                         ") = 0");
      expected.emplace_back("lgI2cReadByteData(1, 6) = 0");  // the set-up still there
    }
    const bool changed = n == 100 || n == 150;
    expected.push_back(changed ? "lgGpioRead(0, 4) = 0" : "lgGpioRead(0, 4) = 1");
    if (changed)
      expected.push_back(n == 100 ? "lgI2cReadByteData(1, 1) = 0"
                                  : "lgI2cReadByteData(1, 1) = 255");
    EXPECT_EQ(ticks[i], expected);
  }
}

TEST(LevelTick, NeverReadsAnIdlePort1) {
  // Nothing changes on port 1 for 10 s: the default build reads it every
  // tick (lgpio's empty alert calls keep the flag set), LEVEL never.
  const std::string idle = "at 0 wiring off\nat 10 end\n";
  const support::Run alert = run_build(kAlertProgram, idle);
  const support::Run level = run_build(kLevelProgram, idle);
  EXPECT_GE(alert.count("lgI2cReadByteData(1, 1) = 255"), 490);
  EXPECT_EQ(level.count("lgI2cReadByteData(1, 1) = 255"), 0);
  // One read of GPIO 4 a tick: after each sleep but the one the run ends in.
  EXPECT_EQ(level.count("lgGpioRead(0, 4) = 1") + 1, level.count("lguSleep(0.02)"));
  EXPECT_EQ(level.out, alert.out);
}

struct SameOutputCase {
  const char* name;
  std::string scenario;  // after "clock virtual"
};

// Wherever INT reaches GPIO 4, the two builds print the same lines.
TEST(LevelOutput, SameAsTheDefaultBuildWhereverIntWorks) {
  const SameOutputCase cases[] = {
      {"the loopback cable", "at 3.5 end\n"},
      {"changes at all phases to the tick",
       "at 0 wiring off\nat 0.5 p1 0xfe\nat 0.5071 p1 0x05\nat 0.61 p1 0x00\n"
       "at 0.7399 p1 0x80\nat 1 p1.7 0\nat 1.5 end\n"},
      {"a pulse shorter than a tick, over a tick and between ticks",
       "at 0 wiring off\nat 1 p1 0x7f\nat 1.004 p1 0xff\nat 1.502 p1 0x3f\n"
       "at 1.512 p1 0xff\nat 2 end\n"},
      {"a change within the read of port 1",
       "at 0 wiring off\nat 1 p1 0xaa\nat 1 during-read 1 p1 0x55\nat 2 end\n"},
      {"the expander lost and back",
       "at 1 p1 0xfe\nat 2.01 device off\nat 3 p1 0x05\nat 4 device on\nat 4.5 end\n"},
      {"failed reads of port 1", "at 1 fail 3 reads\nat 1 p1 0x21\nat 1.5 end\n"},
      {"INT stuck asserted",
       "at 0 wiring off\nat 0.5 p1 0x11\nat 1 int stuck\nat 1.5 p1 0x22\nat 2 int normal\n"
       "at 2.5 p1 0x33\nat 3 end\n"},
      {"no I2C bus", "i2c-bus off\nat 1 p1 0xfe\nat 1.5 end\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const support::Run alert = run_build(kAlertProgram, c.scenario);
    const support::Run level = run_build(kLevelProgram, c.scenario);
    EXPECT_EQ(level.out, alert.out);
  }
}

struct IntFaultCase {
  const char* name;
  std::string scenario;   // after "clock virtual\nat 0 wiring off"
  std::string alert_out;  // after the configuration lines
  std::string level_out;
};

// Where INT does not reach GPIO 4 the builds part: the default build reads
// port 1 on every tick whatever GPIO 4 does, LEVEL only while GPIO 4 is
// low.
TEST(LevelOutput, IntStuckOrUnwired) {
  const IntFaultCase cases[] = {
      {"stuck asserted: LEVEL reads on every tick too",
       "at 0 int stuck\nat 1 p1 0x11\nat 1.01 p1 0x22\nat 2 end\n", "port 1:11\r\nport 1:22\r\n",
       "port 1:11\r\nport 1:22\r\n"},
      {"unwired: LEVEL never reads", "at 0 int unwired\nat 1 p1 0x11\nat 1.5 p1 0x22\nat 2 end\n",
       "port 1:11\r\nport 1:22\r\n", ""},
      {"unwired, then wired again: LEVEL prints the value INT still asserts for",
       "at 0 int unwired\nat 1 p1 0x11\nat 1.5 p1 0x22\nat 2 int normal\nat 2.5 p1 0x33\n"
       "at 3 end\n",
       "port 1:11\r\nport 1:22\r\nport 1:33\r\n", "port 1:22\r\nport 1:33\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string scenario = "at 0 wiring off\n" + c.scenario;
    const support::Run alert = run_build(kAlertProgram, scenario);
    const support::Run level = run_build(kLevelProgram, scenario);
    EXPECT_EQ(alert.out, kConfigLines + c.alert_out);
    EXPECT_EQ(level.out, kConfigLines + c.level_out);
  }
}

// Without a GPIO chip GPIO 4 cannot be claimed: that is said once, and the
// line is never read (a read would claim it as an input without its
// pull-up); the claim is tried again once a second, quietly.
TEST(LevelFailures, AnUnclaimedGpio4IsNeverRead) {
  const support::Run run = run_build(kLevelProgram, "chips none\nat 1 p1 0xfe\nat 3.1 end\n");
  EXPECT_EQ(run.out, support::startup_lines("gpiochip0 open failed"));
  const std::vector<std::string> errors = {
      "cat9555: cannot open the GPIO chip: can not open gpiochip",
      "cat9555: cannot claim GPIO 4: unknown handle",
  };
  EXPECT_EQ(run.program_errors(), errors) << run.err;
  EXPECT_TRUE(run.calls("lgGpioRead").empty());
  // The chip's open is tried at start and at each of the three inversions.
  EXPECT_EQ(run.count("lgGpiochipOpen(0) = -78"), 4);
  // Port 0 is still inverted; port 1 is never read.
  EXPECT_EQ(run.calls("lgI2cWriteByteData", {"0", "2"}).size(), 3u);
  EXPECT_TRUE(run.calls("lgI2cReadByteData", {"0", "1"}).empty());
}

// GPIO 4's reads failing for a while (the 50th to the 149th, from 1 s to
// 3 s): said once when they start and once when they work again, and INT
// is watched again after, so a press on port 1 is still reported.
TEST(LevelFailures, Gpio4FailingForAWhileIsSaidOnceAndRecovers) {
  const support::Run run = run_build(
      kLevelProgram, "gpio-read-fails 50 100\nat 0 wiring off\nat 3.5 p1 0xfe\nat 4 end\n");
  const std::vector<std::string> errors = {
      "cat9555: cannot read GPIO 4: bad GPIO read",
      "cat9555: GPIO 4 reads again",
  };
  EXPECT_EQ(run.program_errors(), errors) << run.err;
  EXPECT_EQ(run.count("lgGpioRead(0, 4) = -76"), 100);
  EXPECT_EQ(run.out, kConfigLines + "port 1:fe\r\n");
  EXPECT_EQ(run.calls("lgI2cReadByteData", {"1", "1"}).size(), 1u);
}

}  // namespace
