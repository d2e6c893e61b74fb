// Every run is bounded: a program that would write its trace or waveforms
// without end, or never end, is stopped as one failed run that names the
// limit it hit (the file's, well before the wall clock's), with no file past
// the size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/program.h"

namespace {

constexpr int64_t kCap = 8 << 20;

int64_t bytes_in(const std::string& dir) {
  int64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) total += static_cast<int64_t>(entry.file_size());
  }
  return total;
}

TEST(Bounds, ARunawayIsOneFailedRunNamingItsLimit) {
  struct Case {
    const char* name;
    std::string scenario;
    bool waveforms;
    double timeout_s;
    std::string ending;
  };
  const std::string file_limit =
      "hit the file size limit of " + std::to_string(kCap) + " bytes (SIGXFSZ)";
  // A chatter on port 1 gives an alert record on every pass of the alert
  // thread, a trace line each; with the waveforms on, every toggle is a
  // change in the file.
  const Case cases[] = {
      {"trace of a day of chatter", "clock virtual\nat 1 chatter p1.0 10000 86400\nat 86401 end\n",
       false, 60, file_limit},
      {"waveforms of a day of chatter",
       "clock virtual\nat 1 chatter p1.0 50000000 86400\nat 86401 end\n", true, 60, file_limit},
      {"no end in real time", "clock real\n", false, 2, "hit the wall-clock limit of 2 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const support::TempDir dir;
    support::Options options;
    options.scenario = "at 0 wiring off\n" + c.scenario;
    // With the waveforms on, the trace goes nowhere, so that the one file
    // that runs away is the waveforms'.
    options.trace_path = c.waveforms ? "/dev/null" : dir.file("trace");
    if (c.waveforms) options.env = {{"LGPIO_SIM_VCD", dir.file("waves.vcd")}};
    options.timeout_s = c.timeout_s;
    options.file_limit_bytes = kCap;
    const support::Run run = support::run(options);
    EXPECT_TRUE(run.outcome.hit_a_limit()) << run.ending();
    EXPECT_EQ(run.ending(), c.ending);
    EXPECT_EQ(run.exit_status, -1);
    // The file that ran away stops at the cap; the others are small.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_LE(static_cast<int64_t>(entry.file_size()), kCap) << entry.path();
    }
    EXPECT_LE(bytes_in(dir.path()), kCap + (1 << 20));
  }
}

}  // namespace
