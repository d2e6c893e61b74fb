// lgpio's answers for I2C: opens, register reads and writes, the expander strapped for another
// address or without supply, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <lgpio_sim.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "tests/sim/conformance.h"

namespace conformance {
namespace {

char buffer[8200];
const char kBytes[33] = {};
const char kZip[1] = {LG_I2C_END};

uint8_t* bytes() {
  static uint8_t command[1] = {2};
  return command;
}

lgI2cMsg_t* segments() {
  static lgI2cMsg_t messages[1] = {};
  return messages;
}

// lgI2cZip to the expander, with room for four bytes read.
int zip(std::initializer_list<char> commands) {
  const std::vector<char> in(commands);
  return lgI2cZip(kI2c, in.data(), static_cast<int>(in.size()), buffer, 4);
}

TEST(I2cConformance, EachCallAnswersAsLgpio) {
  check(std::vector<Row>{
      // ---- the expander strapped for another address (`address 0x20`):
      // the open binds any address without a transfer, the first transfer
      // shows who answers ----
      {"address 0x20: nothing answers at 0x27 (no acknowledge)", kNothing,
       [] { return lgI2cReadByteData(kI2c, 0); }, LG_I2C_READ_FAILED, "", "address 0x20\n"},
      {"address 0x20: a write to 0x27 fails", kNothing,
       [] { return lgI2cWriteByteData(kI2c, 2, 0); }, LG_I2C_WRITE_FAILED, "", "address 0x20\n"},
      {"address 0x20: the expander answers there (its power-on configuration)", kNothing,
       [] { return lgI2cReadByteData(kAbsent, 6); }, 0xff, "", "address 0x20\n"},

      // ---- I2C ----
      {"I2C open: the lowest free handle", kNothing, [] { return lgI2cOpen(1, 0x27, 0); },
       kNextFree},
      {"I2C open: address 0x80", kNothing, [] { return lgI2cOpen(1, 0x80, 0); }, LG_BAD_I2C_ADDR},
      {"I2C open: address -1", kNothing, [] { return lgI2cOpen(1, -1, 0); }, LG_BAD_I2C_ADDR},
      {"I2C open: the address before the flags", kNothing, [] { return lgI2cOpen(1, 0x80, 1); },
       LG_BAD_I2C_ADDR},
      {"I2C open: any flags", kNothing, [] { return lgI2cOpen(1, 0x27, 4); }, LG_BAD_I2C_FLAGS},
      {"I2C open: the flags before the bus", kNothing, [] { return lgI2cOpen(7, 0x27, 1); },
       LG_BAD_I2C_FLAGS},
      {"I2C open: a missing /dev/i2c-N", kNothing, [] { return lgI2cOpen(0, 0x27, 0); },
       LG_BAD_I2C_BUS},
      {"I2C open: a negative bus", kNothing, [] { return lgI2cOpen(-1, 0x27, 0); }, LG_BAD_I2C_BUS},
      // ---- /dev/i2c-1 gone or made at a time (`i2c-bus off|on`): lgI2cOpen
      // opens the node at each call (its failure is LG_BAD_I2C_BUS) and a
      // handle keeps the descriptor it opened (lgI2C.c); i2c-dev's open
      // holds the adapter, so that descriptor goes on working ----
      {"I2C open: the node gone at a time", kNothing,
       [] {
         lguSleep(1);
         return lgI2cOpen(1, 0x27, 0);
       },
       LG_BAD_I2C_BUS, "at 0.5 i2c-bus off\n"},
      {"I2C read: a handle opened before the node went", kNothing,
       [] {
         lguSleep(1);
         return lgI2cReadByteData(kI2c, 6);
       },
       0xff, "at 0.5 i2c-bus off\n"},
      {"I2C open: the node made again", kNothing,
       [] {
         lguSleep(1);
         return lgI2cOpen(1, 0x27, 0);
       },
       kNextFree, "at 0.2 i2c-bus off\nat 0.5 i2c-bus on\n"},
      {"I2C read: a register", kNothing, [] { return lgI2cReadByteData(kI2c, 6); }, 0xff},
      {"I2C read: register 256", kNothing, [] { return lgI2cReadByteData(kI2c, 256); },
       LG_BAD_I2C_PARAM},
      {"I2C read: the register before the handle", kNothing,
       [] { return lgI2cReadByteData(-3, -1); }, LG_BAD_I2C_PARAM},
      {"I2C read: a closed handle", [] { lgI2cClose(kI2c); },
       [] { return lgI2cReadByteData(kI2c, 0); }, LG_BAD_HANDLE},
      {"I2C read: no device answers", kNothing, [] { return lgI2cReadByteData(kAbsent, 0); },
       LG_I2C_READ_FAILED},
      {"I2C write: a register", kNothing, [] { return lgI2cWriteByteData(kI2c, 2, 0x5a); },
       LG_OKAY},
      {"I2C write: value 256", kNothing, [] { return lgI2cWriteByteData(kI2c, 2, 256); },
       LG_BAD_I2C_PARAM},
      {"I2C write: value -1 before the handle", kNothing,
       [] { return lgI2cWriteByteData(99, 2, -1); }, LG_BAD_I2C_PARAM},
      {"I2C write: register -1", kNothing, [] { return lgI2cWriteByteData(kI2c, -1, 0); },
       LG_BAD_I2C_PARAM},
      {"I2C write: a chip handle", kNothing, [] { return lgI2cWriteByteData(kChip, 2, 0); },
       LG_BAD_HANDLE},
      {"I2C write: no device answers", kNothing, [] { return lgI2cWriteByteData(kAbsent, 2, 0); },
       LG_I2C_WRITE_FAILED},
      // An expander without supply acknowledges nothing: the kernel's
      // SMBus transfer fails, and lgpio turns any failure of it into its
      // read or write failure (lgI2C.c).
      {"I2C read: the expander without supply", kNothing,
       [] {
         lguSleep(0.2);
         return lgI2cReadByteData(kI2c, 0);
       },
       LG_I2C_READ_FAILED, "at 0.1 power off\n"},
      {"I2C write: the expander without supply", kNothing,
       [] {
         lguSleep(0.2);
         return lgI2cWriteByteData(kI2c, 6, 0);
       },
       LG_I2C_WRITE_FAILED, "at 0.1 power off\n"},
      {"I2C read: the expander's supply back, its power-on configuration", kNothing,
       [] {
         lgI2cWriteByteData(kI2c, 6, 0);
         lguSleep(0.3);
         return lgI2cReadByteData(kI2c, 6);
       },
       0xff, "at 0.1 power off\nat 0.2 power on\n"},
      // ---- SMBus blocks, process calls and device reads and writes
      // (lgI2C.c): the register, count and word are checked before the
      // handle, and any failure of the kernel's transfer is
      // LG_I2C_READ_FAILED (LG_I2C_WRITE_FAILED for a block write) ----
      {"process call: register 256", kNothing, [] { return lgI2cProcessCall(kI2c, 256, 0); },
       LG_BAD_I2C_PARAM},
      {"process call: word -1 before the handle", kNothing,
       [] { return lgI2cProcessCall(99, 2, -1); }, LG_BAD_I2C_PARAM},
      {"process call: a bad handle", kNothing, [] { return lgI2cProcessCall(99, 2, 0); },
       LG_BAD_HANDLE},
      {"process call: no device answers", kNothing, [] { return lgI2cProcessCall(kAbsent, 2, 0); },
       LG_I2C_READ_FAILED},
      // lgI2cWriteI2CBlockData alone checks its register signed, and the
      // kernel gets the low byte: -1 is register 0xff (the expander's 7).
      {"I2C block write: register -1 is register 0xff", kNothing,
       [] { return lgI2cWriteI2CBlockData(kI2c, -1, kBytes, 1); }, LG_I2C_WRITE_FAILED},
      {"I2C block write: register -250 is register 6", kNothing,
       [] {
         lgI2cWriteI2CBlockData(kI2c, -250, kBytes, 1);
         return lgI2cReadByteData(kI2c, 6);
       },
       0},
      {"I2C block write: register 256", kNothing,
       [] { return lgI2cWriteI2CBlockData(kI2c, 256, kBytes, 1); }, LG_BAD_I2C_PARAM},
      {"block write: 33 bytes", kNothing, [] { return lgI2cWriteBlockData(kI2c, 2, kBytes, 33); },
       LG_BAD_I2C_PARAM},
      {"block write: the count before the handle", kNothing,
       [] { return lgI2cWriteBlockData(99, 2, kBytes, 0); }, LG_BAD_I2C_PARAM},
      {"block write: no device answers", kNothing,
       [] { return lgI2cWriteBlockData(kAbsent, 2, kBytes, 2); }, LG_I2C_WRITE_FAILED},
      {"block read: register -1", kNothing, [] { return lgI2cReadBlockData(kI2c, -1, buffer); },
       LG_BAD_I2C_PARAM},
      {"block read: a chip handle", kNothing, [] { return lgI2cReadBlockData(kChip, 2, buffer); },
       LG_BAD_HANDLE},
      {"block read: no device answers", kNothing,
       [] { return lgI2cReadBlockData(kAbsent, 2, buffer); }, LG_I2C_READ_FAILED},
      {"block process call: no bytes", kNothing,
       [] { return lgI2cBlockProcessCall(kI2c, 2, buffer, 0); }, LG_BAD_I2C_PARAM},
      {"block process call: no device answers", kNothing,
       [] { return lgI2cBlockProcessCall(kAbsent, 2, buffer, 1); }, LG_I2C_READ_FAILED},
      {"device read: 65537 bytes", kNothing, [] { return lgI2cReadDevice(kI2c, buffer, 65537); },
       LG_BAD_I2C_PARAM},
      {"device read: no device answers", kNothing,
       [] { return lgI2cReadDevice(kAbsent, buffer, 1); }, LG_I2C_READ_FAILED},
      // i2c-dev's write() moves at most 8192 bytes and says so; lgpio asked
      // for more.
      {"device write: 8193 bytes", kNothing,
       [] {
         std::fill(std::begin(buffer), std::end(buffer), 0);
         buffer[0] = 4;  // the polarity pair: nothing changes on the pins
         return lgI2cWriteDevice(kI2c, buffer, 8193);
       },
       LG_I2C_WRITE_FAILED},
      {"quick write: a failure on the bus", kNothing, [] { return lgI2cWriteQuick(kI2c, 0); },
       LG_I2C_WRITE_FAILED, "at 0 fail 1 writes\n"},

      // ---- combined transfers: lgI2cSegments hands the messages to the
      // kernel (I2C_RDWR), which checks them all first; lgI2cZip gathers its
      // commands into messages and hands them over at the end ----
      {"segments: a negative count (the kernel's EINVAL)", kNothing,
       [] { return lgI2cSegments(kI2c, segments(), -1); }, LG_BAD_I2C_SEG},
      {"segments: a command byte alone where no device answers", kNothing,
       [] {
         lgI2cMsg_t* command = segments();
         command[0] = {0x20, 0, 1, bytes()};
         return lgI2cSegments(kI2c, command, 1);
       },
       LG_BAD_I2C_SEG},
      {"zip: no commands", kNothing, [] { return lgI2cZip(kI2c, kZip, 0, buffer, 4); },
       LG_BAD_POINTER},
      {"zip: no command buffer, before the handle", kNothing,
       [] { return lgI2cZip(99, nullptr, 1, buffer, 4); }, LG_BAD_POINTER},
      {"zip: a bad handle", kNothing, [] { return lgI2cZip(99, kZip, 1, buffer, 4); },
       LG_BAD_HANDLE},
      {"zip: a read needs room past its bytes", kNothing,
       [] {
         return zip({LG_I2C_WRITE, 1, 2, LG_I2C_READ, 4, LG_I2C_END});
       },
       LG_BAD_I2C_RLEN},
      {"zip: a read with no length", kNothing, [] { return zip({LG_I2C_READ}); }, LG_BAD_I2C_RLEN},
      {"zip: a write whose bytes end the commands", kNothing,
       [] {
         return zip({LG_I2C_WRITE, 1, 2});
       },
       LG_BAD_I2C_WLEN},
      {"zip: a write with no length", kNothing, [] { return zip({LG_I2C_WRITE}); },
       LG_BAD_I2C_WLEN},
      {"zip: an unknown command", kNothing, [] { return zip({9}); }, LG_BAD_I2C_CMD},
      {"zip: an address with no parameter", kNothing, [] { return zip({LG_I2C_ADDR}); },
       LG_BAD_I2C_CMD},
      {"zip: flags take two bytes", kNothing,
       [] {
         return zip({LG_I2C_FLAGS, 0});
       },
       LG_BAD_I2C_CMD},
      {"zip: an address where no device answers", kNothing,
       [] {
         return zip({LG_I2C_ADDR, 0x20, LG_I2C_READ, 1, LG_I2C_END});
       },
       LG_BAD_I2C_SEG},
      {"zip: the commands end at LG_I2C_END", kNothing,
       [] {
         return zip({LG_I2C_WRITE, 1, 6, LG_I2C_READ, 2, LG_I2C_END, 9});
       },
       2},
      {"zip: LG_I2C_ESC makes the next length two bytes", kNothing,
       [] {
         return zip({LG_I2C_WRITE, 1, 6, LG_I2C_ESC, LG_I2C_READ, 3, 0, LG_I2C_END});
       },
       3},
      {"zip: LG_I2C_ESC counts for the next command alone", kNothing,
       [] {
         return zip({LG_I2C_WRITE, 1, 6, LG_I2C_ESC, LG_I2C_FLAGS, 0, 0, LG_I2C_READ, 1, LG_I2C_ESC,
                     LG_I2C_END});
       },
       1},

      {"I2C close", kNothing, [] { return lgI2cClose(kI2c); }, LG_OKAY},
      {"I2C close: twice", [] { lgI2cClose(kI2c); }, [] { return lgI2cClose(kI2c); },
       LG_BAD_HANDLE},
  });
}

// What a refused combined transfer left: nothing crossed the bus, so the
// write before the fault did not happen.
TEST(I2cConformance, ARefusedCombinedTransferWritesNothing) {
  check(std::vector<FieldsRow>{
      {"zip: a bad command stops it before the write gathered runs", kNothing,
       [] {
         EXPECT_EQ(zip({LG_I2C_WRITE, 2, 2, 0x5a, 9}), LG_BAD_I2C_CMD);
         EXPECT_EQ(lgpio_sim::expander_register(2), 0xff);
       }},
      {"segments: a length past 8192 is refused before any message runs", kNothing,
       [] {
         uint8_t write[2] = {2, 0x5a};
         lgI2cMsg_t messages[2] = {{0x27, 0, 2, write},
                                   {0x27, 1, 8193, reinterpret_cast<uint8_t*>(buffer)}};
         EXPECT_EQ(lgI2cSegments(kI2c, messages, 2), LG_BAD_I2C_SEG);
         EXPECT_EQ(lgpio_sim::expander_register(2), 0xff);
       }},
  });
}

}  // namespace
}  // namespace conformance
