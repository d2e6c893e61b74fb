// lgpio's SPI calls past the open and the write of api.cpp. Every SPI
// device of the board echoes: what goes out on MOSI comes back on MISO in
// the same transfer, so a read (which sends zeros) reads zeros. The board
// checks each transfer as it checks a write.
#include <lgpio.h>

#include <cstring>
#include <memory>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::pointer;
using sim::api::shown_bytes;
using sim::api::traced;

// The board's answer for a transfer of count bytes: count, or lgpio's code.
int transfer(sim::Board& board, int handle, const char* tx, char* rx, int count) {
  const int result = board.spi_write(handle, tx, count);
  if (result <= 0) return result;
  // The kernel refuses a transfer into a bad address (EFAULT).
  if (rx == nullptr) return LG_SPI_XFER_FAILED;
  std::memmove(rx, tx, static_cast<size_t>(result));
  return result;
}

}  // namespace

extern "C" {

int lgSpiClose(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->spi_close(handle);
  traced(*board, "lgSpiClose(%d) = %d", handle, result);
  return result;
}

int lgSpiRead(int handle, char* rxBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  static const char kZeros[sim::Board::kLongestSpiWrite] = {};
  const int result = transfer(*board, handle, kZeros, rxBuf, count);
  traced(*board, "lgSpiRead(%d, %s, %d) = %d%s", handle, pointer(rxBuf), count, result,
         shown_bytes(rxBuf, result).text);
  return result;
}

int lgSpiXfer(int handle, const char* txBuf, char* rxBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = transfer(*board, handle, txBuf, rxBuf, count);
  traced(*board, "lgSpiXfer(%d, %s, %s, %d) = %d%s", handle, pointer(txBuf), pointer(rxBuf), count,
         result, shown_bytes(rxBuf, result).text);
  return result;
}

}  // extern "C"
