// SPI and PWM of the board access layer, one table of calls and the trace
// lines each must leave on the simulated board.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <functional>
#include <string>
#include <vector>

#include "src/lgpio.h"
#include "tests/unit/board_trace.h"

namespace {

using board_trace::calls;

// Kept at namespace scope so that its address still holds when the test compares it after the call
// has returned. The leading 0x00 also shows that the length comes from the count: three bytes are
// expected in the trace, "00 a5 ff".
const uint8_t kBytes[3] = {0x00, 0xA5, 0xFF};

struct Case {
  const char* name;
  const char* board;  // scenario lines after `clock virtual`
  std::function<void()> call;
  std::vector<std::string> calls;  // the trace's lgSpi* and lgTxPwm lines
  const void* buffer;              // what lgSpiWrite must have been given, if not null
};

// SPI_handle is set where a case needs it, as LG_SPI_Init would have left it.
const Case kCases[] = {
    {"open passes device, channel and speed with flags 0",
     "",
     [] { LG_SPI_Init(0, 1, 500000); },
     {"lgSpiOpen(0, 1, 500000, 0) = 0"},
     nullptr},
    {"open of a missing device",
     "",
     [] { LG_SPI_Init(1, 0, 1000000); },
     {"lgSpiOpen(1, 0, 1000000, 0) = -28"},
     nullptr},
    {"one byte 0x00",
     "",
     [] {
       LG_SPI_Init(0, 0, 1000000);
       LG_SPI_writebyte(0x00);
     },
     {"lgSpiOpen(0, 0, 1000000, 0) = 0", "lgSpiWrite(0, ptr, 1) = 1 data 00"},
     nullptr},
    {"one byte 0xff",
     "",
     [] {
       LG_SPI_Init(0, 0, 1000000);
       LG_SPI_writebyte(0xFF);
     },
     {"lgSpiOpen(0, 0, 1000000, 0) = 0", "lgSpiWrite(0, ptr, 1) = 1 data ff"},
     nullptr},
    {"buffer passed through",
     "",
     [] {
       LG_SPI_Init(0, 0, 1000000);
       LG_SPI_write_bytes(kBytes, 3);
     },
     {"lgSpiOpen(0, 0, 1000000, 0) = 0", "lgSpiWrite(0, ptr, 3) = 3 data 00 a5 ff"},
     kBytes},
    {"count 0 passed through",
     "",
     [] {
       LG_SPI_Init(0, 0, 1000000);
       // The write still reaches the library with a count of 0, and its result of -43 shows only
       // in the trace, as nothing may be printed.
       LG_SPI_write_bytes(kBytes, 0);
     },
     {"lgSpiOpen(0, 0, 1000000, 0) = 0", "lgSpiWrite(0, ptr, 0) = -43"},
     kBytes},
    {"pwm on the chip handle, offset 0, cycles 0",
     "",
     [] {
       Gpio_handle = lgGpiochipOpen(0);
       LG_PWM(12, 1000.0F, 25.0F);
     },
     {"lgTxPwm(0, 12, 1000, 25, 0, 0) = 9"},
     nullptr},
    {"pwm again, other values",
     "",
     [] {
       Gpio_handle = lgGpiochipOpen(0);
       LG_PWM(18, 50.0F, 7.5F);
       // Frequency and duty cycle of 0 go through like other values; the expected result is then
       // 0, where the call before it gives 9.
       LG_PWM(18, 0.0F, 0.0F);
     },
     {"lgTxPwm(0, 18, 50, 7.5, 0, 0) = 9", "lgTxPwm(0, 18, 0, 0, 0, 0) = 0"},
     nullptr},
    {"pwm on the chip handle beside an open spi device",
     "",
     [] {
       // The order matters: the SPI device takes handle 0, so the chip gets 1. Expecting lgTxPwm
       // on 1 tells Gpio_handle from SPI_handle, which could not be told apart if both were 0.
       LG_SPI_Init(0, 0, 1000000);
       Gpio_handle = lgGpiochipOpen(0);
       LG_PWM(12, 1000.0F, 25.0F);
     },
     {"lgSpiOpen(0, 0, 1000000, 0) = 0", "lgTxPwm(1, 12, 1000, 25, 0, 0) = 9"},
     nullptr},
    {"no spi: open",
     "spi none\n",
     [] { LG_SPI_Init(0, 0, 1000000); },
     {"lgSpiOpen(0, 0, 1000000, 0) = -28"},
     nullptr},
    {"no spi: byte",
     "spi none\n",
     [] {
       LG_SPI_Init(0, 0, 1000000);
       // The failed open leaves -28 in SPI_handle, and the write is still made with it: the trace
       // shows -28 as the handle and -5 as the result.
       LG_SPI_writebyte(0x5A);
     },
     {"lgSpiOpen(0, 0, 1000000, 0) = -28", "lgSpiWrite(-28, ptr, 1) = -5"},
     nullptr},
    {"no spi: buffer",
     "spi none\n",
     [] {
       LG_SPI_Init(0, 0, 1000000);
       LG_SPI_write_bytes(kBytes, 3);
     },
     {"lgSpiOpen(0, 0, 1000000, 0) = -28", "lgSpiWrite(-28, ptr, 3) = -5"},
     kBytes},
    {"no spi: pwm still works",
     "spi none\n",
     [] {
       Gpio_handle = lgGpiochipOpen(0);
       LG_PWM(12, 1000.0F, 25.0F);
     },
     {"lgTxPwm(0, 12, 1000, 25, 0, 0) = 9"},
     nullptr},
};

TEST(SpiPwm, CallsPassTheirArgumentsThroughAndPrintNothing) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh board, so handles count from 0 again and the trace holds this case's
    // calls alone.
    lgpio_sim::reset({.scenario = std::string("clock virtual\n") + c.board});
    // Both handles are globals that outlive a case; without this, a -28 from a failed open would
    // carry over into the next one.
    Gpio_handle = 0;
    SPI_handle = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c.call();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(board_trace::without_board_lines(testing::internal::GetCapturedStderr()), "");
    std::vector<std::string> traced = calls("lgSpi");
    // PWM lines are appended after the SPI ones, so the order between the two kinds is not
    // checked. Chip opens match neither prefix and stay out of the comparison.
    for (const auto& pwm : calls("lgTxPwm")) traced.push_back(pwm);
    EXPECT_EQ(traced, c.calls);
    if (c.buffer != nullptr) {
      // Compares addresses, not contents: a copy with equal bytes would fail. The trace prints
      // just "ptr", so it cannot show this.
      EXPECT_EQ(lgpio_sim::last_spi_buffer(), c.buffer);
    }
  }
}

TEST(SpiPwm, InitStoresTheHandleUnchecked) {
  struct Init {
    const char* board;
    int32_t handle;
  };
  const Init cases[] = {{"", 0}, {"spi none\n", -28}};
  for (const auto& c : cases) {
    lgpio_sim::reset({.scenario = std::string("clock virtual\n") + c.board});
    // A value that neither case yields. A good open gives 0, so starting from 0 would hide a
    // handle that was never stored.
    SPI_handle = 12345;
    LG_SPI_Init(0, 0, 1000000);
    EXPECT_EQ(SPI_handle, c.handle) << c.board;
  }
}

}  // namespace
