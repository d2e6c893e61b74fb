// The CAT9555 (the 9555 register layout) at the register and pin level.
// It knows nothing of buses or GPIO: the board feeds it the levels at its
// pins and carries its register transfers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

// What answers at the expander's address: a 9555, or a part of another
// family with the same register numbers that a board sold under the same
// name may carry. no_inversion keeps register 4 but its input registers do
// not invert (an MCP23017, whose register 4 enables interrupts);
// no_polarity keeps nothing written to registers 4 and 5.
enum class Part { cat9555, no_inversion, no_polarity };

class Expander {
 public:
  static constexpr uint8_t kRegisterCount = 8;

  explicit Expander(Part part = Part::cat9555) : part_(part) {}

  // One byte-data transfer. A register number beyond 7 is not a command of
  // this part: it is refused (no acknowledge), so a program that relies on
  // one fails here as it could on the bench.
  std::optional<uint8_t> read(uint8_t reg);
  bool write(uint8_t reg, uint8_t value);
  // A receive byte: a read with no command byte, of the register the last
  // command named (input port 0 from power-on); the command then moves to
  // the other register of its pair, as a second byte of a read would.
  std::optional<uint8_t> receive();
  // A send byte: the command byte alone, which names the register a receive
  // byte then reads. A number beyond 7 is refused, as in a transfer.
  bool command(uint8_t reg);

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
  uint8_t command_ = 0;
  Part part_;
};

}  // namespace sim
