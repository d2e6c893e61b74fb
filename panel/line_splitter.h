// Bytes from a pipe or socket into whole lines. A line longer than the
// limit is cut there, so that a program that never ends a line cannot make
// the panel hold more and more.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace panel {

class LineSplitter {
 public:
  explicit LineSplitter(size_t longest = 1024) : longest_(longest) {}

  // The lines completed by these bytes, without their line feed.
  std::vector<std::string> feed(const char* bytes, size_t count);
  // What is left without a line feed, at the end of the stream.
  std::string rest();

 private:
  size_t longest_;
  std::string partial_;
};

}  // namespace panel
