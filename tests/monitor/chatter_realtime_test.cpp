// A fast chatter in real time does not starve the program: its 20 ms
// sleeps go on while a pin of port 1 chatters at 5 and 50 MHz, and the
// trace and the waveform file stay small. A starved program ticks several
// times slower or not at all, so the margin is wide enough for a small or
// busy machine and for qemu; `make bench` prints the rate to a few per
// cent. The figures are printed here too, for the record.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/chatter_run.h"
#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

// Three seconds of chatter add at most 64 toggles a 0.5 ms batch to the
// waveform file, whatever the frequency: about 5 MB. The trace holds back
// the pins' lines while a chatter runs, and keeps the alert thread's.
constexpr long long kLargestVcd = 10 << 20;
constexpr long long kLargestTrace = 2 << 20;
// Sleeps a second during the chatter, against the quiet ones: a program
// that keeps its tick is near 1, a starved one a fraction.
constexpr double kSlowestRate = 0.5;

TEST(ChatterInRealTime, TheProgramKeepsItsTickAndTheFilesStaySmall) {
  for (const char* hz : {"5000000", "50000000"}) {
    support::check_row(std::string(hz) + " Hz", [&] {
      const support::ChatterRun run = support::run_with_chatter(support::kAlertProgram, hz);
      ASSERT_TRUE(run.outcome.exited_with(0)) << hz << ": " << run.outcome.describe() << run.err;
      ASSERT_GT(run.before, 0) << hz;
      ASSERT_GT(run.during, 0) << hz;
      ASSERT_GT(run.after, 0) << hz;
      std::printf(
          "chatter %s Hz: lguSleep every %.3f ms during, %.3f ms before, %.3f ms after: "
          "rate %.4f of quiet; trace %lld bytes, waveforms %lld bytes\n",
          hz, run.during * 1e3, run.before * 1e3, run.after * 1e3, run.rate_ratio(),
          run.trace_bytes, run.vcd_bytes);
      EXPECT_GT(run.rate_ratio(), kSlowestRate) << hz;
      EXPECT_LT(run.vcd_bytes, kLargestVcd) << hz;
      EXPECT_LT(run.trace_bytes, kLargestTrace) << hz;
      // The chatter ran to its end, once.
      EXPECT_EQ(run.chatter_ends, 1) << hz;
    });
  }
}

}  // namespace
