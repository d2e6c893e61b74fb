// A fast chatter in real time does not starve the program: its 20 ms
// sleeps keep their rate while a pin of port 1 chatters at 5 and 50 MHz,
// and the trace and the waveform file stay small. The figures are
// printed, for the record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program.h"

namespace {

// The chatter runs from 1 s to 4 s; the run ends at 5.5 s.
constexpr double kChatterStart = 1.0;
constexpr double kChatterEnd = 4.0;
constexpr double kRunEnd = 5.5;
// Past the start-up, and a little off each edge of the chatter.
constexpr double kMargin = 0.25;

// Three seconds of chatter add at most 64 toggles a 0.5 ms batch to the
// waveform file, whatever the frequency: about 5 MB. The trace holds back
// the pins' lines while a chatter runs, and keeps the alert thread's.
constexpr off_t kLargestVcd = 10 << 20;
constexpr off_t kLargestTrace = 2 << 20;

off_t size_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The mean time between two lguSleep calls that start within [from, to),
// less the longest tenth of the intervals: a machine shared with other
// work stalls a process now and then, whatever the board does.
double mean_period(const std::vector<support::TraceLine>& trace, double from, double to) {
  std::vector<double> intervals;
  double last = -1;
  for (const auto& line : trace) {
    if (line.time < from || line.time >= to || line.event.rfind("lguSleep(", 0) != 0) continue;
    if (last >= 0) intervals.push_back(line.time - last);
    last = line.time;
  }
  if (intervals.size() < 10) return -1;
  std::sort(intervals.begin(), intervals.end());
  intervals.resize(intervals.size() - intervals.size() / 10);
  return std::accumulate(intervals.begin(), intervals.end(), 0.0) /
         static_cast<double>(intervals.size());
}

TEST(ChatterInRealTime, TheProgramKeepsItsTickAndTheFilesStaySmall) {
  for (const char* hz : {"5000000", "50000000"}) {
    const support::TempDir dir("chatter");
    const std::string trace = dir.file("trace");
    const std::string vcd = dir.file("run.vcd");
    char scenario[128];
    std::snprintf(scenario, sizeof scenario, "at %g chatter p1.0 %s %g\nat %g end\n", kChatterStart,
                  hz, kChatterEnd - kChatterStart, kRunEnd);
    support::Command command;
    command.argv = support::program_argv(CAT9555_PROGRAM);
    command.env = support::environment_with({{"LGPIO_SIM_SCENARIO", dir.write("s", scenario)},
                                             {"LGPIO_SIM_TRACE", trace},
                                             {"LGPIO_SIM_VCD", vcd},
                                             {"LGPIO_SIM_CONTROL", "off"}},
                                            {"LGPIO_SIM_"});
    command.limits.wall_s = 60;
    command.limits.file_bytes = support::kFileLimitBytes;
    support::Child child(command);
    const support::Outcome outcome = child.wait();
    ASSERT_TRUE(outcome.exited_with(0)) << hz << ": " << outcome.describe() << child.err();

    const std::vector<support::TraceLine> lines = support::parse_trace(file_text(trace));
    const double before = mean_period(lines, kMargin, kChatterStart);
    const double during = mean_period(lines, kChatterStart + kMargin, kChatterEnd - kMargin);
    const double after = mean_period(lines, kChatterEnd + kMargin, kRunEnd);
    ASSERT_GT(before, 0) << hz;
    ASSERT_GT(during, 0) << hz;
    ASSERT_GT(after, 0) << hz;
    const double quiet = (before + after) / 2;
    const double rate_ratio = quiet / during;  // lguSleep calls a second, during / quiet
    std::printf(
        "chatter %s Hz: lguSleep every %.3f ms during, %.3f ms before, %.3f ms after: "
        "rate %.4f of quiet; trace %lld bytes, waveforms %lld bytes\n",
        hz, during * 1e3, before * 1e3, after * 1e3, rate_ratio,
        static_cast<long long>(size_of(trace)), static_cast<long long>(size_of(vcd)));
    EXPECT_NEAR(rate_ratio, 1.0, 0.05) << hz;
    EXPECT_LT(size_of(vcd), kLargestVcd) << hz;
    EXPECT_LT(size_of(trace), kLargestTrace) << hz;
    // The chatter ran to its end, once.
    int ends = 0;
    for (const auto& line : lines) ends += line.event.rfind("chatter end p1.0 toggles ", 0) == 0;
    EXPECT_EQ(ends, 1) << hz;
  }
}

}  // namespace
