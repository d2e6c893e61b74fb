// The checker itself: each property catches the fault it is for, in a
// deliberately broken monitor, and passes the real program and the monitor
// without its fault on the same scenario.
#include "tests/reliability/checker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/reliability/run_checked.h"
#include "tests/support/check_row.h"

namespace {

using reliability::join;

// The letter is the character at index 1 of a violation, so a text that starts with "(b)" yields
// 'b'. Several violations of one property collapse into one letter, so callers compare exact sets
// without counting. A text shorter than two characters makes at() throw instead of reading past
// its end.
std::set<char> properties_of(const std::vector<std::string>& violations) {
  std::set<char> letters;
  for (const auto& v : violations) letters.insert(v.at(1));
  return letters;
}

// Port 1 changes at 0.5 s; reads of it fail at 1.5 s while it changes;
// at 2.5 s it changes and changes again within the read that follows.
const std::string kScenario =
    "clock virtual\n"
    "at 0 wiring off\n"
    "at 0.5 p1 0x0f\n"
    "at 1.5 fail 3 reads\n"
    "at 1.5 p1 0x3c\n"
    "at 2.5 p1 0x1f\n"
    "at 2.5 during-read 1 p1 0xf0\n"
    "at 3.5 end\n";

// One binary plays the same scenario once for each row, and an environment variable chooses the
// fault it shows. The letters of the violations that run_checked returns must be exactly the
// row's.
TEST(Checker, CatchesEachFaultOfTheBrokenMonitor) {
  struct Case {
    const char* fault;
    char property;
  };
  const Case cases[] = {
      {"prints-failed-read", 'a'},    {"loses-alert", 'b'},  {"skips-inversion", 'c'},
      {"reports-every-failure", 'd'}, {"extra-stdout", 'd'}, {"stays-unconfigured", 'e'},
  };
  for (const auto& c : cases) {
    support::check_row(c.fault, [&] {
      support::Options options;
      options.scenario = kScenario;
      options.program = BROKEN_MONITOR;
      options.env = {{"BROKEN_MONITOR_FAULT", c.fault}};
      const auto checked = reliability::run_checked(options);
      // A run that did not end normally proves nothing about its violations, so the row stops
      // here. ASSERT_EQ returns from the lambda only, not from the test.
      ASSERT_EQ(checked.run.exit_status, 0) << checked.run.ending() << "\n" << checked.run.err;
      // The set is compared whole: a fault that goes unnoticed fails the row, and so does one that
      // also trips a second property.
      EXPECT_EQ(properties_of(checked.violations), std::set<char>{c.property})
          << join(checked.violations);
    });
  }
}

// The counterpart of the test above: with no fault named, the same scenario must raise no
// violation, so a violation there comes from the fault and not from the scenario.
TEST(Checker, PassesTheMonitorWithoutFaultAndTheProgram) {
  for (const std::string& program : {std::string(BROKEN_MONITOR), std::string()}) {
    support::check_row(program.empty() ? "cat9555" : program, [&] {
      support::Options options;
      options.scenario = kScenario;
      options.program = program;
      const auto checked = reliability::run_checked(options);
      ASSERT_EQ(checked.run.exit_status, 0) << checked.run.ending() << "\n" << checked.run.err;
      EXPECT_TRUE(checked.violations.empty()) << join(checked.violations);
      // The scenario reaches every property: values printed, a failure run.
      EXPECT_EQ(checked.run.program_errors().size(), 2U) << checked.run.err;
      // 0xf0 is set by the during-read line at 2.5 s, the last change of port 1, so finding it
      // printed shows that a change made within a read was itself picked up.
      EXPECT_NE(checked.run.out.find("port 1:f0\r\n"), std::string::npos) << checked.run.out;
    });
  }
}

// Hand-made runs, each of one fault the broken monitor does not have.
TEST(Checker, HandMadeRuns) {
  // A start with no failure: registers 6 and 7 read as 0 and 255. These values must agree with the
  // configuration lines on standard output; the row that prints cfg_port0 as 1 against this trace
  // expects (d).
  const std::string start =
      "0.000000 lgGpiochipOpen(0) = 0\n"
      "0.001000 lgI2cReadByteData(1, 6) = 0\n"
      "0.001000 lgI2cReadByteData(1, 7) = 255\n";
  const std::string header = support::startup_lines();
  // Ends before the reason, so that each row appends its own. The reason has to match the
  // lguErrorText line of the trace: reporting "i2c read failed" where the trace has "i2c write
  // failed" is a (d). 0x27 is the 39 of the lgI2cOpen lines.
  const std::string no_answer = "cat9555: expander 0x27 on I2C bus 1 does not answer: ";
  const std::string again = "cat9555: expander 0x27 on I2C bus 1 answers again; configured again\n";
  // The set-up after a run of failures, before any inversion.
  const std::string setup =
      "0.12 lgI2cWriteByteData(1, 6, 0) = 0\n0.12 lgI2cWriteByteData(1, 7, 255) = 0\n"
      "0.12 lgI2cWriteByteData(1, 5, 0) = 0\n";
  // One tick short of an inversion. All these lines carry the same time, so the outcome hangs on
  // the number of lguSleep lines: a write of port 0 right after these is a (c), while one more
  // sleep before it makes fifty and is accepted.
  std::string ticks49;
  for (int i = 0; i < 49; ++i) ticks49 += "0.5 lguSleep(0.02)\n";
  // A row is a whole run written by hand: the three texts that check() takes, in its order, then
  // the exact letters it must report, none for a run that must pass.
  struct Case {
    const char* name;
    std::string trace, out, err;
    std::set<char> violated;
  };
  // Many rows differ from a neighbour in one detail, which marks where a rule begins. A value held
  // from 0.1 to 0.14 s, 40 ms, must be read; one held 39 ms need not be. The read that ends a run
  // of failures is not data: its 254 may be printed only once it is read again after the set-up.
  // Once an inversion has been tried, even if its write failed, the set-up must write port 0
  // first. A stuck INT or a running chatter suspends (b), which applies again after the chatter's
  // end.
  const Case cases[] = {
      {"good",
       start + "0.1 P1 fe\n0.12 lgI2cReadByteData(1, 1) = 254\n",
       header + "port 1:fe\r\n",
       "",
       {}},
      {"value printed twice",
       start + "0.1 P1 fe\n0.12 lgI2cReadByteData(1, 1) = 254\n",
       header + "port 1:fe\r\nport 1:fe\r\n",
       "",
       {'a'}},
      {"value skipped",
       start + "0.02 lgI2cReadByteData(1, 1) = 254\n0.04 lgI2cReadByteData(1, 1) = 253\n",
       header + "port 1:fd\r\n",
       "",
       {'a'}},
      {"hex with a leading zero",
       start + "0.02 lgI2cReadByteData(1, 1) = 5\n",
       header + "port 1:05\r\n",
       "",
       {'a', 'd'}},
      {"value held 40 ms never read", start + "0.1 P1 fe\n0.14 P1 ff\n", header, "", {'b'}},
      {"value held 39 ms never read", start + "0.1 P1 fe\n0.139 P1 ff\n", header, "", {}},
      {"held while a read failed",
       start + "0.1 P1 fe\n0.12 lgI2cReadByteData(1, 1) = -42\n"
               "0.12 lguErrorText(-42) = \"i2c read failed\"\n0.2 P1 ff\n",
       header,
       no_answer + "i2c read failed\n",
       {}},
      {"port 0 written after 49 ticks",
       start + ticks49 + "0.5 lgI2cWriteByteData(1, 2, 255) = 0\n",
       header,
       "",
       {'c'}},
      {"port 0 written 255 twice",
       start + ticks49 + "0.5 lguSleep(0.02)\n0.5 lgI2cWriteByteData(1, 2, 255) = 0\n" + ticks49 +
           "1.5 lguSleep(0.02)\n1.5 lgI2cWriteByteData(1, 2, 255) = -41\n"
           "1.5 lguErrorText(-41) = \"i2c write failed\"\n",
       header,
       no_answer + "i2c write failed\n",
       {'c'}},
      {"no write after 51 ticks",
       start + ticks49 + ticks49 + "0.5 lguSleep(0.02)\n",
       header,
       "",
       {'c'}},
      {"recovery not reported",
       start + "0.1 lgI2cReadByteData(1, 1) = -42\n0.12 lgI2cReadByteData(1, 1) = 255\n" + setup,
       header,
       no_answer + "i2c read failed\n",
       {'d'}},
      {"failure reported with the wrong reason",
       start +
           "0.1 lgI2cWriteByteData(1, 6, 0) = -41\n"
           "0.1 lguErrorText(-41) = \"i2c write failed\"\n0.12 lgI2cReadByteData(1, 1) = 255\n" +
           setup,
       header,
       no_answer + "i2c read failed\n" + again,
       {'d'}},
      {"two runs, one report",
       start + "0.1 lgI2cReadByteData(1, 1) = -42\n0.12 lgI2cReadByteData(1, 1) = 255\n" + setup +
           "0.2 lgI2cReadByteData(1, 1) = -42\n",
       header,
       no_answer + "i2c read failed\n" + again,
       {'d'}},
      {"a run ended and set up again",
       start +
           "0.1 lgI2cReadByteData(1, 1) = -42\n0.1 lguErrorText(-42) = \"i2c read failed\"\n"
           "0.12 lgI2cReadByteData(1, 1) = 254\n" +
           setup + "0.14 lgI2cReadByteData(1, 1) = 254\n",
       header + "port 1:fe\r\n",
       no_answer + "i2c read failed\n" + again,
       {}},
      {"the read that ended a run taken as data",
       start +
           "0.1 lgI2cReadByteData(1, 1) = -42\n0.1 lguErrorText(-42) = \"i2c read failed\"\n"
           "0.12 lgI2cReadByteData(1, 1) = 254\n" +
           setup,
       header + "port 1:fe\r\n",
       no_answer + "i2c read failed\n" + again,
       {'a'}},
      {"no set-up after a run",
       start + "0.1 lgI2cReadByteData(1, 1) = -42\n0.1 lguErrorText(-42) = \"i2c read failed\"\n"
               "0.12 lgI2cReadByteData(1, 1) = 255\n0.14 lgI2cReadByteData(1, 1) = 255\n",
       header,
       no_answer + "i2c read failed\n" + again,
       {'e'}},
      {"a set-up write fails: the run goes on, one report",
       start +
           "0.1 lgI2cReadByteData(1, 1) = -42\n0.1 lguErrorText(-42) = \"i2c read failed\"\n"
           "0.11 lgI2cReadByteData(1, 1) = 255\n0.11 lgI2cWriteByteData(1, 6, 0) = -41\n"
           "0.12 lgI2cReadByteData(1, 1) = 255\n" +
           setup,
       header,
       no_answer + "i2c read failed\n" + again,
       {}},
      {"set-up after an inversion: port 0 first",
       start + ticks49 +
           "0.5 lguSleep(0.02)\n0.5 lgI2cWriteByteData(1, 2, 255) = -41\n"
           "0.5 lguErrorText(-41) = \"i2c write failed\"\n0.52 lgI2cReadByteData(1, 1) = 255\n"
           "0.52 lgI2cWriteByteData(1, 2, 255) = 0\n" +
           setup,
       header,
       no_answer + "i2c write failed\n" + again,
       {}},
      {"set-up after an inversion without port 0",
       start + ticks49 +
           "0.5 lguSleep(0.02)\n0.5 lgI2cWriteByteData(1, 2, 255) = -41\n"
           "0.5 lguErrorText(-41) = \"i2c write failed\"\n0.52 lgI2cReadByteData(1, 1) = 255\n" +
           setup,
       header,
       no_answer + "i2c write failed\n" + again,
       {'e'}},
      {"configuration written while every transfer works",
       start + "0.02 lguSleep(0.02)\n0.02 lgI2cWriteByteData(1, 7, 255) = 0\n",
       header,
       "",
       {'e'}},
      {"no bus: failed transfers not reported",
       "0.000000 lgGpiochipOpen(0) = 0\n0.000000 lgI2cOpen(1, 39, 0) = -29\n"
       "0.001000 lgI2cReadByteData(-29, 6) = -5\n0.02 lgI2cReadByteData(-29, 1) = -5\n",
       "open pi gpiochip\n",
       "cat9555: cannot open I2C bus 1 address 0x27: bad I2C bus\n",
       {}},
      {"no bus: a failed transfer reported",
       "0.000000 lgGpiochipOpen(0) = 0\n0.000000 lgI2cOpen(1, 39, 0) = -29\n"
       "0.001000 lgI2cReadByteData(-29, 6) = -5\n"
       "0.001000 lguErrorText(-5) = \"unknown handle\"\n",
       "open pi gpiochip\n",
       no_answer + "unknown handle\n",
       {'d'}},
      {"held while INT is stuck",
       start + "0.1 scenario int stuck\n0.1 P1 fe\n0.2 P1 ff\n",
       header,
       "",
       {}},
      {"held during chatter",
       start + "0.1 scenario chatter p1.0 10000 1\n0.1 P1 fe\n0.2 P1 ff\n",
       header,
       "",
       {}},
      {"held while a second chatter runs",
       start + "0.1 scenario chatter p1.0 10000 1\n0.15 scenario chatter p1.0 10000 1\n"
               "0.15 chatter end p1.0 toggles 1000\n0.15 P1 fe\n0.3 P1 ff\n",
       header,
       "",
       {}},
      {"held after the chatter",
       start + "0.1 scenario chatter p1.0 10000 0.05\n0.15 chatter end p1.0 toggles 1000\n"
               "0.16 P1 fe\n0.3 P1 ff\n",
       header,
       "",
       {'b'}},
      {"held after the expander is back",
       start + "0.1 scenario device off\n0.1 P1 fe\n0.2 scenario device on\n0.3 P1 ff\n",
       header,
       "",
       {'b'}},
      {"a sanitizer's report on standard error",
       start,
       header,
       "==1==ERROR: AddressSanitizer\n",
       {'d'}},
      {"configuration value not read",
       start,
       "open pi gpiochip\ncfg_port0:1 \r\ncfg_port1:ff \r\n",
       "",
       {'d'}},
      {"wrong probe line", start, support::startup_lines("open pi 5 gpiochip"), "", {'d'}},
  };
  for (const auto& c : cases) {
    // A failed EXPECT_EQ does not stop the loop, so the row's name has to go with the message.
    SCOPED_TRACE(c.name);
    const auto violations = reliability::check(c.trace, c.out, c.err);
    EXPECT_EQ(properties_of(violations), c.violated) << join(violations);
  }
}

// The input breaks several properties at once: fe is printed without a traced read (a), it is held
// unread for 100 ms (b), and "debug" stands where the start-up lines belong (d). Only (a) may come
// back.
TEST(Checker, OnlyTheChosenProperties) {
  reliability::Properties only_values;
  // What is not cleared here keeps its default, so the test also relies on printed values being
  // checked by default.
  only_values.holds = only_values.inversions = only_values.output = only_values.setup = false;
  const auto violations =
      reliability::check("0.1 P1 fe\n0.2 P1 ff\n", "debug\nport 1:fe\r\n", "", only_values);
  EXPECT_EQ(properties_of(violations), std::set<char>{'a'}) << join(violations);
}

// The same trace is checked with and without the exemption for INT faults. fe stands on port 1
// from 0.1 to 0.2 s, well over the 40 ms limit, and is never read.
TEST(Checker, HoldsWhileIntIsStuckWhenAsked) {
  reliability::Properties strict;
  strict.exempt_int_faults = false;
  const std::string trace = "0.1 scenario int unwired\n0.1 P1 fe\n0.2 P1 ff\n";
  // No probe line on standard output: (d) as well.
  EXPECT_EQ(properties_of(reliability::check(trace, "", "", strict)), (std::set<char>{'b', 'd'}))
      << join(reliability::check(trace, "", "", strict));
  // With the default properties the unwired INT excuses the unread value, which leaves only the
  // missing probe line.
  EXPECT_EQ(properties_of(reliability::check(trace, "", "")), std::set<char>{'d'});
}

}  // namespace
