// What the board tells of a line's transmit queue.
#include "sim/board/board.h"

namespace sim {

int Board::tx_room(int handle, int gpio) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* entry = chip_handle(handle);
  if (entry == nullptr) return LG_BAD_HANDLE;
  GpioChip& chip = chip_of(*entry);
  if (gpio < 0 || gpio >= chip.lines()) return LG_BAD_GPIO_NUMBER;
  return chip.tx_room(gpio, clock_.now());
}

}  // namespace sim
