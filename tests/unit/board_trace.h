// Helpers over the simulated board's in-memory trace.
#pragma once

#include <lgpio_sim.h>

#include <sstream>
#include <string>
#include <vector>

namespace board_trace {

// The trace's events since the last reset, without their times, optionally
// only those starting with the prefix.
inline std::vector<std::string> events(const std::string& prefix = "") {
  std::vector<std::string> selected;
  std::istringstream in(lgpio_sim::trace());
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    const std::string event = space == std::string::npos ? line : line.substr(space + 1);
    if (event.rfind(prefix, 0) == 0) selected.push_back(event);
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
