// The panel's lines of fields on a narrow screen: whole fields or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/status_line.h"
#include "tests/support/check_row.h"

namespace {

const std::string kDot = " \u00b7 ";  // one column wide, two bytes

TEST(StatusLine, FieldsThatDoNotFitAreLeftOutWhole) {
  // These are 14, 8, 17, 16, 8 and 12 columns wide. With 3 for each separator, the running totals
  // are 14, 25, 45, 64, 75 and 90, from which the widths below are chosen: 77 holds the 75 but not
  // the 90, and 24 is one short of 25.
  const std::vector<std::string> fields = {"INT 1 released", "GPIO 4 1", "INT wiring normal",
                                           "expander answers", "power on", "address 0x27"};
  struct Case {
    const char* name;
    int width;
    std::string line;
  };
  const Case cases[] = {
      {"all fit", 200,
       "INT 1 released" + kDot + "GPIO 4 1" + kDot + "INT wiring normal" + kDot +
           "expander answers" + kDot + "power on" + kDot + "address 0x27"},
      // 80 columns less the indent and the last column: the address is left out.
      {"an 80-column screen", 77,
       "INT 1 released" + kDot + "GPIO 4 1" + kDot + "INT wiring normal" + kDot +
           "expander answers" + kDot + "power on"},
      {"seventy columns", 70,
       "INT 1 released" + kDot + "GPIO 4 1" + kDot + "INT wiring normal" + kDot +
           "expander answers"},
      {"exactly the first two", 25, "INT 1 released" + kDot + "GPIO 4 1"},
      {"one column short of the second", 24, "INT 1 released"},
      {"none fits", 5, ""},
  };
  for (const Case& c : cases) {
    support::check_row(c.name, [&] {
      const std::string line = panel::fitted_fields(fields, kDot, c.width);
      EXPECT_EQ(line, c.line);
      // Measured in columns, as a byte count would be too high: the line of 25 columns has 26
      // bytes.
      EXPECT_LE(panel::columns_of(line), c.width);
    });
  }
}

// The path is 29 columns and cannot fit in 20, but the search goes on past it: 8 + 3 + 7 is 18.
TEST(StatusLine, AShorterFieldAfterOneLeftOutStillFits) {
  EXPECT_EQ(panel::fitted_fields({"pid 4432", "build/panel/src/cat9555_level", "running"}, kDot,
                                 20),
            "pid 4432" + kDot + "running");
}

TEST(StatusLine, ColumnsCountGlyphsNotBytes) {
  EXPECT_EQ(panel::columns_of(""), 0);
  EXPECT_EQ(panel::columns_of("abc"), 3);
  EXPECT_EQ(panel::columns_of(kDot), 3);
  // The circle is three bytes in UTF-8 but one column, so five bytes count as 3.
  EXPECT_EQ(panel::columns_of("\u25cb 1"), 3);
}

}  // namespace
