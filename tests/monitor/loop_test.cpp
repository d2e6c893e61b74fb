// The loop in virtual time: port 0 inverted every 50 ticks, changes of port 1
// printed within one tick, and only changes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

const std::string kConfigLines = support::startup_lines();
// Tick length in seconds; it has to agree with the lguSleep(0.02) text that the tests match to
// count ticks.
constexpr double kTick = 0.02;

// Each write is labelled with the number of sleeps traced before it. At 0.02 s a tick, 3.3 s gives
// about 165 ticks: enough for the write at tick 150, well short of a fourth at 200.
TEST(Loop, InvertsPort0AtTicks50And100And150) {
  const support::Run run = support::run("clock virtual\nat 3.3 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  std::vector<std::pair<int, std::string>> writes;  // ticks so far, write
  int ticks = 0;
  for (const support::TraceLine& line : run.trace) {
    if (line.event == "lguSleep(0.02)") ++ticks;
    const support::trace::Call* write = line.call("lgI2cWriteByteData");
    // Handle 1 is the I2C device and register 2 sets port 0's outputs; the set-up writes go to
    // other registers and are left out.
    if (write != nullptr && write->arg(0) == 1 && write->arg(1) == 2) {
      writes.emplace_back(ticks, line.event);
    }
  }
  // Three writes give only two printed lines: the 255 at tick 50 leaves port 1 at ff, which is no
  // change.
  const std::vector<std::pair<int, std::string>> expected = {
      {50, "lgI2cWriteByteData(1, 2, 255) = 0"},
      {100, "lgI2cWriteByteData(1, 2, 0) = 0"},
      {150, "lgI2cWriteByteData(1, 2, 255) = 0"},
  };
  EXPECT_EQ(writes, expected);
  // On the loopback wiring port 1 follows port 0.
  EXPECT_EQ(run.out, std::string(kConfigLines) + "port 1:0\r\nport 1:ff\r\n");
}

struct Change {
  double at;
  std::string value;  // as the scenario drives port 1
  // Decimal, because the trace prints read results in decimal: 0xfe is looked for as 254. Keep it
  // in step with the value.
  int read;           // what the read of input port 1 returns
};

TEST(Loop, PrintsEachChangeOfPort1WithinOneTick) {
  // The second 0xfe prints nothing but must still be read in time, which holds because this build
  // reads port 1 on every tick, changed or not.
  const std::vector<Change> changes = {
      {0.5, "0xfe", 254}, {0.8, "0xfe", 254}, {1.1, "0x05", 5}, {1.4, "0x00", 0}};
  std::string scenario = "clock virtual\n";
  for (const auto& c : changes) scenario += "at " + std::to_string(c.at) + " p1 " + c.value + "\n";
  // Ends before tick 100, at about 2 s, when port 0 goes to 0 and could move port 1 over the
  // loopback.
  scenario += "at 1.7 end\n";
  const support::Run run = support::run(scenario);
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  // Lower-case hex without leading zeros; nothing for the repeated 0xfe.
  EXPECT_EQ(run.out, std::string(kConfigLines) + "port 1:fe\r\nport 1:5\r\nport 1:0\r\n");

  for (const auto& c : changes) {
    support::check_row("the change at " + std::to_string(c.at), [&] {
      const std::string wanted = "lgI2cReadByteData(1, 1) = " + std::to_string(c.read);
      double first_read = -1;
      for (const auto& line : run.trace) {
        // Earlier reads of the same value don't count: for the change at 0.8, the 254s read since
        // 0.5 are skipped. The 1e-9 absorbs floating-point rounding.
        if (line.time >= c.at - 1e-9 && line.event == wanted) {
          first_read = line.time;
          break;
        }
      }
      // A failed ASSERT returns from this lambda only, so the remaining changes are still checked.
      ASSERT_GE(first_read, 0) << "no read of " << c.read << " after " << c.at;
      // The 0.002 s leaves room for time spent outside the sleep: a change at 0.5 must be read by
      // 0.522.
      EXPECT_LE(first_read - c.at, kTick + 0.002) << "change at " << c.at;
    });
  }
}

TEST(Loop, ReadsPort1AtMostOncePerTick) {
  // Three alerts between two ticks: port 1 goes fe, back to ff and to fe.
  const support::Run probe = support::run("clock virtual\nat 1.2 end\n");
  ASSERT_EQ(probe.exit_status, 0) << probe.ending() << "\n" << probe.err;
  double tick_start = -1;
  for (const auto& line : probe.trace) {
    if (line.time > 1.0 && line.event == "lguSleep(0.02)") {
      tick_start = line.time;
      break;
    }
  }
  ASSERT_GT(tick_start, 0);
  // Virtual time repeats itself, so the same tick starts there again.
  std::string scenario = "clock virtual\n";
  // Placed 4, 8 and 12 ms into the 20 ms tick. With ff read last, fe asserts INT, ff releases it
  // and fe asserts it again, so the single read that follows finds fe and one line is printed.
  const char* values[] = {"0xfe", "0xff", "0xfe"};
  for (int i = 0; i < 3; ++i) {
    scenario += "at " + std::to_string(tick_start + 0.004 * (i + 1)) + " p1 " + values[i] + "\n";
  }
  scenario += "at 1.2 end\n";
  const support::Run run = support::run(scenario);
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(run.out, std::string(kConfigLines) + "port 1:fe\r\n");

  int alert_records = 0;
  int reads_this_tick = 0;
  for (const auto& line : run.trace) {
    // Every sleep starts a new count, so the limit of one read is checked over the whole run, not
    // just in the chosen tick.
    if (line.event == "lguSleep(0.02)") reads_this_tick = 0;
    if (line.event == "lgI2cReadByteData(1, 1) = 254" ||
        line.event == "lgI2cReadByteData(1, 1) = 255") {
      ++reads_this_tick;
      EXPECT_LE(reads_this_tick, 1) << "at " << line.time;
    }
    const auto* alerts = line.as<support::trace::Alerts>();
    if (alerts != nullptr && line.time > tick_start && line.time < tick_start + kTick) {
      // One trace line can stand for several records, so their count is added rather than the
      // lines.
      alert_records += alerts->count;
    }
  }
  EXPECT_EQ(alert_records, 2) << "INT asserts for fe twice within the tick";
}

// Before any read the program takes port 1 to be ff, so only a different first value is printed.
// The run ends at 0.3 s, ahead of the first inversion.
TEST(Loop, FirstReadComparesWith0xff) {
  struct Case {
    std::string drive;
    std::string lines;
  };
  const Case cases[] = {{"0xff", ""}, {"0xfe", "port 1:fe\r\n"}, {"0x7f", "port 1:7f\r\n"}};
  for (const auto& c : cases) {
    support::check_row("port 1 at " + c.drive, [&] {
      const support::Run run = support::run("clock virtual\nat 0 p1 " + c.drive + "\nat 0.3 end\n");
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      EXPECT_EQ(run.out, std::string(kConfigLines) + c.lines) << "port 1 at " << c.drive;
    });
  }
}

// Press and release both change port 1, so each asserts INT; INT going back to idle must leave no
// record.
TEST(Loop, AlertRecordComesWhenIntAsserts) {
  const support::Run run =
      support::run("clock virtual\nat 0.5 p1.3 0\nat 0.9 p1.3 1\nat 1.2 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  std::vector<double> asserted;
  for (const auto& line : run.trace) {
    if (line.event == "INT 0") asserted.push_back(line.time);
  }
  // Without this, a run in which INT never asserted would pass with two empty lists.
  ASSERT_FALSE(asserted.empty());
  std::vector<double> records;
  for (const auto& line : run.trace) {
    const auto* alerts = line.as<support::trace::Alerts>();
    if (alerts == nullptr) continue;
    EXPECT_FALSE(alerts->more) << line.event;
    for (const support::trace::AlertRecord& record : alerts->shown) {
      EXPECT_EQ(record.gpio, 4) << line.event;
      // An asserted INT is 0 in the trace's own INT lines but level 1 in an alert record.
      EXPECT_EQ(record.level, 1) << "record at a release: " << line.event;
      if (record.level == 1) records.push_back(static_cast<double>(record.us) / 1e6);
    }
  }
  // Equal sizes keep the index below in range and let the two lists, both in trace order, be
  // compared pair by pair.
  ASSERT_EQ(records.size(), asserted.size());
  for (size_t i = 0; i < records.size(); ++i) EXPECT_NEAR(records[i], asserted[i], 1e-6);
}

}  // namespace
