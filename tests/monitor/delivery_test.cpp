// What reaches the outside: output through a pipe when the program is killed,
// no probe child left behind, and alerts despite a missed wake-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/monitor/harness.h"

namespace {

std::string children_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Delivery, LinesReachAPipeBeforeTheProgramIsKilled) {
  const int signals[] = {SIGKILL, SIGTERM};
  for (const int signal_number : signals) {
    SCOPED_TRACE(signal_number);
    harness::Live live = harness::start_live("clock real\n");
    const std::string got = harness::read_until(live, "cfg_port1:ff \r\n", 5.0);
    EXPECT_EQ(got, "open pi gpiochip\ncfg_port0:0 \r\ncfg_port1:ff \r\n");
    // The probe's shell has been reaped: the program has no child left.
    EXPECT_EQ(children_of(live.pid), "");
    harness::kill_live(live, signal_number);
  }
}

TEST(Delivery, AlertIsClaimedAgainAfterAMissedWakeup) {
  const harness::Run run = harness::run("clock virtual\nmiss-wakeup\nat 1 p1 0xfe\nat 1.5 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.events("lgGpioClaimAlert"),
            (std::vector<std::string>{"lgGpioClaimAlert(0, 4, 1, 4, -1) = 0",
                                      "lgGpioClaimAlert(0, 4, 1, 4, -1) = 0"}));
  // The second claim comes after one tick of waiting.
  int waits = 0;
  bool claimed = false;
  for (const auto& event : run.events()) {
    if (event.rfind("lgGpioClaimAlert", 0) == 0) {
      if (claimed) break;
      claimed = true;
    } else if (claimed && event == "lguSleep(0.001)") {
      ++waits;
    }
  }
  EXPECT_EQ(waits, 20);
  EXPECT_EQ(run.out, "open pi gpiochip\ncfg_port0:0 \r\ncfg_port1:ff \r\nport 1:fe\r\n");
  EXPECT_TRUE(run.program_errors().empty()) << run.err;
}

}  // namespace
