// The line, I2C-open and sleep functions of the board access layer, on the
// simulated board.
#include "src/lgpio.h"

#include <gtest/gtest.h>
#include <lgpio.h>

#include <string>
#include <vector>

#include "tests/unit/board_trace.h"

namespace {

using board_trace::events;

TEST(ReadPin, PrintsTheLevelAlsoWhenTheReadFails) {
  struct Case {
    const char* name;
    bool open_chip;
    int pin;
    std::string line;
    uint8_t level;
  };
  const Case cases[] = {
      {"INT line pulled up", true, 4, "port:1\r\n", 1},
      {"line offset out of range (-73)", true, 99, "port:183\r\n", 183},
      {"no chip opened (-5)", false, 4, "port:251\r\n", 251},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lgpio_sim::reset("clock virtual\n");
    Gpio_handle = c.open_chip ? lgGpiochipOpen(0) : 0;
    testing::internal::CaptureStdout();
    const uint8_t level = Lgpio_read_pin(c.pin);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(events("lgGpioRead").size(), 1U);
  }
}

TEST(SetPinmode, ClaimsOnlyForModes0And1AndAlwaysReturns0) {
  struct Case {
    int mode;
    std::vector<std::string> claims;
  };
  const Case cases[] = {
      {0, {"lgGpioClaimInput(0, 32, 17) = 0"}},
      {1, {"lgGpioClaimOutput(0, 0, 17, 0) = 0"}},
      {2, {}},
      {-1, {}},
      {7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    lgpio_sim::reset("clock virtual\n");
    Gpio_handle = lgGpiochipOpen(0);
    EXPECT_EQ(Lgpio_set_pinmode(17, c.mode), 0);
    EXPECT_EQ(events("lgGpioClaim"), c.claims);
  }
}

TEST(SetPinmode, Returns0WhenTheClaimFails) {
  lgpio_sim::reset("clock virtual\n");
  Gpio_handle = lgGpiochipOpen(0);
  EXPECT_EQ(Lgpio_set_pinmode(99, 1), 0);
  EXPECT_EQ(events("lgGpioClaim"),
            std::vector<std::string>{"lgGpioClaimOutput(0, 0, 99, 0) = -73"});
}

TEST(WritePin, WritesOnTheChipHandle) {
  lgpio_sim::reset("clock virtual\n");
  Gpio_handle = lgGpiochipOpen(0);
  Lgpio_write_pin(17, 1);
  EXPECT_EQ(events("lgGpioWrite"), std::vector<std::string>{"lgGpioWrite(0, 17, 1) = 0"});
}

TEST(Delay, SleepsTheMillisecondsInSeconds) {
  struct Case {
    uint32_t ms;
    std::string sleep;
  };
  const Case cases[] = {{0, "lguSleep(0)"}, {20, "lguSleep(0.02)"}, {1500, "lguSleep(1.5)"}};
  for (const auto& c : cases) {
    lgpio_sim::reset("clock virtual\n");
    delay(c.ms);
    EXPECT_EQ(events("lguSleep"), std::vector<std::string>{c.sleep});
  }
}

TEST(I2cInit, OpensBus1AtTheAddressAndPrintsNothing) {
  struct Case {
    const char* scenario;
    std::string open;
    int32_t handle;
  };
  const Case cases[] = {
      {"clock virtual\n", "lgI2cOpen(1, 39, 0) = 0", 0},
      {"clock virtual\ni2c-bus off\n", "lgI2cOpen(1, 39, 0) = -29", -29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    lgpio_sim::reset(c.scenario);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LG_I2C_Init(0x27);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(board_trace::without_board_lines(testing::internal::GetCapturedStderr()), "");
    EXPECT_EQ(events("lgI2cOpen"), std::vector<std::string>{c.open});
    EXPECT_EQ(I2C_handle, c.handle);
  }
}

}  // namespace
