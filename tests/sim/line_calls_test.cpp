// The calls of the lines' own alerts functions in one step of a pass: as
// lgpio's thread goes over its list of armed lines, the latest claim first,
// each function with its own line's records, and each call traced.
#include "sim/time/line_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/hardware/clock.h"
#include "sim/records/trace.h"

namespace {

struct Seen {
  std::vector<std::string> calls;  // "gpio:count" of each call, in order
};

void on_alerts(int count, lgGpioAlert_p alerts, void* userdata) {
  auto* seen = static_cast<Seen*>(userdata);
  std::string call = std::to_string(alerts[0].report.gpio) + ":" + std::to_string(count);
  for (int i = 0; i < count; ++i) {
    if (alerts[i].report.gpio != alerts[0].report.gpio) call += " another line's record";
  }
  seen->calls.push_back(call);
}

TEST(LineCalls, TheLatestClaimFirstEachWithItsOwnRecords) {
  const sim::Clock clock(true);
  sim::Trace trace = sim::Trace::in_memory();
  sim::AlertBuffer buffer;
  for (const int gpio : {5, 6, 6, 7}) {
    lgGpioAlert_t alert{};
    alert.report.gpio = static_cast<uint8_t>(gpio);
    alert.report.level = 1;
    alert.report.timestamp = clock.monotonic_ns(sim::kMillisecond);
    ASSERT_TRUE(buffer.append(alert));
  }
  Seen seen;
  // Lines 5, 6 and 7 claimed second, third and first.
  std::vector<sim::LineCall> calls = {{0, 1, 2, 5, &on_alerts, &seen},
                                      {1, 2, 3, 6, &on_alerts, &seen},
                                      {3, 1, 1, 7, &on_alerts, &seen}};
  sim::call_lines(calls, buffer, trace, clock, 2 * sim::kMillisecond);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"6:2", "5:1", "7:1"}));
  EXPECT_EQ(trace.text(),
            "0.002000 line alerts 6 2 6:1@0.001000 6:1@0.001000\n"
            "0.002000 line alerts 5 1 5:1@0.001000\n"
            "0.002000 line alerts 7 1 7:1@0.001000\n");
}

}  // namespace
