// lgpio's buffer of alert records waiting for the callback: in time order,
// 2,000 at most, allocated once.
#pragma once

#include <lgpio.h>

#include <array>
#include <cstdint>

namespace sim {

class AlertBuffer {
 public:
  static constexpr int kCapacity = 2000;

  // Keeps time order. When the buffer is full the new record is dropped
  // (lgpio does not say what it does; a full buffer takes over 2,000
  // edges in half a millisecond).
  void add(const lgGpioAlert_t& alert);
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
