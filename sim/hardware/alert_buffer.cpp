#include "sim/hardware/alert_buffer.h"

#include <algorithm>

namespace sim {

void AlertBuffer::add(const lgGpioAlert_t& alert) {
  if (size_ == kCapacity) return;
  // Records mostly arrive in order; walk back from the end.
  int at = size_;
  while (at > 0 && records_[at - 1].report.timestamp > alert.report.timestamp) {
    records_[at] = records_[at - 1];
    --at;
  }
  records_[at] = alert;
  ++size_;
}

int AlertBuffer::due(uint64_t cutoff) const {
  int count = 0;
  while (count < size_ && records_[count].report.timestamp <= cutoff) ++count;
  return count;
}

void AlertBuffer::remove_front(int count) {
  std::copy(records_.begin() + count, records_.begin() + size_, records_.begin());
  size_ -= count;
}

}  // namespace sim
