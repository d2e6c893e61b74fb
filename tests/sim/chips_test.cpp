// The board's GPIO chips: every layout's chips open as the kernel numbers
// them and tell their label, lines and names; only the header's chip
// carries INT on GPIO 4. And the expander's power loss, seen from the bus
// and the pins.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <lgpio_sim.h>

#include <string>
#include <vector>

#include "tests/support/check_row.h"
#include "tests/support/trace_line.h"

namespace {

struct Chip {
  int number;
  const char* label;
  unsigned lines;
};

struct Layout {
  const char* chips;
  std::vector<Chip> present;
  std::vector<int> missing;
  int header;  // the chip number that carries the header
};

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> table = {
      {"pi4", {{0, "pinctrl-bcm2711", 58}, {1, "raspberrypi-exp-gpio", 8}}, {2, 4}, 0},
      {"pi5-old",
       {{0, "gpio-brcmstb@107d508500", 32},
        {1, "gpio-brcmstb@107d508520", 4},
        {2, "gpio-brcmstb@107d517c00", 17},
        {3, "gpio-brcmstb@107d517c20", 6},
        {4, "pinctrl-rp1", 54}},
       {5, 10},
       4},
      {"pi5-link",
       {{0, "pinctrl-rp1", 54},
        {4, "pinctrl-rp1", 54},
        {10, "gpio-brcmstb@107d508500", 32},
        {13, "gpio-brcmstb@107d517c20", 6}},
       {1, 3, 14},
       0},
      {"pi5-no-link",
       {{0, "pinctrl-rp1", 54},
        {10, "gpio-brcmstb@107d508500", 32},
        {11, "gpio-brcmstb@107d508520", 4},
        {12, "gpio-brcmstb@107d517c00", 17},
        {13, "gpio-brcmstb@107d517c20", 6}},
       {1, 4, 14},
       0},
      {"pi5-two-digit",
       {{11, "gpio-brcmstb@107d508500", 32}, {15, "pinctrl-rp1", 54}},
       {0, 4, 10, 16},
       15},
  };
  return table;
}

TEST(Chips, EachLayoutsChipsOpenAndTellTheirLabelAndLines) {
  for (const Layout& layout : layouts()) {
    support::check_row(layout.chips, [&] {
      lgpio_sim::reset(
          {.scenario = std::string("clock virtual\nchips ") + layout.chips + "\n", .trace = false});
      for (const Chip& chip : layout.present) {
        const int handle = lgGpiochipOpen(chip.number);
        ASSERT_GE(handle, 0) << layout.chips << " " << chip.number;
        lgChipInfo_t info{};
        ASSERT_EQ(lgGpioGetChipInfo(handle, &info), 0);
        EXPECT_STREQ(info.label, chip.label) << layout.chips << " " << chip.number;
        EXPECT_EQ(info.lines, chip.lines) << layout.chips << " " << chip.number;
        // The last line is there, the one after it is not.
        lgLineInfo_t line{};
        EXPECT_EQ(lgGpioGetLineInfo(handle, static_cast<int>(chip.lines) - 1, &line), 0);
        EXPECT_EQ(lgGpioClaimInput(handle, 0, static_cast<int>(chip.lines)), LG_BAD_GPIO_NUMBER);
        EXPECT_EQ(lgGpioClaimInput(handle, 0, static_cast<int>(chip.lines) - 1), 0);
        EXPECT_EQ(lgGpiochipClose(handle), 0);
      }
      for (const int missing : layout.missing) {
        EXPECT_EQ(lgGpiochipOpen(missing), LG_CANNOT_OPEN_CHIP) << layout.chips << " " << missing;
      }
    });
  }
  lgpio_sim::reset();
}

// INT reaches GPIO 4 of the header's chip, and no line of another chip.
TEST(Chips, OnlyTheHeadersChipCarriesInt) {
  for (const Layout& layout : layouts()) {
    lgpio_sim::reset({.scenario = std::string("clock virtual\nchips ") + layout.chips +
                                  "\nat 0.1 wiring off\nat 0.1 p1.0 0\n",
                      .trace = false});
    // A line claimed through a chip is busy through its link: only the
    // first handle to a device claims it.
    std::vector<int> claimed;
    for (const Chip& chip : layout.present) {
      const int handle = lgGpiochipOpen(chip.number);
      const bool has_line = chip.lines > 4;
      claimed.push_back(has_line && lgGpioClaimInput(handle, LG_SET_PULL_UP, 4) == 0 ? handle : -1);
    }
    lguSleep(0.2);  // INT asserted: port 1 differs from its last read
    int headers_read = 0;
    for (size_t i = 0; i < layout.present.size(); ++i) {
      if (claimed[i] < 0) continue;
      const Chip& chip = layout.present[i];
      const bool header = chip.number == layout.header;
      headers_read += header ? 1 : 0;
      EXPECT_EQ(lgGpioRead(claimed[i], 4), header ? 0 : 1) << layout.chips << " " << chip.number;
    }
    EXPECT_EQ(headers_read, 1) << layout.chips;
  }
  lgpio_sim::reset();
}

// A chip link opens the same device: a line held through the one is busy
// through the other.
TEST(Chips, ALinkReachesTheSameLines) {
  lgpio_sim::reset({.scenario = "clock virtual\nchips pi5-link\n", .trace = false});
  const int direct = lgGpiochipOpen(0);
  const int link = lgGpiochipOpen(4);
  const int soc = lgGpiochipOpen(10);
  ASSERT_EQ(lgGpioClaimOutput(direct, 0, 17, 1), 0);
  EXPECT_EQ(lgGpioClaimOutput(link, 0, 17, 1), LG_GPIO_BUSY);
  EXPECT_EQ(lgGpioClaimOutput(soc, 0, 17, 1), 0);
  lgChipInfo_t info{};
  lgGpioGetChipInfo(link, &info);
  EXPECT_STREQ(info.name, "gpiochip0");
  lgpio_sim::reset();
}

TEST(Chips, NullInfoPointersAreRefused) {
  lgpio_sim::reset({.scenario = "clock virtual\n", .trace = false});
  const int chip = lgGpiochipOpen(0);
  EXPECT_EQ(lgGpioGetChipInfo(chip, nullptr), LG_BAD_POINTER);
  EXPECT_EQ(lgGpioGetLineInfo(chip, 4, nullptr), LG_BAD_POINTER);
  lgpio_sim::reset();
}

// The trace shows what the calls gave.
TEST(Chips, InfoCallsAreTraced) {
  lgpio_sim::reset({.scenario = "clock virtual\nchips pi4\n"});
  const int chip = lgGpiochipOpen(0);
  lgChipInfo_t info{};
  lgLineInfo_t line{};
  lgGpioGetChipInfo(chip, &info);
  lgGpioGetLineInfo(chip, 4, &line);
  lgGpioGetLineInfo(chip, 58, &line);
  const std::vector<std::string> expected = {
      "lgGpioGetChipInfo(0, ptr) = 0 lines 58 name \"gpiochip0\" label \"pinctrl-bcm2711\"",
      "lgGpioGetLineInfo(0, 4, ptr) = 0 flags 65536 name \"GPIO_GCLK\" user \"\"",
      "lgGpioGetLineInfo(0, 58, ptr) = -73",
  };
  std::vector<std::string> infos =
      support::call_events(support::parse_trace(lgpio_sim::trace()), "lgGpioGetChipInfo");
  for (const std::string& info :
       support::call_events(support::parse_trace(lgpio_sim::trace()), "lgGpioGetLineInfo")) {
    infos.push_back(info);
  }
  EXPECT_EQ(infos, expected);
  lgpio_sim::reset();
}

// Power off: every transfer fails, INT lets go (GPIO 4 pulled high), the
// outputs stop driving. Power on: the power-on registers, the pins latched
// as they are. A device that stops answering keeps its registers.
TEST(Chips, APowerLossResetsTheExpanderAndDeviceOffDoesNot) {
  const struct {
    const char* off;
    const char* on;
    int int_while_off;  // the expander's own INT, asserted before
    int gpio4_while_off;
    int config0_after;  // register 6 after it answers again
    int output0_after;  // register 2
    int gpio4_after;
  } cases[] = {
      {"power off", "power on", 1, 1, 0xff, 0xff, 1},
      {"device off", "device on", 0, 0, 0x00, 0x00, 0},
  };
  for (const auto& c : cases) {
    support::check_row(c.off, [&] {
      lgpio_sim::reset(
          {.scenario = std::string("clock virtual\nat 1 ") + c.off + "\nat 2 " + c.on + "\n",
           .trace = false});
      const int chip = lgGpiochipOpen(0);
      const int i2c = lgI2cOpen(1, 0x27, 0);
      ASSERT_EQ(lgGpioClaimInput(chip, LG_SET_PULL_UP, 4), 0);
      ASSERT_EQ(lgI2cWriteByteData(i2c, 6, 0x00), 0);
      ASSERT_EQ(lgI2cWriteByteData(i2c, 2, 0x0f), 0);
      ASSERT_EQ(lgI2cReadByteData(i2c, 1), 0x0f);  // over the loopback
      ASSERT_EQ(lgI2cWriteByteData(i2c, 2, 0x00), 0);
      ASSERT_EQ(lgGpioRead(chip, 4), 0) << c.off;  // port 1 changed: INT asserted
      lguSleep(1.5);
      EXPECT_EQ(lgpio_sim::int_level(), c.int_while_off) << c.off;
      EXPECT_EQ(lgGpioRead(chip, 4), c.gpio4_while_off) << c.off;
      EXPECT_EQ(lgI2cReadByteData(i2c, 6), LG_I2C_READ_FAILED) << c.off;
      EXPECT_EQ(lgI2cWriteByteData(i2c, 2, 0xff), LG_I2C_WRITE_FAILED) << c.off;
      lguSleep(1);
      EXPECT_EQ(lgGpioRead(chip, 4), c.gpio4_after) << c.on;
      EXPECT_EQ(lgI2cReadByteData(i2c, 6), c.config0_after) << c.on;
      EXPECT_EQ(lgI2cReadByteData(i2c, 2), c.output0_after) << c.on;
      // Port 0's pins: driven low still, or let go to the pull-ups.
      EXPECT_EQ(lgI2cReadByteData(i2c, 0), c.output0_after) << c.on;
    });
  }
  lgpio_sim::reset();
}

}  // namespace
