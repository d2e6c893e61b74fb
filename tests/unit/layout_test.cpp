// What may differ between the targets the program is built for (x86-64,
// arm64, armhf): the layout of lgpio's alert records, which the program's
// callback receives as an array, and the signedness of char, through which
// the board access layer hands SPI bytes to lgpio.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "src/lgpio.h"
#include "tests/unit/board_trace.h"

namespace {

TEST(Layout, GpioReportIsSixteenBytesOnEveryTarget) {
  EXPECT_EQ(sizeof(lgGpioReport_t), 16U);
  EXPECT_EQ(alignof(lgGpioReport_t), 8U);
  EXPECT_EQ(offsetof(lgGpioReport_t, timestamp), 0U);
  EXPECT_EQ(offsetof(lgGpioReport_t, chip), 8U);
  EXPECT_EQ(offsetof(lgGpioReport_t, gpio), 9U);
  EXPECT_EQ(offsetof(lgGpioReport_t, level), 10U);
  EXPECT_EQ(offsetof(lgGpioReport_t, flags), 11U);
}

TEST(Layout, GpioAlertIsTwentyFourBytesOnEveryTarget) {
  EXPECT_EQ(sizeof(lgGpioAlert_t), 24U);
  EXPECT_EQ(alignof(lgGpioAlert_t), 8U);
  EXPECT_EQ(offsetof(lgGpioAlert_t, report), 0U);
  EXPECT_EQ(offsetof(lgGpioAlert_t, nfyHandle), 16U);
}

// char is signed on x86-64 and unsigned on ARM: a byte at or above 0x80
// must reach lgpio as the same byte either way.
TEST(Layout, SpiByteKeepsItsValueWhateverCharsSignedness) {
  RecordProperty("char_is_signed", CHAR_MIN < 0 ? "yes" : "no");
  struct Case {
    uint8_t value;
    const char* data;
  };
  const Case cases[] = {{0x7F, "data 7f"}, {0x80, "data 80"}, {0xFF, "data ff"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    lgpio_sim::reset({.scenario = "clock virtual\n"});
    LG_SPI_Init(0, 0, 1000000);
    LG_SPI_writebyte(c.value);
    EXPECT_EQ(board_trace::calls("lgSpiWrite"),
              std::vector<std::string>{std::string("lgSpiWrite(0, ptr, 1) = 1 ") + c.data});
  }
}

}  // namespace
