// cat9555-check: the bring-up check of a CAT9555 set-up. Each step checks
// one thing through lgpio, in order, and reports one line; a step that
// needs what an earlier one could not give is skipped.
#pragma once

#include <cstdint>

// What the steps found and hold: lgpio's handles (negative: not open) and
// whether the expander answers at 0x27 and GPIO 4 is ours.
extern int32_t Chip_handle;
extern int32_t I2C_handle;
extern bool Gpio4_claimed;
extern bool Expander_answers;
// GPIO 4 read high at rest: INT can be tested over the loopback.
extern bool Int_released;

constexpr int32_t kI2cBus = 1;
constexpr int32_t kIntPin = 4;
constexpr uint8_t kAddress = 0x27;

void Check_chip();
void Check_gpio4();
void Check_bus();
void Check_expander();
void Check_9555();
void Check_int_at_rest();
// Whether the expander answers and answered every transfer since; when
// not, a skip line for the step says why.
bool Expander_ready(const char* what);
// A failure line for the step: the expander stopped answering in it.
void Report_lost(const char* what);

// The loopback map, then INT on GPIO 4 over the first pin that follows.
void Check_loopback_and_int();
// Writes back every register written and lets go of GPIO 4, the chip and
// the bus.
void Check_restore();

// The level GPIO 4 reads after INT has had a moment to move (1 ms), or
// lgpio's error.
int Read_int_line();
