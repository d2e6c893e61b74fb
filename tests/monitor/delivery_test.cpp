// What reaches the outside: output through a pipe when the program is killed,
// no probe child left behind, and alerts despite a missed wake-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

std::string children_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Line-buffered: each line is in the pipe the moment it is printed, so what
// a kill leaves there is every line printed before it, whole, whether the
// signal could be caught (SIGTERM) or not (SIGKILL): the program catches
// neither and flushes nothing on its way out.
TEST(Delivery, LinesReachAPipeBeforeTheProgramIsKilled) {
  const std::string before_kill = support::startup_lines() + "port 1:0\r\n";
  for (const int signal_number : {SIGKILL, SIGTERM}) {
    support::check_row(strsignal(signal_number), [&] {
      support::Program program("clock real\n");
      support::Child& child = program.child();
      // Port 0 goes low at tick 100 and port 1 follows; the next change is a
      // second later.
      ASSERT_TRUE(child.wait_for_out("port 1:0\r\n", 15.0)) << child.out() << child.err();
      // The probe's shell has been reaped: the program has no child left.
      EXPECT_EQ(children_of(child.pid()), "");
      const support::Outcome outcome = child.stop(signal_number);
      ASSERT_EQ(outcome.ending, support::Outcome::Ending::signalled) << outcome.describe();
      EXPECT_EQ(outcome.signal, signal_number);
      // What the pipe held, read to its end after the kill: every line printed
      // before it, whole. A test starved for a second after its wait also
      // finds the change a second later, so the lines are those of the run's
      // own sequence, from its start, and none is cut.
      ASSERT_GE(child.out().size(), before_kill.size()) << child.out();
      std::string sequence = before_kill;
      while (sequence.size() < child.out().size()) sequence += "port 1:ff\r\nport 1:0\r\n";
      EXPECT_EQ(child.out(), sequence.substr(0, child.out().size()));
      EXPECT_EQ(child.out().back(), '\n') << child.out();
    });
  }
}

TEST(Delivery, AlertIsClaimedAgainAfterAMissedWakeup) {
  const support::Run run = support::run("clock virtual\nmiss-wakeup\nat 1 p1 0xfe\nat 1.5 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(run.calls("lgGpioClaimAlert"),
            (std::vector<std::string>{"lgGpioClaimAlert(0, 4, 1, 4, -1) = 0",
                                      "lgGpioClaimAlert(0, 4, 1, 4, -1) = 0"}));
  // The second claim comes after one tick of waiting.
  int waits = 0;
  bool claimed = false;
  for (const support::TraceLine& line : run.trace) {
    if (line.call("lgGpioClaimAlert") != nullptr) {
      if (claimed) break;
      claimed = true;
    } else if (claimed && line.event == "lguSleep(0.001)") {
      ++waits;
    }
  }
  EXPECT_EQ(waits, 20);
  EXPECT_EQ(run.out, support::startup_lines() + "port 1:fe\r\n");
  EXPECT_TRUE(run.program_errors().empty()) << run.err;
}

// The alert thread can sleep through claims: the program claims again up to
// five times, one tick apart, then says once that no alerts arrive and goes
// on without them, inverting port 0 as before.
TEST(Delivery, ReclaimsFiveTimesThenGivesUp) {
  struct Case {
    const char* missed;  // the board's miss-wakeup setting
    int claims;
    std::string port_lines;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"1", 2, "port 1:fe\r\n", {}},
      {"5", 6, "port 1:fe\r\n", {}},
      {"6", 6, "", {"cat9555: no alerts arrive from GPIO 4"}},
      {"always", 6, "", {"cat9555: no alerts arrive from GPIO 4"}},
  };
  for (const auto& c : cases) {
    support::check_row(std::string("miss-wakeup ") + c.missed, [&] {
      const support::Run run = support::run("clock virtual\nmiss-wakeup " + std::string(c.missed) +
                                            "\nat 0 wiring off\nat 1 p1 0xfe\nat 2.5 end\n");
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      EXPECT_EQ(run.count("lgGpioClaimAlert(0, 4, 1, 4, -1) = 0"), c.claims);
      EXPECT_EQ(run.out, support::startup_lines() + c.port_lines);
      EXPECT_EQ(run.program_errors(), c.errors) << run.err;
      EXPECT_EQ(run.calls("lgI2cWriteByteData", {"1", "2"}),
                (std::vector<std::string>{"lgI2cWriteByteData(1, 2, 255) = 0",
                                          "lgI2cWriteByteData(1, 2, 0) = 0"}));
    });
  }
}

}  // namespace
