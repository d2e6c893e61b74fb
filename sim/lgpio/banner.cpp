/*
 * Composes the one-line description of a scenario's simulated board, from its chips and bus to its
 * clock. The helpers return text with its own separators, or nothing for an empty list, so
 * banner() can join them unconditionally.
 */
#include "sim/lgpio/banner.h"

#include <cstdio>
#include <vector>

namespace sim {

namespace {

// An address of 32 gives "0x20"; snprintf cuts off what exceeds the buffer.
std::string hex_address(int address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", address);
  return text;
}

std::string held_text(const std::vector<int>& lines) {
  std::string text;
  // The trailing comma leads into the clock's words at the end of the banner.
  for (const int gpio : lines) text += "GPIO " + std::to_string(gpio) + " held elsewhere, ";
  return text;
}

// " and register files at 0x50, 0x51": none, nothing.
std::string register_files_text(const std::vector<RegisterFileSetUp>& files) {
  std::string text;
  for (const RegisterFileSetUp& file : files) {
    text += (text.empty() ? "" : ", ") + hex_address(file.address);
  }
  if (text.empty()) return text;
  return (files.size() == 1 ? " and a register file at " : " and register files at ") + text;
}

}  // namespace

std::string banner(const Scenario& s) {
  std::string chips;
  for (int chip : s.chips.numbers()) chips += " gpiochip" + std::to_string(chip);
  if (chips.empty()) chips = " no GPIO chip";
  // The parentheses matter, as + binds tighter than ?:. Register files are named only when there
  // is a bus.
  return "lgpio-sim: simulated board, not the hardware:" + chips + ", " +
         (s.i2c_bus ? "I2C bus 1 with a CAT9555 at " + hex_address(s.expander_address) +
                          " (INT on GPIO 4)" + register_files_text(s.register_files)
                    : std::string("no I2C bus")) +
         ", port 0 wired to port 1, " + held_text(s.held_lines) +
         (s.virtual_time ? "virtual" : "real") + " time";
}

}  // namespace sim
