// How lgpio's I2C calls become bytes on the board's bus: the one path that
// every transfer of api_i2c*.cpp takes. A command byte names a register,
// and the data that follow move on from it: between the two registers of a
// pair (0 and 1, 2 and 3, ...) on the expander, as the chip does; to the
// next register on a register file, as the kernel's i2c-stub does. Each
// data byte crosses the board's bus as one transfer of its register (a
// byte-data transfer, or a receive byte where no register was named), so
// the trace, the waveforms and the bus's faults see every byte.
#pragma once

#include <cstdint>

#include "sim/board/board.h"

namespace sim::api::i2c {

// lgpio's limits (lgpio.h): an SMBus block, a plain device read or write.
constexpr int kLongestBlock = 32;
constexpr int kLongestDevice = 1 << 16;
// i2c-dev moves at most this much in one read() or write() (and refuses a
// longer message of a combined transfer).
constexpr int kLongestKernelTransfer = 8192;

// Where a transfer goes: an open handle's bus, at the handle's address or
// another one.
struct Device {
  Board& board;
  int handle;
  int address = Board::kHandleAddress;
};

// Bytes written from reg on (reg, then the next register, ...); LG_OKAY or
// the first failure (LG_BAD_HANDLE, LG_I2C_WRITE_FAILED).
int write_from(const Device& device, int reg, const uint8_t* data, int count);
// Bytes read from reg on; count, or the first failure.
int read_into(const Device& device, int reg, uint8_t* data, int count);
// Bytes read with no command byte first, from the device's own pointer;
// count, or the first failure.
int receive_into(const Device& device, uint8_t* data, int count);
// The register after count bytes from reg.
int after(const Device& device, int reg, int count);

// One message of a combined transfer (I2C_RDWR), as the kernel runs it.
struct Message {
  int address;
  bool read;
  int length;
  uint8_t* in;         // a read's bytes
  const uint8_t* out;  // a write's: the command byte, then data
};
// Runs the messages to their addresses on the handle's bus, as one
// transfer: the kernel checks every message first (a length past 8192, or
// no buffer, is EINVAL or EFAULT, and nothing crosses), then runs them in
// order until one fails. A write names the register that the next read of
// its device starts at; a read with none named reads from the device's
// pointer. The count of messages, or lgpio's LG_BAD_I2C_SEG.
int run(Board& board, int handle, const Message* messages, int count);

// An SMBus block read's answer, after its command byte (and, for a block
// process call, the block written): the device's first byte is the count,
// then that many bytes. The kernel refuses a count of 0 or past 32
// (EPROTO), and lgpio turns that into LG_I2C_READ_FAILED, as any failed
// transfer. count, or the failure; into holds the block.
int read_block(const Device& device, int reg, uint8_t* into);

}  // namespace sim::api::i2c
