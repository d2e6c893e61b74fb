/*
 * Formats a board state as one line of KEY=VALUE fields without a newline. Small helpers turn the
 * enums, the pin drivers and the last transfer into words or letters, and one format string puts
 * them in order.
 */
#include "sim/records/board_state.h"

#include <cstdio>

namespace sim {

namespace {

char driver_letter(PinDriver driver) {
  switch (driver) {
    case PinDriver::outside:
      return 'x';
    case PinDriver::output:
      return 'o';
    case PinDriver::cable:
      return 'c';
    case PinDriver::pull_up:
      // Leaves the switch for the final return, which also gives a value outside the enum a
      // letter.
      break;
  }
  return 'u';
}

// Pin 0 first.
std::string driver_letters(const PortDrivers& drivers) {
  std::string letters;
  for (PinDriver driver : drivers) letters += driver_letter(driver);
  return letters;
}

const char* int_wiring_name(IntWiring wiring) {
  switch (wiring) {
    case IntWiring::stuck:
      return "stuck";
    case IntWiring::unwired:
      return "unwired";
    case IntWiring::normal:
      break;
  }
  return "normal";
}

// The register is decimal and the value two hex digits: a read of 0xa5 from register 1 gives
// "read:1:a5". A failed transfer shows no value.
std::string last_transfer(const LastTransfer& last) {
  if (last.kind == LastTransfer::Kind::none) return "none";
  char text[32];
  const char* kind = last.kind == LastTransfer::Kind::read ? "read" : "write";
  if (last.failed) {
    std::snprintf(text, sizeof text, "%s:%u:failed", kind, last.reg);
  } else {
    std::snprintf(text, sizeof text, "%s:%u:%02x", kind, last.reg, last.value);
  }
  return text;
}

}  // namespace

std::string state_fields(const BoardState& s) {
  char text[256];
  // The arguments must follow the format's order. The temporary strings behind c_str() live until
  // the call ends. INT is printed as a line level, so asserted reads 0.
  std::snprintf(
      text, sizeof text,
      "clock=%s cable=%s expander=%s int-wiring=%s p0=%02x p1=%02x drive0=%s drive1=%s "
      "int=%d gpio4=%d i2c=%llu i2c-failed=%llu last=%s power=%s address=0x%02x",
      s.virtual_clock ? "virtual" : "real", s.loopback ? "in" : "out",
      s.answering ? "answers" : "silent", int_wiring_name(s.int_wiring), s.pins[0], s.pins[1],
      driver_letters(s.drivers[0]).c_str(), driver_letters(s.drivers[1]).c_str(),
      s.int_asserted ? 0 : 1, s.gpio4, static_cast<unsigned long long>(s.traffic.transfers),
      static_cast<unsigned long long>(s.traffic.failed), last_transfer(s.traffic.last).c_str(),
      s.powered ? "on" : "off", s.address);
  return text;
}

}  // namespace sim
