// The expander's registers as the check uses them: each register is read
// before the check first writes it, so that the restore can write back
// what was found. A transfer that fails means the expander stopped
// answering: every step after it is skipped.
#pragma once

#include <cstdint>

constexpr uint8_t kInputPort0 = 0;
constexpr uint8_t kInputPort1 = 1;
constexpr uint8_t kOutputPort0 = 2;
constexpr uint8_t kPolarityPort0 = 4;
constexpr uint8_t kConfigPort0 = 6;
constexpr uint8_t kConfigPort1 = 7;

// The register's value 0..255, or lgpio's error.
int Reg_read(uint8_t reg);
// Saves the register first, the first time; false when a transfer failed.
bool Reg_write(uint8_t reg, uint8_t value);

// Whether a transfer failed since the expander first answered, and
// lgpio's error of the first that did.
bool Reg_lost();
int Reg_lost_error();

// Writes back every register written: the configuration made all inputs
// first, then outputs, polarity and the configuration as found (so that no
// pin is driven that was not driven before, and one that was gets its
// level before it drives); a write that fails is tried again, for two
// seconds in all. Returns 0, or lgpio's error of the write that still
// failed, with its register in failed_reg.
int Reg_restore(int* failed_reg);
// The registers written, as "register 4" or "registers 2, 4 and 6" into
// text; false when none.
bool Reg_written(char* text, int size);
