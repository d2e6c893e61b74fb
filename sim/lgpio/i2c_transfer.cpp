/*
 * Turns register-based transfers into single-byte calls on the board. The block functions loop
 * over one board call per byte and stop at the first negative result, while the register moves on
 * by one shared rule. A combined transfer checks its messages, then runs them in order, carrying
 * the current register from one to the next.
 */
#include "sim/lgpio/i2c_transfer.h"

namespace sim::api::i2c {

namespace {

// On a paired target the lowest bit flips, so 6 goes to 7 and 7 back to 6; otherwise the number
// counts up and wraps from 0xff to 0.
int next_register(const Board::I2cTarget& target, int reg) {
  return target.paired ? reg ^ 1 : (reg + 1) & 0xff;
}

// A message of no bytes: the address and the read/write bit alone, as a
// quick command.
int quick(const Device& device, bool read) {
  const int result = device.board.i2c_quick(device.handle, read ? 1 : 0, device.address);
  // A failure other than a bad handle becomes the write failure, for a quick read too.
  return result == LG_OKAY || result == LG_BAD_HANDLE ? result : LG_I2C_WRITE_FAILED;
}

// One message; reg is the register its device's next read starts at, -1
// when no write of this transfer has named one.
int run_one(Board& board, int handle, const Message& message, int& reg) {
  const Device device{board, handle, message.address};
  if (message.length == 0) return quick(device, message.read);
  if (message.read) {
    const int result = reg < 0 ? receive_into(device, message.in, message.length)
                               : read_into(device, reg, message.in, message.length);
    // After a receive reg stays -1, so a following read also goes on from the device's pointer.
    if (result >= 0 && reg >= 0) reg = after(device, reg, message.length);
    return result < 0 ? result : LG_OKAY;
  }
  // Length is at least 1 here, since an empty message has already returned.
  reg = message.out[0];
  if (message.length == 1) return board.i2c_send(handle, reg, message.address);
  const int result = write_from(device, reg, message.out + 1, message.length - 1);
  reg = after(device, reg, message.length - 1);
  return result;
}

}  // namespace

int write_from(const Device& device, int reg, const uint8_t* data, int count) {
  const Board::I2cTarget target = device.board.i2c_target(device.handle, device.address);
  if (target.address < 0) return target.address;
  // Three bytes from register 2 of a paired target go to 2, 3 and 2 again. Bytes written before a
  // failure stay written.
  for (int i = 0; i < count; ++i) {
    const int result = device.board.i2c_write(device.handle, reg, data[i], device.address);
    if (result < 0) return result;
    reg = next_register(target, reg);
  }
  return LG_OKAY;
}

int read_into(const Device& device, int reg, uint8_t* data, int count) {
  const Board::I2cTarget target = device.board.i2c_target(device.handle, device.address);
  if (target.address < 0) return target.address;
  for (int i = 0; i < count; ++i) {
    // A negative value is an error code, so it must be tested before the cast to a byte.
    const int value = device.board.i2c_read(device.handle, reg, device.address);
    if (value < 0) return value;
    data[i] = static_cast<uint8_t>(value);
    reg = next_register(target, reg);
  }
  return count;
}

int receive_into(const Device& device, uint8_t* data, int count) {
  for (int i = 0; i < count; ++i) {
    const int value = device.board.i2c_receive(device.handle, device.address);
    if (value < 0) return value;
    data[i] = static_cast<uint8_t>(value);
  }
  return count;
}

// Moves no data, only the number: 3 on from 0xfe gives 0x01 unpaired, and 3 on from 6 gives 7
// paired.
int after(const Device& device, int reg, int count) {
  const Board::I2cTarget target = device.board.i2c_target(device.handle, device.address);
  for (int i = 0; i < count; ++i) reg = next_register(target, reg);
  return reg;
}

int run(Board& board, int handle, const Message* messages, int count) {
  // lgpio hands the count to the kernel unsigned: a negative one is past
  // I2C_RDWR_IOCTL_MAX_MSGS (EINVAL).
  if (count < 0) return LG_BAD_I2C_SEG;
  // A pass of its own, so that a bad last message keeps the first from being sent. An empty
  // message needs no buffer.
  for (int i = 0; i < count; ++i) {
    const Message& message = messages[i];
    const bool has_buffer = message.read ? message.in != nullptr : message.out != nullptr;
    if (message.length < 0 || message.length > kLongestKernelTransfer ||
        (message.length > 0 && !has_buffer)) {
      return LG_BAD_I2C_SEG;
    }
  }
  int reg = -1;
  for (int i = 0; i < count; ++i) {
    // A register named at one device says nothing of another's.
    if (i > 0 && messages[i].address != messages[i - 1].address) reg = -1;
    if (run_one(board, handle, messages[i], reg) != LG_OKAY) return LG_BAD_I2C_SEG;
  }
  return count;
}

int read_block(const Device& device, int reg, uint8_t* into) {
  uint8_t count = 0;
  const int result = read_into(device, reg, &count, 1);
  if (result < 0) return result == LG_BAD_HANDLE ? result : LG_I2C_READ_FAILED;
  // Checked before into is touched; into needs room for kLongestBlock bytes.
  if (count == 0 || count > kLongestBlock) return LG_I2C_READ_FAILED;
  const int read = read_into(device, after(device, reg, 1), into, count);
  return read < 0 ? LG_I2C_READ_FAILED : read;
}

}  // namespace sim::api::i2c
