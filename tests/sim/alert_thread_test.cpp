// The alert thread: its cadence, the age of the records it hands over,
// the missed wake-up and the claim that ends it, and determinism.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/sim/death_test_dir.h"
#include "tests/sim/recorder.h"
#include "tests/support/read_file.h"

namespace {

int open_and_arm(Recorder& recorder) {
  const int chip = lgGpiochipOpen(0);
  recorder.install();
  EXPECT_EQ(lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 4, -1), 0);
  return chip;
}

TEST(AlertThread, CallsEveryHalfMillisecondOnItsOwnThreadWhileArmed) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  Recorder recorder;
  const int chip = open_and_arm(recorder);
  lguSleep(1.0);
  EXPECT_EQ(recorder.call_count(), 2000);
  EXPECT_EQ(recorder.empty_calls, 2000);
  EXPECT_NE(recorder.thread, std::this_thread::get_id());
  ASSERT_EQ(lgGpioFree(chip, 4), 0);
  // The free waits for the pass under way; with nothing armed left the
  // thread makes one more call, emptying its buffer, and then waits.
  EXPECT_EQ(recorder.call_count(), 2002);
  lguSleep(1.0);
  EXPECT_EQ(recorder.call_count(), 2002);
}

TEST(AlertThread, NoCallsBeforeAnAlertIsArmed) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  Recorder recorder;
  lgGpiochipOpen(0);
  recorder.install();
  lguSleep(1.0);
  EXPECT_EQ(recorder.call_count(), 0);
}

TEST(AlertThread, RecordsComeOnceHalfAMillisecondOld) {
  lgpio_sim::reset({.scenario = "clock virtual\nat 0.1 p1.3 0\n"});
  Recorder recorder;
  open_and_arm(recorder);
  lguSleep(0.2);
  const auto records = recorder.taken();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].level, 1);
  // 0.1 s after the first pass grid began: 199 empty passes, then the one
  // at 0.1005 s that carries the record.
  const auto lines = trace_lines();
  const auto line = std::find_if(lines.begin(), lines.end(), [](const support::TraceLine& l) {
    return l.event == "alerts 1 (after 200 empty) 4:1@0.100000";
  });
  ASSERT_NE(line, lines.end()) << lgpio_sim::trace();
  EXPECT_EQ(line->us, 100500);
}

TEST(AlertThread, RealTimeCadence) {
  lgpio_sim::reset({.scenario = ""});
  Recorder recorder;
  open_and_arm(recorder);
  lguSleep(0.1);
  // At most one call each 0.5 ms, and they do come.
  EXPECT_GE(recorder.call_count(), 20);
  EXPECT_LE(recorder.call_count(), 201);
  lgpio_sim::reset();
}

TEST(AlertThread, AMissedWakeUpLastsUntilTheNextClaim) {
  lgpio_sim::reset({.scenario = "clock virtual\nmiss-wakeup\n"});
  Recorder recorder;
  const int chip = open_and_arm(recorder);
  lguSleep(1.0);
  EXPECT_EQ(recorder.call_count(), 0);  // not even empty calls
  ASSERT_EQ(lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 4, -1), 0);
  lguSleep(1.0);
  EXPECT_EQ(recorder.call_count(), 2000);
}

TEST(AlertThread, AMissedWakeUpIsOnlyForAThreadThatWaits) {
  // The setting catches the first claim after the thread found nothing
  // armed; with an alert already armed the thread is not waiting.
  lgpio_sim::reset({.scenario = "clock virtual\nmiss-wakeup\n"});
  Recorder recorder;
  const int chip = open_and_arm(recorder);
  ASSERT_EQ(lgGpiochipClose(chip), 0);  // a close signals the thread too
  // Woken, it finds nothing armed: one call that empties its buffer.
  EXPECT_EQ(recorder.call_count(), 1);
  const int again = lgGpiochipOpen(0);
  ASSERT_EQ(lgGpioClaimAlert(again, 0, LG_BOTH_EDGES, 4, -1), 0);
  lguSleep(0.5);
  EXPECT_EQ(recorder.call_count(), 1001);
}

std::string run_once() {
  lgpio_sim::reset({.scenario =
                        "clock virtual\nat 0.013 p1 0x00\nat 0.0131 p1 0xff\nat 0.2 wiring off\n"
                        "at 0.25 p1.7 0\nat 0.3 fail 1\n"});
  Recorder recorder;
  const int chip = open_and_arm(recorder);
  const int i2c = lgI2cOpen(1, 0x27, 0);
  lgI2cWriteByteData(i2c, 6, 0x00);
  for (int tick = 0; tick < 25; ++tick) {
    lguSleep(0.02);
    lgI2cReadByteData(i2c, 1);
    if (tick % 5 == 0) lgI2cWriteByteData(i2c, 2, tick % 10 == 0 ? 0x00 : 0xff);
  }
  lgGpiochipClose(chip);
  return lgpio_sim::trace();
}

TEST(AlertThread, VirtualTimeRunsAreDeterministic) {
  const std::string first = run_once();
  const std::string second = run_once();
  EXPECT_GT(first.size(), 1000U);
  EXPECT_EQ(first, second);
}

TEST(Board, EndFlushesAndExitsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const DeathTestDir dir;
  const std::string scenario = dir.file("end_scenario.txt");
  const std::string trace = dir.file("end_trace.txt");
  std::ofstream(scenario) << "clock virtual\nat 0.5 end\n";
  std::remove(trace.c_str());
  EXPECT_EXIT(
      {
        setenv("LGPIO_SIM_SCENARIO", scenario.c_str(), 1);
        setenv("LGPIO_SIM_TRACE", trace.c_str(), 1);
        const int chip = lgGpiochipOpen(0);
        lgGpioClaimAlert(chip, 0, LG_BOTH_EDGES, 4, -1);
        lgGpioSetSamplesFunc([](int, lgGpioAlert_p, void*) {}, nullptr);
        for (;;) lguSleep(0.02);
      },
      testing::ExitedWithCode(0), "");
  // The trace is fully buffered in virtual time: only the end's flush
  // puts its last line in the file.
  const std::string text = support::read_file(trace);
  const auto lines = support::parse_trace(text);
  ASSERT_FALSE(lines.empty()) << text;
  EXPECT_EQ(lines.back().event, "end calls 999 empty 999") << text;
  EXPECT_EQ(lines.back().us, 500000) << text;
}

}  // namespace
