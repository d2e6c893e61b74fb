// The parser of the board's trace lines.
#include "tests/support/trace_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TraceLine, Lines) {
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
    ASSERT_EQ(line.has_value(), c.parsed);
    if (!line) continue;
    EXPECT_EQ(line->us, c.us);
    EXPECT_EQ(line->event, c.event);
  }
}

TEST(TraceLine, WholeTraceSkipsLinesWithoutATime) {
  const auto lines = support::parse_trace("0.1 P1 fe\ntorn\n0.2 INT 0\n0.3 GPIO4 0");
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].event, "P1 fe");
  EXPECT_DOUBLE_EQ(lines[1].time, 0.2);
  EXPECT_EQ(lines[2].event, "GPIO4 0");
}

}  // namespace
