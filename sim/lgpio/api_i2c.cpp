// lgpio's I2C transfers past the byte-data read and write of api.cpp, on
// the board's bus. A command byte names a register, and the data that
// follow move on from it: between the two registers of a pair (0 and 1,
// 2 and 3, ...) on the expander, as the chip does; to the next register
// on a register file (register-file), as the kernel's i2c-stub does. Each
// data byte crosses the board's bus as one byte-data transfer of its
// register, so the trace, the waveforms and the bus's faults see every
// byte.
// The receive byte is api.cpp's, from the register the last command named.
// Not modelled: a raw device read with no command byte first, and SMBus block
// transfers and process calls, which the expander does not implement;
// they fail as a transfer the device does not acknowledge.
#include <lgpio.h>

#include <memory>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::pointer;
using sim::api::shown_bytes;
using sim::api::traced;

constexpr int kLongestBlock = 32;
constexpr int kLongestDevice = 1 << 16;

// The register after reg in a transfer of several bytes.
int next_register(const sim::Board::I2cTarget& target, int reg) {
  return target.paired ? reg ^ 1 : (reg + 1) & 0xff;
}

// A handle's check and its device's acknowledge, without data.
int addressed(sim::Board& board, int handle, int failure) {
  const sim::Board::I2cTarget target = board.i2c_target(handle);
  if (target.address < 0) return target.address;
  return target.answering ? LG_OKAY : failure;
}

int write_from(sim::Board& board, int handle, int reg, const char* data, int count) {
  const sim::Board::I2cTarget target = board.i2c_target(handle);
  if (target.address < 0) return target.address;
  for (int i = 0; i < count; ++i) {
    const int result = board.i2c_write(handle, reg, static_cast<unsigned char>(data[i]));
    if (result < 0) return result;
    reg = next_register(target, reg);
  }
  return LG_OKAY;
}

int read_into(sim::Board& board, int handle, int reg, char* data, int count) {
  const sim::Board::I2cTarget target = board.i2c_target(handle);
  if (target.address < 0) return target.address;
  for (int i = 0; i < count; ++i) {
    const int value = board.i2c_read(handle, reg);
    if (value < 0) return value;
    data[i] = static_cast<char>(value);
    reg = next_register(target, reg);
  }
  return count;
}

// The register a transfer of len bytes from reg leaves its device at.
int after(const sim::Board::I2cTarget& target, int reg, int len) {
  for (int i = 0; i < len; ++i) reg = next_register(target, reg);
  return reg;
}

// One segment of a combined transfer: a write names the register (and
// writes data after it), a read goes on from the register named last.
int segment(sim::Board& board, int handle, bool read, uint8_t* buf, int len, int& reg) {
  const sim::Board::I2cTarget target = board.i2c_target(handle);
  if (read) {
    if (reg < 0) return LG_I2C_READ_FAILED;
    const int result = read_into(board, handle, reg, reinterpret_cast<char*>(buf), len);
    if (result < 0) return result;
    reg = after(target, reg, len);
    return LG_OKAY;
  }
  if (len == 0) return addressed(board, handle, LG_I2C_WRITE_FAILED);
  const int result =
      write_from(board, handle, buf[0], reinterpret_cast<const char*>(buf + 1), len - 1);
  reg = after(target, buf[0], len - 1);
  return result;
}

// lgpio's zip commands, run as segments to the handle's device.
int zip(sim::Board& board, int handle, const uint8_t* tx, int tx_count, uint8_t* rx, int rx_count) {
  int reg = -1;
  int got = 0;
  bool escape = false;
  int i = 0;
  auto parameter = [&](int& p) {
    const int width = escape ? 2 : 1;
    escape = false;
    if (i + width > tx_count) return false;
    p = width == 2 ? tx[i] | tx[i + 1] << 8 : tx[i];
    i += width;
    return true;
  };
  while (i < tx_count) {
    const int command = tx[i++];
    int p = 0;
    switch (command) {
      case LG_I2C_END:
        return got;
      case LG_I2C_ESC:
        escape = true;
        break;
      case LG_I2C_ADDR: {
        if (!parameter(p)) return LG_BAD_I2C_CMD;
        if (p != board.i2c_target(handle).address) return LG_BAD_I2C_SEG;
        break;
      }
      case LG_I2C_FLAGS:
        if (i + 2 > tx_count) return LG_BAD_I2C_CMD;
        i += 2;
        break;
      case LG_I2C_READ:
        if (!parameter(p)) return LG_BAD_I2C_CMD;
        if (got + p > rx_count) return LG_BAD_I2C_RLEN;
        if (segment(board, handle, true, rx + got, p, reg) != LG_OKAY) return LG_BAD_I2C_SEG;
        got += p;
        break;
      case LG_I2C_WRITE: {
        if (!parameter(p)) return LG_BAD_I2C_CMD;
        if (i + p > tx_count) return LG_BAD_I2C_WLEN;
        uint8_t bytes[256 + 1] = {};
        if (p > static_cast<int>(sizeof bytes)) return LG_BAD_I2C_WLEN;
        for (int k = 0; k < p; ++k) bytes[k] = tx[i + k];
        i += p;
        if (segment(board, handle, false, bytes, p, reg) != LG_OKAY) return LG_BAD_I2C_SEG;
        break;
      }
      default:
        return LG_BAD_I2C_CMD;
    }
  }
  return got;
}

}  // namespace

extern "C" {

int lgI2cWriteQuick(int handle, int bitVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = (bitVal < 0 || bitVal > 1) ? LG_BAD_I2C_PARAM
                                                : addressed(*board, handle, LG_I2C_WRITE_FAILED);
  traced(*board, "lgI2cWriteQuick(%d, %d) = %d", handle, bitVal, result);
  return result;
}

int lgI2cWriteByte(int handle, int byteVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // A command byte alone: it names the register a receive byte reads.
  const int result = board->i2c_send(handle, byteVal);
  traced(*board, "lgI2cWriteByte(%d, %d) = %d", handle, byteVal, result);
  return result;
}

int lgI2cWriteWordData(int handle, int i2cReg, int wordVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (i2cReg >= 0 && i2cReg <= 0xff && wordVal >= 0 && wordVal <= 0xffff) {
    const char bytes[2] = {static_cast<char>(wordVal & 0xff), static_cast<char>(wordVal >> 8)};
    result = write_from(*board, handle, i2cReg, bytes, 2);
  }
  traced(*board, "lgI2cWriteWordData(%d, %d, %d) = %d", handle, i2cReg, wordVal, result);
  return result;
}

int lgI2cReadWordData(int handle, int i2cReg) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (i2cReg >= 0 && i2cReg <= 0xff) {
    char bytes[2];
    result = read_into(*board, handle, i2cReg, bytes, 2);
    if (result >= 0) {
      result = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
    }
  }
  traced(*board, "lgI2cReadWordData(%d, %d) = %d", handle, i2cReg, result);
  return result;
}

int lgI2cProcessCall(int handle, int i2cReg, int wordVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (i2cReg >= 0 && i2cReg <= 0xff && wordVal >= 0 && wordVal <= 0xffff) {
    result = addressed(*board, handle, LG_I2C_READ_FAILED);
    if (result == LG_OKAY) result = LG_I2C_READ_FAILED;
  }
  traced(*board, "lgI2cProcessCall(%d, %d, %d) = %d", handle, i2cReg, wordVal, result);
  return result;
}

int lgI2cWriteBlockData(int handle, int i2cReg, const char* txBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (i2cReg >= 0 && i2cReg <= 0xff && count >= 1 && count <= kLongestBlock) {
    result = addressed(*board, handle, LG_I2C_WRITE_FAILED);
    if (result == LG_OKAY) result = LG_I2C_WRITE_FAILED;
  }
  traced(*board, "lgI2cWriteBlockData(%d, %d, %s, %d) = %d", handle, i2cReg, pointer(txBuf), count,
         result);
  return result;
}

int lgI2cReadBlockData(int handle, int i2cReg, char* rxBuf) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (i2cReg >= 0 && i2cReg <= 0xff) {
    result = addressed(*board, handle, LG_I2C_READ_FAILED);
    if (result == LG_OKAY) result = LG_I2C_READ_FAILED;
  }
  traced(*board, "lgI2cReadBlockData(%d, %d, %s) = %d", handle, i2cReg, pointer(rxBuf), result);
  return result;
}

int lgI2cBlockProcessCall(int handle, int i2cReg, char* ioBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (i2cReg >= 0 && i2cReg <= 0xff && count >= 1 && count <= kLongestBlock) {
    result = addressed(*board, handle, LG_I2C_READ_FAILED);
    if (result == LG_OKAY) result = LG_I2C_READ_FAILED;
  }
  traced(*board, "lgI2cBlockProcessCall(%d, %d, %s, %d) = %d", handle, i2cReg, pointer(ioBuf),
         count, result);
  return result;
}

int lgI2cReadI2CBlockData(int handle, int i2cReg, char* rxBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (i2cReg >= 0 && i2cReg <= 0xff && count >= 1 && count <= kLongestBlock) {
    result = rxBuf == nullptr ? LG_BAD_POINTER : read_into(*board, handle, i2cReg, rxBuf, count);
  }
  traced(*board, "lgI2cReadI2CBlockData(%d, %d, %s, %d) = %d%s", handle, i2cReg, pointer(rxBuf),
         count, result, shown_bytes(rxBuf, result).text);
  return result;
}

int lgI2cWriteI2CBlockData(int handle, int i2cReg, const char* txBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (i2cReg >= 0 && i2cReg <= 0xff && count >= 1 && count <= kLongestBlock) {
    result = txBuf == nullptr ? LG_BAD_POINTER : write_from(*board, handle, i2cReg, txBuf, count);
  }
  traced(*board, "lgI2cWriteI2CBlockData(%d, %d, %s, %d) = %d%s", handle, i2cReg, pointer(txBuf),
         count, result, shown_bytes(result == LG_OKAY ? txBuf : nullptr, count).text);
  return result;
}

int lgI2cReadDevice(int handle, char* rxBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (count >= 1 && count <= kLongestDevice) {
    result = addressed(*board, handle, LG_I2C_READ_FAILED);
    if (result == LG_OKAY) result = LG_I2C_READ_FAILED;
  }
  traced(*board, "lgI2cReadDevice(%d, %s, %d) = %d", handle, pointer(rxBuf), count, result);
  return result;
}

int lgI2cWriteDevice(int handle, const char* txBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (count >= 1 && count <= kLongestDevice) {
    if (txBuf == nullptr) {
      result = LG_BAD_POINTER;
    } else if (count == 1) {
      result = addressed(*board, handle, LG_I2C_WRITE_FAILED);
    } else {
      result =
          write_from(*board, handle, static_cast<unsigned char>(txBuf[0]), txBuf + 1, count - 1);
    }
  }
  traced(*board, "lgI2cWriteDevice(%d, %s, %d) = %d%s", handle, pointer(txBuf), count, result,
         shown_bytes(result == LG_OKAY ? txBuf : nullptr, count).text);
  return result;
}

int lgI2cSegments(int handle, lgI2cMsg_t* segs, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = count;
  if (segs == nullptr) {
    result = LG_BAD_POINTER;
  } else if (count > LG_I2C_RDRW_IOCTL_MAX_MSGS) {
    result = LG_TOO_MANY_SEGS;
  } else {
    const int address = board->i2c_target(handle).address;
    int reg = -1;
    if (address < 0) result = address;
    for (int i = 0; i < count && result >= 0; ++i) {
      const bool read = (segs[i].flags & 1U) != 0;
      // The kernel refuses a segment's bad buffer (EFAULT).
      if (segs[i].addr != address || (segs[i].buf == nullptr && segs[i].len > 0) ||
          segment(*board, handle, read, segs[i].buf, segs[i].len, reg) != LG_OKAY) {
        result = LG_BAD_I2C_SEG;
      }
    }
  }
  traced(*board, "lgI2cSegments(%d, %s, %d) = %d", handle, pointer(segs), count, result);
  return result;
}

int lgI2cZip(int handle, const char* txBuf, int txCount, char* rxBuf, int rxCount) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = 0;
  if (txBuf == nullptr || (rxBuf == nullptr && rxCount > 0)) {
    result = LG_BAD_POINTER;
  } else {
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
