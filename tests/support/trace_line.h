// The board's trace, one line per event: `SECONDS EVENT`, the time with six
// decimals (microseconds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

struct TraceLine {
  double time = 0;  // seconds
  int64_t us = 0;   // the same time in whole microseconds
  std::string event;
};

// One line without its '\n'; nullopt for a line without a time stamp.
std::optional<TraceLine> parse_trace_line(std::string_view line);

// Every line of a whole trace that has a time stamp, in order.
std::vector<TraceLine> parse_trace(std::string_view text);

}  // namespace support
