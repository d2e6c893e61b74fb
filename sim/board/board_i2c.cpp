// What the board tells of an I2C handle without data: a quick command,
// and the device behind the handle without a transfer.
#include "sim/board/board.h"

namespace sim {

int Board::i2c_quick(int handle, int bit, int address) {
  if (bit < 0 || bit > 1) return LG_BAD_I2C_PARAM;
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
  if (device == nullptr) return LG_BAD_HANDLE;
  const bool read = bit == 1;
  const bool acknowledged = wiring_.bus().quick(address < 0 ? device->unit : address, read);
  // Shown as a transfer of register 0 with no data.
  vcd_.transfer(clock_.now(), read ? Vcd::Direction::read : Vcd::Direction::write, 0,
                acknowledged ? std::optional<uint8_t>(0) : std::nullopt);
  return acknowledged ? LG_OKAY : LG_I2C_WRITE_FAILED;
}

Board::I2cTarget Board::i2c_target(int handle, int address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
  if (device == nullptr) return {LG_BAD_HANDLE, false, false};
  const int at = address < 0 ? device->unit : address;
  I2cBus& bus = wiring_.bus();
  return {at, bus.answering(at), bus.pairs_registers(at)};
}

}  // namespace sim
