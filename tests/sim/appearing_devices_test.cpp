// Devices that come and go while a program runs, where the conformance
// table's fixed handles do not fit: /dev/i2c-1 absent from the start and
// made late (i2c-dev loaded after the service started, udev not done with
// the node's group), and the line information of a line another consumer
// let go. Each row cites the source it follows.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <lgpio_sim.h>

#include <functional>
#include <string>

#include "tests/support/check_row.h"

namespace {

struct Row {
  const char* rule;
  const char* scenario;         // after "clock virtual\n"
  std::function<int()> before;  // at 0
  std::function<int()> after;   // at 1.5 s, after the statements at 1
  int expected_before;
  int expected_after;
};

int open_bus() { return lgI2cOpen(1, 0x27, 0); }

TEST(AppearingDevices, AnswerAsLgpioAndTheKernel) {
  const Row rows[] = {
      // lgI2cOpen: open("/dev/i2c-N") failing gives LG_BAD_I2C_BUS, before
      // any transfer (lgI2C.c).
      {"i2c bus: absent at start, then made", "i2c-bus off\nat 1 i2c-bus on\n", open_bus,
       [] { return lgI2cReadByteData(open_bus(), 6); }, LG_BAD_I2C_BUS, 0xff},
      // The kernel frees a line when its holder releases its request
      // (gpiolib's gpiod_free): the line shows no consumer, and only a
      // line some consumer holds is freed.
      {"held line: let go, the line has no user until claimed",
       "held 4 by onewire@0\nat 1 held 4 release\n",
       [] { return lgGpioRead(lgGpiochipOpen(0), 4); },
       [] {
         lgLineInfo_t info{};
         const int result = lgGpioGetLineInfo(0, 4, &info);
         return result == 0 && std::string(info.user).empty() ? 1 : 0;
       },
       LG_GPIO_NOT_ALLOCATED, 1},
      {"held line: releasing a line nobody holds changes nothing", "at 1 held 5 release\n",
       [] { return lgGpioClaimInput(lgGpiochipOpen(0), 0, 5); },
       [] { return lgGpioClaimInput(lgGpiochipOpen(0), 0, 5); }, LG_OKAY, LG_GPIO_BUSY},
  };
  for (const Row& row : rows) {
    support::check_row(row.rule, [&] {
      lgpio_sim::reset({.scenario = std::string("clock virtual\n") + row.scenario, .trace = false});
      EXPECT_EQ(row.before(), row.expected_before);
      lguSleep(1.5);
      EXPECT_EQ(row.after(), row.expected_after);
    });
  }
  lgpio_sim::reset();
}

// Each takes effect at its time with its trace line (the live board's FIFO
// takes the same commands; the parser's test has them alone).
TEST(AppearingDevices, TheTimedCommandsAreTraced) {
  lgpio_sim::reset({.scenario = "clock virtual\ni2c-bus off\nheld 4 20\n"
                                "at 0.5 i2c-bus on\nat 0.5 held 4 20 release\n"});
  lguSleep(1);
  const std::string trace = lgpio_sim::trace();
  EXPECT_NE(trace.find("0.500000 scenario i2c-bus on\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("0.500000 scenario held 4 20 release\n"), std::string::npos) << trace;
  lgpio_sim::reset();
}

}  // namespace
