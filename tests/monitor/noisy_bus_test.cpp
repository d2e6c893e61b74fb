// A noisy bus fails a transfer now and then, each failure a run of its
// own: the first three runs of a minute are said as ever, the further ones
// counted and said in one line a minute. A failure now and then is said as
// it always was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

constexpr const char* kCounted = "cat9555: expander 0x27 on I2C bus 1: ";

support::Run run_build(const char* program, const std::string& scenario) {
  support::Options options;
  options.program = program;
  options.scenario = "clock virtual\n" + scenario;
  options.timeout_s = 120;
  return support::run(options);
}

// Runs of failed transfers in the trace: a failed one after one that
// worked (or none).
int failure_runs(const support::Run& run) {
  int runs = 0;
  bool failing = false;
  for (const support::TraceLine& line : run.trace) {
    const support::trace::Call* call = line.call();
    if (call == nullptr || call->name.rfind("lgI2c", 0) != 0 || call->name == "lgI2cOpen") {
      continue;
    }
    const bool failed = call->result && *call->result < 0;
    if (failed && !failing) ++runs;
    failing = failed;
  }
  return runs;
}

TEST(NoisyBus, OnePercentOfTransfersFailingForTenMinutes) {
  for (const char* program : support::kBuilds) {
    support::check_row(program, [&] {
      // Port 1 is read on every tick in the alert build (lgpio's empty
      // calls keep the flag set), once a second in the level build.
      const support::Run run = run_build(program, "seed 7\nat 0.5 fail-rate 0.01\nat 600.5 end\n");
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      const std::vector<std::string> errors = run.program_errors();
      int said = 0;
      int counted = 0;
      int summaries = 0;
      for (const std::string& line : errors) {
        if (line.rfind("cat9555: expander 0x27 on I2C bus 1 does not answer: ", 0) == 0) ++said;
        if (line.rfind(kCounted, 0) == 0) {
          ++summaries;
          counted += std::atoi(line.c_str() + std::string(kCounted).size());
          EXPECT_NE(line.find(" more short failure"), std::string::npos) << line;
          EXPECT_NE(line.find(" in the last 60 s; a noisy bus? see cat9555-check"),
                    std::string::npos)
              << line;
        }
      }
      const int runs = failure_runs(run);
      RecordProperty("stderr_lines", static_cast<int>(errors.size()));
      RecordProperty("failure_runs", runs);
      // At most three runs said a minute, two lines each, and one line of
      // the rest: about 15 a minute at the very most.
      EXPECT_LE(errors.size(), 10U * 15U) << run.err;
      EXPECT_LE(said, 10 * 3 + 3);
      EXPECT_LE(summaries, 10);
      // Every run is said or counted, but those of the last minute's
      // counting, not yet said.
      EXPECT_LE(said + counted, runs);
      if (std::string(program) == support::kAlertProgram) {
        EXPECT_GE(runs, 100) << "the alert build's 1 % should make many runs";
        EXPECT_GE(said + counted, runs - 30);
        EXPECT_GT(summaries, 0);
      }
    });
  }
}

TEST(NoisyBus, OneFailureAMinuteIsSaidAsEver) {
  std::string scenario;
  for (int minute = 0; minute < 10; ++minute) {
    scenario += "at " + std::to_string(minute * 60 + 30) + " fail 1\n";
  }
  scenario += "at 600.5 end\n";
  for (const char* program : support::kBuilds) {
    support::check_row(program, [&] {
      const support::Run run = run_build(program, scenario);
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      const std::vector<std::string> errors = run.program_errors();
      ASSERT_EQ(errors.size(), 20U) << run.err;
      for (size_t i = 0; i < errors.size(); i += 2) {
        EXPECT_EQ(errors[i].rfind("cat9555: expander 0x27 on I2C bus 1 does not answer: ", 0), 0U)
            << errors[i];
        EXPECT_EQ(errors[i + 1],
                  "cat9555: expander 0x27 on I2C bus 1 answers again; configured again");
      }
    });
  }
}

// A run that outlasts the minute it was counted in is no short one: its
// start is said then, and so is its end.
TEST(NoisyBus, ALongFailureAfterShortOnesIsSaid) {
  const support::Run run =
      run_build(support::kAlertProgram,
                "at 5.5 fail 1\nat 10.5 fail 1\nat 15.5 fail 1\nat 20.5 fail 1\n"
                "at 30 device off\nat 70 device on\nat 75 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  const std::string no = "cat9555: expander 0x27 on I2C bus 1 does not answer: i2c read failed";
  const std::string again = "cat9555: expander 0x27 on I2C bus 1 answers again; configured again";
  const std::string counted =
      "cat9555: expander 0x27 on I2C bus 1: 1 more short failure in the last 60 s; a noisy bus? "
      "see cat9555-check";
  EXPECT_EQ(
      run.program_errors(),
      (std::vector<std::string>{
          no, again, no, again, no, again,
          // The minute ends at the 60th inversion, the device off: the
          // long run is said, the fourth run counted.
          "cat9555: expander 0x27 on I2C bus 1 does not answer: i2c write failed", counted, again}))
      << run.err;
}

}  // namespace
