// The program under faults of the bus, the interrupt line and start-up, and
// under awkward inputs, each run checked by the checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/reliability/fault_cases.h"
#include "tests/reliability/run_checked.h"
#include "tests/support/scenario_text.h"

namespace {

using reliability::Properties;

Properties all() { return {}; }
Properties without_holds() {
  Properties p;
  p.holds = false;
  return p;
}
// Holds are required even while INT is stuck or unwired.
Properties holds_despite_int() {
  Properties p;
  p.exempt_int_faults = false;
  return p;
}

using support::at;

std::string hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// Port 1 driven to a seeded random value every `every` seconds from `from`
// to `to`.
std::string random_inputs(unsigned seed, double from, double to, double every) {
  std::mt19937 random(seed);
  std::string text;
  // Times in seconds, as the scenario writes them: an integer count would
  // change the scenarios this table has always played.
  // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter)
  for (double t = from; t < to; t += every) text += at(t, "p1 " + hex(random() & 0xff));
  return text;
}

std::vector<int> shuffled_values() {
  std::vector<int> values(256);
  std::iota(values.begin(), values.end(), 0);
  std::mt19937 random(256);
  std::shuffle(values.begin(), values.end(), random);
  return values;
}

// Each value printed as it comes but 0xff first, the value printed last at
// start.
std::vector<int> shuffled_printed() {
  std::vector<int> values = shuffled_values();
  if (values.front() == 0xff) values.erase(values.begin());
  return values;
}

std::string all_values_in_random_order() {
  std::string text;
  const std::vector<int> values = shuffled_values();
  double t = 0.5;
  for (int v : values) {
    text += at(t, "p1 " + hex(v));
    t += 0.06;  // three ticks
  }
  return text + at(t + 0.5, "end");
}

// Several edges within 5 ms, then stable; pressed at 1 s, released at 2 s.
std::string bouncing_switch() {
  std::string text;
  for (double base : {1.0, 2.0}) {
    const int pressed = base == 1.0 ? 0 : 1;
    const double edges[] = {0, 0.0007, 0.0011, 0.0024, 0.0046};
    for (int i = 0; i < 5; ++i) {
      text += at(base + edges[i], "p1.0 " + std::to_string(i % 2 == 0 ? pressed : 1 - pressed));
    }
  }
  return text;
}

using reliability::FaultCase;

std::vector<FaultCase> cases() {
  const std::string quiet = "at 0 wiring off\n";
  const std::string pi5 = "Model\t\t: Raspberry Pi 5 Model B Rev 1.0\n";
  const std::string pi4 = "Model\t\t: Raspberry Pi 4 Model B Rev 1.5\n";
  const std::string inputs = "at 0.5 p1 0x11\nat 1.5 p1 0x22\nat 2.5 p1 0x33\nat 3.5 end\n";
  return {
      // The bus.
      {"failure burst of 1 s",
       quiet + "at 0.5 p1 0x11\nat 1 device off\nat 1.5 p1 0x22\nat 2 device on\n"
               "at 2.5 p1 0x33\nat 3.5 end\n",
       all(),
       {0x11, 0x22, 0x33},
       {},
       ""},
      // A power loss: the expander comes back with its power-on registers
      // and is set up again; a change made meanwhile is read.
      {"power loss of 1 s",
       quiet + "at 0.5 p1 0x11\nat 1.2 power off\nat 1.5 p1 0x22\nat 2.2 power on\n"
               "at 2.5 p1 0x33\nat 3.5 end\n",
       all(),
       {0x11, 0x22, 0x33},
       {},
       ""},
      // A dip no transfer sees: the read-back at the next inversion finds
      // the set-up lost.
      {"power dip between two transfers",
       quiet + "at 0.5 p1 0x11\nat 1.505 power off\nat 1.507 power on\nat 2.5 p1 0x22\n"
               "at 3.5 end\n",
       all(),
       {0x11, 0x22},
       {},
       ""},
      {"power loss before the first inversion",
       quiet + "at 0.2 power off\nat 0.4 p1 0x22\nat 0.6 power on\nat 1.5 p1 0x33\nat 2.5 end\n",
       all(),
       {0x22, 0x33},
       {},
       ""},
      {"power loss, the first set-up write fails",
       quiet + "at 0.5 p1 0x11\nat 1.2 power off\nat 1.5 p1 0x22\nat 2.2 power on\n"
               "at 2.2 fail 1 writes\nat 2.5 p1 0x33\nat 3.5 end\n",
       all(),
       {0x11, 0x22, 0x33},
       {},
       ""},
      {"power lost again and again",
       quiet + "at 0.5 p1 0x11\nat 1.2 power off\nat 1.25 power on\nat 1.3 power off\n"
               "at 1.31 power on\nat 1.5 p1 0x22\nat 2.2 power off\nat 2.4 power on\n"
               "at 2.5 p1 0x33\nat 3.5 end\n",
       all(),
       {0x11, 0x22, 0x33},
       {},
       ""},
      {"failure burst of 60 s",
       quiet + "at 0.5 p1 0x11\nat 1 device off\nat 30 p1 0x22\nat 61 device on\n"
               "at 62 p1 0x33\nat 63 end\n",
       all(),
       {0x11, 0x22, 0x33},
       {},
       ""},
      {"failures on writes only",
       "at 0.9 fail 3 writes\nat 4.9 fail 1 writes\n" + random_inputs(1, 0.3, 6, 0.25) +
           "at 6.5 end\n",
       all(),
       {},
       {},
       ""},
      {"failures on reads only",
       quiet + "at 1 fail 5 reads\nat 1 p1 0x5a\nat 2 fail 1 reads\nat 2 p1 0xa5\n"
               "at 3 fail 40 reads\nat 3 p1 0x01\nat 5 end\n",
       all(),
       {0x5a, 0xa5, 0x01},
       {},
       ""},
      {"single failures at random",
       [] {
         std::mt19937 random(7);
         std::string text = "at 0 wiring off\n" + random_inputs(2, 0.3, 20, 0.3);
         for (int i = 0; i < 60; ++i) {
           const char* kinds[] = {"", " reads", " writes"};
           text +=
               at(0.2 + (random() % 19800) / 1000.0, std::string("fail 1") + kinds[random() % 3]);
         }
         return text + "at 20.5 end\n";
       }(),
       all(),
       {},
       {},
       ""},
      // The interrupt line and the alert thread.
      {"missed wake-up at start-up",
       "miss-wakeup\n" + quiet + inputs,
       all(),
       {0x11, 0x22, 0x33},
       {},
       ""},
      // Ticks fall at 1.001 s and 1.021 s.
      {"pulse shorter than a tick over a tick",
       quiet + "at 1 p1 0x7f\nat 1.004 p1 0xff\nat 2 p1 0x7e\nat 3 end\n",
       all(),
       {0x7f, 0xff, 0x7e},
       {},
       ""},
      {"pulse shorter than a tick between ticks",
       quiet + "at 1.002 p1 0x7f\nat 1.012 p1 0xff\nat 2 p1 0x7e\nat 3 end\n",
       all(),
       {0x7e},
       {0x7f},
       ""},
      {"change within the read of port 1",
       quiet + "at 1 p1 0xaa\nat 1 during-read 1 p1 0x55\nat 2 during-read 1 p1 0x44\n"
               "at 3 end\n",
       all(),
       {0xaa, 0x55},
       {},
       ""},
      // Start-up.
      {"no GPIO chip", "chips none\n" + quiet + inputs, without_holds(), {}, {}, ""},
      {"no I2C bus", "i2c-bus off\n" + quiet + inputs, all(), {}, {}, ""},
      {"no device at 0x27", quiet + "at 0 device off\n" + inputs, all(), {}, {}, ""},
      {"pi 5, chip 4 only", "chips 4\n" + quiet + inputs, all(), {0x11, 0x22, 0x33}, {}, pi5},
      // Without the probe's chip, the first chip with the header's label.
      {"pi 5, chip 0 only", "chips 0\n" + quiet + inputs, all(), {0x11, 0x22, 0x33}, {}, pi5},
      {"pi 5, chips 0 and 4", "chips 0 4\n" + quiet + inputs, all(), {0x11, 0x22, 0x33}, {}, pi5},
      {"pi 4, chip 0 only", "chips 0\n" + quiet + inputs, all(), {0x11, 0x22, 0x33}, {}, pi4},
      {"pi 4, chip 4 only", "chips 4\n" + quiet + inputs, all(), {0x11, 0x22, 0x33}, {}, pi4},
      {"pi 4, chips 0 and 4", "chips 0 4\n" + quiet + inputs, all(), {0x11, 0x22, 0x33}, {}, pi4},
      {"pi 4 layout", "chips pi4\n" + quiet + inputs, all(), {0x11, 0x22, 0x33}, {}, pi4},
      {"pi 5 before 6.6.45",
       "chips pi5-old\n" + quiet + inputs,
       all(),
       {0x11, 0x22, 0x33},
       {},
       pi5},
      {"pi 5 with the gpiochip4 link",
       "chips pi5-link\n" + quiet + inputs,
       all(),
       {0x11, 0x22, 0x33},
       {},
       pi5},
      {"pi 5 without the gpiochip4 link",
       "chips pi5-no-link\n" + quiet + inputs,
       all(),
       {0x11, 0x22, 0x33},
       {},
       pi5},
      {"pi 5 with two-digit chips",
       "chips pi5-two-digit\n" + quiet + inputs,
       all(),
       {0x11, 0x22, 0x33},
       {},
       pi5},
      {"compute module 5 before 6.6.45",
       "chips cm5-old\n" + quiet + inputs,
       all(),
       {0x11, 0x22, 0x33},
       {},
       "Model\t\t: Raspberry Pi Compute Module 5 Rev 1.0\n"},
      {"pi 3 layout",
       "chips pi3\n" + quiet + inputs,
       all(),
       {0x11, 0x22, 0x33},
       {},
       "Model\t\t: Raspberry Pi 3 Model B Rev 1.2\n"},
      // Devices not ready at start, tried again once a second: a value
      // port 1 took and left before is not read.
      {"I2C bus made late",
       "i2c-bus off\nat 1.2 i2c-bus on\n" + quiet + inputs,
       without_holds(),
       {0x22, 0x33},
       {0x11},
       ""},
      {"GPIO 4 held at start",
       "held 4\nat 1.2 held 4 release\n" + quiet + inputs,
       without_holds(),
       {0x22, 0x33},
       {0x11},
       ""},
      {"pi 5, no chip with the header's label",
       "chips 1=gpio-brcmstb@107d508500:32\n" + quiet + inputs,
       without_holds(),
       {},
       {},
       pi5},
      // Inputs.
      {"bouncing switch", quiet + bouncing_switch() + "at 3 end\n", all(), {0xfe, 0xff}, {}, ""},
      {"all 256 values in random order",
       quiet + all_values_in_random_order(),
       all(),
       shuffled_printed(),
       {},
       ""},
      {"value back to the last printed before the next tick",
       quiet + "at 1 p1 0xfe\nat 1.1005 p1 0x12\nat 1.1008 p1 0xfe\nat 2 end\n",
       all(),
       {0xfe},
       {0x12},
       ""},
      {"inputs over the loopback cable",
       random_inputs(3, 0.5, 8, 0.37) + "at 9 end\n",
       all(),
       {},
       {},
       ""},
  };
}

// The new faults of the board: random failures, INT stuck and unwired,
// chatter.
std::vector<FaultCase> board_fault_cases() {
  const std::string quiet = "at 0 wiring off\n";
  const std::string changes = random_inputs(4, 0.5, 30, 0.5);
  return {
      {"random failures 1 %",
       "seed 11\n" + quiet + "at 0 fail-rate 0.01\n" + changes + "at 31 end\n",
       all(),
       {},
       {},
       ""},
      {"random failures 10 %",
       "seed 12\n" + quiet + "at 0 fail-rate 0.1\n" + changes + "at 31 end\n",
       all(),
       {},
       {},
       ""},
      {"random failures 50 %",
       "seed 13\n" + quiet + "at 0 fail-rate 0.5\n" + changes + "at 31 end\n",
       all(),
       {},
       {},
       ""},
      {"random failures of writes",
       "seed 14\nat 0 fail-rate 0.3 writes\n" + random_inputs(5, 0.5, 10, 0.3) + "at 11 end\n",
       all(),
       {},
       {},
       ""},
      {"random failures of reads",
       "seed 15\n" + quiet + "at 0 fail-rate 0.3 reads\n" + random_inputs(6, 0.5, 10, 0.3) +
           "at 10 fail-rate 0\n" + "at 10.5 p1 0x99\nat 11 end\n",
       all(),
       {0x99},
       {},
       ""},
      {"INT stuck asserted",
       quiet + "at 0.5 p1 0x11\nat 1 int stuck\nat 1.5 p1 0x22\nat 2.5 p1 0x33\nat 3 int normal\n"
               "at 3.5 p1 0x44\nat 4 end\n",
       holds_despite_int(),
       {0x11, 0x22, 0x33, 0x44},
       {},
       ""},
      {"INT unwired",
       quiet + "at 0 int unwired\nat 0.5 p1 0x11\nat 1.5 p1 0x22\nat 2 int normal\n"
               "at 2.5 p1 0x33\nat 3 end\n",
       holds_despite_int(),
       {0x11, 0x22, 0x33},
       {},
       ""},
      {"chatter at 10 kHz for 10 s",
       quiet + "at 0.5 p1 0x10\nat 1 chatter p1.0 10000 10\nat 11.5 p1 0x20\nat 12 end\n",
       all(),
       {0x10, 0x20},
       {},
       ""},
      {"chatter at 50 MHz for 10 s",
       quiet + "at 0.5 p1 0x10\nat 1 chatter p1.0 50000000 10\nat 11.5 p1 0x20\nat 12 end\n",
       all(),
       {0x10, 0x20},
       {},
       ""},
  };
}

bool is_subsequence(const std::vector<int>& wanted, const std::string& out) {
  size_t from = 0;
  for (int v : wanted) {
    char line[16];
    std::snprintf(line, sizeof line, "port 1:%x\r\n", v);
    from = out.find(line, from);
    if (from == std::string::npos) return false;
    from += 1;
  }
  return true;
}

void run_case(const FaultCase& c, const std::string& program = "") {
  SCOPED_TRACE(c.name);
  support::Options options;
  options.program = program;
  options.scenario = "clock virtual\n" + c.scenario;
  options.timeout_s = reliability::kRunLimitSeconds;
  const support::TempDir dir;
  if (!c.cpuinfo.empty()) {
    support::write_fake_cat(dir, c.cpuinfo);
    options.env = {{"PATH", support::path_with(dir.path())}};
  }
  const auto checked = reliability::run_checked(options, c.properties);
  ASSERT_EQ(checked.run.exit_status, 0) << checked.run.ending() << "\n" << checked.run.err;
  EXPECT_TRUE(checked.violations.empty()) << reliability::join(checked.violations);
  EXPECT_TRUE(is_subsequence(c.printed, checked.run.out)) << checked.run.out;
  for (int v : c.not_printed) EXPECT_FALSE(is_subsequence({v}, checked.run.out)) << v;
}

std::string test_name(const testing::TestParamInfo<FaultCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

class FaultScenarios : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultScenarios, Checked) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Program, FaultScenarios, testing::ValuesIn(cases()), test_name);
INSTANTIATE_TEST_SUITE_P(Board, FaultScenarios, testing::ValuesIn(board_fault_cases()), test_name);

// The build that reads GPIO 4 once a tick, over the same rows. While INT
// is unwired it reads nothing, where the default build still reads on
// every tick through lgpio's empty alert calls: the value INT still
// asserts for is printed once it is wired again, the one before never.
std::vector<FaultCase> level_cases() {
  std::vector<FaultCase> rows = cases();
  for (FaultCase& c : board_fault_cases()) {
    if (std::string(c.name) == "INT unwired") {
      c.properties = all();
      c.printed = {0x22, 0x33};
      c.not_printed = {0x11};
    }
    rows.push_back(c);
  }
  // Between ticks it makes no transfer but the inversions and their
  // read-back: it learns that the expander is back at the next of them (or
  // at INT), so a value that port 1 took while the expander was away and
  // left before is not read; a power loss between two of its transfers,
  // none failing, is seen at the next read-back, which finds the set-up
  // lost, and port 1 is read after the set-up as after a failure.
  for (FaultCase& c : rows) {
    const std::string name = c.name;
    if (name == "power loss of 1 s" || name == "power loss, the first set-up write fails") {
      c.properties = without_holds();
      c.printed = {0x11, 0x33};
      c.not_printed = {0x22};
    } else if (name == "power loss before the first inversion") {
      c.properties = without_holds();
    }
  }
  return rows;
}

class LevelFaultScenarios : public testing::TestWithParam<FaultCase> {};

TEST_P(LevelFaultScenarios, Checked) { run_case(GetParam(), support::kLevelProgram); }

INSTANTIATE_TEST_SUITE_P(Level, LevelFaultScenarios, testing::ValuesIn(level_cases()), test_name);

}  // namespace

std::vector<reliability::FaultCase> reliability::fault_table() {
  std::vector<FaultCase> rows = cases();
  for (FaultCase& c : board_fault_cases()) rows.push_back(std::move(c));
  return rows;
}
