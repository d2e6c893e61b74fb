// The board's waveform dump, read back: pins, INT and GPIO 4 change at the
// moments the trace gives them, and each I2C transfer is a pulse with its
// register and value.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <lgpio_sim.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/vcd_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using Changes = std::vector<VcdChange>;

constexpr int64_t kSecondUs = 1'000'000;

// A byte's value at t, most significant bit first.
std::string bus_at(const VcdFile& vcd, const std::string& name, int64_t t) {
  std::string value;
  for (int bit = 7; bit >= 0; --bit) value += vcd.at(name + "[" + std::to_string(bit) + "]", t);
  return value;
}

// Port 0 as outputs at 0.1 s (still high), port 0 low at 1 s, over the
// loopback port 1 follows and INT asserts; port 1 read at 1.5 s, which
// releases INT; a read that fails at 2 s; a last read at 2.5 s.
VcdFile run_client() {
  lgpio_sim::reset(
      {.scenario = "clock virtual\nat 2 fail 1 reads\n", .trace = false, .waveforms = true});
  const int chip = lgGpiochipOpen(0);
  EXPECT_EQ(chip, 0);
  EXPECT_EQ(lgGpioClaimInput(chip, LG_SET_PULL_UP, 4), 0);
  const int i2c = lgI2cOpen(1, 0x27, 0);
  EXPECT_GE(i2c, 0);
  lguSleep(0.1);
  EXPECT_EQ(lgI2cWriteByteData(i2c, 6, 0x00), 0);
  lguSleep(0.9);
  EXPECT_EQ(lgI2cWriteByteData(i2c, 2, 0x00), 0);
  lguSleep(0.5);
  EXPECT_EQ(lgI2cReadByteData(i2c, 1), 0x00);
  lguSleep(0.5);
  EXPECT_EQ(lgI2cReadByteData(i2c, 1), LG_I2C_READ_FAILED);
  lguSleep(0.5);
  EXPECT_EQ(lgI2cReadByteData(i2c, 0), 0x00);
  return read_vcd(lgpio_sim::waveforms());
}

TEST(Vcd, HeaderAndTimeStamps) {
  const VcdFile vcd = run_client();
  EXPECT_TRUE(vcd.faults.empty()) << vcd.faults.front();
  EXPECT_EQ(vcd.timescale, "1us");
  EXPECT_TRUE(vcd.times_increase);
  // Single bits only, bytes bit by bit, as PulseView imports them.
  std::vector<std::string> names;
  for (const auto& [name, width] : vcd.widths) {
    names.push_back(name);
    EXPECT_EQ(width, 1) << name;
  }
  std::vector<std::string> expected{"GPIO4", "INT", "i2c_nack", "i2c_read", "i2c_write"};
  for (const char* byte : {"i2c_reg", "i2c_value", "p0", "p1"}) {
    // From a std::string, not a literal: GCC 12 at -O3 warns falsely of an overlap (-Wrestrict).
    for (int bit = 0; bit < 8; ++bit)
      expected.push_back(std::string(byte) + "[" + std::to_string(bit) + "]");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST(Vcd, PortWriteMovesPinsIntAndGpio4) {
  const VcdFile vcd = run_client();
  const int64_t write = 1 * kSecondUs;
  const int64_t read = write + kSecondUs / 2;
  EXPECT_EQ(vcd.bus("p0"), (Changes{{0, "11111111"}, {write, "00000000"}}));
  EXPECT_EQ(vcd.bus("p1"), (Changes{{0, "11111111"}, {write, "00000000"}}));
  EXPECT_EQ(vcd.changes.at("p0[3]"), (Changes{{0, "1"}, {write, "0"}}));
  EXPECT_EQ(vcd.changes.at("p1[7]"), (Changes{{0, "1"}, {write, "0"}}));
  // INT asserts at the write and releases at the read of port 1.
  EXPECT_EQ(vcd.changes.at("INT"), (Changes{{0, "1"}, {write, "0"}, {read, "1"}}));
  EXPECT_EQ(vcd.changes.at("GPIO4"), (Changes{{0, "1"}, {write, "0"}, {read, "1"}}));
}

TEST(Vcd, TransfersArePulsesWithRegisterAndValue) {
  const VcdFile vcd = run_client();
  const int64_t config = kSecondUs / 10;
  const int64_t write = kSecondUs;
  const int64_t read = write + kSecondUs / 2;
  const int64_t failed = 2 * kSecondUs;
  const int64_t last = failed + kSecondUs / 2;
  EXPECT_EQ(vcd.changes.at("i2c_write"),
            (Changes{{0, "0"}, {config, "1"}, {config + 1, "0"}, {write, "1"}, {write + 1, "0"}}));
  EXPECT_EQ(
      vcd.changes.at("i2c_read"),
      (Changes{
          {0, "0"}, {read, "1"}, {read + 1, "0"}, {failed, "1"}, {failed + 1, "0"}, {last, "1"}}));
  EXPECT_EQ(vcd.changes.at("i2c_nack"), (Changes{{0, "0"}, {failed, "1"}, {failed + 1, "0"}}));
  EXPECT_EQ(bus_at(vcd, "i2c_reg", config), "00000110");
  EXPECT_EQ(bus_at(vcd, "i2c_value", config), "00000000");
  EXPECT_EQ(bus_at(vcd, "i2c_reg", write), "00000010");
  EXPECT_EQ(bus_at(vcd, "i2c_reg", read), "00000001");
  EXPECT_EQ(bus_at(vcd, "i2c_value", read), "00000000");
  EXPECT_EQ(bus_at(vcd, "i2c_reg", failed), "00000001");
  EXPECT_EQ(bus_at(vcd, "i2c_value", failed), "xxxxxxxx");
  EXPECT_EQ(bus_at(vcd, "i2c_reg", last), "00000000");
}

TEST(Vcd, TransfersAtOneInstantAreSpreadSoEachShows) {
  lgpio_sim::reset({.scenario = "clock virtual\n", .trace = false, .waveforms = true});
  const int i2c = lgI2cOpen(1, 0x27, 0);
  lguSleep(0.001);
  EXPECT_EQ(lgI2cWriteByteData(i2c, 6, 0x00), 0);
  EXPECT_EQ(lgI2cWriteByteData(i2c, 7, 0xff), 0);
  EXPECT_EQ(lgI2cReadByteData(i2c, 7), 0xff);
  lguSleep(0.001);
  EXPECT_EQ(lgI2cReadByteData(i2c, 6), 0x00);
  const VcdFile vcd = read_vcd(lgpio_sim::waveforms());
  EXPECT_TRUE(vcd.times_increase);
  EXPECT_EQ(vcd.changes.at("i2c_write"),
            (Changes{{0, "0"}, {1000, "1"}, {1001, "0"}, {1002, "1"}, {1003, "0"}}));
  EXPECT_EQ(vcd.changes.at("i2c_read"), (Changes{{0, "0"}, {1004, "1"}, {1005, "0"}, {2000, "1"}}));
  EXPECT_EQ(bus_at(vcd, "i2c_reg", 1000), "00000110");
  EXPECT_EQ(bus_at(vcd, "i2c_reg", 1002), "00000111");
  EXPECT_EQ(bus_at(vcd, "i2c_value", 1002), "11111111");
}

bool on_path(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// GTKWave's converter turns the dump into its own format and back; what
// comes back holds the same changes, so GTKWave read every one of them.
TEST(Vcd, GtkwaveReadsEveryChange) {
  if (!on_path("vcd2fst") || !on_path("fst2vcd")) GTEST_SKIP() << "GTKWave's vcd2fst is absent";
  const VcdFile ours = run_client();
  const std::string text = lgpio_sim::waveforms();
  const support::TempDir dir("waveforms");
  const std::string base = dir.file("board_waveforms");
  std::ofstream(base + ".vcd") << text;
  const std::string command = "vcd2fst " + base + ".vcd " + base +
                              ".fst >/dev/null 2>&1 && fst2vcd " + base + ".fst > " + base +
                              ".back.vcd 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream back_file(base + ".back.vcd");
  std::ostringstream back_text;
  back_text << back_file.rdbuf();
  const VcdFile back = read_vcd(back_text.str());
  EXPECT_TRUE(back.faults.empty()) << back.faults.front();
  EXPECT_EQ(back.widths, ours.widths);
  ASSERT_EQ(back.changes.size(), ours.changes.size());
  for (const auto& [name, changes] : ours.changes) {
    EXPECT_EQ(back.changes.at(name), changes) << name;
  }
}

}  // namespace
