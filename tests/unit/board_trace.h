// Helpers over the simulated board's in-memory trace.
#pragma once

#include <lgpio_sim.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/trace_line.h"

namespace board_trace {

// The trace's events since the last reset, without their times, optionally
// only those starting with the prefix.
inline std::vector<std::string> events(const std::string& prefix = "") {
  std::vector<std::string> selected;
  for (const auto& line : support::parse_trace(lgpio_sim::trace())) {
    if (line.event.rfind(prefix, 0) == 0) selected.push_back(line.event);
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
