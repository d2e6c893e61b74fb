// How every bench prints its results: a Markdown table with a header row,
// and under it the notes its cells point to ("[1]"), each printed once; and
// the tally of judged targets, which decides the bench's exit status.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class Table {
 public:
  explicit Table(std::vector<std::string> columns) : columns_(std::move(columns)) {}

  // One row, a cell for each column.
  void add(std::vector<std::string> cells);
  // The mark of a note to print under the table, "[N]"; the same text
  // always gets the same mark.
  std::string note(const std::string& text);
  // The table, then its notes, then a blank line.
  void print(std::FILE* out = stdout) const;

 private:
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> notes_;
};

// The judged targets of a bench run: each verdict is counted, and a missed
// one makes the run fail unless the bench only explores.
class Verdicts {
 public:
  // "met" or "MISSED".
  std::string judge(bool met);
  int missed() const { return missed_; }
  int judged() const { return judged_; }
  // What the run's last line says; 0, or 1 when a target was missed.
  int exit_status(bool exploring, std::FILE* out = stdout) const;

 private:
  int judged_ = 0;
  int missed_ = 0;
};

}  // namespace bench
