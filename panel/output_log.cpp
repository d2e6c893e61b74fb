/*
 * Turns each raw line into printable ASCII before storing it, and drops the oldest lines once more
 * than kept_ are held.
 */
#include "panel/output_log.h"

#include <cstdio>

namespace panel {

std::string printable(const std::string& raw) {
  std::string text;
  size_t size = raw.size();
  if (size > 0 && raw[size - 1] == '\r') --size;
  for (size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == '\t') {
      text += ' ';
    } else if (byte >= 0x20 && byte < 0x7f) {
      text += static_cast<char>(byte);
    } else {
      // The longest result, such as \x1b, needs five bytes with its terminating null.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    }
  }
  return text;
}

void OutputLog::add(Source source, const std::string& raw) {
  lines_.push_back({source, printable(raw)});
  while (lines_.size() > kept_) lines_.pop_front();
}

}  // namespace panel
