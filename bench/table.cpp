/*
 * Collects rows and notes in memory and writes them as Markdown when printed, so a note can be
 * registered while the cell that cites it is being built. Separately, verdicts are counted as they
 * are judged, and the misses decide the exit status.
 */
#include "bench/table.h"

#include <algorithm>

namespace bench {

namespace {

void print_row(std::FILE* out, const std::vector<std::string>& cells) {
  std::fputs("|", out);
  for (const std::string& cell : cells) std::fprintf(out, " %s |", cell.c_str());
  std::fputs("\n", out);
}

}  // namespace

void Table::add(std::vector<std::string> cells) {
  // A short row is padded with empty cells and a long one is cut, so every row matches the header.
  cells.resize(columns_.size());
  rows_.push_back(std::move(cells));
}

std::string Table::note(const std::string& text) {
  auto found = std::find(notes_.begin(), notes_.end(), text);
  if (found == notes_.end()) found = notes_.insert(notes_.end(), text);
  // Appended, not "[" + ...: GCC 12's -Wrestrict false positive at -O3.
  std::string mark = "[";
  // One-based, in order of first use; print numbers the notes the same way, so the two must change
  // together.
  mark += std::to_string(found - notes_.begin() + 1);
  mark += ']';
  return mark;
}

void Table::print(std::FILE* out) const {
  print_row(out, columns_);
  std::fputs("|", out);
  for (size_t i = 0; i < columns_.size(); ++i) std::fputs("---|", out);
  std::fputs("\n", out);
  for (const auto& row : rows_) print_row(out, row);
  if (!notes_.empty()) std::fputs("\n", out);
  for (size_t i = 0; i < notes_.size(); ++i) {
    std::fprintf(out, "[%zu] %s\n", i + 1, notes_[i].c_str());
  }
  std::fputs("\n", out);
}

std::string Verdicts::judge(bool met) {
  ++judged_;
  if (!met) ++missed_;
  return met ? "met" : "MISSED";
}

int Verdicts::exit_status(bool exploring, std::FILE* out) const {
  std::fprintf(out, "%d judged targets, %d missed", judged_, missed_);
  // Exploring changes only the status; the misses are still reported.
  if (missed_ > 0 && exploring) {
    std::fprintf(out, " (exploring: exit status 0)\n");
    return 0;
  }
  std::fprintf(out, "\n");
  return missed_ > 0 ? 1 : 0;
}

}  // namespace bench
