// A chattering pin: toggles at their own times between the alert thread's
// passes, the kernel's 16-event buffer, a small trace, no allocation per
// toggle.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sim/allocation_count.h"
#include "tests/sim/recorder.h"
#include "tests/support/check_row.h"

namespace {

// A samples function that allocates nothing: counts, the largest call, and
// the first records' timestamps.
struct Tally {
  static constexpr int kKept = 4096;
  std::atomic<uint64_t> records{0};
  std::atomic<int> largest{0};
  uint64_t first[kKept] = {};

  static void callback(int count, lgGpioAlert_p alerts, void* userdata) {
    auto* self = static_cast<Tally*>(userdata);
    const uint64_t before = self->records.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
      if (before + i < kKept) self->first[before + i] = alerts[i].report.timestamp;
    }
    self->records.store(before + count, std::memory_order_relaxed);
    if (count > self->largest.load(std::memory_order_relaxed)) {
      self->largest.store(count, std::memory_order_relaxed);
    }
  }
};

void arm(Tally& tally) {
  const int chip = lgGpiochipOpen(0);
  lgGpioSetSamplesFunc(&Tally::callback, &tally);
  ASSERT_EQ(lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_BOTH_EDGES, 4, -1), 0);
}

int lines_equal(const std::vector<std::string>& events, const std::string& event) {
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

// The trace's lines of the kind.
template <typename Kind>
int lines_of(const std::vector<support::TraceLine>& lines) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.template as<Kind>() != nullptr;
  }));
}

int port_lines(const std::vector<support::TraceLine>& lines, int port) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [port](const auto& line) {
    const auto* levels = line.template as<support::trace::PortLevels>();
    return levels != nullptr && levels->port == port;
  }));
}

TEST(Chatter, TogglesLandAtTheirOwnTimesAndTheKernelKeeps16) {
  const struct {
    const char* hz;
    double seconds;
    uint64_t toggles;
    bool all_recorded;  // else 16 a pass
  } cases[] = {
      {"10000", 0.1, 2'000, true},
      {"1000000", 0.1, 200'000, false},
      {"50000000", 10, 1'000'000'000, false},  // a toggle every 10 ns
  };
  for (const auto& c : cases) {
    support::check_row(std::string(c.hz) + " Hz", [&] {
      lgpio_sim::reset({.scenario = "clock virtual\nat 0.01 chatter p1.0 " + std::string(c.hz) +
                                    " " + std::to_string(c.seconds) + "\n"});
      Tally tally;
      arm(tally);
      lguSleep(0.02 + c.seconds);
      const auto events = trace_events();
      const auto lines = trace_lines();
      const std::string end = "chatter end p1.0 toggles " + std::to_string(c.toggles);
      EXPECT_EQ(lines_equal(events, end), 1) << c.hz << "\n" << lgpio_sim::trace().substr(0, 2000);
      // Each toggle of p1.0 moves INT and GPIO 4; none of it is traced
      // line by line, and an even number leaves nothing to catch up.
      EXPECT_EQ(port_lines(lines, 1), 0) << c.hz;
      EXPECT_EQ(lines_of<support::trace::Gpio4Level>(lines), 0) << c.hz;
      EXPECT_LE(tally.largest.load(), 16) << c.hz;
      if (c.all_recorded) {
        ASSERT_EQ(tally.records.load(), c.toggles) << c.hz;
        // 50 us apart from 10 ms on, whatever the passes' 0.5 ms grid.
        for (uint64_t i = 1; i < c.toggles; ++i) {
          ASSERT_EQ(tally.first[i] - tally.first[0], i * 50'000) << i;
        }
      } else {
        EXPECT_EQ(tally.largest.load(), 16) << c.hz;
      }
    });
  }
}

TEST(Chatter, ReleasesThePinAndTracesItsLevelsAgain) {
  // Toggles at 0.1, 0.15 and 0.2 s leave p1.0 low until the end at 0.25 s
  // releases it; wiring off, so that nothing else drives it.
  lgpio_sim::reset({.scenario = "clock virtual\nat 0 wiring off\nat 0.1 chatter p1.0 10 0.15\n"
                                "at 0.17 p1.1 0\n"});
  Tally tally;
  arm(tally);
  lguSleep(0.3);
  const auto events = trace_events();
  const auto at = [&](const std::string& e) {
    return std::find(events.begin(), events.end(), e) - events.begin();
  };
  ASSERT_LT(at("chatter end p1.0 toggles 3"), static_cast<long>(events.size()));
  EXPECT_LT(at("scenario chatter p1.0 10 0.15"), at("chatter end p1.0 toggles 3"));
  // The drive of p1.1 during the chatter shows after it, as the level then.
  EXPECT_EQ(at("chatter end p1.0 toggles 3") + 1, at("P1 fd"));
  EXPECT_EQ(port_lines(trace_lines(), 1), 1);
  EXPECT_EQ(at("P1 fd") + 1, at("INT 0"));
  EXPECT_EQ(at("P1 fd") + 2, at("GPIO4 0"));
  // INT asserts, releases, and asserts for p1.1; the third toggle finds it
  // asserted.
  EXPECT_EQ(tally.records.load(), 3U);
}

TEST(Chatter, HoldsBackTheLevelsItsNetsReachAndINTWhateverMovesIt) {
  // A chatter on p1.0 from 0.1 to 0.25 s, and p0.1 driven low at 0.12 s;
  // INT asserts at the first toggle and nobody reads the expander, so
  // nothing moves GPIO 4 after it.
  const struct {
    const char* name;
    const char* wiring;
    std::vector<std::string> from_p0_drive;  // the trace from p0.1's drive on
  } cases[] = {
      // Over the cable the chatter moves p0.0 too: port 0's lines wait.
      {"cable in",
       "wiring on",
       {"scenario p0.1 0", "chatter end p1.0 toggles 3", "P0 fd", "P1 fd", "INT 0", "GPIO4 0"}},
      // Port 0 is a net of its own; INT and GPIO 4 wait all the same.
      {"cable out",
       "wiring off",
       {"scenario p0.1 0", "P0 fd", "chatter end p1.0 toggles 3", "INT 0", "GPIO4 0"}},
  };
  for (const auto& c : cases) {
    lgpio_sim::reset({.scenario = "clock virtual\nat 0 " + std::string(c.wiring) +
                                  "\nat 0.1 chatter p1.0 10 0.15\nat 0.12 p0.1 0\n"});
    Tally tally;
    arm(tally);
    lguSleep(0.3);
    const auto events = trace_events();
    const auto drive = std::find(events.begin(), events.end(), "scenario p0.1 0");
    const std::vector<std::string> from_drive(drive, events.end());
    EXPECT_EQ(from_drive, c.from_p0_drive) << c.name << "\n" << lgpio_sim::trace();
    // Nor did the first toggle's INT show at the chatter's start.
    const auto start = std::find(events.begin(), events.end(), "scenario chatter p1.0 10 0.15");
    EXPECT_EQ(std::find(start, drive, "INT 0"), drive) << c.name << "\n" << lgpio_sim::trace();
  }
}

TEST(Chatter, ANewChatterOnThePinEndsTheOldOneFirst) {
  lgpio_sim::reset({.scenario = "clock virtual\nat 0 wiring off\nat 0.1 chatter p1.7 1000 1\n"
                                "at 0.1011 chatter p1.7 1000 0.01\n"});
  lguSleep(0.2);
  const auto events = trace_events();
  const auto at = [&](const std::string& e) {
    return std::find(events.begin(), events.end(), e) - events.begin();
  };
  // Toggles at 0.1, 0.1005 and 0.101 s, then twenty from 0.1011 s.
  EXPECT_EQ(at("chatter end p1.7 toggles 3") + 1, at("scenario chatter p1.7 1000 0.01"));
  EXPECT_LT(at("chatter end p1.7 toggles 20"), static_cast<long>(events.size()));
  EXPECT_EQ(lines_of<support::trace::ChatterEnd>(trace_lines()), 2);
}

uint64_t allocations_during(const std::string& hz, double seconds) {
  lgpio_sim::reset({.scenario = "clock virtual\nat 0.01 chatter p1.0 " + hz + " " +
                                std::to_string(seconds) + "\n"});
  Tally tally;
  arm(tally);
  lguSleep(0.005);
  const uint64_t before = allocation_count();
  lguSleep(5.1);
  const uint64_t grown = allocation_count() - before;
  EXPECT_GT(tally.records.load(), 0U);
  return grown;
}

TEST(Chatter, NoAllocationPerToggle) {
  // 1,000 and 100,000 toggles, 10 a pass: each is made one by one.
  const uint64_t few = allocations_during("10000", 0.05);
  const uint64_t many = allocations_during("10000", 5);
  EXPECT_EQ(lines_equal(trace_events(), "chatter end p1.0 toggles 100000"), 1);
  EXPECT_EQ(many, few);
}

}  // namespace
