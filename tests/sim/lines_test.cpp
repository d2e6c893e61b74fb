// lgpio's line semantics: re-claims, writes on lines that are not outputs,
// logical reads, and lines held through another handle.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <algorithm>

#include "tests/sim/recorder.h"

namespace {

bool traced(const std::string& event) {
  const auto events = trace_events();
  return std::find(events.begin(), events.end(), event) != events.end();
}

TEST(Lines, ClaimingAnInputAgainChangesNothing) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  const int chip = lgGpiochipOpen(0);
  EXPECT_EQ(lgGpioClaimInput(chip, LG_SET_PULL_UP, 17), 0);
  EXPECT_EQ(lgGpioClaimInput(chip, LG_SET_PULL_DOWN, 17), 0);
  EXPECT_EQ(lgGpioRead(chip, 17), 1);  // still the pull-up of the first claim
}

TEST(Lines, BiasStaysWhenARequestGivesNone) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  const int chip = lgGpiochipOpen(0);
  ASSERT_EQ(lgGpioClaimInput(chip, LG_SET_PULL_UP, 17), 0);
  ASSERT_EQ(lgGpioClaimAlert(chip, 0, LG_BOTH_EDGES, 17, -1), 0);
  EXPECT_EQ(lgGpioRead(chip, 17), 1);
  ASSERT_EQ(lgGpioClaimAlert(chip, LG_SET_PULL_DOWN, LG_BOTH_EDGES, 17, -1), 0);
  EXPECT_EQ(lgGpioRead(chip, 17), 0);
}

TEST(Lines, ReadGivesTheLogicalLevelAndClaimsUnclaimedLines) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  const int chip = lgGpiochipOpen(0);
  EXPECT_EQ(lgGpioRead(chip, 4), 1);  // unclaimed: claimed as input; INT pulled up
  ASSERT_EQ(lgGpioClaimInput(chip, LG_SET_ACTIVE_LOW, 4), 0);
  EXPECT_EQ(lgGpioRead(chip, 4), 1);  // already an input: the claim changed nothing
  ASSERT_EQ(lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 4, -1), 0);
  EXPECT_EQ(lgGpioRead(chip, 4), 0);  // physically high, active-low
}

TEST(Lines, WriteReclaimsALineAsAnOutput) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  const int chip = lgGpiochipOpen(0);
  ASSERT_EQ(lgGpioClaimInput(chip, LG_SET_PULL_UP, 4), 0);
  EXPECT_EQ(lgGpioWrite(chip, 4, 0), 0);  // not an error: now an output, driving low
  EXPECT_TRUE(traced("GPIO4 0"));
  EXPECT_EQ(lgGpioRead(chip, 4), 0);
  ASSERT_EQ(lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 4, -1), 0);
  EXPECT_TRUE(traced("GPIO4 1"));  // freed: the board's pull-up takes over again
}

TEST(Lines, InputClaimOnAnAlertLineDropsItsAlerts) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  Recorder recorder;
  const int chip = lgGpiochipOpen(0);
  recorder.install();
  ASSERT_EQ(lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 4, -1), 0);
  ASSERT_EQ(lgGpioClaimInput(chip, 0, 4), 0);
  // The claim frees the alert and waits for the pass under way; with no
  // alert left the thread makes one more call, then no more.
  EXPECT_EQ(recorder.call_count(), 2);
  lgpio_sim::drive_pin(1, 0, 0);
  ASSERT_EQ(lgpio_sim::int_level(), 0);  // an edge on GPIO 4 that no alert may report
  lguSleep(0.2);
  EXPECT_EQ(recorder.call_count(), 2);
  EXPECT_TRUE(recorder.taken().empty());
}

TEST(Lines, ALineHeldThroughAnotherHandleIsBusy) {
  lgpio_sim::reset({.scenario = "clock virtual\nchips 0 4\n"});
  const int first = lgGpiochipOpen(0);
  const int second = lgGpiochipOpen(4);  // the same header chip
  ASSERT_EQ(lgGpioClaimOutput(first, 0, 18, 1), 0);
  EXPECT_EQ(lgGpioClaimInput(second, 0, 18), LG_GPIO_BUSY);
  EXPECT_EQ(lgGpioClaimOutput(second, 0, 18, 0), LG_GPIO_BUSY);
  EXPECT_EQ(lgGpioClaimAlert(second, 0, LG_BOTH_EDGES, 18, -1), LG_BAD_EVENT_REQUEST);
  EXPECT_EQ(lgGpioWrite(second, 18, 0), LG_GPIO_BUSY);
  EXPECT_EQ(lgGpioFree(second, 18), LG_GPIO_NOT_ALLOCATED);
  EXPECT_EQ(lgGpioFree(first, 18), 0);
  EXPECT_EQ(lgGpioClaimInput(second, 0, 18), 0);
}

TEST(Lines, ClosingAChipFreesItsLines) {
  lgpio_sim::reset({.scenario = "clock virtual\nchips 0 4\n"});
  const int first = lgGpiochipOpen(0);
  const int second = lgGpiochipOpen(4);
  ASSERT_EQ(lgGpioClaimOutput(first, 0, 18, 1), 0);
  ASSERT_EQ(lgGpiochipClose(first), 0);
  EXPECT_EQ(lgGpioClaimInput(second, 0, 18), 0);
  EXPECT_EQ(lgGpioRead(first, 18), LG_BAD_HANDLE);
}

}  // namespace
