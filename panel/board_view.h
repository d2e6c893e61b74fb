// What the panel knows of the board: the fields of the board's last
// `board` event line (docs/board.md, "Machine events"), kept as text where
// the panel only shows them. Fields the panel does not know are ignored;
// fields the board does not (yet) send stay unknown.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace panel {

// What drives a pin, as the event line's drive letters say.
enum class Driver { unknown, output, outside, cable, pull_up };

struct BoardView {
  bool seen = false;   // a board line has arrived
  bool ended = false;  // the board's run ended (its `end` line)
  double seconds = 0;  // board time of the last line
  bool virtual_clock = false;
  bool cable_in = true;
  bool answering = true;
  std::string int_wiring = "normal";  // normal, stuck or unwired
  std::array<uint8_t, 2> pins{0xff, 0xff};
  std::array<std::array<Driver, 8>, 2> drivers{};
  int int_level = 1;  // the expander's INT output: 0 asserted
  int gpio4 = 1;
  uint64_t transfers = 0;
  uint64_t failed = 0;
  std::string last = "none";  // the last transfer, e.g. read:1:f7
  // Not every board has these: shown once its lines carry them.
  std::optional<std::string> power;    // on or off
  std::optional<std::string> address;  // e.g. 0x27

  int level(int port, int pin) const { return (pins[port] >> pin) & 1; }
};

// Whether anything but the bus's counts, its last transfer and the time
// differs: such a change is drawn at once, the counting of a busy bus
// only a few times a second.
bool levels_or_wiring_differ(const BoardView& a, const BoardView& b);

// Takes one event line (without its line feed) into the view. False, and
// the view unchanged, for a line that is not a well-formed board or end
// line.
bool apply_event_line(const std::string& line, BoardView& view);

}  // namespace panel
