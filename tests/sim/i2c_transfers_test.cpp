// SMBus block transfers, process calls, plain device reads and combined
// transfers on the board's two kinds of device, one row a rule: what the
// call returns, what it read, the bytes the trace shows crossing the bus,
// and what the device's registers hold afterwards. A register file
// (register-file 0x50) keeps an SMBus count byte at the command's register
// and the data after it, and reads on from its pointer; the expander has no
// count byte (the register at the command is taken for one) and moves
// between the two registers of a pair.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <lgpio_sim.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/check_row.h"
#include "tests/support/trace_line.h"

namespace {

// A table of rows goes through one checker, which resets the board, opens the two devices, makes
// the row's call and compares its answer, the shared buffer, the trace and the registers left
// behind. The handles are fixed numbers because the opens come in a fixed order after a reset, and
// the rows' calls rely on that. The trace is taken before the registers are looked at, since
// reading the register file is itself an lgpio call. A last test stands apart from the tables
// because it has to let time pass and watch INT around its call.
constexpr int kExpander = 0;  // bus 1, 0x27
constexpr int kFile = 1;      // bus 1, the register file at 0x50
// No row stores or expects this value as data, so finding it in the buffer means the call wrote
// nothing there.
constexpr unsigned char kUntouched = 0xee;

std::string hex(const unsigned char* bytes, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // Room for a space, two digits and the terminator; an unsigned char never needs more than two
    // hex digits.
    char byte[4];
    std::snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : " ", bytes[i]);
    text += byte;
  }
  return text;
}

// A row's buffer, filled with kUntouched before its call: the bytes a call
// read are compared with as many as the row shows ("ee ee ee ee": none read).
unsigned char buffer[8200];
std::string got(const std::string& shown) {
  // Each byte takes two digits and a space except the last, which has no space: "5a a5" is 5
  // characters, and (5 + 1) / 3 = 2 bytes. An empty string gives 0, so nothing is compared.
  return hex(buffer, static_cast<int>(shown.size() + 1) / 3);
}
// lgpio takes char pointers, while the buffer stays unsigned so that a byte such as 0xaa prints as
// two digits and is not sign-extended.
char* buf() { return reinterpret_cast<char*>(buffer); }

struct Row {
  const char* rule;
  // The text up to the first newline continues the register-file statement; what follows it stands
  // as statements of their own. "0x0e=0\nat 0 fail 1 writes" is one preset and one timed fault.
  const char* scenario;  // presets of the register file, then statements
  std::function<int()> call;
  int answer;
  std::string read;                // the buffer's first bytes afterwards
  // The data shown here includes the SMBus count byte, which the caller's buffer does not receive.
  std::vector<std::string> calls;  // the trace's call lines after the opens
  const char* left;                // the registers afterwards
};

// The register file's registers 0x0e..0x15, read after the row's trace is
// taken.
std::string file_registers() {
  unsigned char registers[8];
  // This goes over the simulated bus, so a row's fault must be used up by then: "fail 1 reads" is
  // spent on the row's own call and this read succeeds. A short or failed read gives "?", which
  // matches no row.
  if (lgI2cReadI2CBlockData(kFile, 0x0e, reinterpret_cast<char*>(registers), 8) != 8) return "?";
  return hex(registers, 8);
}

// The expander's registers 2..7 (outputs, polarity, configuration).
std::string expander_registers() {
  unsigned char registers[6];
  // The simulator is asked directly, not over the bus, so the registers can still be compared in
  // the rows that switch the supply off. Register 2 lands at index 0 and register 7 at index 5.
  for (int reg = 2; reg < 8; ++reg) registers[reg - 2] = lgpio_sim::expander_register(reg);
  return hex(registers, 6);
}

// The second argument picks whose registers are compared with the row's last field, so one table
// serves one device.
void check(const std::vector<Row>& rows, const std::function<std::string()>& registers) {
  for (const Row& row : rows) {
    support::check_row(row.rule, [&] {
      std::string presets = row.scenario;
      std::string statements;
      if (const size_t newline = presets.find('\n'); newline != std::string::npos) {
        // The statements are copied out before the presets are cut, as both come from the same
        // string. With no newline the whole text is presets and the statements stay empty.
        statements = presets.substr(newline + 1);
        presets.resize(newline);
      }
      lgpio_sim::reset(
          {.scenario = "clock virtual\nregister-file 0x50 " + presets + "\n" + statements});
      // The order of these two opens gives the handles their numbers; swapping them would send the
      // rows' calls to the wrong device.
      ASSERT_EQ(lgI2cOpen(1, 0x27, 0), kExpander);
      ASSERT_EQ(lgI2cOpen(1, 0x50, 0), kFile);
      // The buffer is shared by all rows, so without this refill a failed call could seem to have
      // read an earlier row's bytes.
      std::fill(std::begin(buffer), std::end(buffer), kUntouched);
      const int result = row.call();
      EXPECT_EQ(result, row.answer);
      EXPECT_EQ(got(row.read), row.read);
      std::vector<std::string> calls =
          support::call_events(support::parse_trace(lgpio_sim::trace()));
      // Drops the two opens made above. Both were asserted to succeed, so there are two lines to
      // drop.
      calls.erase(calls.begin(), calls.begin() + 2);
      EXPECT_EQ(calls, row.calls);
      // Comes after the trace is taken, or the register file's block read would show up among the
      // row's calls.
      EXPECT_EQ(registers(), row.left);
      lgpio_sim::reset();
    });
  }
}

// The register file's pointer moves on by one register per byte, across the write and read halves
// of a call. In the process call 0x2211 puts 0x11 at 0x10 and 0x22 at 0x11, then 0x44 and 0x33 are
// read from 0x12 and 0x13, low byte first, as 0x3344. The read of 8193 bytes reports failure
// although zeros did reach the buffer, which is large enough for the whole request.
TEST(I2cTransfers, ARegisterFileAnswersEveryTransfer) {
  const std::string zeros30 =
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
      "00 00 00 00 00 00 00 00 00";
  check(
      {
          {"block write: the count byte at the command's register, the data after it",
           "0x0e=0",
           [] { return lgI2cWriteBlockData(kFile, 0x10, "\xaa\xbb\xcc", 3); },
           LG_OKAY,
           "ee ee ee ee",
           {"lgI2cWriteBlockData(1, 16, ptr, 3) = 0 data 03 aa bb cc"},
           "00 00 03 aa bb cc 00 00"},
          {"block read: the count from the command's register, then that many bytes",
           "0x10=0x02 0x11=0x5a 0x12=0xa5 0x13=0x77",
           [] { return lgI2cReadBlockData(kFile, 0x10, buf()); },
           2,
           "5a a5",
           {"lgI2cReadBlockData(1, 16, ptr) = 2 data 02 5a a5"},
           "00 00 02 5a a5 77 00 00"},
          {"block read: a count of 32, read whole",
           "0x10=0x20 0x11=0x01 0x30=0x32",
           [] { return lgI2cReadBlockData(kFile, 0x10, buf()); },
           32,
           "01 " + zeros30 + " 32",
           {"lgI2cReadBlockData(1, 16, ptr) = 32 data 20 01 " + zeros30 + " ..."},
           "00 00 20 01 00 00 00 00"},
          {"block read: a count of 0 is refused (EPROTO), the buffer untouched",
           "0x11=0x5a",
           [] { return lgI2cReadBlockData(kFile, 0x10, buf()); },
           LG_I2C_READ_FAILED,
           "ee ee ee ee",
           {"lgI2cReadBlockData(1, 16, ptr) = -42"},
           "00 00 00 5a 00 00 00 00"},
          {"block read: a count past 32 is refused",
           "0x10=0x21",
           [] { return lgI2cReadBlockData(kFile, 0x10, buf()); },
           LG_I2C_READ_FAILED,
           "ee ee ee ee",
           {"lgI2cReadBlockData(1, 16, ptr) = -42"},
           "00 00 21 00 00 00 00 00"},
          {"process call: the word written low byte first, the two registers after it read",
           "0x12=0x44 0x13=0x33",
           [] { return lgI2cProcessCall(kFile, 0x10, 0x2211); },
           0x3344,
           "ee ee ee ee",
           {"lgI2cProcessCall(1, 16, 8721) = 13124"},
           "00 00 11 22 44 33 00 00"},
          {"block process call: a block written, the block after it read",
           "0x12=0x01 0x13=0x77",
           [] {
             // The one buffer carries the byte out and the answer back. The write fills 0x10 with
             // the count 1 and 0x11 with 0xaa; the read takes its count from 0x12, and 0x77 from
             // 0x13 replaces 0xaa.
             buffer[0] = 0xaa;
             return lgI2cBlockProcessCall(kFile, 0x10, buf(), 1);
           },
           1,
           "77",
           {"lgI2cBlockProcessCall(1, 16, ptr, 1) = 1 data 01 aa 01 77"},
           "00 00 01 aa 01 77 00 00"},
          {"receive byte and device read: from the pointer a command byte set, on from there",
           "0x10=0x01 0x11=0x02 0x12=0x03",
           [] {
             // Sets the pointer to 0x10 without storing anything. The receive byte then takes 0x01
             // from there, which leaves 0x11 and 0x12 for the device read.
             lgI2cWriteByte(kFile, 0x10);
             lgI2cReadByte(kFile);
             return lgI2cReadDevice(kFile, buf(), 2);
           },
           2,
           "02 03",
           {"lgI2cWriteByte(1, 16) = 0", "lgI2cReadByte(1) = 1",
            "lgI2cReadDevice(1, ptr, 2) = 2 data 02 03"},
           "00 00 01 02 03 00 00 00"},
          {"device read: the pointer goes on past a byte-data read",
           "0x11=0x99",
           [] {
             // The read of 0x10 leaves the pointer at 0x11, where the preset 0x99 waits.
             lgI2cReadByteData(kFile, 0x10);
             return lgI2cReadDevice(kFile, buf(), 1);
           },
           1,
           "99",
           {"lgI2cReadByteData(1, 16) = 0", "lgI2cReadDevice(1, ptr, 1) = 1 data 99"},
           "00 00 00 99 00 00 00 00"},
          {"device read past 8192 bytes: i2c-dev moves 8192, lgpio asked for more",
           "0x0e=0",
           [] { return lgI2cReadDevice(kFile, buf(), 8193); },
           LG_I2C_READ_FAILED,
           "00 00 00 00",
           {"lgI2cReadDevice(1, ptr, 8193) = -42"},
           "00 00 00 00 00 00 00 00"},
          {"a failure on the bus: the block write's first byte, nothing stored",
           "0x0e=0\nat 0 fail 1 writes",
           [] { return lgI2cWriteBlockData(kFile, 0x10, "\xaa", 1); },
           LG_I2C_WRITE_FAILED,
           "ee ee ee ee",
           {"lgI2cWriteBlockData(1, 16, ptr, 1) = -41"},
           "00 00 00 00 00 00 00 00"},
          {"a failure on the bus: the block read's count",
           "0x10=0x01\nat 0 fail 1 reads",
           [] { return lgI2cReadBlockData(kFile, 0x10, buf()); },
           LG_I2C_READ_FAILED,
           "ee ee ee ee",
           {"lgI2cReadBlockData(1, 16, ptr) = -42"},
           "00 00 01 00 00 00 00 00"},
          {"segments through the expander's handle to the register file's address",
           "0x11=0x12 0x12=0x34",
           [] {
             uint8_t command = 0x11;
             // The fields are address, flags, length and data; flag 1 marks a read. The first
             // segment sets the register, and the second reads two bytes from it.
             lgI2cMsg_t segments[2] = {{0x50, 0, 1, &command}, {0x50, 1, 2, buffer}};
             // The handle supplies the bus, while the addresses come from the segments. The answer
             // counts segments, not bytes, and is 2 for that reason.
             return lgI2cSegments(kExpander, segments, 2);
           },
           2,
           "12 34",
           {"lgI2cSegments(0, ptr, 2) = 2"},
           "00 00 00 12 34 00 00 00"},
          {"zip: an address, a write of the command byte, a read",
           "0x12=0x34 0x13=0x56",
           [] {
             // The address command redirects the transfers that follow it away from the handle's
             // own device. The write carries one byte, the register 0x12, and the read asks for
             // two.
             const char commands[] = {LG_I2C_ADDR, 0x50, LG_I2C_WRITE, 1, 0x12,
                                      LG_I2C_READ, 2,    LG_I2C_END};
             // Unlike the segments call, the answer is the number of bytes read: 2, within the 4
             // the buffer is said to hold.
             return lgI2cZip(kExpander, commands, sizeof commands, buf(), 4);
           },
           2,
           "34 56",
           {"lgI2cZip(0, ptr, 8, ptr, 4) = 2 data 34 56"},
           "00 00 00 00 34 56 00 00"},
      },
      file_registers);
}

// The preset in these rows belongs to the register file and does not affect the expander.
// Untouched expander registers read ff ff 00 00 ff ff, so other values in the last field come from
// the row's calls. A block write of 3 bytes to register 2 puts 03 in 2, 11 in 3, 22 in 2 and 33 in
// 3, which leaves 22 33.
TEST(I2cTransfers, TheExpanderAnswersAsThePartWould) {
  check(
      {
          {"device read: the register the last command named, its pair's other, and on",
           "0x00=0",
           [] {
             // Gives register 5 a value that differs from register 4, so the alternation shows: 4,
             // 5 and 4 again read as 00 f0 00.
             lgI2cWriteByteData(kExpander, 5, 0xf0);
             lgI2cWriteByte(kExpander, 4);
             return lgI2cReadDevice(kExpander, buf(), 3);
           },
           3,
           "00 f0 00",
           {"lgI2cWriteByteData(0, 5, 240) = 0", "lgI2cWriteByte(0, 4) = 0",
            "lgI2cReadDevice(0, ptr, 3) = 3 data 00 f0 00"},
           "ff ff 00 f0 ff ff"},
          {"device read from power-on: input port 0, then input port 1",
           "0x00=0\nat 0 wiring off\nat 0 p1 0x5a",
           [] { return lgI2cReadDevice(kExpander, buf(), 2); },
           2,
           "ff 5a",
           {"lgI2cReadDevice(0, ptr, 2) = 2 data ff 5a"},
           "ff ff 00 00 ff ff"},
          {"process call: the output pair written, then read back",
           "0x00=0",
           [] { return lgI2cProcessCall(kExpander, 2, 0x1234); },
           0x1234,
           "ee ee ee ee",
           {"lgI2cProcessCall(0, 2, 4660) = 4660"},
           "34 12 00 00 ff ff"},
          {"process call to the input pair: the write ignored, the pins read back",
           "0x00=0\nat 0 wiring off\nat 0 p1 0x5a",
           [] { return lgI2cProcessCall(kExpander, 0, 0); },
           0x5aff,
           "ee ee ee ee",
           {"lgI2cProcessCall(0, 0, 0) = 23295"},
           "ff ff 00 00 ff ff"},
          {"block read: output port 0 taken for the count, then port 1 and port 0",
           "0x00=0",
           [] {
             // The low byte goes to register 2 and the high byte to register 3. The block read
             // then takes 0x02 from register 2 as its count and returns 0x99 from register 3 and
             // 0x02 from register 2.
             lgI2cWriteWordData(kExpander, 2, 0x9902);
             return lgI2cReadBlockData(kExpander, 2, buf());
           },
           2,
           "99 02",
           {"lgI2cWriteWordData(0, 2, 39170) = 0",
            "lgI2cReadBlockData(0, 2, ptr) = 2 data 02 99 02"},
           "02 99 00 00 ff ff"},
          {"block read: the configuration's 0xff taken for a count past 32, refused",
           "0x00=0",
           [] { return lgI2cReadBlockData(kExpander, 6, buf()); },
           LG_I2C_READ_FAILED,
           "ee ee ee ee",
           {"lgI2cReadBlockData(0, 6, ptr) = -42"},
           "ff ff 00 00 ff ff"},
          {"block read: a count of 0 refused",
           "0x00=0",
           [] {
             // Makes the count explicit, though the register holds 0 from power-on too.
             lgI2cWriteByteData(kExpander, 4, 0);
             return lgI2cReadBlockData(kExpander, 4, buf());
           },
           LG_I2C_READ_FAILED,
           "ee ee ee ee",
           {"lgI2cWriteByteData(0, 4, 0) = 0", "lgI2cReadBlockData(0, 4, ptr) = -42"},
           "ff ff 00 00 ff ff"},
          {"block write: the count byte and the data go by turns to the pair",
           "0x00=0",
           [] { return lgI2cWriteBlockData(kExpander, 2, "\x11\x22\x33", 3); },
           LG_OKAY,
           "ee ee ee ee",
           {"lgI2cWriteBlockData(0, 2, ptr, 3) = 0 data 03 11 22 33"},
           "22 33 00 00 ff ff"},
          {"block process call: written to the pair, read back from it",
           "0x00=0",
           [] {
             // The count 1 lands in register 2 and this byte in register 3. The read half starts
             // at register 2 again, so it finds the same count and the same byte.
             buffer[0] = 0x05;
             return lgI2cBlockProcessCall(kExpander, 2, buf(), 1);
           },
           1,
           "05",
           {"lgI2cBlockProcessCall(0, 2, ptr, 1) = 1 data 01 05 01 05"},
           "01 05 00 00 ff ff"},
          {"a register past 7: the block write is not acknowledged",
           "0x00=0",
           [] { return lgI2cWriteBlockData(kExpander, 8, "\x11", 1); },
           LG_I2C_WRITE_FAILED,
           "ee ee ee ee",
           {"lgI2cWriteBlockData(0, 8, ptr, 1) = -41"},
           "ff ff 00 00 ff ff"},
          {"without supply: a process call fails as lgpio's does",
           "0x00=0\nat 0 power off",
           [] { return lgI2cProcessCall(kExpander, 2, 0x1234); },
           LG_I2C_READ_FAILED,
           "ee ee ee ee",
           {"lgI2cProcessCall(0, 2, 4660) = -42"},
           "ff ff 00 00 ff ff"},
          {"without supply: a quick write is not acknowledged",
           "0x00=0\nat 0 power off",
           [] { return lgI2cWriteQuick(kExpander, 0); },
           LG_I2C_WRITE_FAILED,
           "ee ee ee ee",
           {"lgI2cWriteQuick(0, 0) = -41"},
           "ff ff 00 00 ff ff"},
      },
      expander_registers);
}

// A block read of an input register takes the port's pins for the count:
// refused, but the read latched the port, and INT lets go as after any read.
TEST(I2cTransfers, ABlockReadsRefusedCountStillLatchesTheInputPort) {
  lgpio_sim::reset({.scenario = "clock virtual\nat 0 wiring off\nat 0.1 p0.3 0\n"});
  ASSERT_EQ(lgI2cOpen(1, 0x27, 0), kExpander);
  // Takes the clock past 0.1 s, when pin 3 of port 0 goes low and the expander asserts INT.
  lguSleep(0.2);
  ASSERT_EQ(lgpio_sim::int_level(), 0);
  std::fill(std::begin(buffer), std::end(buffer), kUntouched);
  // With pin 3 low the port reads 0xf7, or 247, which is past the largest count of 32.
  EXPECT_EQ(lgI2cReadBlockData(kExpander, 0, buf()), LG_I2C_READ_FAILED);
  EXPECT_EQ(got("ee ee ee ee"), "ee ee ee ee");
  EXPECT_EQ(lgpio_sim::int_level(), 1);
  lgpio_sim::reset();
}

}  // namespace
