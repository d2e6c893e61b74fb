// The program's standard output and standard error as the panel shows
// them: the newest lines last, each marked with its stream, at most a
// screenful or so kept.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace panel {

enum class Source { out, err };

struct OutputLine {
  Source source;
  std::string text;  // printable: a trailing carriage return dropped, other bytes as \xNN
};

class OutputLog {
 public:
  explicit OutputLog(size_t kept = 200) : kept_(kept) {}

  void add(Source source, const std::string& raw);
  const std::deque<OutputLine>& lines() const { return lines_; }

 private:
  size_t kept_;
  std::deque<OutputLine> lines_;
};

// The line as the panel prints it: without a trailing carriage return, a
// tab as a blank, any other byte that is not printable ASCII as \xNN.
std::string printable(const std::string& raw);

}  // namespace panel
