#include "sim/hardware/expander.h"

namespace sim {

std::optional<uint8_t> Expander::read(uint8_t reg) {
  if (!powered_ || reg >= kRegisterCount) return std::nullopt;
  command_ = reg;
  const int port = reg & 1;
  // Reading an input register latches its port's pins, which ends that
  // port's interrupt. Output pins are shown too: the register reflects
  // every pin's level.
  if (reg < 2) latched_[port] = pins_[port];
  return peek(reg);
}

std::optional<uint8_t> Expander::receive() {
  if (!powered_) return std::nullopt;
  const uint8_t reg = command_;
  const std::optional<uint8_t> value = read(reg);
  command_ = static_cast<uint8_t>(reg ^ 1);
  return value;
}

bool Expander::command(uint8_t reg) {
  if (!powered_ || reg >= kRegisterCount) return false;
  command_ = reg;
  return true;
}

bool Expander::write(uint8_t reg, uint8_t value) {
  if (!powered_ || reg >= kRegisterCount) return false;
  command_ = reg;
  const int port = reg & 1;
  switch (reg >> 1) {
    case 0:
      break;  // input registers ignore writes
    case 1:
      output_[port] = value;
      break;
    case 2:
      if (part_ != Part::no_polarity) polarity_[port] = value;
      break;
    default:
      config_[port] = value;
      break;
  }
  return true;
}

void Expander::set_power(bool on) {
  if (on == powered_) return;
  powered_ = on;
  if (!on) return;
  output_ = {0xff, 0xff};
  polarity_ = {0x00, 0x00};
  config_ = {0xff, 0xff};
  latched_ = pins_;
  command_ = 0;
}

bool Expander::int_asserted() const {
  if (!powered_) return false;
  for (int port = 0; port < 2; ++port) {
    // Pins configured as outputs never interrupt; an output turned into an
    // input interrupts at once if it differs from the latched level.
    if (((pins_[port] ^ latched_[port]) & config_[port]) != 0) return true;
  }
  return false;
}

uint8_t Expander::peek(uint8_t reg) const {
  const int port = reg & 1;
  switch ((reg & 7) >> 1) {
    case 0:
      if (part_ == Part::no_inversion) return pins_[port];
      return static_cast<uint8_t>(pins_[port] ^ polarity_[port]);
    case 1:
      return output_[port];  // the flip-flop, not the pin
    case 2:
      return polarity_[port];
    default:
      return config_[port];
  }
}

}  // namespace sim
