// The parser of the board's trace lines.
#include "tests/support/trace_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using support::TraceLine;
namespace trace = support::trace;

// The stamp needs no six decimals here: 3600.5 gives 3600500000 microseconds. The refused rows
// have no text at all, no space, a stamp that is no number, and a space in front.
TEST(TraceLine, TimeStamps) {
  struct Case {
    std::string line;
    bool parsed;
    int64_t us;
    std::string event;
  };
  const Case cases[] = {
      {"0.000000 lgGpiochipOpen(0) = 0", true, 0, "lgGpiochipOpen(0) = 0"},
      {"1.020001 P1 fe", true, 1020001, "P1 fe"},
      {"3600.5 end calls 5 empty 4", true, 3600500000, "end calls 5 empty 4"},
      {"0.000001 lguErrorText(-42) = \"i2c read failed\"", true, 1,
       "lguErrorText(-42) = \"i2c read failed\""},
      {"", false, 0, ""},
      {"no-time-stamp", false, 0, ""},
      {"x1.0 P0 ff", false, 0, ""},
      {" 1.0 P0 ff", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto line = support::parse_trace_line(c.line);
    EXPECT_EQ(line.has_value(), c.parsed);
    // The checks below would read an empty optional in the rows that are meant to be refused.
    if (!line) continue;
    EXPECT_EQ(line->us, c.us);
    EXPECT_EQ(line->event, c.event);
  }
}

// Puts a fixed time before the event, so the tests give event text alone. The line comes back by
// value: a pointer taken from it with as() or call() dies with the temporary at the end of the
// statement, so tests that keep one name the line first.
TraceLine parsed(const std::string& event) {
  const auto line = support::parse_trace_line("1.000000 " + event);
  if (!line) throw std::runtime_error("no time stamp");
  return *line;
}

// Covers calls without a result, without arguments, with a negative result, and with details after
// it. Arguments are compared as text, which is how `ptr` and `0.02` can be among them.
TEST(TraceLine, Calls) {
  struct Case {
    std::string event;
    std::string name;
    std::vector<std::string> args;
    std::optional<int64_t> result;
    std::string details;
  };
  const Case cases[] = {
      {"lgI2cReadByteData(1, 6) = 0", "lgI2cReadByteData", {"1", "6"}, 0, ""},
      {"lgI2cWriteByteData(1, 2, 255) = -41", "lgI2cWriteByteData", {"1", "2", "255"}, -41, ""},
      {"lguSleep(0.02)", "lguSleep", {"0.02"}, std::nullopt, ""},
      {"lgGpioSetSamplesFunc(ptr, null)",
       "lgGpioSetSamplesFunc",
       {"ptr", "null"},
       std::nullopt,
       ""},
      {"lguTimestamp() = 1000", "lguTimestamp", {}, 1000, ""},
      {"lgGpioGetChipInfo(0, ptr) = 0 lines 54 name \"gpiochip0\" label \"pinctrl-rp1\"",
       "lgGpioGetChipInfo",
       {"0", "ptr"},
       0,
       "lines 54 name \"gpiochip0\" label \"pinctrl-rp1\""},
      {"lgSpiWrite(2, ptr, 3) = 3 data 01 02 ff",
       "lgSpiWrite",
       {"2", "ptr", "3"},
       3,
       "data 01 02 ff"},
      {"lgTxPwm(0, 12, 1000, 50, 0, 0) = 9", "lgTxPwm", {"0", "12", "1000", "50", "0", "0"}, 9, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    const TraceLine line = parsed(c.event);
    const trace::Call* call = line.call();
    EXPECT_NE(call, nullptr);
    if (call == nullptr) continue;  // the next row all the same
    EXPECT_EQ(call->name, c.name);
    EXPECT_EQ(call->args, c.args);
    EXPECT_EQ(call->result, c.result);
    EXPECT_EQ(call->details, c.details);
    // A matching name gives the very same object as the search for any call; a name that no row
    // uses gives null.
    EXPECT_EQ(line.call(c.name), call);
    EXPECT_EQ(line.call("lgGpioRead"), nullptr);
  }
  EXPECT_EQ(parsed("lgI2cWriteByteData(1, 2, 255) = 0").call()->arg(2), 255);
  // Argument 0 is there but is no integer; argument 1, below, does not exist. Both throw the same
  // type.
  EXPECT_THROW(parsed("lguSleep(0.02)").call()->arg(0), std::invalid_argument);
  EXPECT_THROW(parsed("lguSleep(0.02)").call()->arg(1), std::invalid_argument);
}

// One event or more for each kind other than calls, alerts and unparsed lines. The one-line checks
// use the pointer at once, while its temporary line still lives.
TEST(TraceLine, EveryOtherKind) {
  EXPECT_EQ(parsed("P0 ff").as<trace::PortLevels>()->port, 0);
  EXPECT_EQ(parsed("P0 ff").as<trace::PortLevels>()->levels, 0xff);
  // The leading zero counts towards the two digits the levels must have.
  EXPECT_EQ(parsed("P1 0e").as<trace::PortLevels>()->port, 1);
  EXPECT_EQ(parsed("P1 0e").as<trace::PortLevels>()->levels, 0x0e);
  EXPECT_EQ(parsed("INT 0").as<trace::IntLevel>()->level, 0);
  EXPECT_EQ(parsed("INT 1").as<trace::IntLevel>()->level, 1);
  EXPECT_EQ(parsed("GPIO4 0").as<trace::Gpio4Level>()->level, 0);
  EXPECT_EQ(parsed("scenario p1 0xfe").as<trace::Scenario>()->command, "p1 0xfe");
  EXPECT_EQ(parsed("control wiring off").as<trace::Control>()->command, "wiring off");
  EXPECT_EQ(parsed("rss 5120").as<trace::Rss>()->kib, 5120);
  // The number is read as signed, so -1 is a value and not a malformed line.
  EXPECT_EQ(parsed("rss -1").as<trace::Rss>()->kib, -1);

  const TraceLine chatter = parsed("chatter end p1.3 toggles 2000");
  // Stops the test here, since the next checks go through the pointer.
  ASSERT_NE(chatter.as<trace::ChatterEnd>(), nullptr);
  EXPECT_EQ(chatter.as<trace::ChatterEnd>()->port, 1);
  EXPECT_EQ(chatter.as<trace::ChatterEnd>()->pin, 3);
  EXPECT_EQ(chatter.as<trace::ChatterEnd>()->toggles, 2000);

  const TraceLine error = parsed("lguErrorText(-42) = \"i2c read failed\"");
  ASSERT_NE(error.as<trace::ErrorText>(), nullptr);
  EXPECT_EQ(error.as<trace::ErrorText>()->error, -42);
  EXPECT_EQ(error.as<trace::ErrorText>()->text, "i2c read failed");
  // An error text has a call's form but is its own kind, so a search for calls must pass it by.
  EXPECT_EQ(error.call(), nullptr);

  const TraceLine end = parsed("end calls 5000 empty 4990");
  ASSERT_NE(end.as<trace::End>(), nullptr);
  EXPECT_EQ(end.as<trace::End>()->calls, 5000);
  EXPECT_EQ(end.as<trace::End>()->empty, 4990);
}

TEST(TraceLine, Alerts) {
  const TraceLine two = parsed("alerts 2 (after 39 empty) 4:0@1.000000 4:1@1.020500");
  const trace::Alerts* alerts = two.as<trace::Alerts>();
  ASSERT_NE(alerts, nullptr);
  EXPECT_EQ(alerts->count, 2);
  EXPECT_EQ(alerts->empty_before, 39);
  // The size is asserted before the records are indexed.
  ASSERT_EQ(alerts->shown.size(), 2U);
  EXPECT_EQ(alerts->shown[0].gpio, 4);
  EXPECT_EQ(alerts->shown[0].level, 0);
  EXPECT_EQ(alerts->shown[0].us, 1000000);
  EXPECT_EQ(alerts->shown[1].level, 1);
  // `1.020500` is 1 second and 20500 microseconds.
  EXPECT_EQ(alerts->shown[1].us, 1020500);
  EXPECT_FALSE(alerts->more);

  std::string nine = "alerts 9 (after 0 empty)";
  // Eight records are the most a line shows, their levels alternating 0 and 1. With a count of 9
  // the ` ...` added below is required, and more reports it.
  for (int i = 0; i < 8; ++i) nine += " 4:" + std::to_string(i % 2) + "@2.000000";
  const TraceLine many = parsed(nine + " ...");
  ASSERT_NE(many.as<trace::Alerts>(), nullptr);
  EXPECT_EQ(many.as<trace::Alerts>()->shown.size(), 8U);
  EXPECT_TRUE(many.as<trace::Alerts>()->more);
}

// The first number is the GPIO and the second the count, unlike `alerts`, which starts with the
// count. A record's level is not held to 0 or 1 here: 2 is kept as it is.
TEST(TraceLine, LineAlerts) {
  const TraceLine two = parsed("line alerts 4 2 4:0@1.000000 4:2@1.010000");
  const trace::LineAlerts* alerts = two.as<trace::LineAlerts>();
  ASSERT_NE(alerts, nullptr);
  EXPECT_EQ(alerts->gpio, 4);
  EXPECT_EQ(alerts->count, 2);
  ASSERT_EQ(alerts->shown.size(), 2U);
  EXPECT_EQ(alerts->shown[1].level, 2);
  EXPECT_EQ(alerts->shown[1].us, 1010000);
  EXPECT_FALSE(alerts->more);
}

// A line with a time that is not one the board writes, or is cut short,
// is kept as unparsed with its reason, never taken for another kind.
TEST(TraceLine, MalformedEventsAreUnparsed) {
  // Some rows differ from a good line by one detail. `P1 -f` has two characters but a sign, `@1.0`
  // lacks six decimals, and `alerts 9` shows one record and no ` ...`. `INT` and `rss` lack the
  // space of their prefix, so they end up refused as calls, as do `printf(1) = 0` for its name and
  // `(1) = 0` for having none.
  const std::string cases[] = {
      "torn",
      "P2 ff",
      "P1 f",
      "P1 fff",
      "P1 -f",
      "P1 zz",
      "INT 2",
      "INT",
      "GPIO4 x",
      "alerts 0 (after 3 empty)",
      "alerts 2 (after 3 empty) 4:0@1.000000",
      "alerts 1 (after 3 empty) 4:0@1.0",
      "alerts 1 (after 3 empty) 4:0@1.-00001",
      "alerts 9 (after 3 empty) 4:0@1.000000",
      "line alerts 4 0",
      "line alerts 4 2 4:0@1.000000",
      "line alerts 4",
      "chatter end p1.0 toggles",
      "chatter end p1.0 toggles 5 more",
      "rss",
      "rss 12kB",
      "end calls 5",
      "lguErrorText(-42) = i2c read failed",
      "lgI2cReadByteData(1, 6",
      "lgI2cReadByteData(1, 6) =",
      "lgI2cReadByteData(1, 6) = x",
      "lgI2cReadByteData(1, 6) = 0 ",
      "lgI2cReadByteData(1, , 6) = 0",
      "printf(1) = 0",
      "(1) = 0",
  };
  for (const auto& event : cases) {
    SCOPED_TRACE(event);
    const TraceLine line = parsed(event);
    // The event text is kept unchanged even though it could not be parsed.
    EXPECT_EQ(line.event, event);
    const trace::Unparsed* unparsed = line.as<trace::Unparsed>();
    EXPECT_NE(unparsed, nullptr);
    if (unparsed == nullptr) continue;  // the next row all the same
    // The reason must quote the event in full.
    EXPECT_NE(unparsed->why.find(event), std::string::npos) << unparsed->why;
  }
}

TEST(TraceLine, WholeTraceSkipsLinesWithoutATime) {
  // `torn` has no time and is skipped, so index 1 is the third line of the text. The last line has
  // no newline and must still come back.
  const auto lines = support::parse_trace("0.1 P1 fe\ntorn\n0.2 INT 0\n0.3 GPIO4 0");
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].event, "P1 fe");
  EXPECT_DOUBLE_EQ(lines[1].time, 0.2);
  EXPECT_EQ(lines[2].event, "GPIO4 0");
  EXPECT_NE(lines[2].as<trace::Gpio4Level>(), nullptr);
}

TEST(TraceLine, CallEventsPicksCallsByName) {
  // `lgGpiochipOpenX` shows that the name is compared whole, not as a prefix. Of the five lines
  // three are calls: the error text and the port levels do not count, even when no name is given.
  const auto lines = support::parse_trace(
      "0.1 lgGpiochipOpen(0) = 0\n0.1 lgGpiochipOpenX(0) = 0\n0.2 lguErrorText(-1) = \"x\"\n"
      "0.3 P1 fe\n0.4 lgGpiochipOpen(4) = -71\n");
  EXPECT_EQ(support::call_events(lines, "lgGpiochipOpen"),
            (std::vector<std::string>{"lgGpiochipOpen(0) = 0", "lgGpiochipOpen(4) = -71"}));
  EXPECT_EQ(support::call_events(lines).size(), 3U);
}

}  // namespace
