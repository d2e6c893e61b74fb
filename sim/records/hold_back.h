// What a running chatter holds back. A chatter toggles a pin as often as
// every 10 ns: the trace's level lines and the machine events would then be
// a line a toggle, so what its pin moves is not written until it ends. The
// waveform file and the alert thread go on showing every toggle made.
#pragma once

#include <array>

namespace sim {

struct HeldBack {
  // A port's P0/P1 lines: a chatter runs on the port, or over the loopback
  // cable on the other port, whose pins are the same nets.
  std::array<bool, 2> ports{};
  // The INT and GPIO4 lines and the event stream's lines of the whole
  // state: while any chatter runs, since a toggle may move them whatever
  // port it is on.
  bool whole_state = false;
  // The GPIO4 line alone (the board's own reasons: a transmit on it).
  bool gpio4 = false;
};

// chattering: which ports have a chatter running; loopback: whether the
// cable joins the ports' pins.
HeldBack held_back(std::array<bool, 2> chattering, bool loopback);

}  // namespace sim
