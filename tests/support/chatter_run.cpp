/*
 * Launches a program under a generated scenario, waits for it to end, and boils its trace down to
 * mean sleep intervals, file sizes and a count of chatter ends. The child runs to its end before
 * the trace is parsed, and each window of that trace is averaged separately. The trace and the
 * dump sit in a temporary directory local to the run, so whatever a caller needs from them has to
 * be in ChatterRun before the function returns.
 */
#include "tests/support/chatter_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/read_file.h"

namespace support {

namespace {

constexpr double kChatterStart = 1.0;
constexpr double kChatterEnd = 4.0;
constexpr double kRunEnd = 5.5;
// Past the start-up, and a little off each edge of the chatter.
constexpr double kMargin = 0.25;

// A file that cannot be examined gives -1, which keeps it apart from an empty one, 0.
long long size_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The mean time between two lguSleep calls that start within [from, to),
// less the longest tenth of the intervals: a machine shared with other
// work stalls a process now and then, whatever the board does.
double mean_period(const std::vector<TraceLine>& trace, double from, double to) {
  std::vector<double> intervals;
  double last = -1;
  for (const auto& line : trace) {
    if (line.time < from || line.time >= to || line.call("lguSleep") == nullptr) continue;
    // Only calls inside the window set last, so no interval reaches back across the window's
    // start.
    if (last >= 0) intervals.push_back(line.time - last);
    last = line.time;
  }
  if (intervals.size() < 10) return -1;
  std::sort(intervals.begin(), intervals.end());
  // Sorted ascending, the cut falls on the longest: of 25 intervals 25 / 10 = 2 go and 23 are
  // averaged.
  intervals.resize(intervals.size() - intervals.size() / 10);
  return std::accumulate(intervals.begin(), intervals.end(), 0.0) /
         static_cast<double>(intervals.size());
}

}  // namespace

double ChatterRun::rate_ratio() const {
  // A period is the inverse of a rate, so the quiet period goes on top: 0.010 s before and after
  // against 0.0125 s during gives 0.8.
  if (before <= 0 || during <= 0 || after <= 0) return -1;
  return (before + after) / 2 / during;
}

ChatterRun run_with_chatter(const std::string& program, const std::string& hz) {
  const TempDir dir("chatter");
  const std::string trace = dir.file("trace");
  const std::string vcd = dir.file("run.vcd");
  char scenario[128];
  // The chatter's last number is its duration, not its end: 4 - 1 = 3 s.
  std::snprintf(scenario, sizeof scenario, "at %g chatter p1.0 %s %g\nat %g end\n", kChatterStart,
                hz.c_str(), kChatterEnd - kChatterStart, kRunEnd);
  Launch command;
  command.argv = program_argv(program);
  command.env = environment_with({{"LGPIO_SIM_SCENARIO", dir.write("s", scenario)},
                                  {"LGPIO_SIM_TRACE", trace},
                                  {"LGPIO_SIM_VCD", vcd},
                                  {"LGPIO_SIM_CONTROL", "off"}},
                                 {"LGPIO_SIM_"});
  command.limits.wall_s = 60;
  command.limits.file_bytes = kFileLimitBytes;
  Child child(command);
  ChatterRun run;
  run.outcome = child.wait();
  run.err = child.err();
  const std::vector<TraceLine> lines = parse_trace(read_file(trace));
  run.before = mean_period(lines, kMargin, kChatterStart);
  run.during = mean_period(lines, kChatterStart + kMargin, kChatterEnd - kMargin);
  run.after = mean_period(lines, kChatterEnd + kMargin, kRunEnd);
  run.trace_bytes = size_of(trace);
  run.vcd_bytes = size_of(vcd);
  for (const auto& line : lines) {
    const auto* end = line.as<trace::ChatterEnd>();
    // The null test must come first, as lines of other kinds give no ChatterEnd; each match adds
    // 1.
    run.chatter_ends += end != nullptr && end->port == 1 && end->pin == 0;
  }
  return run;
}

}  // namespace support
