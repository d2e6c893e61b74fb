// The expander that comes back: after a power loss it answers with its
// power-on registers, and the program writes its set-up again, in order,
// before anything else; the reports after that are those of a healthy run.
// Both builds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/monitor/virtual_run.h"
#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

using monitor::run_build;
using monitor::transfers_from;

struct Build {
  const char* name;
  const char* program;
};
const Build kBuilds[] = {{"alert", support::kAlertProgram}, {"level", support::kLevelProgram}};

// Each value port 1's reads gave that differs from the one before it, with
// the time of its read: what the program reports, and when.
std::vector<std::pair<double, std::string>> changes_read(const support::Run& run, double from) {
  std::vector<std::pair<double, std::string>> changes;
  std::string last = "255";
  for (const support::TraceLine& line : run.trace) {
    const support::trace::Call* read = line.call("lgI2cReadByteData");
    if (read == nullptr || read->args != std::vector<std::string>{"1", "1"}) continue;
    if (!read->result || *read->result < 0) continue;
    const std::string value = std::to_string(*read->result);
    if (value == last) continue;
    last = value;
    if (line.time >= from) changes.emplace_back(line.time, value);
  }
  return changes;
}

int count(const support::Run& run, const std::string& event) { return run.count(event); }

const std::string kHeader = support::startup_lines();

// Power off from 2.5 to 3.5 s, the loopback cable in.
TEST(PowerLoss, TheSetUpIsWrittenAgainAndTheReportsGoOnAsInAHealthyRun) {
  const struct {
    const char* out;
    std::vector<std::string> errors;
    std::vector<std::string> after_power_on;  // the transfers, in order
  } expected[] = {
      // The alert build reads port 1 on every tick: it fails from 2.5 s on,
      // and the first read after the power returns ends the run.
      {"port 1:0\r\nport 1:ff\r\nport 1:0\r\nport 1:ff\r\nport 1:0\r\nport 1:ff\r\n",
       {"cat9555: expander 0x27 on I2C bus 1 does not answer: i2c read failed",
        "cat9555: expander 0x27 on I2C bus 1 answers again; configured again"},
       {"lgI2cReadByteData(1, 1) = 255", "lgI2cWriteByteData(1, 2, 255) = 0",
        "lgI2cWriteByteData(1, 6, 0) = 0", "lgI2cWriteByteData(1, 7, 255) = 0",
        "lgI2cWriteByteData(1, 5, 0) = 0", "lgI2cReadByteData(1, 1) = 255"}},
      // The level build's first transfer then is the inversion at 4 s, and
      // its read-back finds the set-up in place.
      {"port 1:0\r\nport 1:ff\r\nport 1:0\r\nport 1:ff\r\n",
       {"cat9555: expander 0x27 on I2C bus 1 does not answer: i2c write failed",
        "cat9555: expander 0x27 on I2C bus 1 answers again; configured again"},
       {"lgI2cWriteByteData(1, 2, 0) = 0", "lgI2cWriteByteData(1, 2, 0) = 0",
        "lgI2cWriteByteData(1, 6, 0) = 0", "lgI2cWriteByteData(1, 7, 255) = 0",
        "lgI2cWriteByteData(1, 5, 0) = 0", "lgI2cReadByteData(1, 6) = 0",
        "lgI2cReadByteData(1, 1) = 0"}},
  };
  for (size_t b = 0; b < 2; ++b) {
    const Build& build = kBuilds[b];
    support::check_row(build.name, [&] {
      const support::Run healthy = run_build(build.program, "at 7.5 end\n");
      const support::Run lost =
          run_build(build.program, "at 2.5 power off\nat 3.5 power on\nat 7.5 end\n");
      ASSERT_EQ(lost.exit_status, 0) << lost.ending() << "\n" << lost.err;
      ASSERT_EQ(healthy.exit_status, 0) << healthy.ending() << "\n" << healthy.err;
      EXPECT_EQ(lost.out, kHeader + std::string(expected[b].out));
      EXPECT_EQ(lost.program_errors(), expected[b].errors) << lost.err;
      EXPECT_EQ(transfers_from(lost, 3.5, expected[b].after_power_on.size()),
                expected[b].after_power_on);
      // From 4.5 s on, the same reports at the same ticks: 5, 6 and 7 s.
      const auto after = changes_read(lost, 4.5);
      EXPECT_EQ(after, changes_read(healthy, 4.5));
      ASSERT_EQ(after.size(), 3U);
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(after[i].first, 5.0 + static_cast<double>(i));
        EXPECT_LT(after[i].first, 5.03 + static_cast<double>(i));
      }
      // A healthy run writes the configuration once, at start; this one once
      // more, when the power is back.
      for (const char* write :
           {"lgI2cWriteByteData(1, 6, 0) = 0", "lgI2cWriteByteData(1, 7, 255) = 0",
            "lgI2cWriteByteData(1, 5, 0) = 0"}) {
        EXPECT_EQ(count(healthy, write), 1) << write;
        EXPECT_EQ(count(lost, write), 2) << write;
      }
      EXPECT_TRUE(healthy.program_errors().empty()) << healthy.err;
    });
  }
}

// A write of the set-up that fails: the run of failures goes on, nothing
// more is said, and the next transfer that works starts the set-up again.
TEST(PowerLoss, ASetUpWriteThatFailsKeepsTheRunGoing) {
  const support::Run run = run_build(support::kAlertProgram,
                                     "at 2.5 power off\nat 3.5 power on\nat 3.5 fail 1 writes\n"
                                     "at 4.5 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(run.program_errors(),
            (std::vector<std::string>{
                "cat9555: expander 0x27 on I2C bus 1 does not answer: i2c read failed",
                "cat9555: expander 0x27 on I2C bus 1 answers again; configured again"}));
  EXPECT_EQ(transfers_from(run, 3.5, 8),
            (std::vector<std::string>{
                "lgI2cReadByteData(1, 1) = 255", "lgI2cWriteByteData(1, 2, 255) = -41",
                "lgI2cReadByteData(1, 1) = 255", "lgI2cWriteByteData(1, 2, 255) = 0",
                "lgI2cWriteByteData(1, 6, 0) = 0", "lgI2cWriteByteData(1, 7, 255) = 0",
                "lgI2cWriteByteData(1, 5, 0) = 0", "lgI2cReadByteData(1, 1) = 255"}));
  EXPECT_EQ(run.out, kHeader + std::string("port 1:0\r\nport 1:ff\r\nport 1:0\r\n"));
}

// Before the first inversion port 0 has not been written: the set-up
// leaves it at its power-on 0xff, as start-up does.
TEST(PowerLoss, BeforeTheFirstInversionPortZeroIsLeftAlone) {
  const support::Run run =
      run_build(support::kAlertProgram, "at 0.3 power off\nat 0.5 power on\nat 0.6 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(transfers_from(run, 0.5, 5),
            (std::vector<std::string>{
                "lgI2cReadByteData(1, 1) = 255", "lgI2cWriteByteData(1, 6, 0) = 0",
                "lgI2cWriteByteData(1, 7, 255) = 0", "lgI2cWriteByteData(1, 5, 0) = 0",
                "lgI2cReadByteData(1, 1) = 255"}));
  EXPECT_EQ(run.out, kHeader);
}

}  // namespace
