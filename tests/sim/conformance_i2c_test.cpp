// lgpio's answers for I2C: opens, register reads and writes, the expander strapped for another address or without supply, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <vector>

#include "tests/sim/conformance.h"

namespace conformance {
namespace {

TEST(I2cConformance, EachCallAnswersAsLgpio) {
  check(std::vector<Row>{
      // ---- the expander strapped for another address (`address 0x20`):
      // the open binds any address without a transfer, the first transfer
      // shows who answers ----
      {"address 0x20: nothing answers at 0x27 (no acknowledge)", kNothing,
       [] { return lgI2cReadByteData(kI2c, 0); }, LG_I2C_READ_FAILED, "", "address 0x20\n"},
      {"address 0x20: a write to 0x27 fails", kNothing,
       [] { return lgI2cWriteByteData(kI2c, 2, 0); }, LG_I2C_WRITE_FAILED, "", "address 0x20\n"},
      {"address 0x20: the expander answers there (its power-on configuration)", kNothing,
       [] { return lgI2cReadByteData(kAbsent, 6); }, 0xff, "", "address 0x20\n"},

      // ---- I2C ----
      {"I2C open: the lowest free handle", kNothing, [] { return lgI2cOpen(1, 0x27, 0); },
       kNextFree},
      {"I2C open: address 0x80", kNothing, [] { return lgI2cOpen(1, 0x80, 0); }, LG_BAD_I2C_ADDR},
      {"I2C open: address -1", kNothing, [] { return lgI2cOpen(1, -1, 0); }, LG_BAD_I2C_ADDR},
      {"I2C open: the address before the flags", kNothing, [] { return lgI2cOpen(1, 0x80, 1); },
       LG_BAD_I2C_ADDR},
      {"I2C open: any flags", kNothing, [] { return lgI2cOpen(1, 0x27, 4); }, LG_BAD_I2C_FLAGS},
      {"I2C open: the flags before the bus", kNothing, [] { return lgI2cOpen(7, 0x27, 1); },
       LG_BAD_I2C_FLAGS},
      {"I2C open: a missing /dev/i2c-N", kNothing, [] { return lgI2cOpen(0, 0x27, 0); },
       LG_BAD_I2C_BUS},
      {"I2C open: a negative bus", kNothing, [] { return lgI2cOpen(-1, 0x27, 0); }, LG_BAD_I2C_BUS},
      {"I2C read: a register", kNothing, [] { return lgI2cReadByteData(kI2c, 6); }, 0xff},
      {"I2C read: register 256", kNothing, [] { return lgI2cReadByteData(kI2c, 256); },
       LG_BAD_I2C_PARAM},
      {"I2C read: the register before the handle", kNothing,
       [] { return lgI2cReadByteData(-3, -1); }, LG_BAD_I2C_PARAM},
      {"I2C read: a closed handle", [] { lgI2cClose(kI2c); },
       [] { return lgI2cReadByteData(kI2c, 0); }, LG_BAD_HANDLE},
      {"I2C read: no device answers", kNothing, [] { return lgI2cReadByteData(kAbsent, 0); },
       LG_I2C_READ_FAILED},
      {"I2C write: a register", kNothing, [] { return lgI2cWriteByteData(kI2c, 2, 0x5a); },
       LG_OKAY},
      {"I2C write: value 256", kNothing, [] { return lgI2cWriteByteData(kI2c, 2, 256); },
       LG_BAD_I2C_PARAM},
      {"I2C write: value -1 before the handle", kNothing,
       [] { return lgI2cWriteByteData(99, 2, -1); }, LG_BAD_I2C_PARAM},
      {"I2C write: register -1", kNothing, [] { return lgI2cWriteByteData(kI2c, -1, 0); },
       LG_BAD_I2C_PARAM},
      {"I2C write: a chip handle", kNothing, [] { return lgI2cWriteByteData(kChip, 2, 0); },
       LG_BAD_HANDLE},
      {"I2C write: no device answers", kNothing, [] { return lgI2cWriteByteData(kAbsent, 2, 0); },
       LG_I2C_WRITE_FAILED},
      // An expander without supply acknowledges nothing: the kernel's
      // SMBus transfer fails, and lgpio turns any failure of it into its
      // read or write failure (lgI2C.c).
      {"I2C read: the expander without supply", kNothing,
       [] {
         lguSleep(0.2);
         return lgI2cReadByteData(kI2c, 0);
       },
       LG_I2C_READ_FAILED, "at 0.1 power off\n"},
      {"I2C write: the expander without supply", kNothing,
       [] {
         lguSleep(0.2);
         return lgI2cWriteByteData(kI2c, 6, 0);
       },
       LG_I2C_WRITE_FAILED, "at 0.1 power off\n"},
      {"I2C read: the expander's supply back, its power-on configuration", kNothing,
       [] {
         lgI2cWriteByteData(kI2c, 6, 0);
         lguSleep(0.3);
         return lgI2cReadByteData(kI2c, 6);
       },
       0xff, "at 0.1 power off\nat 0.2 power on\n"},
      {"I2C close", kNothing, [] { return lgI2cClose(kI2c); }, LG_OKAY},
      {"I2C close: twice", [] { lgI2cClose(kI2c); }, [] { return lgI2cClose(kI2c); },
       LG_BAD_HANDLE},
  });
}

}  // namespace
}  // namespace conformance
