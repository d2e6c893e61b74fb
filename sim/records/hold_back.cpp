/*
 * Widens a chatter on one port to both when the cable joins them, and holds the whole state for
 * either.
 */
#include "sim/records/hold_back.h"

namespace sim {

HeldBack held_back(std::array<bool, 2> chattering, bool loopback) {
  const bool any = chattering[0] || chattering[1];
  HeldBack held;
  held.ports = loopback && any ? std::array<bool, 2>{true, true} : chattering;
  held.whole_state = any;
  return held;
}

}  // namespace sim
