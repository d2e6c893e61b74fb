// What the board tells of an I2C handle without a transfer.
#include "board.h"

namespace sim {

int Board::i2c_device(int handle, bool& answering) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
  if (device == nullptr) return LG_BAD_HANDLE;
  answering = wiring_.bus().answering(device->unit);
  return device->unit;
}

}  // namespace sim
