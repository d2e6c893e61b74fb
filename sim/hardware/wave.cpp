/*
 * Plays queued pulse lists one pulse per call; the running wave stays at the front, taking one of
 * the queue's places.
 */
#include "sim/hardware/wave.h"

#include <lgpio.h>

#include <utility>

namespace sim {

int Wave::queue(std::vector<WavePulse> next) {
  if (static_cast<int>(waves_.size()) == kQueue) return LG_TX_QUEUE_FULL;
  waves_.push_back(std::move(next));
  return kQueue - static_cast<int>(waves_.size());
}

std::optional<WavePulse> Wave::write_next() {
  if (next_pulse_ >= waves_.front().size() && waves_.size() > 1) {
    waves_.pop_front();
    next_pulse_ = 0;
  }
  if (next_pulse_ >= waves_.front().size()) {
    active_ = false;
    return std::nullopt;
  }
  const WavePulse pulse = waves_.front()[next_pulse_++];
  // Counted from the due time, not from the call, so late calls add no drift.
  next_at_ += pulse.delay;
  return pulse;
}

}  // namespace sim
