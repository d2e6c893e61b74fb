// The program's own state, which lives as long as the test process does:
// each test sets up what it relies on, whatever an earlier test left.
#pragma once

#include <gtest/gtest.h>
#include <lgpio_sim.h>

#include "src/cat9555.h"
#include "src/lgpio.h"

namespace program_state {

// The program sees the bus answer, as a transfer that works after a run of
// failed ones shows it (it writes the set-up again and says so): an earlier
// test that left the bus failing, as the program knows it, leaves nothing
// for the next. Then the board is reset for the test's scenario.
inline void bus_answers(const std::string& scenario) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  LG_I2C_Init(0x27);
  testing::internal::CaptureStderr();
  Read_reg(0);
  testing::internal::GetCapturedStderr();
  lgpio_sim::reset({.scenario = scenario});
}

}  // namespace program_state
