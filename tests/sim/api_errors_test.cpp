// lgpio's error codes, in lgpio's order of checks, and a text for each.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/sim/recorder.h"

namespace {

// Calls the simulated lgpio functions with good and bad arguments and compares each result with
// the code or value expected. Each test starts from lgpio_sim::reset with a scenario on a virtual
// clock, then opens handles in a fixed order, because many later calls name their handles as plain
// numbers. Failures that depend on time come from the scenario's timed statements, which lguSleep
// moves the clock past. The last test checks the trace that such calls leave behind.
struct Call {
  std::string what;
  // Deferred, so that the call runs at its turn in the loop and not while the table is built.
  std::function<int()> call;
  // A negative code for a refused call, otherwise the good result, such as the 1 that lgSpiWrite
  // gives for one byte.
  int expected;
};

TEST(Api, HandlesShareOneTableLowestSlotFirst) {
  // Without the chips statement the open of chip 4 below would fail, as the table in the next test
  // shows.
  lgpio_sim::reset({.scenario = "clock virtual\nchips 0 4\n"});
  EXPECT_EQ(lgGpiochipOpen(0), 0);
  EXPECT_EQ(lgI2cOpen(1, 0x27, 0), 1);
  EXPECT_EQ(lgSpiOpen(0, 0, 1000000, 0), 2);
  EXPECT_EQ(lgGpiochipClose(0), 0);
  EXPECT_EQ(lgGpiochipOpen(4), 0);  // the freed slot again
  // Slots 0 to 2 are all in use again, so the table grows to 3.
  EXPECT_EQ(lgI2cOpen(1, 0x20, 0), 3);
}

TEST(Api, ErrorCodes) {
  // Handles: 0 chip, 1 I2C at 0x27, 2 I2C at 0x20 (nothing there), 3 SPI.
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  // ASSERT and not EXPECT: the rows name these handles by number, so one wrong number would make
  // their results meaningless.
  ASSERT_EQ(lgGpiochipOpen(0), 0);
  ASSERT_EQ(lgI2cOpen(1, 0x27, 0), 1);
  // Opening succeeds with no device at the address; only a transfer finds that out.
  ASSERT_EQ(lgI2cOpen(1, 0x20, 0), 2);
  ASSERT_EQ(lgSpiOpen(0, 1, 500000, 0), 3);
  // The SPI rows capture this by reference, so it must outlive the table.
  const char byte = 0;
  const std::vector<Call> calls = {
      {"chip -1", [] { return lgGpiochipOpen(-1); }, LG_BAD_GPIOCHIP},
      {"missing chip 4", [] { return lgGpiochipOpen(4); }, LG_CANNOT_OPEN_CHIP},
      {"close a never opened handle", [] { return lgGpiochipClose(9); }, LG_BAD_HANDLE},
      {"close an I2C handle as a chip", [] { return lgGpiochipClose(1); }, LG_BAD_HANDLE},
      {"claim on an I2C handle", [] { return lgGpioClaimInput(1, 0, 4); }, LG_BAD_HANDLE},
      {"claim on a negative handle", [] { return lgGpioClaimAlert(-78, 4, 1, 4, -1); },
       LG_BAD_HANDLE},
      {"line 54", [] { return lgGpioClaimInput(0, 0, 54); }, LG_BAD_GPIO_NUMBER},
      {"line -1", [] { return lgGpioRead(0, -1); }, LG_BAD_GPIO_NUMBER},
      {"write line 99", [] { return lgGpioWrite(0, 99, 1); }, LG_BAD_GPIO_NUMBER},
      {"free an unclaimed line", [] { return lgGpioFree(0, 5); }, LG_GPIO_NOT_ALLOCATED},
      {"I2C address 0x80", [] { return lgI2cOpen(1, 0x80, 0); }, LG_BAD_I2C_ADDR},
      {"I2C address before flags", [] { return lgI2cOpen(7, 0x80, 1); }, LG_BAD_I2C_ADDR},
      {"I2C flags before bus", [] { return lgI2cOpen(7, 0x27, 1); }, LG_BAD_I2C_FLAGS},
      {"I2C bus 0", [] { return lgI2cOpen(0, 0x27, 0); }, LG_BAD_I2C_BUS},
      {"register 256", [] { return lgI2cReadByteData(1, 256); }, LG_BAD_I2C_PARAM},
      {"register before handle", [] { return lgI2cReadByteData(-5, -1); }, LG_BAD_I2C_PARAM},
      {"value before handle", [] { return lgI2cWriteByteData(99, 2, 256); }, LG_BAD_I2C_PARAM},
      {"read on a chip handle", [] { return lgI2cReadByteData(0, 1); }, LG_BAD_HANDLE},
      {"write on a closed handle", [] { return lgI2cWriteByteData(9, 2, 0); }, LG_BAD_HANDLE},
      {"read from an absent device", [] { return lgI2cReadByteData(2, 0); }, LG_I2C_READ_FAILED},
      {"write to an absent device", [] { return lgI2cWriteByteData(2, 0, 1); },
       LG_I2C_WRITE_FAILED},
      {"expander register 8", [] { return lgI2cReadByteData(1, 8); }, LG_I2C_READ_FAILED},
      {"missing SPI device", [] { return lgSpiOpen(1, 0, 1000, 0); }, LG_SPI_OPEN_FAILED},
      {"SPI count 0", [&] { return lgSpiWrite(3, &byte, 0); }, LG_BAD_SPI_COUNT},
      {"SPI count before handle", [&] { return lgSpiWrite(99, &byte, 65537); }, LG_BAD_SPI_COUNT},
      {"SPI on a chip handle", [&] { return lgSpiWrite(0, &byte, 1); }, LG_BAD_HANDLE},
      {"SPI null buffer", [] { return lgSpiWrite(3, nullptr, 1); }, LG_SPI_XFER_FAILED},
      {"SPI write", [&] { return lgSpiWrite(3, &byte, 1); }, 1},
      {"PWM bad handle", [] { return lgTxPwm(7, 12, 1000, 50, 0, 0); }, LG_BAD_HANDLE},
      {"PWM line 60", [] { return lgTxPwm(0, 60, 1000, 50, 0, 0); }, LG_BAD_GPIO_NUMBER},
      {"PWM 0.05 Hz", [] { return lgTxPwm(0, 12, 0.05F, 50, 0, 0); }, LG_BAD_PWM_FREQ},
      {"PWM 10001 Hz", [] { return lgTxPwm(0, 12, 10001, 50, 0, 0); }, LG_BAD_PWM_FREQ},
      {"PWM duty 101", [] { return lgTxPwm(0, 12, 1000, 101, 0, 0); }, LG_BAD_PWM_DUTY},
      {"PWM stop with none running", [] { return lgTxPwm(0, 12, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
      {"PWM start", [] { return lgTxPwm(0, 12, 1000, 50, 0, 0); }, 9},
      {"PWM stop", [] { return lgTxPwm(0, 12, 0, 0, 0, 0); }, LG_OKAY},
      {"claim alert for PWM line", [] { return lgGpioClaimAlert(0, 0, 3, 13, -1); }, LG_OKAY},
      {"PWM on an alert line makes it an output", [] { return lgTxPwm(0, 13, 1000, 50, 0, 0); }, 9},
  };
  // Several rows expect the same code; the set has each text looked up once.
  std::set<int> codes;
  for (const Call& c : calls) {
    EXPECT_EQ(c.call(), c.expected) << c.what;
    // Results of zero or more are not errors and have no place in the text check.
    if (c.expected < 0) codes.insert(c.expected);
  }
  for (int code : codes) {
    // "unknown error" is the fallback text, as the lookup of -1000 below confirms, so a code
    // without a text of its own fails here.
    EXPECT_STRNE(lguErrorText(code), "unknown error") << code;
  }
  EXPECT_STREQ(lguErrorText(LG_I2C_READ_FAILED), "i2c read failed");
  EXPECT_STREQ(lguErrorText(-1000), "unknown error");
}

TEST(Api, NoI2cBus) {
  lgpio_sim::reset({.scenario = "clock virtual\ni2c-bus off\n"});
  EXPECT_EQ(lgI2cOpen(1, 0x27, 0), LG_BAD_I2C_BUS);
}

// The sleeps put the three groups of calls at 0.15, 0.25 and 0.35 s: while the device is off,
// after it is back with one read set to fail, and after two transfers of either kind are set to
// fail.
TEST(Api, TransfersFailWhileTheDeviceIsOffAndAsInjected) {
  lgpio_sim::reset({.scenario =
                        "clock virtual\nat 0.1 device off\nat 0.2 device on\nat 0.2 fail 1 reads\n"
                        "at 0.3 fail 2\n"});
  const int i2c = lgI2cOpen(1, 0x27, 0);
  // A value other than the power-on 0xff, so that the later reads can tell a kept register from a
  // reset one.
  EXPECT_EQ(lgI2cWriteByteData(i2c, 6, 0x0f), 0);
  lguSleep(0.15);
  EXPECT_EQ(lgI2cReadByteData(i2c, 6), LG_I2C_READ_FAILED);
  EXPECT_EQ(lgpio_sim::expander_register(6), 0x0f);  // silent, not reset
  lguSleep(0.1);
  // This write does not use up the injected read failure, which still waits for the next read.
  EXPECT_EQ(lgI2cWriteByteData(i2c, 4, 0x01), 0);  // only reads fail
  EXPECT_EQ(lgI2cReadByteData(i2c, 6), LG_I2C_READ_FAILED);
  EXPECT_EQ(lgI2cReadByteData(i2c, 6), 0x0f);  // it kept its state
  lguSleep(0.1);
  // Takes the first of the two injected failures; the read of register 4 below takes the second,
  // and the read after that succeeds.
  EXPECT_EQ(lgI2cWriteByteData(i2c, 4, 0x00), LG_I2C_WRITE_FAILED);
  // Looks at the register without a transfer, so it uses up no injected failure.
  EXPECT_EQ(lgpio_sim::expander_register(4), 0x01);
  EXPECT_EQ(lgI2cReadByteData(i2c, 4), LG_I2C_READ_FAILED);
  EXPECT_EQ(lgI2cReadByteData(i2c, 4), 0x01);  // the failed write did not land
}

TEST(Api, CallsAreTracedWithArgumentsAndResults) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  lgGpiochipOpen(0);
  lgI2cOpen(1, 0x27, 0);
  lgI2cReadByteData(1, 6);
  // The cast is needed where char is signed, since 0xff in braces would be a narrowing error. The
  // trace must still show the byte as ff.
  const char bytes[] = {0x01, 0x7f, static_cast<char>(0xff)};
  // The inner open runs first, so its trace line comes before the write's, and its handle 2 is the
  // write's first argument.
  lgSpiWrite(lgSpiOpen(0, 0, 1000, 0), bytes, 3);
  lguSleep(0.02);
  // Integers are traced in decimal, so address 0x27 shows as 39 and register value 0xff as 255. A
  // buffer shows as ptr, which keeps the text the same from run to run.
  const std::vector<std::string> expected = {"lgGpiochipOpen(0) = 0",
                                             "lgI2cOpen(1, 39, 0) = 1",
                                             "lgI2cReadByteData(1, 6) = 255",
                                             "lgSpiOpen(0, 0, 1000, 0) = 2",
                                             "lgSpiWrite(2, ptr, 3) = 3 data 01 7f ff",
                                             "lguSleep(0.02)"};
  EXPECT_EQ(trace_events(), expected);
}

}  // namespace
