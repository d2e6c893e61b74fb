/*
 * Carries single transfers to the device at an address and makes some of them fail on request. A
 * transfer first passes take_failure, then goes to a register file or an answering expander, and
 * its outcome is noted in traffic_, without a value when it failed. The failure counts and rates
 * belong to the bus, not to an address, so a transfer to an empty address uses up a counted
 * failure too.
 */
#include "sim/hardware/i2c_bus.h"

namespace sim {

// Looks only among the expanders: an unknown address, or one with just a register file, is left as
// it is.
void I2cBus::set_answering(int address, bool answering) {
  auto it = devices_.find(address);
  if (it != devices_.end()) it->second.answering = answering;
}

// A new count replaces what was left of the old one, so 0 cancels the failures still pending for
// that kind.
void I2cBus::fail_next(int count, TransferKind kind) {
  switch (kind) {
    case TransferKind::any:
      fail_any_ = count;
      break;
    case TransferKind::reads:
      fail_reads_ = count;
      break;
    case TransferKind::writes:
      fail_writes_ = count;
      break;
  }
}

// Each test rules out only the opposite kind, so any sets both rates, while reads or writes leaves
// the other rate as it was.
void I2cBus::fail_at_rate(double p, TransferKind kind) {
  if (kind != TransferKind::writes) read_rate_ = p;
  if (kind != TransferKind::reads) write_rate_ = p;
}

// Callers pass reads or writes; any would be taken as writes here. The kind's own count is spent
// before the shared one: with fail_reads_ 1 and fail_any_ 1, two reads fail, but a write between
// them takes the shared failure and the second read goes on to the rate. A counted failure returns
// before the draw, so it leaves the random sequence where it was.
bool I2cBus::take_failure(TransferKind kind) {
  int& own = kind == TransferKind::reads ? fail_reads_ : fail_writes_;
  if (own > 0) {
    --own;
    return true;
  }
  if (fail_any_ > 0) {
    --fail_any_;
    return true;
  }
  // A draw only while a rate is set: a run without one takes none.
  const double rate = kind == TransferKind::reads ? read_rate_ : write_rate_;
  return rate > 0 && random_.chance(rate);
}

Expander* I2cBus::answering_device(int address) {
  auto it = devices_.find(address);
  if (it == devices_.end() || !it->second.answering) return nullptr;
  return it->second.expander;
}

bool I2cBus::answering(int address) const {
  auto it = devices_.find(address);
  return (it != devices_.end() && it->second.answering) || register_files_.count(address) != 0;
}

std::optional<uint8_t> I2cBus::read_byte_data(int address, uint8_t reg) {
  const std::optional<uint8_t> value = read_on_wire(address, reg);
  traffic_.note(LastTransfer::Kind::read, reg, value);
  return value;
}

bool I2cBus::write_byte_data(int address, uint8_t reg, uint8_t value) {
  const bool written = write_on_wire(address, reg, value);
  traffic_.note(LastTransfer::Kind::write, reg,
                written ? std::optional<uint8_t>(value) : std::nullopt);
  return written;
}

bool I2cBus::quick(int address, bool read) {
  bool acknowledged = false;
  if (!take_failure(read ? TransferKind::reads : TransferKind::writes)) {
    const Expander* device = answering_device(address);
    acknowledged = register_files_.count(address) != 0 || (device != nullptr && device->powered());
  }
  // No register and no data: shown as register 0, value 0.
  traffic_.note(read ? LastTransfer::Kind::read : LastTransfer::Kind::write, 0,
                acknowledged ? std::optional<uint8_t>(0) : std::nullopt);
  return acknowledged;
}

std::optional<uint8_t> I2cBus::receive_byte(int address) {
  std::optional<uint8_t> value;
  if (!take_failure(TransferKind::reads)) {
    if (auto file = register_files_.find(address); file != register_files_.end()) {
      value = file->second->receive();
    } else if (Expander* device = answering_device(address); device != nullptr) {
      value = device->receive();
    }
  }
  // The traffic names a register; a receive byte names none, and shows as
  // register 0.
  traffic_.note(LastTransfer::Kind::read, 0, value);
  return value;
}

bool I2cBus::send_byte(int address, uint8_t value) {
  bool sent = false;
  if (!take_failure(TransferKind::writes)) {
    if (auto file = register_files_.find(address); file != register_files_.end()) {
      file->second->command(value);
      sent = true;
    } else if (Expander* device = answering_device(address); device != nullptr) {
      sent = device->command(value);
    }
  }
  traffic_.note(LastTransfer::Kind::write, value,
                sent ? std::optional<uint8_t>(value) : std::nullopt);
  return sent;
}

std::optional<uint8_t> I2cBus::read_on_wire(int address, uint8_t reg) {
  // An injected failure happens on the wire, before the device sees the
  // transfer, so it has no side effect on the device.
  if (take_failure(TransferKind::reads)) return std::nullopt;
  // A register file comes before an expander attached at the same address.
  if (auto file = register_files_.find(address); file != register_files_.end()) {
    return file->second->read(reg);
  }
  Expander* device = answering_device(address);
  if (device == nullptr) return std::nullopt;
  return device->read(reg);
}

bool I2cBus::write_on_wire(int address, uint8_t reg, uint8_t value) {
  if (take_failure(TransferKind::writes)) return false;
  if (auto file = register_files_.find(address); file != register_files_.end()) {
    file->second->write(reg, value);
    return true;
  }
  Expander* device = answering_device(address);
  // An expander can still refuse the write, unlike a register file, whose write counts as done.
  return device != nullptr && device->write(reg, value);
}

}  // namespace sim
