#include "check/registers.h"

#include <lgpio.h>

#include <cstdio>

#include "check/check.h"

namespace {

constexpr int kRegisters = 8;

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
  // failure does not stop the others.
  int first_error = 0;
  for (int reg = 0; reg < kRegisters; ++reg) {
    if (!saved[reg]) continue;
    const int result = lgI2cWriteByteData(I2C_handle, reg, found[reg]);
    if (result < 0 && first_error == 0) {
      first_error = result;
      *failed_reg = reg;
    }
  }
  return first_error;
}

bool Reg_written(char* text, int size) {
  int regs[kRegisters];
  int count = 0;
  for (int reg = 0; reg < kRegisters; ++reg) {
    if (saved[reg]) regs[count++] = reg;
  }
  if (count == 0) return false;
  int used = 0;
  for (int i = 0; i < count && used < size; ++i) {
    const char* joint = i == 0 ? "" : (i == count - 1 ? " and " : ", ");
    used += snprintf(text + used, static_cast<size_t>(size - used), "%s%d", joint, regs[i]);
  }
  return true;
}
