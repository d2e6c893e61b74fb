// What the board tells of an I2C handle without a transfer.
#include "sim/board/board.h"

namespace sim {

Board::I2cTarget Board::i2c_target(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
  if (device == nullptr) return {LG_BAD_HANDLE, false, false};
  I2cBus& bus = wiring_.bus();
  return {device->unit, bus.answering(device->unit), bus.pairs_registers(device->unit)};
}

}  // namespace sim
