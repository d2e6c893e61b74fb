#include "sim/hardware/line_flags.h"

#include <lgpio.h>

namespace sim {

namespace {

bool has(int flags, int bits) { return (flags & bits) != 0; }
bool has_all(int flags, int bits) { return (flags & bits) == bits; }

}  // namespace

bool kernel_accepts(int flags) {
  const bool input = has(flags, LG_SET_INPUT);
  const bool output = has(flags, LG_SET_OUTPUT);
  if (input && output) return false;
  // Edge detection needs an input, a drive mode an output.
  if (has(flags, LG_BOTH_EDGES) && !input) return false;
  if (has_all(flags, LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE)) return false;
  if (has(flags, LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE) && !output) return false;
  // A bias needs a direction, and there is one bias at most.
  const int bias = flags & (LG_SET_PULL_UP | LG_SET_PULL_DOWN | LG_SET_PULL_NONE);
  if (bias != 0 && !input && !output) return false;
  if ((bias & (bias - 1)) != 0) return false;
  return true;
}

}  // namespace sim
