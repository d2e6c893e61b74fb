// The board's SPI calls past the open and the write of board.cpp.
#include "sim/board/board.h"

namespace sim {

int Board::spi_close(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (handles_.find(handle, HandleKind::spi) == nullptr) return LG_BAD_HANDLE;
  handles_.close(handle);
  return LG_OKAY;
}

}  // namespace sim
