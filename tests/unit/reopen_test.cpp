// A GPIO chip that cannot be opened at start (its node not yet given to
// group gpio at boot) is opened once it can be, at the next retry, and
// GPIO 4 claimed and the alert armed on it as at start. The board cannot
// make a chip appear during a run, so the test starts the program's
// start-up on a board without chips and retries on one with them.
#include <gtest/gtest.h>
#include <lgpio_sim.h>

#include <string>
#include <vector>

#include "src/cat9555.h"
#include "src/lgpio.h"
#include "tests/unit/board_trace.h"

namespace {

TEST(Reopen, AChipThatOpensLaterGetsGpio4ClaimedAndTheAlertArmed) {
  lgpio_sim::reset({.scenario = "clock virtual\nchips none\n"});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Cat9555_Init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "gpiochip0 open failed\n");
  EXPECT_EQ(board_trace::without_board_lines(testing::internal::GetCapturedStderr()),
            "cat9555: cannot open the GPIO chip: can not open gpiochip\n"
            "cat9555: cannot claim the alert on GPIO 4: unknown handle\n");

  // Still no chip: tried again, quietly.
  testing::internal::CaptureStderr();
  Retry_opens();
  EXPECT_EQ(board_trace::without_board_lines(testing::internal::GetCapturedStderr()), "");
  EXPECT_EQ(board_trace::calls("lgGpiochipOpen").size(), 2U * 64U);  // at start, and again

  // The chip is there now (on a board of its own, as the process's samples
  // function is set again on it).
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  lgGpioSetSamplesFunc(Read_pin_state, nullptr);
  int_flag.store(0);
  testing::internal::CaptureStderr();
  Retry_opens();
  EXPECT_EQ(board_trace::without_board_lines(testing::internal::GetCapturedStderr()),
            "cat9555: gpiochip0 opened\ncat9555: GPIO 4 claimed; alert armed\n");
  EXPECT_EQ(board_trace::calls("lgGpioClaim"),
            (std::vector<std::string>{"lgGpioClaimInput(0, 32, 4) = 0",
                                      "lgGpioClaimAlert(0, 4, 1, 4, -1) = 0"}));
  EXPECT_TRUE(board_trace::calls("lgGpioWrite").empty());
  EXPECT_TRUE(Int_claimed());
  EXPECT_EQ(int_flag.load(), 1);  // the first callback came

  // Nothing is left to try: no more calls.
  const size_t opens = board_trace::calls("lgGpiochipOpen").size();
  Retry_opens();
  EXPECT_EQ(board_trace::calls("lgGpiochipOpen").size(), opens);
  lgpio_sim::reset();
}

}  // namespace
