// lgpio's plain I2C transfers on the board's bus (i2c_transfer.h): a
// device read and write (lgpio's read() and write() on the i2c-dev node),
// and combined transfers (I2C_RDWR) from lgI2cSegments and lgI2cZip, to
// any address on the bus, as lgI2C.c runs them.
#include <lgpio.h>

#include <algorithm>
#include <memory>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/i2c_transfer.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::pointer;
using sim::api::shown_bytes;
using sim::api::traced;
using sim::api::i2c::kLongestDevice;
using sim::api::i2c::kLongestKernelTransfer;
using sim::api::i2c::Message;

// read() and write() on the node: one message to the handle's address.
// i2c-dev moves at most 8192 bytes and returns that count, which lgpio
// takes for a failure (it asks for count).
int device_transfer(sim::Board& board, int handle, Message message, int failure) {
  const int address = board.i2c_target(handle).address;
  if (address < 0) return address;
  const int asked = message.length;
  message.address = address;
  message.length = std::min(asked, kLongestKernelTransfer);
  const int result = sim::api::i2c::run(board, handle, &message, 1);
  return result < 0 || asked > kLongestKernelTransfer ? failure : asked;
}

// lgpio's reading of a zip command's parameter: one byte, or two (low
// first) after LG_I2C_ESC; -1 past the end. A Pi's char is unsigned.
int parameter(const uint8_t* in, int& at, int count, bool& escape) {
  const int width = escape ? 2 : 1;
  escape = false;
  if (at > count - width) return -1;
  at += width;
  return width == 1 ? in[at - 1] : in[at - 2] | in[at - 1] << 8;
}

// lgpio's zip: commands gathered into messages, run 42 at a time and at
// the end (lgI2cZip in lgI2C.c); a bad command stops it before the
// messages it gathered since the last run are run.
int zip(sim::Board& board, int handle, const uint8_t* in, int in_count, uint8_t* out,
        int out_count) {
  Message messages[LG_I2C_RDRW_IOCTL_MAX_MSGS];
  int gathered = 0;
  int in_at = 0;
  int out_at = 0;
  int address = board.i2c_target(handle).address;
  bool escape = false;
  int status = 0;
  auto gather = [&](const Message& message) {
    messages[gathered++] = message;
    if (gathered < LG_I2C_RDRW_IOCTL_MAX_MSGS) return;
    status = std::min(sim::api::i2c::run(board, handle, messages, gathered), 0);
    gathered = 0;
  };
  while (status == 0 && in_at < in_count) {
    bool set_escape = false;
    switch (in[in_at++]) {
      case LG_I2C_END:
        status = 1;
        break;
      case LG_I2C_ADDR:
        address = parameter(in, in_at, in_count, escape);
        if (address < 0) status = LG_BAD_I2C_CMD;
        break;
      case LG_I2C_FLAGS:
        // Always two bytes. Of a message's flags the board runs only the
        // read bit, which the read and write commands set (see the docs).
        escape = true;
        if (parameter(in, in_at, in_count, escape) < 0) status = LG_BAD_I2C_CMD;
        break;
      case LG_I2C_ESC:
        set_escape = true;
        break;
      case LG_I2C_READ: {
        const int bytes = parameter(in, in_at, in_count, escape);
        // lgpio wants room past the bytes read: a read that fills the
        // buffer is refused.
        if (bytes < 0 || bytes + out_at >= out_count) {
          status = LG_BAD_I2C_RLEN;
        } else {
          gather({address, true, bytes, out + out_at, nullptr});
          out_at += bytes;
        }
        break;
      }
      case LG_I2C_WRITE: {
        const int bytes = parameter(in, in_at, in_count, escape);
        // Likewise a write's bytes may not end the commands.
        if (bytes < 0 || bytes + in_at >= in_count) {
          status = LG_BAD_I2C_WLEN;
        } else {
          gather({address, false, bytes, nullptr, in + in_at});
          in_at += bytes;
        }
        break;
      }
      default:
        status = LG_BAD_I2C_CMD;
    }
    escape = set_escape;
  }
  if (status >= 0 && gathered > 0) status = sim::api::i2c::run(board, handle, messages, gathered);
  return status >= 0 ? out_at : status;
}

}  // namespace

extern "C" {

// From the device's own pointer: the register the last command named on
// the expander (then the other of its pair, and so on), the next register
// on a register file.
int lgI2cReadDevice(int handle, char* rxBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (count >= 1 && count <= kLongestDevice) {
    result = rxBuf == nullptr
                 ? LG_BAD_POINTER
                 : device_transfer(*board, handle,
                                   {0, true, count, reinterpret_cast<uint8_t*>(rxBuf), nullptr},
                                   LG_I2C_READ_FAILED);
  }
  traced(*board, "lgI2cReadDevice(%d, %s, %d) = %d%s", handle, pointer(rxBuf), count, result,
         shown_bytes(rxBuf, result).text);
  return result;
}

// The first byte is the command byte; the rest are data from its register on.
int lgI2cWriteDevice(int handle, const char* txBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (count >= 1 && count <= kLongestDevice) {
    result =
        txBuf == nullptr
            ? LG_BAD_POINTER
            : device_transfer(*board, handle,
                              {0, false, count, nullptr, reinterpret_cast<const uint8_t*>(txBuf)},
                              LG_I2C_WRITE_FAILED);
    if (result > 0) result = LG_OKAY;
  }
  traced(*board, "lgI2cWriteDevice(%d, %s, %d) = %d%s", handle, pointer(txBuf), count, result,
         shown_bytes(result == LG_OKAY ? txBuf : nullptr, count).text);
  return result;
}

int lgI2cSegments(int handle, lgI2cMsg_t* segs, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_POINTER;
  if (segs != nullptr && count > LG_I2C_RDRW_IOCTL_MAX_MSGS) result = LG_TOO_MANY_SEGS;
  if (segs != nullptr && count <= LG_I2C_RDRW_IOCTL_MAX_MSGS) {
    result = board->i2c_target(handle).address;
    if (result >= 0) {
      Message messages[LG_I2C_RDRW_IOCTL_MAX_MSGS];
      for (int i = 0; i < count; ++i) {
        const bool read = (segs[i].flags & 1U) != 0;
        messages[i] = {segs[i].addr, read, segs[i].len, read ? segs[i].buf : nullptr,
                       read ? nullptr : segs[i].buf};
      }
      result = sim::api::i2c::run(*board, handle, messages, count);
    }
  }
  traced(*board, "lgI2cSegments(%d, %s, %d) = %d", handle, pointer(segs), count, result);
  return result;
}

int lgI2cZip(int handle, const char* txBuf, int txCount, char* rxBuf, int rxCount) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_POINTER;
  if (txBuf != nullptr && txCount >= 1 && (rxBuf != nullptr || rxCount == 0)) {
    result = board->i2c_target(handle).address;
    if (result >= 0) {
      result = zip(*board, handle, reinterpret_cast<const uint8_t*>(txBuf), txCount,
                   reinterpret_cast<uint8_t*>(rxBuf), rxCount);
    }
  }
  traced(*board, "lgI2cZip(%d, %s, %d, %s, %d) = %d%s", handle, pointer(txBuf), txCount,
         pointer(rxBuf), rxCount, result, shown_bytes(rxBuf, result).text);
  return result;
}

}  // extern "C"
