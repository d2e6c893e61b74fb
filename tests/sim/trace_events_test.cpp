// The board's writer of trace lines and the tests' parser agree on every
// kind of line: what one writes, the other reads back field by field.
#include "sim/records/trace_events.h"

#include <gtest/gtest.h>

#include "sim/records/trace.h"
#include "tests/support/trace_line.h"

namespace {

namespace events = sim::trace_events;
namespace trace = support::trace;

// Writes one line of each kind at a single time into an in-memory trace, then takes the text once
// and parses it back. The checks go by position, lines[n] being the write numbered n from 0, so a
// write put in the middle shifts every index after it.
TEST(TraceEvents, EveryKindWrittenIsReadBack) {
  sim::Trace written = sim::Trace::in_memory();
  // The 5 µs part needs its leading zeros: the time is written as 2.000005 and read back as
  // 2000005 µs, so lost padding would show.
  const sim::Nanos t = 2 * sim::kSecond + 5 * sim::kMicrosecond;
  events::call(written, t, "lgI2cWriteByteData(1, 2, 255) = -41");
  events::port_levels(written, t, 1, 0x0e);
  events::int_level(written, t, 0);
  events::gpio4_level(written, t, 1);
  const events::AlertRecord records[] = {{4, 0, sim::kSecond}, {4, 1, 3 * sim::kMicrosecond}};
  events::alerts(written, t, 2, 39, records, 2);
  // The total, 9, is passed apart from the number of records handed over. The line read back must
  // keep the 9 and report more alerts than it shows.
  events::AlertRecord nine[events::kAlertRecordsShown];
  for (auto& r : nine) r = {4, 1, t};
  events::alerts(written, t, 9, 0, nine, events::kAlertRecordsShown);
  events::scenario(written, t, "p1 0xfe");
  events::control(written, t, "wiring off");
  events::chatter_end(written, t, 1, 3, 2000);
  events::rss(written, t, -1);
  events::error_text(written, t, -42, "i2c read failed");
  events::end(written, t, 5000, 4990);
  // Level 2, neither low nor high, marks a timeout and must come back as 2.
  const events::AlertRecord timeout[] = {{4, 2, sim::kSecond}};
  events::line_alerts(written, t, 4, 1, timeout, 1);

  const std::string text = written.text();
  EXPECT_EQ(text.substr(0, text.find('\n')), "2.000005 lgI2cWriteByteData(1, 2, 255) = -41");
  const auto lines = support::parse_trace(text);
  // Fatal on a mismatch, since the checks below index up to lines[12].
  ASSERT_EQ(lines.size(), 13U) << text;
  for (const auto& line : lines) {
    EXPECT_EQ(line.us, 2000005) << line.event;
    // A null here means that the parser recognised the line as one of its kinds.
    EXPECT_EQ(line.as<trace::Unparsed>(), nullptr) << line.event;
  }

  const trace::Call* call = lines[0].call("lgI2cWriteByteData");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->args, (std::vector<std::string>{"1", "2", "255"}));
  EXPECT_EQ(call->result, -41);
  EXPECT_EQ(lines[1].event, "P1 0e");
  EXPECT_EQ(lines[1].as<trace::PortLevels>()->levels, 0x0e);
  EXPECT_EQ(lines[2].as<trace::IntLevel>()->level, 0);
  EXPECT_EQ(lines[3].as<trace::Gpio4Level>()->level, 1);
  EXPECT_EQ(lines[4].event, "alerts 2 (after 39 empty) 4:0@1.000000 4:1@0.000003");
  const trace::Alerts* alerts = lines[4].as<trace::Alerts>();
  ASSERT_NE(alerts, nullptr);
  EXPECT_EQ(alerts->empty_before, 39);
  ASSERT_EQ(alerts->shown.size(), 2U);
  // Record times are held in nanoseconds, written as seconds with six decimals and parsed to
  // microseconds: 3 µs becomes 0.000003, then 3.
  EXPECT_EQ(alerts->shown[1].us, 3);
  EXPECT_FALSE(alerts->more);
  ASSERT_NE(lines[5].as<trace::Alerts>(), nullptr);
  EXPECT_EQ(lines[5].as<trace::Alerts>()->count, 9);
  EXPECT_TRUE(lines[5].as<trace::Alerts>()->more);
  EXPECT_EQ(lines[6].as<trace::Scenario>()->command, "p1 0xfe");
  EXPECT_EQ(lines[7].as<trace::Control>()->command, "wiring off");
  EXPECT_EQ(lines[8].event, "chatter end p1.3 toggles 2000");
  EXPECT_EQ(lines[8].as<trace::ChatterEnd>()->toggles, 2000);
  EXPECT_EQ(lines[9].as<trace::Rss>()->kib, -1);
  EXPECT_EQ(lines[10].event, "lguErrorText(-42) = \"i2c read failed\"");
  EXPECT_EQ(lines[10].as<trace::ErrorText>()->text, "i2c read failed");
  EXPECT_EQ(lines[11].event, "end calls 5000 empty 4990");
  EXPECT_EQ(lines[11].as<trace::End>()->empty, 4990);
  EXPECT_EQ(lines[12].event, "line alerts 4 1 4:2@1.000000");
  ASSERT_NE(lines[12].as<trace::LineAlerts>(), nullptr);
  EXPECT_EQ(lines[12].as<trace::LineAlerts>()->gpio, 4);
  EXPECT_EQ(lines[12].as<trace::LineAlerts>()->shown.at(0).level, 2);
}

// A default-constructed trace is off, and its text stays empty whatever is written. The null
// record pointers go with a shown count of 0, even where the alert total is 1.
TEST(TraceEvents, AnOffTraceWritesNothing) {
  sim::Trace off;
  events::port_levels(off, 0, 0, 0);
  events::alerts(off, 0, 1, 0, nullptr, 0);
  events::line_alerts(off, 0, 4, 1, nullptr, 0);
  EXPECT_EQ(off.text(), "");
}

}  // namespace
