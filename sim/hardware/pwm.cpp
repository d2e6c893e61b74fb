#include "sim/hardware/pwm.h"

#include <lgpio.h>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

Nanos micros(int us) { return static_cast<Nanos>(us) * kMicrosecond; }

}  // namespace

Pwm::Setting Pwm::setting(float frequency, float duty_cycle, int cycles) {
  // Rounded to the nearest microsecond; both are positive.
  const int period = static_cast<int>(std::lround(1.0e6 / frequency));
  const int on = static_cast<int>(std::lround(duty_cycle / 100.0 * period));
  return pulses(on, period - on, cycles);
}

Pwm::Pwm(const Setting& first, Nanos now, int offset_us) : next_at_(now + micros(offset_us)) {
  entries_[0] = first;
}

int Pwm::queue(const Setting& next) {
  // A setting still waiting that runs for ever gives way to the new one.
  if (count_ > 1 && entries_[count_ - 1].cycles == -1) --count_;
  if (count_ == kQueue) return LG_TX_QUEUE_FULL;
  entries_[count_++] = next;
  return kQueue - count_;
}

void Pwm::take_next() {
  std::copy(entries_.begin() + 1, entries_.begin() + count_, entries_.begin());
  --count_;
}

int Pwm::write_next() {
  Setting& current = entries_[0];
  if (!at_cycle_start()) {  // the middle of a cycle
    next_at_ += micros(current.micros_off);
    high_next_ = true;
    return 0;
  }
  if (current.cycles <= 0 && count_ > 1) take_next();
  if (current.cycles == 0) {  // the last cycle has run
    active_ = false;
    return 0;
  }
  int level = 0;
  if (current.micros_on > 0) {
    next_at_ += micros(current.micros_on);
    high_next_ = current.micros_off == 0;  // all high: the next write starts a cycle too
    level = 1;
  } else {
    next_at_ += micros(current.micros_off);
    high_next_ = true;
  }
  if (current.cycles > 0) --current.cycles;
  return level;
}

int Pwm::skip_cycles(Nanos until, int kept) {
  if (!active_ || !at_cycle_start() || next_at_ >= until) return -1;
  Setting& current = entries_[0];
  // Only a setting that goes on: the hand-over and the end are written.
  if (current.cycles == 0 || (current.cycles == -1 && count_ > 1)) return -1;
  const Nanos period = std::max<Nanos>(micros(current.micros_on + current.micros_off), 1);
  const Nanos starts = (until - 1 - next_at_) / period + 1;  // before until
  Nanos skipped = starts - kept;
  if (current.cycles > 0) skipped = std::min<Nanos>(skipped, current.cycles - 1);
  if (skipped <= 0) return -1;
  next_at_ += skipped * period;
  if (current.cycles > 0) current.cycles -= static_cast<int>(skipped);
  // After a whole cycle the line is low, unless it has no low part.
  return current.micros_on > 0 && current.micros_off == 0 ? 1 : 0;
}

}  // namespace sim
