/*
 * Collects alert records in a fixed array, restores their time order by insertion and drops
 * handled ones from the front. due stops at the first later record, so its count needs sort_from
 * run first.
 */
#include "sim/hardware/alert_buffer.h"

#include <algorithm>

namespace sim {

bool AlertBuffer::append(const lgGpioAlert_t& alert) {
  if (size_ == kCapacity) return false;
  records_[size_++] = alert;
  return true;
}

void AlertBuffer::sort_from(int first) {
  // Records mostly come in order: each walks back from where it is.
  for (int i = first; i < size_; ++i) {
    const lgGpioAlert_t alert = records_[i];
    int at = i;
    while (at > 0 && records_[at - 1].report.timestamp > alert.report.timestamp) {
      records_[at] = records_[at - 1];
      --at;
    }
    records_[at] = alert;
  }
}

int AlertBuffer::due(uint64_t cutoff) const {
  int count = 0;
  while (count < size_ && records_[count].report.timestamp <= cutoff) ++count;
  return count;
}

// count must not exceed size_; of 5 records, removing 2 moves the last 3 to the front.
void AlertBuffer::remove_front(int count) {
  std::copy(records_.begin() + count, records_.begin() + size_, records_.begin());
  size_ -= count;
}

}  // namespace sim
