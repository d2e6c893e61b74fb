/*
 * Turns the board's text lines into updates of a BoardView. apply_event_line splits a line into a
 * time, a kind and key=value words, and apply_field passes each value to the parser that fits its
 * key. The parsers refuse what they do not expect, and one refused field discards the whole line.
 * levels_or_wiring_differ compares two views, so that the caller can decide how soon to redraw.
 */
#include "panel/board_view.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace panel {

namespace {

bool parse_seconds(const std::string& text, double& seconds) {
  // The character check keeps out signs, exponents, "inf" and "nan", which strtod would take. The
  // end check below refuses what is left over, such as "1.2.3", where strtod stops before ".3".
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0';
}

bool parse_count(const std::string& text, uint64_t& count) {
  // Nineteen digits stay below 10^19 and so below 2^64, about 1.8 * 10^19: strtoull cannot
  // overflow.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  count = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

bool parse_byte(const std::string& text, uint8_t& byte) {
  // Exactly two lower-case hex digits: "f7" gives 0xf7, while "F7", "7" and "0xf7" are refused.
  if (text.size() != 2 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
    return false;
  byte = static_cast<uint8_t>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

bool parse_bit(const std::string& text, int& bit) {
  if (text != "0" && text != "1") return false;
  bit = text == "1" ? 1 : 0;
  return true;
}

bool parse_switch(const std::string& text, const char* yes, const char* no, bool& value) {
  if (text != yes && text != no) return false;
  value = text == yes;
  return true;
}

// The character at index n stands for pin n: "ouuuuuuu" makes pin 0 an output and the other seven
// pulled up. A bad letter leaves the earlier pins already changed, so the caller has to pass a
// copy it can drop.
bool parse_drivers(const std::string& text, std::array<Driver, 8>& drivers) {
  if (text.size() != 8) return false;
  for (size_t pin = 0; pin < 8; ++pin) {
    switch (text[pin]) {
      case 'o':
        drivers[pin] = Driver::output;
        break;
      case 'x':
        drivers[pin] = Driver::outside;
        break;
      case 'c':
        drivers[pin] = Driver::cable;
        break;
      case 'u':
        drivers[pin] = Driver::pull_up;
        break;
      default:
        return false;
    }
  }
  return true;
}

// A free-text field as the screen may show it: printable ASCII only, any
// other byte (a control, a part of a UTF-8 character) a '?'.
std::string printable(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    // Where char is signed, bytes from 0x80 up are negative and fall under the first test; where
    // it is unsigned, the second one catches them.
    if (c < 0x21 || c > 0x7e) c = '?';
  }
  return shown;
}

bool apply_field(const std::string& key, const std::string& value, BoardView& v) {
  if (key == "clock") {
    bool is_virtual = false;
    if (!parse_switch(value, "virtual", "real", is_virtual)) return false;
    v.virtual_clock = is_virtual;
    return true;
  }
  if (key == "cable") return parse_switch(value, "in", "out", v.cable_in);
  if (key == "expander") return parse_switch(value, "answers", "silent", v.answering);
  if (key == "int-wiring") {
    if (value != "normal" && value != "stuck" && value != "unwired") return false;
    v.int_wiring = value;
    return true;
  }
  if (key == "p0") return parse_byte(value, v.pins[0]);
  if (key == "p1") return parse_byte(value, v.pins[1]);
  if (key == "drive0") return parse_drivers(value, v.drivers[0]);
  if (key == "drive1") return parse_drivers(value, v.drivers[1]);
  if (key == "int") return parse_bit(value, v.int_level);
  if (key == "gpio4") return parse_bit(value, v.gpio4);
  if (key == "i2c") return parse_count(value, v.transfers);
  if (key == "i2c-failed") return parse_count(value, v.failed);
  if (key == "last") {
    if (value.empty()) return false;
    v.last = printable(value);
    return true;
  }
  if (key == "power") {
    v.power = printable(value);
    return true;
  }
  if (key == "address") {
    v.address = printable(value);
    return true;
  }
  // Accepted rather than refused, so that the known fields of the same line still count.
  return true;  // a field of a newer board
}

}  // namespace

bool levels_or_wiring_differ(const BoardView& a, const BoardView& b) {
  return a.seen != b.seen || a.ended != b.ended || a.virtual_clock != b.virtual_clock ||
         a.cable_in != b.cable_in || a.answering != b.answering || a.int_wiring != b.int_wiring ||
         a.pins != b.pins || a.drivers != b.drivers || a.int_level != b.int_level ||
         a.gpio4 != b.gpio4 || a.power != b.power || a.address != b.address;
}

bool apply_event_line(const std::string& line, BoardView& view) {
  std::istringstream words(line);
  std::string time_text;
  std::string kind;
  double seconds = 0;
  if (!(words >> time_text >> kind) || !parse_seconds(time_text, seconds)) return false;
  // An end line changes only the time and the flag, so the view keeps the last known levels and
  // wiring.
  if (kind == "end") {
    view.seconds = seconds;
    view.ended = true;
    return true;
  }
  if (kind != "board") return false;
  // Working on a copy keeps the view whole when a later field is refused, and starting from the
  // old view lets a line leave fields out: those keep their earlier values.
  BoardView next = view;
  std::string field;
  while (words >> field) {
    const auto equals = field.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    if (!apply_field(field.substr(0, equals), field.substr(equals + 1), next)) return false;
  }
  next.seconds = seconds;
  next.seen = true;
  view = next;
  return true;
}

}  // namespace panel
