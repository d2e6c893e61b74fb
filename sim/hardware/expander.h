// The CAT9555 (the 9555 register layout) at the register and pin level.
// It knows nothing of buses or GPIO: the board feeds it the levels at its
// pins and carries its register transfers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

class Expander {
 public:
  static constexpr uint8_t kRegisterCount = 8;

  // One byte-data transfer. A register number beyond 7 is not a command of
  // this part: it is refused (no acknowledge), so a program that relies on
  // one fails here as it could on the bench.
  std::optional<uint8_t> read(uint8_t reg);
  bool write(uint8_t reg, uint8_t value);

  // The pins: which ones the expander drives (configured as outputs) and
  // at what level; the board resolves the wiring and hands back the levels.
  uint8_t output_mask(int port) const {
    return powered_ ? static_cast<uint8_t>(~config_[port]) : 0;
  }
  uint8_t output_levels(int port) const { return output_[port]; }
  void set_pins(int port, uint8_t levels) { pins_[port] = levels; }
  uint8_t pins(int port) const { return pins_[port]; }

  // Without supply the part answers no transfer, drives no pin and lets
  // INT go. When the supply returns, it starts from its power-on registers
  // and latches the pins as they are.
  void set_power(bool on);
  bool powered() const { return powered_; }

  // INT is asserted while an input pin differs from its level at the last
  // read of its port's input register; each port counts on its own.
  bool int_asserted() const;

  // A register as the part holds it, without a read's side effect (a read
  // of an input register latches its port): what a read of registers 2..7
  // gives, and what the tests' back door lgpio_sim::expander_register
  // shows.
  uint8_t peek(uint8_t reg) const;

 private:
  // Power-on state: outputs high, no inversion, every pin an input; the
  // weak pull-ups hold undriven pins high, and that is what is latched.
  std::array<uint8_t, 2> output_{0xff, 0xff};
  std::array<uint8_t, 2> polarity_{0x00, 0x00};
  std::array<uint8_t, 2> config_{0xff, 0xff};
  std::array<uint8_t, 2> pins_{0xff, 0xff};
  std::array<uint8_t, 2> latched_{0xff, 0xff};
  bool powered_ = true;
};

}  // namespace sim
