// lgpio's waves on one group of lines, as its transmit thread runs them: a
// queue of up to ten waves, each a list of pulses. A pulse writes the
// levels its bits give to the group's lines its mask names (bit i: the
// group's i-th line), then waits its delay before the next pulse. A wave
// that has run its pulses gives way to the next one queued; after the
// last the wave stops, leaving the lines as its last pulse set them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/hardware/clock.h"

namespace sim {

struct WavePulse {
  uint64_t bits;
  uint64_t mask;
  Nanos delay;  // after the write, before the next pulse
};

class Wave {
 public:
  static constexpr int kQueue = 10;

  // A wave whose first pulse is written at now.
  Wave(std::vector<WavePulse> first, Nanos now) : next_at_(now) {
    waves_.push_back(std::move(first));
  }

  bool running() const { return active_; }
  // Queues a wave: the room left in the queue, or LG_TX_QUEUE_FULL.
  int queue(std::vector<WavePulse> next);
  // The room left in the queue: all of it once it has stopped.
  int room() const { return active_ ? kQueue - static_cast<int>(waves_.size()) : kQueue; }

  // When its next write is due; kNever once it has stopped.
  Nanos next_write() const { return active_ ? next_at_ : kNever; }
  // The pulse due at next_write(); none when the wave stops there instead.
  std::optional<WavePulse> write_next();

 private:
  std::deque<std::vector<WavePulse>> waves_;
  size_t next_pulse_ = 0;  // in waves_.front()
  bool active_ = true;
  Nanos next_at_;
};

}  // namespace sim
