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
// The cat9555 service runs (GPIO 4 held by lgpio, or systemd says so):
// the check writes nothing.
extern bool Service_running;
// The burst of reads lost some: the check writes nothing on such a bus.
extern bool Bus_noisy;
// The part at 0x27 is not a 9555-type expander: nothing more is written.
extern bool Not_9555;
// This board's model, as /proc/cpuinfo names it, and whether it is a Pi 5.
extern char Board_model[128];
extern bool Board_pi5;

constexpr int32_t kI2cBus = 1;
constexpr int32_t kIntPin = 4;
constexpr uint8_t kAddress = 0x27;

void Check_chip();
void Check_gpio4();
void Check_bus();
void Check_expander();
// A burst of reads of input port 0: how many fail, and the bus's clock.
void Check_bus_quality();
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
// the bus; stopped_by: the signal that stopped the run (0: none). Returns
// the signal that stopped the run, one that came during the last step or
// the restore included.
int Check_restore(int stopped_by);
// Why a step that would write is skipped, into the line: the service runs,
// the bus loses transfers or the part is not a 9555; false when it may
// write.
bool Writes_barred(const char* what);
// The dtoverlay= line that takes GPIO 4 on this board, as "; line 3 of
// /boot/firmware/config.txt (dtoverlay=i2c3) takes GPIO 4 on this model:
// remove it, or move it off GPIO 4, and reboot", or an empty string.
void Gpio4_overlay_text(char* text, int size);

// The level GPIO 4 reads after INT has had a moment to move (1 ms), or
// lgpio's error.
int Read_int_line();
