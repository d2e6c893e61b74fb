// Faults a scenario puts on the board: transfers failing at random, the INT
// line stuck or not wired, and the memory report.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sim/recorder.h"

namespace {

// Each test resets the simulated board with a scenario on a virtual clock, then drives it through
// ordinary lgpio calls, so the timed statements take effect as the calls or sleeps move that
// clock. The random-failure tests judge return codes alone and run with the trace off. The INT and
// memory tests leave the trace on and compare it with what a client of GPIO4 sees. A reset has to
// come before the opens, since the handles belong to the board it sets up.
constexpr int kTransfers = 10'000;

// Which of kTransfers reads and writes failed, in order.
struct Failures {
  std::vector<bool> reads;
  std::vector<bool> writes;
};

// Reads and writes alternate, one of each per pass, and the reset at the start begins the random
// sequence afresh. Two calls with the same scenario can therefore be compared element by element,
// not just by their totals.
Failures run_transfers(const std::string& scenario) {
  lgpio_sim::reset({.scenario = "clock virtual\n" + scenario, .trace = false});
  const int i2c = lgI2cOpen(1, 0x27, 0);
  Failures failures;
  for (int i = 0; i < kTransfers; ++i) {
    failures.reads.push_back(lgI2cReadByteData(i2c, 0) == LG_I2C_READ_FAILED);
    // The mask keeps the value within a byte: pass 256 writes 0 again. Any answer other than the
    // failure code, even another error, is recorded as not failed.
    failures.writes.push_back(lgI2cWriteByteData(i2c, 2, i & 0xff) == LG_I2C_WRITE_FAILED);
  }
  return failures;
}

long count(const std::vector<bool>& failed) {
  return std::count(failed.begin(), failed.end(), true);
}

TEST(Faults, TransfersFailAtTheRateAndTheSameForTheSameSeed) {
  const struct {
    const char* command;
    double reads;
    double writes;
  } cases[] = {
      {"fail-rate 0.01", 0.01, 0.01},   {"fail-rate 0.1", 0.1, 0.1},
      {"fail-rate 0.5", 0.5, 0.5},      {"fail-rate 0.1 reads", 0.1, 0},
      {"fail-rate 0.5 writes", 0, 0.5}, {"fail-rate 1 reads", 1, 0},
  };
  for (const auto& c : cases) {
    const std::string timed = std::string("at 0 ") + c.command + "\n";
    const Failures first = run_transfers("seed 7\n" + timed);
    // Five standard deviations of the binomial share.
    for (const auto& [failed, p] : {std::pair{&first.reads, c.reads}, {&first.writes, c.writes}}) {
      const double expected = p * kTransfers;
      // At a rate of 0.1 the standard deviation is sqrt(10000 * 0.1 * 0.9) = 30, so 850 to 1150
      // failures pass. At a rate of 0 or 1 the tolerance is 0 and the count must be exact.
      const double tolerance = 5 * std::sqrt(kTransfers * p * (1 - p));
      EXPECT_LE(std::abs(static_cast<double>(count(*failed)) - expected), tolerance)
          << c.command << ": " << count(*failed) << " failed";
    }
    const Failures again = run_transfers("seed 7\n" + timed);
    EXPECT_EQ(first.reads, again.reads) << c.command;
    EXPECT_EQ(first.writes, again.writes) << c.command;
    // At a rate of 0 or 1 the seed cannot matter, as the reads all succeed or all fail; another
    // seed must give another sequence only in between.
    if (c.reads > 0 && c.reads < 1) {
      EXPECT_NE(first.reads, run_transfers("seed 8\n" + timed).reads) << c.command;
    }
  }
}

TEST(Faults, ARateOfZeroStopsItAndCountedFailuresComeFirst) {
  lgpio_sim::reset(
      {.scenario = "clock virtual\nat 0 fail-rate 0.5\nat 0 fail 5 reads\nat 1 fail-rate 0\n",
       .trace = false});
  const int i2c = lgI2cOpen(1, 0x27, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lgI2cReadByteData(i2c, 0), LG_I2C_READ_FAILED) << i;
  int failed = 0;
  for (int i = 0; i < 1000; ++i) failed += lgI2cReadByteData(i2c, 0) < 0 ? 1 : 0;
  // About 500 failures are expected with a standard deviation near 16, so 400 lies more than six
  // deviations below.
  EXPECT_GT(failed, 400);
  // Virtual time reaches 1 s here, when the scenario sets the rate to 0.
  lguSleep(1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(lgI2cReadByteData(i2c, 0), 0xff) << i;
}

int count_of(const std::vector<std::string>& events, const std::string& event) {
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

// Port 1 changes and changes back at 0.2 s and 0.3 s, while the line is already held low. The
// expander's own INT moves then, but GPIO4 does not, so no extra record may appear.
TEST(Faults, AStuckIntHoldsGpio4LowWithOneRecordPerAssert) {
  lgpio_sim::reset(
      {.scenario =
           "clock virtual\nat 0.1 int stuck\nat 0.2 p1 0xfe\nat 0.3 p1 0xff\nat 0.4 int normal\n"
           "at 0.5 int stuck\n"});
  Recorder recorder;
  const int chip = lgGpiochipOpen(0);
  recorder.install();
  ASSERT_EQ(lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 4, -1), 0);
  lguSleep(0.15);
  EXPECT_EQ(lgGpioRead(chip, 4), 1);  // active low: the line is low
  lguSleep(0.5);
  const auto records = recorder.taken();
  ASSERT_EQ(records.size(), 2U);
  // The claim is active low, so a rising edge is the line's fall: at 0.1 s and again at 0.5 s,
  // which is 0.4 s in nanoseconds.
  EXPECT_EQ(records[1].timestamp - records[0].timestamp, 400'000'000U);
  const auto events = trace_events();
  // The trace's INT is the expander's own output; GPIO4 is the line.
  EXPECT_EQ(count_of(events, "INT 0"), 1);
  EXPECT_EQ(count_of(events, "INT 1"), 1);
  EXPECT_EQ(count_of(events, "GPIO4 0"), 2);
  EXPECT_EQ(count_of(events, "GPIO4 1"), 1);
}

TEST(Faults, AnUnwiredIntGivesNoRecordsWhilePort1Changes) {
  lgpio_sim::reset(
      {.scenario =
           "clock virtual\nat 0 int unwired\nat 0.1 p1 0xfe\nat 0.2 p1 0x00\nat 0.3 p1 release\n"
           "at 0.4 p1.7 0\n"});
  Recorder recorder;
  const int chip = lgGpiochipOpen(0);
  recorder.install();
  ASSERT_EQ(lgGpioClaimAlert(chip, 0, LG_BOTH_EDGES, 4, -1), 0);
  lguSleep(0.5);
  EXPECT_EQ(lgGpioRead(chip, 4), 1);
  EXPECT_TRUE(recorder.taken().empty());
  // One pass for each 0.5 ms of the 0.5 s slept makes 1000.
  EXPECT_EQ(recorder.call_count(), 1000);  // the passes go on, empty
  const auto events = trace_events();
  // The change at 0.2 s finds INT already low and adds no event; the release at 0.3 s lets it go,
  // so 0.4 s can assert it again.
  EXPECT_EQ(count_of(events, "INT 0"), 2);  // at 0.1 s and 0.4 s
  EXPECT_EQ(count_of(events, "GPIO4 0"), 0);
}

TEST(Faults, RssReportsTheResidentMemory) {
  lgpio_sim::reset({.scenario = "clock virtual\nat 0.1 rss\n"});
  lguSleep(0.2);
  const auto lines = trace_lines();
  const auto line = std::find_if(lines.begin(), lines.end(), [](const support::TraceLine& l) {
    return l.as<support::trace::Rss>() != nullptr;
  });
  ASSERT_NE(line, lines.end());
  // The next check looks at the line before this one, which must exist.
  ASSERT_NE(line, lines.begin());
  EXPECT_EQ((line - 1)->event, "scenario rss");
  const int64_t kib = line->as<support::trace::Rss>()->kib;
  EXPECT_GT(kib, 100);
  // The bound is 16 GiB in KiB; the real size varies by machine, so the test asks only for a
  // plausible one.
  EXPECT_LT(kib, int64_t{16} * 1024 * 1024);
}

}  // namespace
