// lgpio's SMBus transfers past the byte-data read and write and the
// receive byte of api.cpp, on the board's bus (i2c_transfer.h), as the
// kernel emulates them on an I2C adapter (i2c-core-smbus.c): a word, a
// block and a process call are a command byte and data, and a read after
// a repeated start. lgpio checks its arguments, then the handle, and turns
// any failure of the transfer into LG_I2C_READ_FAILED or
// LG_I2C_WRITE_FAILED (lgI2C.c). The trace shows, after the result, the
// bytes that crossed the bus after the command byte.
#include <lgpio.h>

#include <memory>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/i2c_transfer.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::pointer;
using sim::api::shown_bytes;
using sim::api::traced;
using sim::api::i2c::Device;
using sim::api::i2c::kLongestBlock;

bool register_number(int reg) { return reg >= 0 && reg <= 0xff; }
bool block_count(int count) { return count >= 1 && count <= kLongestBlock; }

// LG_OKAY for an open I2C handle, else LG_BAD_HANDLE.
int handle_check(sim::Board& board, int handle) {
  const int address = board.i2c_target(handle).address;
  return address < 0 ? address : LG_OKAY;
}

// What a call moved, for its trace line: the bytes after the command byte.
struct Crossed {
  uint8_t bytes[2 * (kLongestBlock + 1)] = {};
  int count = 0;
};

// A process call, word or block: the write of the command byte and the
// data, then, after a repeated start, a read that goes on from where the
// write left the device's register (the pair just written on the
// expander, the next registers on a register file). Any failure is
// lgpio's LG_I2C_READ_FAILED.
int write_then_read(const Device& device, int reg, const uint8_t* data, int count) {
  const int written = sim::api::i2c::write_from(device, reg, data, count);
  if (written == LG_BAD_HANDLE) return written;
  return written == LG_OKAY ? sim::api::i2c::after(device, reg, count) : LG_I2C_READ_FAILED;
}

}  // namespace

extern "C" {

int lgI2cWriteQuick(int handle, int bitVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->i2c_quick(handle, bitVal);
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
  if (register_number(i2cReg) && wordVal >= 0 && wordVal <= 0xffff) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(wordVal & 0xff),
                              static_cast<uint8_t>(wordVal >> 8)};
    result = sim::api::i2c::write_from({*board, handle}, i2cReg, bytes, 2);
  }
  traced(*board, "lgI2cWriteWordData(%d, %d, %d) = %d", handle, i2cReg, wordVal, result);
  return result;
}

int lgI2cReadWordData(int handle, int i2cReg) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (register_number(i2cReg)) {
    uint8_t bytes[2];
    result = sim::api::i2c::read_into({*board, handle}, i2cReg, bytes, 2);
    if (result >= 0) result = bytes[0] | bytes[1] << 8;
  }
  traced(*board, "lgI2cReadWordData(%d, %d) = %d", handle, i2cReg, result);
  return result;
}

// The word written low byte first, then two bytes read back, low first.
int lgI2cProcessCall(int handle, int i2cReg, int wordVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (register_number(i2cReg) && wordVal >= 0 && wordVal <= 0xffff) {
    const Device device{*board, handle};
    const uint8_t out[2] = {static_cast<uint8_t>(wordVal & 0xff),
                            static_cast<uint8_t>(wordVal >> 8)};
    result = write_then_read(device, i2cReg, out, 2);
    if (result >= 0) {
      uint8_t in[2];
      result = sim::api::i2c::read_into(device, result, in, 2) < 0 ? LG_I2C_READ_FAILED
                                                                   : in[0] | in[1] << 8;
    }
  }
  traced(*board, "lgI2cProcessCall(%d, %d, %d) = %d", handle, i2cReg, wordVal, result);
  return result;
}

// The count byte, then the data: the device stores them as the bytes they
// are (a register file: the count at i2cReg, the data after it).
int lgI2cWriteBlockData(int handle, int i2cReg, const char* txBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  Crossed crossed;
  if (register_number(i2cReg) && block_count(count)) {
    result = handle_check(*board, handle);
    if (result == LG_OKAY && txBuf == nullptr) result = LG_BAD_POINTER;
    if (result == LG_OKAY) {
      crossed.bytes[0] = static_cast<uint8_t>(count);
      for (int i = 0; i < count; ++i) crossed.bytes[1 + i] = static_cast<uint8_t>(txBuf[i]);
      crossed.count = count + 1;
      result = sim::api::i2c::write_from({*board, handle}, i2cReg, crossed.bytes, crossed.count);
    }
  }
  traced(*board, "lgI2cWriteBlockData(%d, %d, %s, %d) = %d%s", handle, i2cReg, pointer(txBuf),
         count, result,
         shown_bytes(result == LG_OKAY ? crossed.bytes : nullptr, crossed.count).text);
  return result;
}

// The device's first byte is the count. The expander sends none: its
// register at i2cReg is taken for one, and 0 or more than 32 is refused.
int lgI2cReadBlockData(int handle, int i2cReg, char* rxBuf) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  Crossed crossed;
  if (register_number(i2cReg)) {
    result = handle_check(*board, handle);
    if (result == LG_OKAY && rxBuf == nullptr) result = LG_BAD_POINTER;
    if (result == LG_OKAY) {
      result = sim::api::i2c::read_block({*board, handle}, i2cReg, crossed.bytes + 1);
    }
    if (result > 0) {
      crossed.bytes[0] = static_cast<uint8_t>(result);
      crossed.count = result + 1;
      for (int i = 0; i < result; ++i) rxBuf[i] = static_cast<char>(crossed.bytes[1 + i]);
    }
  }
  traced(*board, "lgI2cReadBlockData(%d, %d, %s) = %d%s", handle, i2cReg, pointer(rxBuf), result,
         shown_bytes(crossed.bytes, crossed.count).text);
  return result;
}

// A block written (count byte, data), then a block read back (count byte,
// data) into ioBuf.
int lgI2cBlockProcessCall(int handle, int i2cReg, char* ioBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  Crossed crossed;
  if (register_number(i2cReg) && block_count(count)) {
    result = handle_check(*board, handle);
    if (result == LG_OKAY && ioBuf == nullptr) result = LG_BAD_POINTER;
    if (result == LG_OKAY) {
      const Device device{*board, handle};
      crossed.bytes[0] = static_cast<uint8_t>(count);
      for (int i = 0; i < count; ++i) crossed.bytes[1 + i] = static_cast<uint8_t>(ioBuf[i]);
      const int written = count + 1;
      result = write_then_read(device, i2cReg, crossed.bytes, written);
      if (result >= 0) {
        result = sim::api::i2c::read_block(device, result, crossed.bytes + written + 1);
      }
      if (result > 0) {
        crossed.bytes[written] = static_cast<uint8_t>(result);
        crossed.count = written + 1 + result;
        for (int i = 0; i < result; ++i)
          ioBuf[i] = static_cast<char>(crossed.bytes[written + 1 + i]);
      }
    }
  }
  traced(*board, "lgI2cBlockProcessCall(%d, %d, %s, %d) = %d%s", handle, i2cReg, pointer(ioBuf),
         count, result, shown_bytes(crossed.bytes, crossed.count).text);
  return result;
}

int lgI2cReadI2CBlockData(int handle, int i2cReg, char* rxBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  if (register_number(i2cReg) && block_count(count)) {
    result = rxBuf == nullptr ? LG_BAD_POINTER
                              : sim::api::i2c::read_into({*board, handle}, i2cReg,
                                                         reinterpret_cast<uint8_t*>(rxBuf), count);
  }
  traced(*board, "lgI2cReadI2CBlockData(%d, %d, %s, %d) = %d%s", handle, i2cReg, pointer(rxBuf),
         count, result, shown_bytes(rxBuf, result).text);
  return result;
}

int lgI2cWriteI2CBlockData(int handle, int i2cReg, const char* txBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_BAD_I2C_PARAM;
  // lgpio checks this register signed (reg > 0xFF) and hands the kernel its
  // low byte: a negative one is a register too.
  if (i2cReg <= 0xff && block_count(count)) {
    result = txBuf == nullptr
                 ? LG_BAD_POINTER
                 : sim::api::i2c::write_from({*board, handle}, i2cReg & 0xff,
                                             reinterpret_cast<const uint8_t*>(txBuf), count);
  }
  traced(*board, "lgI2cWriteI2CBlockData(%d, %d, %s, %d) = %d%s", handle, i2cReg, pointer(txBuf),
         count, result, shown_bytes(result == LG_OKAY ? txBuf : nullptr, count).text);
  return result;
}

}  // extern "C"
