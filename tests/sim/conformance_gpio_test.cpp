// lgpio's answers for reads, writes and frees on every kind of line, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <vector>

#include "tests/sim/conformance.h"

namespace conformance {
namespace {

// Checks the results of lgpio's line calls against a table of expected numbers: reads, writes,
// frees and claims first, then debounce, watchdog and alerts functions. A row names its rule, sets
// the line up in a first lambda, makes the calls under test in a second and gives the number
// expected back. What a set-up call returns is dropped, so a claim that fails there shows only
// through the row's answer. Rows that pass two wrong arguments fix which check comes first, as the
// answer names the one that won.
TEST(GpioConformance, EachCallAnswersAsLgpio) {
  // Success is 0 and failures are negative, so a row can fold two results into one number by
  // giving one of them a higher place. Read 1 and free 0 give 1 * 10 + 0 = 10; write 0 and level 1
  // give 0 * 10 + 1 = 1. A refused write pulls the sum well below zero: a code of -5 with level 1
  // would give -49.
  check(std::vector<Row>{
      // ---- reads, writes and frees on every kind of line ----
      {"read: an unclaimed line is claimed as an input (INT's pull-up)", kNothing,
       [] { return lgGpioRead(kChip, kIntLine) * 10 + lgGpioFree(kChip, kIntLine); }, 10},
      {"read: active low inverts", [] { lgGpioClaimInput(kChip, LG_SET_ACTIVE_LOW, kIntLine); },
       [] { return lgGpioRead(kChip, kIntLine); }, 0},
      {"read: an output reads back its level", [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioRead(kChip, kLine); }, 1},
      {"read: an alert line", [] { lgGpioClaimAlert(kChip, 0, 3, kIntLine, -1); },
       [] { return lgGpioRead(kChip, kIntLine); }, 1},
      {"alert: edge flags are line flags, 4 is active low",
       [] { lgGpioClaimAlert(kChip, 0, LG_SET_ACTIVE_LOW, kIntLine, -1); },
       [] { return lgGpioRead(kChip, kIntLine); }, 0},
      {"claim output: level 2 is high", [] { lgGpioClaimOutput(kChip, 0, kLine, 2); },
       [] { return lgGpioRead(kChip, kLine); }, 1},
      {"claim output: level -1 is high", [] { lgGpioClaimOutput(kChip, 0, kLine, -1); },
       [] { return lgGpioRead(kChip, kLine); }, 1},
      {"write 0 on an output", [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioWrite(kChip, kLine, 0) * 10 + lgGpioRead(kChip, kLine); }, 0},
      {"write 1 on an output", [] { lgGpioClaimOutput(kChip, 0, kLine, 0); },
       [] { return lgGpioWrite(kChip, kLine, 1) * 10 + lgGpioRead(kChip, kLine); }, 1},
      {"write 2 is high", [] { lgGpioClaimOutput(kChip, 0, kLine, 0); },
       [] { return lgGpioWrite(kChip, kLine, 2) * 10 + lgGpioRead(kChip, kLine); }, 1},
      {"write -1 is high", [] { lgGpioClaimOutput(kChip, 0, kLine, 0); },
       [] { return lgGpioWrite(kChip, kLine, -1) * 10 + lgGpioRead(kChip, kLine); }, 1},
      {"write on an input claims it as an output", [] { lgGpioClaimInput(kChip, 0, kIntLine); },
       [] { return lgGpioWrite(kChip, kIntLine, 0) * 10 + lgGpioRead(kChip, kIntLine); }, 0},
      {"write on an alert line claims it as an output",
       [] { lgGpioClaimAlert(kChip, 0, 3, kIntLine, -1); },
       [] { return lgGpioWrite(kChip, kIntLine, 0) * 10 + lgGpioRead(kChip, kIntLine); }, 0},
      {"write on an unclaimed line claims it as an output", kNothing,
       [] { return lgGpioWrite(kChip, kLine, 1) * 10 + lgGpioFree(kChip, kLine); }, 0},
      {"write: active low output", [] { lgGpioClaimOutput(kChip, LG_SET_ACTIVE_LOW, kLine, 0); },
       [] { return lgGpioRead(kChip, kLine); }, 0},
      {"free: an unclaimed line", kNothing, [] { return lgGpioFree(kChip, kLine); },
       LG_GPIO_NOT_ALLOCATED},
      {"free: twice", [] { lgGpioClaimInput(kChip, 0, kLine); },
       [] { return lgGpioFree(kChip, kLine) * 100 + lgGpioFree(kChip, kLine); },
       LG_GPIO_NOT_ALLOCATED},
      {"free: line 54 (the board's clear answer)", kNothing, [] { return lgGpioFree(kChip, 54); },
       LG_BAD_GPIO_NUMBER},
      {"read on an I2C handle", kNothing, [] { return lgGpioRead(kI2c, kLine); }, LG_BAD_HANDLE},

      // ---- debounce, watchdog and a line's own alerts function: the time
      // first, then the handle, then the line; any line, claimed or not ----
      {"debounce: 0 and 5 s are in range, on an unclaimed line", kNothing,
       [] {
         // Both ends of the range go into one answer: 0 * 10 + 0 = 0, which is LG_OKAY. A refusal
         // is negative and neither call gives a positive number, so a failure at one end cannot be
         // cancelled by the other. The next row goes one microsecond past the upper end.
         return lgGpioSetDebounce(kChip, kLine, 0) * 10 +
                lgGpioSetDebounce(kChip, kLine, LG_MAX_MICS_DEBOUNCE);
       },
       LG_OKAY},
      {"debounce: past 5 s", kNothing,
       [] { return lgGpioSetDebounce(kChip, kLine, LG_MAX_MICS_DEBOUNCE + 1); },
       LG_BAD_DEBOUNCE_MICS},
      {"debounce: the time is checked before the handle", kNothing,
       [] { return lgGpioSetDebounce(77, kLine, -1); }, LG_BAD_DEBOUNCE_MICS},
      {"debounce: an I2C handle", kNothing, [] { return lgGpioSetDebounce(kI2c, kLine, 10); },
       LG_BAD_HANDLE},
      {"debounce: line 54", kNothing, [] { return lgGpioSetDebounce(kChip, 54, 10); },
       LG_BAD_GPIO_NUMBER},
      {"debounce: line -1", kNothing, [] { return lgGpioSetDebounce(kChip, -1, 10); },
       LG_BAD_GPIO_NUMBER},
      {"watchdog: 0 and 300 s are in range, on an output",
       [] { lgGpioClaimOutput(kChip, 0, kLine, 0); },
       [] {
         // Both ends again, 0 * 10 + 0 = 0. The set-up made the line an output, so the row also
         // shows that the watchdog setting is taken on a line that is not claimed for alerts.
         return lgGpioSetWatchdog(kChip, kLine, 0) * 10 +
                lgGpioSetWatchdog(kChip, kLine, LG_MAX_MICS_WATCHDOG);
       },
       LG_OKAY},
      {"watchdog: below 0, before the handle", kNothing,
       [] { return lgGpioSetWatchdog(77, kLine, -1); }, LG_BAD_WATCHDOG_MICS},
      {"watchdog: past 300 s", kNothing,
       [] { return lgGpioSetWatchdog(kChip, kLine, LG_MAX_MICS_WATCHDOG + 1); },
       LG_BAD_WATCHDOG_MICS},
      {"watchdog: no handle", kNothing, [] { return lgGpioSetWatchdog(77, kLine, 10); },
       LG_BAD_HANDLE},
      {"watchdog: line 54", kNothing, [] { return lgGpioSetWatchdog(kChip, 54, 10); },
       LG_BAD_GPIO_NUMBER},
      {"alerts function: a null function and data are taken (lgpio checks neither)", kNothing,
       [] { return lgGpioSetAlertsFunc(kChip, kLine, nullptr, nullptr); }, LG_OKAY},
      {"alerts function: an SPI handle", kNothing,
       [] { return lgGpioSetAlertsFunc(kSpi, kLine, &Capture::callback, nullptr); }, LG_BAD_HANDLE},
      {"alerts function: line 54", kNothing,
       [] { return lgGpioSetAlertsFunc(kChip, 54, &Capture::callback, nullptr); },
       LG_BAD_GPIO_NUMBER},
  });
}

}  // namespace
}  // namespace conformance
