/*
 * Formats one timed scenario line: 1.5 and `p1 0xfe` give `at 1.500000 p1 0xfe` and a newline.
 */
#include "tests/support/scenario_text.h"

#include <cstdio>

namespace support {

std::string at(double seconds, const std::string& command) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "at %.6f ", seconds);
  std::string line(stamp);
  line.append(command).append("\n");
  return line;
}

}  // namespace support
