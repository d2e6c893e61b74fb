// The board's I2C beyond byte-data transfers, one row a rule: lgpio's
// receive byte (lgI2cReadByte, lgI2C.c: the handle checked, any failure of
// the SMBus transfer LG_I2C_READ_FAILED), an address a kernel driver has
// bound (i2c-dev refuses I2C_SLAVE with EBUSY; lgpio closes the node and
// returns LG_I2C_OPEN_FAILED), the parts of other families that can sit
// at 0x27, and a signal raised at a write.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <lgpio_sim.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/scenario/scenario.h"
#include "tests/support/check_row.h"

namespace {

constexpr int kAbsent = 0;  // bus 1, at 0x20
constexpr int kI2c = 1;     // bus 1, at 0x27, where the row lets it open

struct Row {
  const char* rule;
  const char* scenario;  // set-up and timed statements after the clock
  std::function<int()> call;
  int answer;
};

TEST(I2cParts, EachCallAnswersAsLgpio) {
  const std::vector<Row> rows = {
      // ---- receive byte ----
      {"receive byte: input port 0 from power-on", "at 0 wiring off\nat 0 p1 0x5a\n",
       [] { return lgI2cReadByte(kI2c); }, 0xff},
      {"receive byte: the register the last command named", "",
       [] {
         lgI2cWriteByteData(kI2c, 6, 0x3c);
         return lgI2cReadByte(kI2c);
       },
       0x3c},
      {"receive byte: then the other register of the pair", "",
       [] {
         lgI2cWriteByteData(kI2c, 7, 0x0f);
         lgI2cReadByteData(kI2c, 6);
         lgI2cReadByte(kI2c);
         return lgI2cReadByte(kI2c);
       },
       0x0f},
      {"receive byte: an input register latches its port, which releases INT",
       "at 0 wiring off\nat 0.1 p1.3 0\n",
       [] {
         lguSleep(0.2);
         lgI2cReadByteData(kI2c, 0);  // the command: input port 0
         lgI2cReadByte(kI2c);         // port 0 again; port 1 still asserts INT
         const int before = lgpio_sim::int_level();
         lgI2cReadByte(kI2c);  // port 1, the pair's other: latched, INT released
         return before * 10 + lgpio_sim::int_level();
       },
       1},
      {"receive byte: nothing at the address", "", [] { return lgI2cReadByte(kAbsent); },
       LG_I2C_READ_FAILED},
      {"receive byte: a bad handle", "", [] { return lgI2cReadByte(99); }, LG_BAD_HANDLE},
      {"receive byte: a closed handle", "",
       [] {
         lgI2cClose(kI2c);
         return lgI2cReadByte(kI2c);
       },
       LG_BAD_HANDLE},
      {"receive byte: a failure on the bus", "at 0 fail 1 reads\n",
       [] { return lgI2cReadByte(kI2c); }, LG_I2C_READ_FAILED},
      {"receive byte: the expander without supply", "at 0 power off\n",
       [] { return lgI2cReadByte(kI2c); }, LG_I2C_READ_FAILED},
      {"receive byte: it writes nothing (the outputs keep their value)", "",
       [] {
         lgI2cReadByte(kI2c);
         return lgpio_sim::expander_register(2);
       },
       0xff},

      // ---- an address a kernel driver has bound ----
      {"driver-held: the open fails as lgpio's does", "i2c-driver 0x27\n",
       [] { return lgI2cOpen(1, 0x27, 0); }, LG_I2C_OPEN_FAILED},
      {"driver-held: the address is checked first", "i2c-driver 0x27\n",
       [] { return lgI2cOpen(1, 0x80, 0); }, LG_BAD_I2C_ADDR},
      {"driver-held: a missing bus before the address", "i2c-driver 0x27\n",
       [] { return lgI2cOpen(0, 0x27, 0); }, LG_BAD_I2C_BUS},
      {"driver-held: other addresses open", "i2c-driver 0x27 0x50\n",
       [] { return lgI2cOpen(1, 0x26, 0) >= 0 ? 1 : 0; }, 1},
      {"driver-held: none", "i2c-driver none\n", [] { return lgI2cOpen(1, 0x27, 0) >= 0 ? 1 : 0; },
       1},

      // ---- parts of other families at 0x27 ----
      {"9555: input port 0 inverted under polarity 0xff", "",
       [] {
         lgI2cWriteByteData(kI2c, 4, 0xff);
         return lgI2cReadByteData(kI2c, 0);
       },
       0x00},
      {"no-inversion: register 4 keeps a value", "part no-inversion\n",
       [] {
         lgI2cWriteByteData(kI2c, 4, 0xa5);
         return lgI2cReadByteData(kI2c, 4);
       },
       0xa5},
      {"no-inversion: input port 0 not inverted", "part no-inversion\n",
       [] {
         lgI2cWriteByteData(kI2c, 4, 0xff);
         return lgI2cReadByteData(kI2c, 0);
       },
       0xff},
      {"no-polarity: register 4 keeps nothing", "part no-polarity\n",
       [] {
         lgI2cWriteByteData(kI2c, 4, 0xa5);
         return lgI2cReadByteData(kI2c, 4);
       },
       0x00},
      {"no-polarity: the write is acknowledged", "part no-polarity\n",
       [] { return lgI2cWriteByteData(kI2c, 4, 0xa5); }, LG_OKAY},
  };
  for (const Row& row : rows) {
    support::check_row(row.rule, [&] {
      lgpio_sim::reset({.scenario = std::string("clock virtual\n") + row.scenario, .trace = false});
      ASSERT_EQ(lgI2cOpen(1, 0x20, 0), kAbsent);
      lgI2cOpen(1, 0x27, 0);
      EXPECT_EQ(row.call(), row.answer);
      lgpio_sim::reset();
    });
  }
}

// From the Nth read of a line on, lgGpioRead fails as lgpio's does when
// the kernel's GPIO_V2_LINE_GET_VALUES_IOCTL fails (lgGpio.c: LG_BAD_READ);
// a read refused for its handle or line does not count.
TEST(I2cParts, GpioReadsFailFromTheNth) {
  lgpio_sim::reset({.scenario = "clock virtual\ngpio-read-fails 2\n", .trace = false});
  ASSERT_EQ(lgGpiochipOpen(0), 0);
  EXPECT_EQ(lgGpioRead(0, 99), LG_BAD_GPIO_NUMBER);
  EXPECT_EQ(lgGpioRead(0, 4), 1);
  EXPECT_EQ(lgGpioRead(0, 4), LG_BAD_READ);
  EXPECT_EQ(lgGpioRead(0, 17), LG_BAD_READ);
  lgpio_sim::reset();
}

// With a count, that many reads fail and the (N+COUNT)th works again, as
// when the line's driver comes back; a refused read does not count here
// either.
TEST(I2cParts, GpioReadsFailForACountThenWork) {
  lgpio_sim::reset({.scenario = "clock virtual\ngpio-read-fails 2 3\n", .trace = false});
  ASSERT_EQ(lgGpiochipOpen(0), 0);
  EXPECT_EQ(lgGpioRead(0, 4), 1);
  EXPECT_EQ(lgGpioRead(0, 4), LG_BAD_READ);
  EXPECT_EQ(lgGpioRead(0, 99), LG_BAD_GPIO_NUMBER);
  EXPECT_EQ(lgGpioRead(0, 4), LG_BAD_READ);
  EXPECT_EQ(lgGpioRead(0, 17), LG_BAD_READ);
  for (int read = 5; read <= 8; ++read) EXPECT_EQ(lgGpioRead(0, 4), 1) << "read " << read;
  lgpio_sim::reset();
}

// The board raises the signal right after its Nth byte-data write, as a
// Ctrl-C at that moment would come; a test that blocks the signal finds it
// pending.
TEST(I2cParts, ASignalIsRaisedAfterTheNthWrite) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigset_t old;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &old), 0);
  lgpio_sim::reset({.scenario = "clock virtual\nraise-at-write 2 TERM\n", .trace = false});
  ASSERT_EQ(lgI2cOpen(1, 0x27, 0), 0);
  const timespec now = {0, 0};
  EXPECT_EQ(lgI2cWriteByteData(0, 2, 0), LG_OKAY);
  EXPECT_EQ(sigtimedwait(&set, nullptr, &now), -1) << "raised after the first write";
  EXPECT_EQ(lgI2cWriteByteData(0, 2, 0), LG_OKAY);
  EXPECT_EQ(sigtimedwait(&set, nullptr, &now), SIGTERM) << "not raised after the second";
  EXPECT_EQ(lgI2cWriteByteData(0, 2, 0), LG_OKAY);
  EXPECT_EQ(sigtimedwait(&set, nullptr, &now), -1) << "raised again";
  lgpio_sim::reset();
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &old, nullptr), 0);
}

TEST(I2cParts, BadStatementsAreRefused) {
  const struct {
    const char* statement;
    const char* error;
  } cases[] = {
      {"part 9556", "'part' takes '9555', 'no-inversion' or 'no-polarity'"},
      {"part", "'part' takes '9555', 'no-inversion' or 'no-polarity'"},
      {"i2c-driver", "'i2c-driver' takes addresses 0x00..0x7f, or 'none'"},
      {"i2c-driver 0x80", "address"},
      {"raise-at-write 0 INT", "count"},
      {"raise-at-write 3 KILL", "'raise-at-write' takes a count and INT, TERM or HUP"},
      {"raise-at-write 3", "'raise-at-write' takes a count and INT, TERM or HUP"},
      {"gpio-read-fails", "'gpio-read-fails' takes a count"},
      {"cable", "'cable' takes wires as P0.a>P1.b (a, b 0..7), or 'straight'"},
      {"cable P0.8>P1.0", "'cable' takes wires as P0.a>P1.b (a, b 0..7), or 'straight', not"},
      {"cable P1.0>P0.0", "not 'P1.0>P0.0'"},
      {"cable P0.0>P1.1 P0.2>P1.1", "a pin on two wires: 'P0.2>P1.1'"},
      {"cable P0.0>P1.1 P0.0>P1.2", "a pin on two wires: 'P0.0>P1.2'"},
      {"gpio-read-fails 0", "count"},
  };
  for (const auto& c : cases) {
    support::check_row(c.statement, [&] {
      try {
        sim::parse_scenario(std::string(c.statement) + "\n", "f");
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
      }
    });
  }
}

}  // namespace
