/*
 * Runs the program as a child on a generated scenario of one simulated hour and divides that hour
 * by the wall time taken. The scenario either just lets the clock run to its end or also schedules
 * a change of port 1 every tenth of a second.
 */
#include "bench/virtual_rate.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace bench {

namespace {

constexpr int kHourS = 3600;
constexpr double kWallLimitS = 120;

std::string scenario(bool busy) {
  std::ostringstream text;
  text << "clock virtual\n";
  if (busy) {
    // Each change printed: alternately 0x00 and 0xff.
    text << "at 0 wiring off\n";
    // Runs from 0.1 s (value 0) to 3599.9 s, the last step before the end line; the stream's
    // default six digits print these times without floating-point residue.
    for (int i = 1; i < kHourS * 10; ++i)
      text << "at " << i * 0.1 << " p1 " << (i % 2 ? 0 : 255) << "\n";
  }
  text << "at " << kHourS << " end\n";
  return text.str();
}

}  // namespace

double virtual_rate(const std::string& program, bool busy) {
  const support::TempDir dir("cat9555-bench");
  support::Launch command;
  command.argv = support::program_argv(program);
  command.env = support::environment_with(
      {{"LGPIO_SIM_SCENARIO", dir.write("scenario", scenario(busy))}}, {"LGPIO_SIM_"});
  command.out = support::Stream::null();
  command.err = support::Stream::null();
  command.limits.wall_s = kWallLimitS;
  // Taken before the child is created, so its start-up counts in the rate.
  const auto start = std::chrono::steady_clock::now();
  support::Child child(command);
  const support::Outcome outcome = child.wait();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!outcome.exited_with(0)) {
    std::fprintf(stderr, "monitor_bench: %s, one simulated hour: %s\n", program.c_str(),
                 outcome.describe().c_str());
    return -1;
  }
  return kHourS / wall;
}

}  // namespace bench
