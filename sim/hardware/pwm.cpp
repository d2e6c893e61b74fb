#include "sim/hardware/pwm.h"

#include <lgpio.h>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

Nanos period(const Pwm::Setting& s) {
  return static_cast<Nanos>(s.micros_on + s.micros_off) * kMicrosecond;
}

}  // namespace

Pwm::Setting Pwm::setting(float frequency, float duty_cycle, int cycles) {
  // Rounded to the nearest microsecond; both are positive.
  const int micros = static_cast<int>(std::lround(1.0e6 / frequency));
  const int on = static_cast<int>(std::lround(duty_cycle / 100.0 * micros));
  return {on, micros - on, cycles > 0 ? cycles : -1};
}

Pwm::Pwm(const Setting& first, Nanos now, int offset_us)
    : next_start_(now + static_cast<Nanos>(offset_us) * kMicrosecond) {
  entries_[0] = first;
}

bool Pwm::running(Nanos now) {
  catch_up(now);
  return active_;
}

int Pwm::queue(const Setting& next, Nanos now) {
  catch_up(now);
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

void Pwm::catch_up(Nanos now) {
  // Each step is one cycle start, or a run of them that changes nothing
  // but the count of cycles left.
  while (active_ && next_start_ <= now) {
    Setting& current = entries_[0];
    if (current.cycles <= 0 && count_ > 1) {
      take_next();
      continue;  // the same start, now with the next setting
    }
    if (current.cycles == 0) {
      active_ = false;
      return;
    }
    const Nanos length = std::max<Nanos>(period(current), 1);
    const Nanos starts = (now - next_start_) / length + 1;  // by now
    if (current.cycles == -1) {
      next_start_ += starts * length;  // for ever, and nothing waits
      return;
    }
    const Nanos runs = std::min<Nanos>(starts, current.cycles);
    next_start_ += runs * length;
    current.cycles -= static_cast<int>(runs);
  }
}

}  // namespace sim
