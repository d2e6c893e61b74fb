// The program's two options end it before it touches the board, in both
// builds; any other argument is ignored and the program runs as without.
#include <gtest/gtest.h>

#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

struct Case {
  const char* argument;
  int exit_status;
  const char* out_starts;  // standard output's first line
  bool touches_board;
};

const Case kCases[] = {
    {"--help", 0, "Usage: cat9555 [--help | --version]\n", false},
    // The tests run on the simulated board, and the version says so.
    {"--version", 0, "cat9555 " CAT9555_VERSION " (simulated board)\n", false},
    {"--verbose", 0, "open pi gpiochip\n", true},
    {"-h", 0, "open pi gpiochip\n", true},
};

TEST(Arguments, OptionsEndBeforeTheBoardOthersAreIgnored) {
  for (const char* program : support::kBuilds) {
    for (const Case& c : kCases) {
      support::check_row(std::string(program) + " " + c.argument, [&] {
        support::Options options;
        options.program = program;
        options.args = {c.argument};
        options.scenario = "clock virtual\nat 0.5 end\n";
        const support::Run run = support::run(options);
        ASSERT_EQ(run.exit_status, c.exit_status) << run.ending() << "\n" << run.err;
        EXPECT_EQ(run.out.substr(0, std::string(c.out_starts).size()), c.out_starts) << run.out;
        EXPECT_EQ(run.calls().empty(), !c.touches_board);
        if (!c.touches_board) {
          EXPECT_EQ(run.err, "");
        }
      });
    }
  }
}

TEST(Arguments, HelpNamesTheManualAndThatItRunsUntilKilled) {
  support::Options options;
  options.args = {"--help"};
  const support::Run run = support::run(options);
  ASSERT_EQ(run.exit_status, 0) << run.ending();
  EXPECT_NE(run.out.find("until it is killed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("man cat9555"), std::string::npos) << run.out;
}

}  // namespace
