// A supply dip that no transfer sees: the expander resets between two
// transfers to its power-on registers (every pin an input), and only the
// read-back of configuration port 0 at the next inversion tells. The
// set-up is then written again, and the reports are a healthy run's.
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

// The writes of the run, in order, with their times.
std::vector<std::pair<double, std::string>> writes_from(const support::Run& run, double seconds) {
  std::vector<std::pair<double, std::string>> writes;
  for (const support::TraceLine& line : run.trace) {
    if (line.time >= seconds && line.call("lgI2cWriteByteData") != nullptr) {
      writes.emplace_back(line.time, line.event);
    }
  }
  return writes;
}

// Each value port 1's reads gave that differs from the one before, from a
// time on, with the time of its read.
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

// A 2 ms dip at 2.505 s, between the ticks at 2.5 and 2.52 s, the loopback
// cable in: no transfer fails.
TEST(LostSetUp, ADipBetweenTwoTransfersIsFoundAtTheNextInversion) {
  const std::string lost_line =
      "cat9555: expander 0x27 on I2C bus 1 lost its set-up (configuration port 0 reads 0xff); "
      "configured again";
  for (const char* program : support::kBuilds) {
    support::check_row(program, [&] {
      const support::Run healthy = run_build(program, "at 8 end\n");
      const support::Run dip =
          run_build(program, "at 2.505 power off\nat 2.507 power on\nat 8 end\n");
      ASSERT_EQ(dip.exit_status, 0) << dip.ending() << "\n" << dip.err;
      ASSERT_EQ(healthy.exit_status, 0) << healthy.ending() << "\n" << healthy.err;
      EXPECT_EQ(dip.program_errors(), std::vector<std::string>{lost_line}) << dip.err;
      EXPECT_TRUE(healthy.program_errors().empty()) << healthy.err;
      // The same lines on standard output: the outputs come back.
      EXPECT_EQ(dip.out, healthy.out);
      // The inversion at 3 s, its read-back, then the set-up in order.
      EXPECT_EQ(transfers_from(dip, 2.99, 6),
                (std::vector<std::string>{
                    "lgI2cWriteByteData(1, 2, 255) = 0", "lgI2cReadByteData(1, 6) = 255",
                    "lgI2cWriteByteData(1, 2, 255) = 0", "lgI2cWriteByteData(1, 6, 0) = 0",
                    "lgI2cWriteByteData(1, 7, 255) = 0", "lgI2cWriteByteData(1, 5, 0) = 0"}));
      // From 3.5 s on, the reports of a healthy run at the same ticks, and
      // the same writes.
      EXPECT_EQ(changes_read(dip, 3.5), changes_read(healthy, 3.5));
      EXPECT_EQ(changes_read(dip, 3.5).size(), 4U);
      EXPECT_EQ(writes_from(dip, 3.5), writes_from(healthy, 3.5));
    });
  }
}

// A healthy run's writes are those of before, and a read of configuration
// port 0 follows each inversion: one more transfer a second, no more.
TEST(LostSetUp, AHealthyRunReadsConfigurationPortZeroOnceASecond) {
  for (const char* program : support::kBuilds) {
    support::check_row(program, [&] {
      const support::Run run = run_build(program, "at 0 wiring off\nat 5.5 end\n");
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      std::vector<std::string> after_start;
      bool started = false;
      for (const std::string& call : run.calls()) {
        started = started || call == "lguSleep(0.02)";
        if (started && call.rfind("lgI2c", 0) == 0 &&
            call.rfind("lgI2cReadByteData(1, 1)", 0) != 0) {
          after_start.push_back(call);
        }
      }
      std::vector<std::string> expected;
      for (int second = 1; second <= 5; ++second) {
        expected.emplace_back(second % 2 == 1 ? "lgI2cWriteByteData(1, 2, 255) = 0"
                                              : "lgI2cWriteByteData(1, 2, 0) = 0");
        expected.emplace_back("lgI2cReadByteData(1, 6) = 0");
      }
      EXPECT_EQ(after_start, expected);
      EXPECT_TRUE(run.program_errors().empty()) << run.err;
    });
  }
}

// A read-back that fails is a failed transfer like any other: the run of
// failures is said, and the next transfer that works ends it.
TEST(LostSetUp, AFailedReadBackIsAFailedTransfer) {
  const support::Run run =
      run_build(support::kLevelProgram, "at 0 wiring off\nat 1.5 fail 1 reads\nat 3.5 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(run.program_errors(),
            (std::vector<std::string>{
                "cat9555: expander 0x27 on I2C bus 1 does not answer: i2c read failed",
                "cat9555: expander 0x27 on I2C bus 1 answers again; configured again"}))
      << run.err;
  // The level build's next transfer is the inversion at 3 s: it ends the
  // run, the set-up follows, then the read-back.
  EXPECT_EQ(transfers_from(run, 1.9, 9),
            (std::vector<std::string>{
                "lgI2cWriteByteData(1, 2, 0) = 0", "lgI2cReadByteData(1, 6) = -42",
                "lgI2cWriteByteData(1, 2, 255) = 0", "lgI2cWriteByteData(1, 2, 255) = 0",
                "lgI2cWriteByteData(1, 6, 0) = 0", "lgI2cWriteByteData(1, 7, 255) = 0",
                "lgI2cWriteByteData(1, 5, 0) = 0", "lgI2cReadByteData(1, 6) = 0",
                "lgI2cReadByteData(1, 1) = 255"}));
}

}  // namespace
