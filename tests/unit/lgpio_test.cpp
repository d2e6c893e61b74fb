// The line, I2C-open and sleep functions of the board access layer, on the
// simulated board.
#include "src/lgpio.h"

#include <gtest/gtest.h>
#include <lgpio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/unit/board_trace.h"

namespace {

using board_trace::calls;

// The level is a uint8_t, so a negative error code wraps: -73 becomes 256 - 73 = 183, and -5
// becomes 251. The same value is printed and returned, and one read is made whether it succeeds or
// not.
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
    lgpio_sim::reset({.scenario = "clock virtual\n"});
    // In the last row nothing is opened after the reset, so handle 0 belongs to no open chip and
    // the read fails.
    Gpio_handle = c.open_chip ? lgGpiochipOpen(0) : 0;
    testing::internal::CaptureStdout();
    const uint8_t level = Lgpio_read_pin(c.pin);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(calls("lgGpioRead").size(), 1U);
  }
}

// Modes other than 0 and 1, a negative one included, make no claim and still return 0. The search
// by `lgGpioClaim` finds claims of both directions, so an unwanted second claim would show.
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
    lgpio_sim::reset({.scenario = "clock virtual\n"});
    Gpio_handle = lgGpiochipOpen(0);
    EXPECT_EQ(Lgpio_set_pinmode(17, c.mode), 0);
    EXPECT_EQ(calls("lgGpioClaim"), c.claims);
  }
}

TEST(SetPinmode, Returns0WhenTheClaimFails) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  Gpio_handle = lgGpiochipOpen(0);
  EXPECT_EQ(Lgpio_set_pinmode(99, 1), 0);
  EXPECT_EQ(calls("lgGpioClaim"), std::vector<std::string>{"lgGpioClaimOutput(0, 0, 99, 0) = -73"});
}

TEST(WritePin, WritesOnTheChipHandle) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  Gpio_handle = lgGpiochipOpen(0);
  Lgpio_write_pin(17, 1);
  // The first argument is the handle that was just stored in Gpio_handle.
  EXPECT_EQ(calls("lgGpioWrite"), std::vector<std::string>{"lgGpioWrite(0, 17, 1) = 0"});
}

TEST(Delay, SleepsTheMillisecondsInSeconds) {
  struct Case {
    uint32_t ms;
    std::string sleep;
  };
  // Milliseconds are divided by 1000 without losing the fraction: 20 gives 0.02 and 1500 gives
  // 1.5.
  const Case cases[] = {{0, "lguSleep(0)"}, {20, "lguSleep(0.02)"}, {1500, "lguSleep(1.5)"}};
  for (const auto& c : cases) {
    lgpio_sim::reset({.scenario = "clock virtual\n"});
    delay(c.ms);
    EXPECT_EQ(calls("lguSleep"), std::vector<std::string>{c.sleep}) << "delay(" << c.ms << ")";
  }
}

// Lowers this process's open-file limit to the descriptors it holds, so
// that no pipe can be made, until it goes.
class NoRoomForFiles {
 public:
  NoRoomForFiles() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    // dup takes the lowest free descriptor, so every number below next is in use. A limit of next
    // therefore leaves none to hand out, while those already open keep working.
    const int next = dup(STDIN_FILENO);
    close(next);
    // Only the soft limit is lowered; the hard one stays, so the destructor may raise the soft one
    // again.
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(next);
    setrlimit(RLIMIT_NOFILE, &low);
  }
  ~NoRoomForFiles() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoRoomForFiles(const NoRoomForFiles&) = delete;
  NoRoomForFiles& operator=(const NoRoomForFiles&) = delete;

 private:
  rlimit saved_{};
};

// Its result for each outcome of the probe: 0 when the chip opened, -1
// when it did not or when the probe could not be started.
TEST(Export, ReturnsZeroOnlyWhenTheChipOpened) {
  struct Case {
    const char* name;
    const char* cpuinfo;  // what the fake cat prints
    const char* chips;
    bool room_for_the_probe;
    std::string line;
    int32_t result;
  };
  // The printed line tells the outcomes apart, since both failures return -1. The second row
  // offers chip 4 alone, so its 0 means that chip was opened.
  const Case cases[] = {
      {"other model, chip 0 opens", "Model: Raspberry Pi 4 Model B\n", "chips 0", true,
       "open pi gpiochip\n", 0},
      {"pi 5, chip 4 opens", "Model: Raspberry Pi 5 Model B\n", "chips 4", true,
       "open pi 5 gpiochip\n", 0},
      {"no chip opens", "Model: Raspberry Pi 4 Model B\n", "chips none", true,
       "gpiochip0 open failed\n", -1},
      {"the probe cannot start", "Model: Raspberry Pi 4 Model B\n", "chips 0", false,
       "The Raspberry PI model is not determine!\n", -1},
  };
  const char* path = std::getenv("PATH");
  // Copied, because the setenv calls below may invalidate the pointer from getenv.
  const std::string saved_path = path != nullptr ? path : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const support::TempDir dir("export");
    support::write_fake_cat(dir, c.cpuinfo);
    // The fake cat's directory goes into PATH, so that the probe finds it by name.
    setenv("PATH", support::path_with(dir.path()).c_str(), 1);
    lgpio_sim::reset({.scenario = std::string("clock virtual\n") + c.chips + "\n"});
    testing::internal::CaptureStdout();
    int32_t result = 1;
    if (c.room_for_the_probe) {
      result = Lgpio_export();
    } else {
      // Made after the capture has started and gone before its output is fetched, as both need
      // descriptors of their own.
      const NoRoomForFiles no_room;
      result = Lgpio_export();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(result, c.result);
    // Put back before dir is removed at the end of the row, so PATH does not keep naming a
    // directory that is gone.
    setenv("PATH", saved_path.c_str(), 1);
  }
}

TEST(I2cInit, OpensBus1AtTheAddressAndPrintsNothing) {
  struct Case {
    const char* scenario;
    std::string open;
    int32_t handle;
  };
  // In the second row the bus is off: the error -29 is stored in I2C_handle as it is, and nothing
  // is printed about it.
  const Case cases[] = {
      {"clock virtual\n", "lgI2cOpen(1, 39, 0) = 0", 0},
      {"clock virtual\ni2c-bus off\n", "lgI2cOpen(1, 39, 0) = -29", -29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    lgpio_sim::reset({.scenario = c.scenario});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // 0x27 is the 39 in the expected calls.
    LG_I2C_Init(0x27);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The simulated board writes to stderr too; its lines are taken out before the check for
    // silence.
    EXPECT_EQ(board_trace::without_board_lines(testing::internal::GetCapturedStderr()), "");
    EXPECT_EQ(calls("lgI2cOpen"), std::vector<std::string>{c.open});
    EXPECT_EQ(I2C_handle, c.handle);
  }
}

}  // namespace
