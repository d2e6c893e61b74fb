// The alert storm: chatter on a pin of port 1 at the board's fastest rate
// (50 MHz) between two ticks, about two million edges of the pin and of INT,
// gives one read of port 1 and allocates nothing per edge or record. The
// alert thread delivers at most 16 records of the line per pass, as the
// kernel's line buffer holds no more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/reliability/run_checked.h"

namespace {

// Ticks fall at 1.001 s and 1.021 s; the chatter lies between them.
constexpr double kTickBefore = 1.001;
constexpr double kTickAfter = 1.021;

std::string storm(long hz) {
  return "clock virtual\nat 0 wiring off\nat 1.0012 chatter p1.0 " + std::to_string(hz) +
         " 0.0196\nat 1.5 p1 0x5a\nat 2 end\n";
}

struct Storm {
  long toggles = 0;       // of the chattering pin
  long records = 0;       // in the alert thread's calls between the two ticks
  int reads = 0;          // of port 1 after the tick before, up to the tick after
  long allocations = -1;  // calls of malloc and its kin, -1: not counted
  reliability::Checked checked;
};

Storm run_storm(long hz, const std::string& count_file, const std::string& fault = "") {
  support::Options options;
  if (!fault.empty()) {
    options.program = BROKEN_MONITOR;
    options.env = {{"BROKEN_MONITOR_FAULT", fault}};
  }
  options.scenario = storm(hz);
  options.timeout_s = 120;
  if (!count_file.empty()) {
    options.env.emplace_back("LD_PRELOAD", MALLOC_COUNT_LIBRARY);
    options.env.emplace_back("MALLOC_COUNT_FILE", count_file);
  }
  Storm s;
  s.checked = reliability::run_checked(options);
  for (const auto& line : s.checked.run.trace) {
    if (line.time > kTickBefore + 1e-7 && line.time < kTickAfter + 1e-7) {
      const auto* end = line.as<support::trace::ChatterEnd>();
      if (end != nullptr && end->port == 1 && end->pin == 0)
        s.toggles = static_cast<long>(end->toggles);
      if (const auto* alerts = line.as<support::trace::Alerts>()) s.records += alerts->count;
      const support::trace::Call* read = line.call("lgI2cReadByteData");
      if (read != nullptr && read->result && read->arg(1) == 1) ++s.reads;
    }
  }
  if (!count_file.empty()) {
    std::ifstream file(count_file);
    file >> s.allocations;
  }
  return s;
}

TEST(Storm, MillionsOfEdgesGiveOneRead) {
  const Storm s = run_storm(50000000, "");
  ASSERT_EQ(s.checked.run.exit_status, 0) << s.checked.run.ending() << "\n" << s.checked.run.err;
  EXPECT_TRUE(s.checked.violations.empty()) << reliability::join(s.checked.violations);
  EXPECT_GE(s.toggles, 1900000);
  EXPECT_GE(s.records, 16 * 38);  // a full buffer at each pass
  EXPECT_EQ(s.reads, 1);
  EXPECT_NE(s.checked.run.out.find("port 1:5a\r\n"), std::string::npos) << s.checked.run.out;
}

TEST(Storm, NoAllocationPerRecord) {
  if (!CAT9555_MALLOC_COUNTED) {
    GTEST_SKIP() << "malloc is counted by a preloaded library natively, without sanitizers";
  }
  const support::TempDir dir("cat9555-storm");
  const Storm few = run_storm(100, dir.file("few"));
  const Storm many = run_storm(50000000, dir.file("many"));
  // The count sees an allocation per record: the broken monitor's.
  const Storm broken_few = run_storm(100, dir.file("broken-few"), "allocates-per-record");
  const Storm broken_many = run_storm(50000000, dir.file("broken-many"), "allocates-per-record");
  EXPECT_GE(broken_many.allocations - broken_few.allocations,
            broken_many.records - broken_few.records);
  EXPECT_GE(broken_many.records - broken_few.records, 500);
  ASSERT_EQ(few.checked.run.exit_status, 0) << few.checked.run.ending() << "\n"
                                            << few.checked.run.err;
  ASSERT_EQ(many.checked.run.exit_status, 0) << many.checked.run.ending() << "\n"
                                             << many.checked.run.err;
  ASSERT_GT(few.allocations, 0);
  ASSERT_GT(many.allocations, 0);
  EXPECT_GE(many.toggles - few.toggles, 1900000);
  EXPECT_GE(many.records - few.records, 500);
  // Two million more edges and hundreds more records, the same allocations
  // but a few.
  EXPECT_LE(many.allocations - few.allocations, 64)
      << few.allocations << " allocations for " << few.records << " records, " << many.allocations
      << " for " << many.records;
  std::printf("storm: %ld toggles, %ld records, %ld allocations; quiet: %ld, %ld, %ld\n",
              many.toggles, many.records, many.allocations, few.toggles, few.records,
              few.allocations);
}

}  // namespace
