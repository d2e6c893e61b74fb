// Start-up on a working board: the probe, the order of the calls, the
// expander's configuration and the exact lines printed.
#include <gtest/gtest.h>

#include "tests/support/program.h"

namespace {

TEST(Startup, CallsInOrderAndPrintsTheConfiguration) {
  const support::Run run = support::run("clock virtual\nat 0.5 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(run.out, support::startup_lines());
  EXPECT_TRUE(run.program_errors().empty()) << run.err;

  // Everything the program asks of lgpio before its first tick, except the
  // sleeps of the wait for the first alert callback.
  const std::vector<std::string> expected = {
      "lgGpiochipOpen(0) = 0",
      "lgGpioGetChipInfo(0, ptr) = 0 lines 54 name \"gpiochip0\" label \"pinctrl-rp1\"",
      "lgI2cOpen(1, 39, 0) = 1",
      "lgGpioClaimInput(0, 32, 4) = 0",
      "lgGpioClaimAlert(0, 4, 1, 4, -1) = 0",
      "lgGpioSetSamplesFunc(ptr, null)",
      "lgI2cWriteByteData(1, 6, 0) = 0",
      "lgI2cWriteByteData(1, 7, 255) = 0",
      "lgI2cReadByteData(1, 6) = 0",
      "lgI2cReadByteData(1, 7) = 255",
      "lgI2cWriteByteData(1, 5, 0) = 0",
  };
  EXPECT_EQ(run.start_up_calls(), expected);
}

TEST(Startup, WaitsAtMostOneTickForTheFirstCallback) {
  const support::Run run = support::run("clock virtual\nat 0.5 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  int waits = 0;
  for (const auto& event : run.calls("lguSleep")) {
    if (event == "lguSleep(0.02)") break;
    EXPECT_EQ(event, "lguSleep(0.001)");
    ++waits;
  }
  EXPECT_GE(waits, 1);
  EXPECT_LE(waits, 20);
  EXPECT_EQ(run.count("lgGpioClaimAlert(0, 4, 1, 4, -1) = 0"), 1);
}

}  // namespace
