#include "tests/support/trace_line.h"

#include <cmath>
#include <cstdlib>

namespace support {

std::optional<TraceLine> parse_trace_line(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  const std::string stamp(line.substr(0, space));
  char* end = nullptr;
  const double seconds = std::strtod(stamp.c_str(), &end);
  if (end != stamp.c_str() + stamp.size()) return std::nullopt;
  return TraceLine{seconds, std::llround(seconds * 1e6), std::string(line.substr(space + 1))};
}

std::vector<TraceLine> parse_trace(std::string_view text) {
  std::vector<TraceLine> lines;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    if (auto parsed = parse_trace_line(line)) lines.push_back(std::move(*parsed));
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

}  // namespace support
