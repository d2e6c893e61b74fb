/*
 * Keeps an unfinished line in partial_ between calls, so a line spread over several reads comes
 * out in one piece.
 */
#include "panel/line_splitter.h"

#include <utility>

namespace panel {

std::vector<std::string> LineSplitter::feed(const char* bytes, size_t count) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] == '\n') {
      lines.push_back(std::exchange(partial_, {}));
      continue;
    }
    partial_ += bytes[i];
    // Under a limit of 1024, a line of 2500 bytes comes out as pieces of 1024, 1024 and 452.
    if (partial_.size() >= longest_) lines.push_back(std::exchange(partial_, {}));
  }
  return lines;
}

std::string LineSplitter::rest() { return std::exchange(partial_, {}); }

}  // namespace panel
