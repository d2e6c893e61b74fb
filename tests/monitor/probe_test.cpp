// The board probe: a fake `cat` early on PATH stands in for /proc/cpuinfo.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

struct ProbeCase {
  const char* name;
  std::string cpuinfo;  // what the fake cat prints
  int cat_status;
  std::string chips;  // the board's chips
  std::string first_line;
  std::vector<std::string> chip_opens;  // their trace lines
};

TEST(Probe, ChoosesTheChipByTheModelLine) {
  const ProbeCase cases[] = {
      {"pi 5",
       "Model\t\t: Raspberry Pi 5 Model B Rev 1.0\n",
       0,
       "chips 0 4",
       "open pi 5 gpiochip\n",
       {"lgGpiochipOpen(4) = 0"}},
      {"pi 5 inside a longer name",
       "Hardware: BCM2712\nModel: Raspberry Pi 500 Rev 1.0\n",
       0,
       "chips 4",
       "open pi 5 gpiochip\n",
       {"lgGpiochipOpen(4) = 0"}},
      {"pi 4",
       "Model\t\t: Raspberry Pi 4 Model B Rev 1.5\n",
       0,
       "chips 0 4",
       "open pi gpiochip\n",
       {"lgGpiochipOpen(0) = 0"}},
      {"pi 5 without its chip",
       "Model\t\t: Raspberry Pi 5 Model B Rev 1.0\n",
       0,
       "chips 0",
       "gpiochip4 open failed\n",
       {"lgGpiochipOpen(4) = -78", "lgGpiochipOpen(0) = 0"}},
      {"pi 4 without its chip",
       "Model\t\t: Raspberry Pi 4 Model B Rev 1.5\n",
       0,
       "chips 4",
       "gpiochip0 open failed\n",
       {"lgGpiochipOpen(0) = -78", "lgGpiochipOpen(1) = -78", "lgGpiochipOpen(2) = -78",
        "lgGpiochipOpen(3) = -78", "lgGpiochipOpen(4) = 0"}},
      {"cpuinfo unreadable", "", 1, "chips 0", "open pi gpiochip\n", {"lgGpiochipOpen(0) = 0"}},
  };
  for (const auto& c : cases) {
    support::check_row(c.name, [&] {
      const support::TempDir dir;
      support::write_fake_cat(dir, c.cpuinfo, c.cat_status);
      support::Options options;
      options.scenario = "clock virtual\n" + c.chips + "\nat 0.3 end\n";
      options.env = {{"PATH", support::path_with(dir.path())}};
      const support::Run run = support::run(options);
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.first_line);
      EXPECT_EQ(run.calls("lgGpiochipOpen"), c.chip_opens);
    });
  }
}

TEST(Probe, ChipHandleZeroIsASuccess) {
  const support::Run run = support::run("clock virtual\nat 0.3 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(run.calls("lgGpiochipOpen"), std::vector<std::string>{"lgGpiochipOpen(0) = 0"});
  EXPECT_EQ(run.out.rfind("open pi gpiochip\n", 0), 0U) << run.out;
  EXPECT_TRUE(run.program_errors().empty()) << run.err;
}

TEST(Probe, ProbeThatCannotStart) {
  // Room for the board's files but not for popen's pipe.
  support::Options options;
  options.scenario = "clock virtual\nat 0.3 end\n";
  options.max_open_files = 4;
  const support::Run run = support::run(options);
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(run.out, support::startup_lines("The Raspberry PI model is not determine!"));
  EXPECT_TRUE(run.calls("lgGpiochipOpen").empty());
  // Gpio_handle keeps its 0, which names no chip, so the alert claim fails.
  EXPECT_EQ(run.program_errors(),
            std::vector<std::string>{"cat9555: cannot claim the alert on GPIO 4: unknown handle"});
}

// Standard output is line-buffered even into a pipe: with no I2C bus the
// probe's line is all the program prints, and a reader has it at once, not
// only when a buffer fills or the process exits (a signal ends this one
// before either). Both ways of watching INT.
TEST(Probe, ItsLineReachesAPipeAtOnce) {
  for (const char* program : support::kBuilds) {
    support::check_row(program, [&] {
      support::Options options;
      options.program = program;
      options.scenario = "i2c-bus off\n";
      options.env = {{"LGPIO_SIM_CONTROL", "off"}};
      support::Program run(options);
      EXPECT_TRUE(run.child().wait_for_out("open pi gpiochip\n", 20)) << run.child().out();
      const support::Outcome outcome = run.child().stop(SIGTERM);
      EXPECT_EQ(run.child().out(), "open pi gpiochip\n") << outcome.describe();
    });
  }
}

}  // namespace
