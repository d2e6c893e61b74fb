// lgpio's buffer of alert records waiting for the samples function: in
// time order between passes, 2,000 at most, allocated once.
#pragma once

#include <lgpio.h>

#include <array>
#include <cstdint>

namespace sim {

class AlertBuffer {
 public:
  static constexpr int kCapacity = 2000;

  // A pass's record, at the end; false when the buffer is full and the
  // record is dropped (lgpio drops it too: a full buffer takes over 2,000
  // edges in half a millisecond).
  bool append(const lgGpioAlert_t& alert);
  // After the pass's records are in (from first on): the buffer in time
  // order again, records of one time in the order they came.
  void sort_from(int first);
  // How many records at the front have timestamps no later than cutoff.
  int due(uint64_t cutoff) const;
  lgGpioAlert_t* front() { return records_.data(); }
  void remove_front(int count);
  int size() const { return size_; }

 private:
  std::array<lgGpioAlert_t, kCapacity> records_{};
  int size_ = 0;
};

}  // namespace sim
