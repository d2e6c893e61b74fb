// lgpio's answers for reads, writes and frees on every kind of line, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <vector>

#include "tests/sim/conformance.h"

namespace conformance {
namespace {

TEST(GpioConformance, EachCallAnswersAsLgpio) {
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
  });
}

}  // namespace
}  // namespace conformance
