// Helpers over the simulated board's in-memory trace.
#pragma once

#include <lgpio_sim.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/trace_line.h"

namespace board_trace {

// The calls traced since the last reset, as written, of one family: those
// whose name starts with it ("lgI2c": the bus's; "lgGpioClaim": every
// claim; a whole name: that call's).
inline std::vector<std::string> calls(const std::string& family) {
  std::vector<std::string> selected;
  for (const auto& line : support::parse_trace(lgpio_sim::trace())) {
    const support::trace::Call* call = line.call();
    if (call != nullptr && call->name.rfind(family, 0) == 0) selected.push_back(line.event);
  }
  return selected;
}

// The lines of a captured stream that the board itself did not write.
inline std::string without_board_lines(const std::string& text) {
  std::string kept;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("lgpio-sim", 0) != 0) kept += line + "\n";
  }
  return kept;
}

}  // namespace board_trace
