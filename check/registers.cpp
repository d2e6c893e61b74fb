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
  return Noted(lgI2cWriteByteData(I2C_handle, reg, value)) == 0;
}

bool Reg_lost() { return lost_error != 0; }
int Reg_lost_error() { return lost_error; }

int Reg_restore(int* failed_reg) {
  // Outputs 2/3, polarity 4/5, configuration 6/7: in register order. A
  // register that fails is tried again, for an expander that comes back
  // after a loose wire or a brown-out; the others go on.
  bool pending[kRegisters] = {};
  for (int reg = 0; reg < kRegisters; ++reg) pending[reg] = saved[reg];
  int error = 0;
  for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
    if (attempt > 0) lguSleep(kRestorePause);
    error = 0;
    for (int reg = 0; reg < kRegisters; ++reg) {
      if (!pending[reg]) continue;
      const int result = lgI2cWriteByteData(I2C_handle, reg, found[reg]);
      if (result == 0) {
        pending[reg] = false;
      } else if (error == 0) {
        error = result;
        *failed_reg = reg;
      }
    }
    if (error == 0) return 0;
  }
  return error;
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
