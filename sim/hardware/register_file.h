// A plain register-file device on the I2C bus, as the kernel's i2c-stub
// is: 256 byte registers, all 0 at power-on; a byte read or written at the
// register the command byte names. Like i2c-stub (and an EEPROM's address
// counter) it keeps a pointer: a command byte sets it, each byte read or
// written moves it on to the next register (after 0xff, 0x00), and a read
// with no command byte first (a receive byte, a plain device read) reads
// from it. A transfer of several bytes thus goes on to the next register.
// It knows nothing of SMBus block counts: a count byte is a byte like any
// other, stored at the register it falls on. It stands in for another
// program's sensor or EEPROM; it has no pins and no INT.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

class RegisterFile {
 public:
  // One byte-data transfer: the command byte names reg, and the pointer
  // goes on past it.
  uint8_t read(uint8_t reg) {
    pointer_ = static_cast<uint8_t>(reg + 1);
    return registers_[reg];
  }
  void write(uint8_t reg, uint8_t value) {
    registers_[reg] = value;
    pointer_ = static_cast<uint8_t>(reg + 1);
  }
  // A read with no command byte: the register at the pointer.
  uint8_t receive() { return registers_[pointer_++]; }
  // The command byte alone: it sets the pointer.
  void command(uint8_t reg) { pointer_ = reg; }

  // Before the run: a register's value, without a transfer.
  void preset(uint8_t reg, uint8_t value) { registers_[reg] = value; }
  uint8_t peek(uint8_t reg) const { return registers_[reg]; }

 private:
  std::array<uint8_t, 256> registers_{};
  uint8_t pointer_ = 0;
};

}  // namespace sim
