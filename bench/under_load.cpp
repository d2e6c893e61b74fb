// Virtual time beside other work: how long the program takes for 600
// simulated seconds, confined to two cores, on them alone and beside two
// busy loops at nice 10 on the same two cores. The board's hand-overs
// between the program's thread and the alert thread must not give the
// cores away to the loops at every turn. Median of several runs each;
// exits 1 when loaded is more than 3 times slower than quiet, unless
// --explore.
//
//   under_load [--explore] PROGRAM... [--runs N] [--seconds SIMULATED]
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/table.h"
#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double kMostSlowdown = 3;

// The first two cores this process may run on, as taskset's list.
std::string two_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu) {
      if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
    }
  }
  if (cores.size() < 2) return "0";
  return std::to_string(cores[0]) + "," + std::to_string(cores[1]);
}

// One run's wall-clock milliseconds, or a negative number when it did not
// end well.
double run_ms(const std::string& program, const std::string& cores, const std::string& scenario) {
  support::Launch command;
  command.argv = {"/usr/bin/taskset", "-c", cores};
  for (const std::string& word : support::program_argv(program)) command.argv.push_back(word);
  command.env = support::environment_with({{"LGPIO_SIM_SCENARIO", scenario}}, {"LGPIO_SIM_"});
  command.out = support::Stream::null();
  command.err = support::Stream::null();
  command.limits.wall_s = 600;
  const auto start = std::chrono::steady_clock::now();
  support::Child child(command);
  const support::Outcome outcome = child.wait();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!outcome.exited_with(0)) {
    std::fprintf(stderr, "under_load: %s: %s\n", program.c_str(), outcome.describe().c_str());
    return -1;
  }
  return ms;
}

// Each program's median over the runs; the programs take turns, run by
// run, so that a change in the machine's other load falls on all alike.
std::vector<double> median_ms(const std::vector<std::string>& programs, const std::string& cores,
                              const std::string& scenario, int runs) {
  std::vector<std::vector<double>> times(programs.size());
  for (int i = 0; i < runs; ++i) {
    for (size_t p = 0; p < programs.size(); ++p) {
      times[p].push_back(run_ms(programs[p], cores, scenario));
    }
  }
  std::vector<double> medians;
  medians.reserve(times.size());
  for (std::vector<double>& t : times) {
    std::sort(t.begin(), t.end());
    medians.push_back(t.front() < 0 ? -1 : t[t.size() / 2]);
  }
  return medians;
}

// A busy loop at nice 10 on the cores, until it goes.
std::unique_ptr<support::Child> busy_loop(const std::string& cores) {
  support::Launch command;
  command.argv = {"/usr/bin/nice", "-n",      "10", "/usr/bin/taskset",   "-c",
                  cores,           "/bin/sh", "-c", "while :; do :; done"};
  command.out = support::Stream::null();
  command.err = support::Stream::null();
  command.limits.wall_s = 3600;
  return std::make_unique<support::Child>(command);
}

}  // namespace

int main(int argc, char** argv) {
  bool exploring = false;
  int runs = 3;
  int seconds = 600;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--explore") {
      exploring = true;
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else {
      programs.push_back(arg);
    }
  }
  if (programs.empty()) {
    std::fprintf(stderr, "usage: %s [--explore] PROGRAM... [--runs N] [--seconds SIMULATED]\n",
                 argv[0]);
    return 2;
  }
  const support::TempDir dir("cat9555-bench");
  const std::string scenario =
      dir.write("scenario", "clock virtual\nat " + std::to_string(seconds) + " end\n");
  const std::string cores = two_cores();
  std::printf(
      "virtual time beside two nice-10 busy loops on cores %s (%g simulated s, median of "
      "%d; target: at most %gx quiet)\n",
      cores.c_str(), static_cast<double>(seconds), runs, kMostSlowdown);
  const std::vector<double> quiet = median_ms(programs, cores, scenario, runs);
  std::vector<double> loaded;
  {
    const auto first = busy_loop(cores);
    const auto second = busy_loop(cores);
    loaded = median_ms(programs, cores, scenario, runs);
  }
  bench::Verdicts verdicts;
  for (size_t i = 0; i < programs.size(); ++i) {
    const double ratio = quiet[i] > 0 && loaded[i] > 0 ? loaded[i] / quiet[i] : -1;
    const std::string verdict = verdicts.judge(ratio > 0 && ratio <= kMostSlowdown);
    std::printf("%-40s quiet %8.1f ms  loaded %9.1f ms  %6.1fx  %s\n", programs[i].c_str(),
                quiet[i], loaded[i], ratio, verdict.c_str());
  }
  return verdicts.exit_status(exploring);
}
