#include "check/registers.h"

#include <lgpio.h>

#include <cstdio>

#include "check/check.h"
#include "check/report.h"

namespace {

constexpr int kRegisters = 8;
// A failed restore is tried again for two seconds.
constexpr int kRestoreAttempts = 41;
constexpr double kRestorePause = 0.05;

bool saved[kRegisters] = {};
uint8_t found[kRegisters] = {};
// What the check last wrote to each register, -1 where a write failed
// (the part may hold either value).
int written[kRegisters] = {};
int lost_error = 0;

int Noted(int result) {
  if (result < 0 && lost_error == 0) lost_error = result;
  return result;
}

}  // namespace

int Reg_read(uint8_t reg) { return Noted(lgI2cReadByteData(I2C_handle, reg)); }

bool Reg_write(uint8_t reg, uint8_t value) {
  if (!saved[reg]) {
    const int now = Reg_read(reg);
    if (now < 0) return false;
    found[reg] = static_cast<uint8_t>(now);
    saved[reg] = true;
  }
  const bool done = Noted(lgI2cWriteByteData(I2C_handle, reg, value)) == 0;
  written[reg] = done ? value : -1;
  return done;
}

bool Reg_lost() { return lost_error != 0; }
int Reg_lost_error() { return lost_error; }

int Reg_restore(int* failed_reg) {
  // First every pin the check made an output an input again (configuration
  // 0xff), then outputs 2/3 and polarity 4/5, then the configuration as
  // found: a pin that was an input is never driven on the way, and one
  // that was an output drives its old level from the moment it drives. A
  // write that fails is tried again, for an expander that comes back after
  // a loose wire or a brown-out, before the next: the order holds.
  struct Write {
    uint8_t reg;
    uint8_t value;
  };
  Write writes[kRegisters + 2] = {};
  int count = 0;
  constexpr uint8_t kConfigs[] = {kConfigPort0, kConfigPort1};
  for (const uint8_t reg : kConfigs) {
    if (saved[reg] && written[reg] != 0xff) writes[count++] = {reg, 0xff};
  }
  for (int reg = kOutputPort0; reg < kRegisters; ++reg) {
    if (saved[reg]) writes[count++] = {static_cast<uint8_t>(reg), found[reg]};
  }
  int attempts = 0;
  for (int i = 0; i < count;) {
    const int result = lgI2cWriteByteData(I2C_handle, writes[i].reg, writes[i].value);
    if (result == 0) {
      ++i;
      continue;
    }
    if (++attempts >= kRestoreAttempts) {
      *failed_reg = writes[i].reg;
      return result;
    }
    lguSleep(kRestorePause);
  }
  return 0;
}

bool Reg_written(char* text, int size) {
  static const char* const kNumbers[kRegisters] = {"0", "1", "2", "3", "4", "5", "6", "7"};
  const char* written[kRegisters] = {};
  int count = 0;
  for (int reg = 0; reg < kRegisters; ++reg) {
    if (saved[reg]) written[count++] = kNumbers[reg];
  }
  if (count == 0) return false;
  const int used =
      snprintf(text, static_cast<size_t>(size), "%s", count == 1 ? "register " : "registers ");
  Report_join(written, count, text + used, size - used);
  return true;
}
