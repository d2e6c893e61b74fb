// lgpio's debounce, watchdog and per-line alerts functions on the board,
// one row a rule: what lgpio's alert thread reports on INT's line, and
// when. Every row runs in virtual time, passes every 0.5 ms from the claim
// at 0; INT (GPIO 4) falls when port 1 pin 3 goes low and rises when it
// comes back high.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <lgpio_sim.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/conformance.h"
#include "tests/support/trace_line.h"

namespace conformance {
namespace {

// A record as the test compares it: level, and board time in us.
struct Seen {
  int gpio;
  int level;
  // Microseconds since the row's start, already converted from lgpio's nanosecond timestamps.
  int64_t us;
  bool operator==(const Seen& other) const {
    return gpio == other.gpio && level == other.level && us == other.us;
  }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.gpio << ":" << seen.level << "@" << seen.us;
}

// One function's calls: each record given, and the board time of each call.
struct Calls {
  // Guards the two vectors: the callback fills them on lgpio's alert thread while the test's own
  // thread reads them.
  std::mutex mutex;
  std::vector<Seen> records;
  std::vector<int64_t> call_us;
  // Two origins are kept because the call times and the record timestamps are read from different
  // clocks, and each has to be subtracted from its own.
  uint64_t start = 0;            // lguTimestamp at 0 on the board
  uint64_t monotonic_start = 0;  // the records' clock at 0 on the board

  // Static, as lgpio takes a plain C function pointer; the Calls to fill comes back through
  // userdata. That lets one function serve as both the samples function and a line's own.
  static void callback(int count, lgGpioAlert_p alerts, void* userdata) {
    auto* self = static_cast<Calls*>(userdata);
    // Read before taking the lock, so that a wait for the mutex does not count into the call's
    // time.
    const uint64_t now = lguTimestamp();
    std::lock_guard<std::mutex> lock(self->mutex);
    // Stored even when count is 0, so call_us also counts empty calls, which leave no trace in
    // records.
    self->call_us.push_back(static_cast<int64_t>(now - self->start) / 1000);
    for (int i = 0; i < count; ++i) {
      const lgGpioReport_t& r = alerts[i].report;
      self->records.push_back(
          {r.gpio, r.level, static_cast<int64_t>(r.timestamp - self->monotonic_start) / 1000});
    }
  }
  // Returns a copy made under the lock, so the caller can compare it while further calls arrive.
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return records;
  }
  std::vector<int64_t> times() {
    std::lock_guard<std::mutex> lock(mutex);
    return call_us;
  }
};

// The row's two functions: the samples function's and INT's line's own.
Calls* samples = nullptr;
Calls* own = nullptr;

// The samples function set, INT's line's own function set when asked,
// INT's line claimed for both edges, and the settings made first.
void arm_int(int debounce_us, int watchdog_us, bool own_function, int edges = LG_BOTH_EDGES) {
  // Static, because lgpio keeps the pointers after arm_int returns and the row's checks read
  // through them later. The rows share these two objects, so they are emptied here, field by field
  // since a mutex cannot be assigned.
  static Calls row_samples;
  static Calls row_own;
  for (Calls* calls : {&row_samples, &row_own}) {
    std::lock_guard<std::mutex> lock(calls->mutex);
    calls->records.clear();
    calls->call_us.clear();
    calls->start = lguTimestamp();  // the board's time 0: rows start at once
    calls->monotonic_start = lgpio_sim::monotonic_start();
  }
  samples = &row_samples;
  own = &row_own;
  lgGpioSetSamplesFunc(&Calls::callback, samples);
  // The settings come before the claim, so they already hold when the line is armed. A failed
  // ASSERT leaves arm_int but not the lambda that called it, so the row would go on to its checks.
  ASSERT_EQ(lgGpioSetDebounce(kChip, kIntLine, debounce_us), 0);
  ASSERT_EQ(lgGpioSetWatchdog(kChip, kIntLine, watchdog_us), 0);
  if (own_function) {
    ASSERT_EQ(lgGpioSetAlertsFunc(kChip, kIntLine, &Calls::callback, own), 0);
  }
  ASSERT_EQ(lgGpioClaimAlert(kChip, 0, edges, kIntLine, -1), 0);
}

// Six bounces of 200 us, then low for good.
constexpr const char* kBouncyPress =
    "at 0.1 p1.3 0\nat 0.1002 p1.3 1\nat 0.1004 p1.3 0\nat 0.1006 p1.3 1\n"
    "at 0.1008 p1.3 0\nat 0.101 p1.3 1\nat 0.1012 p1.3 0\n";
// A press at 0.1, a 300 us glitch at 0.2, a release at 0.3.
constexpr const char* kGlitch = "at 0.1 p1.3 0\nat 0.2 p1.3 1\nat 0.2003 p1.3 0\nat 0.3 p1.3 1\n";

using V = std::vector<Seen>;

// A row names its rule, arms the line, then sleeps through the board's script and compares what
// was recorded. The script's times count from the row's start, so the expected times can be worked
// out by hand from its edges.
TEST(AlertSettings, DebounceWatchdogAndALinesOwnFunctionAnswerAsLgpio) {
  check(std::vector<FieldsRow>{
      // ---- debounce: lgpio's thread reports an edge once it has stayed ----
      {"no debounce: every edge, at its time", [] { arm_int(0, 0, false); },
       [] {
         lguSleep(0.2);
         // Seven edges: the scripted changes from 100000 to 101200 us, 200 us apart.
         EXPECT_EQ(samples->seen().size(), 7U);
       },
       kBouncyPress},
      {"debounce 1 ms: the bounces give nothing, the last edge one report 1 ms after it",
       [] { arm_int(1000, 0, false); },
       [] {
         lguSleep(0.2);
         // Each bounce lasts 200 us, less than the 1000 required, so the wait starts over until
         // the last edge: 101200 + 1000 = 102200.
         EXPECT_EQ(samples->seen(), (V{{4, 0, 102200}}));
       },
       kBouncyPress},
      {"debounce shorter than the bounces: each is a stable edge, reported 150 us late",
       [] { arm_int(150, 0, false); },
       [] {
         lguSleep(0.2);
         // Each level holds for 200 us, longer than 150, so all seven edges pass, stamped 150 us
         // after they happened: 100000 becomes 100150, and so on.
         EXPECT_EQ(samples->seen(), (V{{4, 0, 100150},
                                       {4, 1, 100350},
                                       {4, 0, 100550},
                                       {4, 1, 100750},
                                       {4, 0, 100950},
                                       {4, 1, 101150},
                                       {4, 0, 101350}}));
       },
       kBouncyPress},
      {"debounce: a glitch shorter than it, back to the level reported, gives no report",
       [] { arm_int(1000, 0, false); },
       [] {
         lguSleep(0.4);
         // The rise at 200000 is undone at 200300, and the line is then back at the level last
         // reported, so neither edge shows. The rise at 300000 stays and is reported at 301000.
         EXPECT_EQ(samples->seen(), (V{{4, 0, 101000}, {4, 1, 301000}}));
       },
       kGlitch},
      {"debounce: a change must outlast it, not merely equal it", [] { arm_int(1000, 0, false); },
       [] {
         lguSleep(0.2);
         // The first low lasts exactly 1000 us, from 100000 to 101000, and is not reported. The
         // high after it lasts 1 us, so the final fall at 101001 gives the one report, at 102001.
         EXPECT_EQ(samples->seen(), (V{{4, 0, 102001}}));
       },
       "at 0.1 p1.3 0\nat 0.101 p1.3 1\nat 0.101001 p1.3 0\n"},
      {"debounce on one edge only: every stable edge of that kind is reported",
       [] { arm_int(1000, 0, false, LG_FALLING_EDGE); },
       [] {
         lguSleep(0.4);
         // The glitch's rise is not watched here, so its fall at 200300 counts as a new stable
         // edge and is reported at 201300, though the last report was also level 0. Compare the
         // both-edges row above, where it is dropped.
         EXPECT_EQ(samples->seen(), (V{{4, 0, 101000}, {4, 0, 201300}}));
       },
       kGlitch},
      {"debounce set on the armed line takes effect at once", [] { arm_int(0, 0, false); },
       [] {
         // Ends at 50 ms, before the first edge at 100 ms, so the new setting meets the whole
         // press on a line already claimed.
         lguSleep(0.05);
         ASSERT_EQ(lgGpioSetDebounce(kChip, kIntLine, 1000), 0);
         lguSleep(0.15);
         EXPECT_EQ(samples->seen(), (V{{4, 0, 102200}}));
       },
       kBouncyPress},
      {"debounce is the claiming handle's: another handle's setting is not taken",
       [] {
         // Set before arm_int, which claims through kChip with a debounce of 0. Had the setting
         // been shared between handles by line, arm_int would overwrite it, so the row sees the
         // claiming handle's own value.
         ASSERT_EQ(lgGpioSetDebounce(kOther, kIntLine, 1000), 0);
         arm_int(0, 0, false);
       },
       [] {
         lguSleep(0.2);
         EXPECT_EQ(samples->seen().size(), 7U);
       },
       kBouncyPress},
      {"debounce outlives a free: the next claim through the handle takes it",
       [] {
         arm_int(1000, 0, false);
         ASSERT_EQ(lgGpioFree(kChip, kIntLine), 0);
         // The debounce is not set again: the single report at 102200 can only come from the value
         // given before the free.
         ASSERT_EQ(lgGpioClaimAlert(kChip, 0, LG_BOTH_EDGES, kIntLine, -1), 0);
       },
       [] {
         lguSleep(0.2);
         EXPECT_EQ(samples->seen(), (V{{4, 0, 102200}}));
       },
       kBouncyPress},

      // ---- watchdog: one level-2 report when no report has come ----
      {"watchdog 10 ms: a report of level 2, 10 ms after the last edge report",
       [] { arm_int(0, 10000, false); },
       [] {
         lguSleep(0.2);
         EXPECT_EQ(samples->seen(), (V{{4, 0, 100000}, {4, LG_TIMEOUT, 110000}}));
       },
       "at 0.1 p1.3 0\n"},
      {"watchdog: re-armed by each edge report, one timeout after each",
       [] { arm_int(0, 10000, false); },
       [] {
         lguSleep(0.4);
         // The fall at 200300 moves the deadline that the rise at 200000 had set, so the timeout
         // comes at 210300 and not 210000. After a timeout nothing more follows until the next
         // edge: none between 110000 and 200000.
         EXPECT_EQ(samples->seen(), (V{{4, 0, 100000},
                                       {4, LG_TIMEOUT, 110000},
                                       {4, 1, 200000},
                                       {4, 0, 200300},
                                       {4, LG_TIMEOUT, 210300},
                                       {4, 1, 300000},
                                       {4, LG_TIMEOUT, 310000}}));
       },
       kGlitch},
      {"watchdog: none before the first edge report", [] { arm_int(0, 10000, false); },
       [] {
         lguSleep(0.2);
         // This row has no script, so INT never changes and nothing starts the count.
         EXPECT_TRUE(samples->seen().empty());
       }},
      {"watchdog 0 on the armed line turns it off", [] { arm_int(0, 10000, false); },
       [] {
         // Wakes at 105 ms, between the edge at 100 ms and the timeout due at 110 ms, so that
         // turning it off has a pending timeout to cancel.
         lguSleep(0.105);
         ASSERT_EQ(lgGpioSetWatchdog(kChip, kIntLine, 0), 0);
         lguSleep(0.1);
         EXPECT_EQ(samples->seen(), (V{{4, 0, 100000}}));
       },
       "at 0.1 p1.3 0\n"},
      {"watchdog with debounce: counted from the debounced report",
       [] { arm_int(1000, 10000, false); },
       [] {
         lguSleep(0.2);
         // Counted from the report's stamp, not the raw edge: 101200 + 1000 + 10000 = 112200.
         EXPECT_EQ(samples->seen(), (V{{4, 0, 102200}, {4, LG_TIMEOUT, 112200}}));
       },
       kBouncyPress},

      // ---- a line's own alerts function ----
      {"own function: its line's records, at the pass that makes them, before the samples "
       "function gets them 0.5 ms later",
       [] { arm_int(0, 0, true); },
       [] {
         lguSleep(0.2);
         EXPECT_EQ(own->seen(), (V{{4, 0, 100000}}));
         EXPECT_EQ(own->times(), (std::vector<int64_t>{100000}));
         EXPECT_EQ(samples->seen(), (V{{4, 0, 100000}}));
         // 0.2 s at one pass per 0.5 ms is 400 calls, nearly all of them empty. The line's own
         // function was called once in the same time.
         EXPECT_EQ(samples->times().size(), 400U);  // a call every pass
       },
       "at 0.1 p1.3 0\n"},
      {"own function: the debounced and the watchdog's records too, each as it is made",
       [] { arm_int(1000, 10000, true); },
       [] {
         lguSleep(0.2);
         EXPECT_EQ(own->seen(), (V{{4, 0, 102200}, {4, LG_TIMEOUT, 112200}}));
         // A record keeps the time it fell due, but the call waits for the next pass on the 0.5 ms
         // grid: 102200 is handed over at 102500, and 112200 at 112500.
         EXPECT_EQ(own->times(), (std::vector<int64_t>{102500, 112500}));
         EXPECT_EQ(samples->seen(), own->seen());
       },
       kBouncyPress},
      {"own function: never called for another line's records, nor with none",
       [] {
         arm_int(0, 0, false);
         // The script moves INT alone, so kLine stays armed without a record. Checking times()
         // rather than seen() also rules out empty calls.
         ASSERT_EQ(lgGpioSetAlertsFunc(kChip, kLine, &Calls::callback, own), 0);
         ASSERT_EQ(lgGpioClaimAlert(kChip, 0, LG_BOTH_EDGES, kLine, -1), 0);
       },
       [] {
         lguSleep(0.2);
         EXPECT_TRUE(own->times().empty());
         EXPECT_EQ(samples->seen(), (V{{4, 0, 100000}}));
       },
       "at 0.1 p1.3 0\n"},
      {"own function set to null: no longer called", [] { arm_int(0, 0, true); },
       [] {
         // Runs at the row's start, 100 ms before the edge, so the function is gone before there
         // is a record for it.
         ASSERT_EQ(lgGpioSetAlertsFunc(kChip, kIntLine, nullptr, nullptr), 0);
         lguSleep(0.2);
         EXPECT_TRUE(own->times().empty());
         EXPECT_EQ(samples->seen().size(), 1U);
       },
       "at 0.1 p1.3 0\n"},
      {"own function: forgotten when its handle's chip is closed",
       [] {
         arm_int(0, 0, true);
         ASSERT_EQ(lgGpiochipClose(kChip), 0);
         // Getting the same number back matters: a function still stored under that number would
         // be called again after the new claim. The samples function is not tied to a handle and
         // still gets the record.
         ASSERT_EQ(lgGpiochipOpen(0), kChip);  // the same handle number again
         ASSERT_EQ(lgGpioClaimAlert(kChip, 0, LG_BOTH_EDGES, kIntLine, -1), 0);
       },
       [] {
         lguSleep(0.2);
         EXPECT_TRUE(own->times().empty());
         EXPECT_EQ(samples->seen().size(), 1U);
       },
       "at 0.1 p1.3 0\n"},
  });
}

// The trace shows each call of a line's own function as the samples
// function's calls are shown, with the debounced and the watchdog's records.
TEST(AlertSettings, TheTraceShowsTheLinesOwnCallsAndTheDebouncedRecords) {
  lgpio_sim::reset({.scenario = std::string("clock virtual\n") + kBouncyPress});
  ASSERT_EQ(lgGpiochipOpen(0), 0);
  Calls calls;
  calls.start = lguTimestamp();
  calls.monotonic_start = lgpio_sim::monotonic_start();
  lgGpioSetSamplesFunc(&Calls::callback, &calls);
  ASSERT_EQ(lgGpioSetDebounce(0, kIntLine, 1000), 0);
  ASSERT_EQ(lgGpioSetWatchdog(0, kIntLine, 10000), 0);
  ASSERT_EQ(lgGpioSetAlertsFunc(0, kIntLine, &Calls::callback, &calls), 0);
  ASSERT_EQ(lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, kIntLine, -1), 0);
  lguSleep(0.2);
  std::vector<std::string> alert_lines;
  for (const support::TraceLine& line : support::parse_trace(lgpio_sim::trace())) {
    // Keeps both kinds of event in trace order, so the comparison also shows that the line's own
    // call comes before the samples call.
    if (line.as<support::trace::LineAlerts>() != nullptr ||
        line.as<support::trace::Alerts>() != nullptr) {
      alert_lines.push_back(std::to_string(line.us) + " " + line.event);
    }
  }
  lgpio_sim::reset();
  // Passes at 500 to 102500 us give 205 empty samples calls before the one at 103000 carries the
  // record; those from 103500 to 112500 give the 19 before 113000. The line's own calls come one
  // pass earlier, at 102500 and 112500.
  EXPECT_EQ(alert_lines, (std::vector<std::string>{
                             "102500 line alerts 4 1 4:0@0.102200",
                             "103000 alerts 1 (after 205 empty) 4:0@0.102200",
                             "112500 line alerts 4 1 4:2@0.112200",
                             "113000 alerts 1 (after 19 empty) 4:2@0.112200",
                         }));
}

}  // namespace
}  // namespace conformance
