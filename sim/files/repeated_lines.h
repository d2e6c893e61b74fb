// Lines of one kind said to standard error a bounded number of times: the
// first few in full, then only one at each power of ten of their count,
// which says how many there were. A scenario or a control writer that
// repeats a refused command a million times costs a few lines, not
// megabytes of them.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

class RepeatedLines {
 public:
  static constexpr uint64_t kSaidInFull = 10;

  // Whether this one is said, and how: the line as it is, or, at a power
  // of ten, with the count in front.
  bool take(std::string& line) {
    ++count_;
    if (count_ <= kSaidInFull) return true;
    if (count_ != next_count_) return false;
    next_count_ *= 10;
    line = std::to_string(count_) + " of these so far, only the first " +
           std::to_string(kSaidInFull) + " said; the last: " + line;
    return true;
  }

 private:
  uint64_t count_ = 0;
  uint64_t next_count_ = kSaidInFull * 10;
};

}  // namespace sim
