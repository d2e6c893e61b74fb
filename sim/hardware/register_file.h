// A plain register-file device on the I2C bus, as the kernel's i2c-stub
// is: 256 byte registers, all 0 at power-on; a byte read or written at the
// register the command byte names. A transfer of several bytes goes on to
// the next register (after 0xff, 0x00). It stands in for another program's
// sensor or EEPROM; it has no pins and no INT.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

class RegisterFile {
 public:
  uint8_t read(uint8_t reg) const { return registers_[reg]; }
  void write(uint8_t reg, uint8_t value) { registers_[reg] = value; }

 private:
  std::array<uint8_t, 256> registers_{};
};

}  // namespace sim
