// A square wave driven onto one pin from outside: a toggle every half
// period from its start, the first inverting the pin's level, until its
// end, when the pin is released. A fixed state, so that millions of
// toggles cost no allocation.
#pragma once

#include <cstdint>
#include <limits>

#include "sim/hardware/clock.h"

namespace sim {

class Chatter {
 public:
  Chatter() = default;
  Chatter(int port, int pin, double hz, Nanos start, Nanos length);

  int port() const { return port_; }
  int pin() const { return pin_; }
  uint8_t mask() const { return static_cast<uint8_t>(1U << pin_); }
  uint64_t toggles() const { return toggles_; }

  // Its next event: a toggle, or the end.
  Nanos next_event() const { return next_ < end_ ? next_ : end_; }
  bool ends_next() const { return next_ >= end_; }
  void toggled();

  // Passes over an even number of the toggles due before `before`, all but
  // the last `keep` or so of them: two toggles leave the pin as it was.
  void skip_all_but(uint64_t keep, Nanos before);

 private:
  Nanos time_of(uint64_t toggle) const;

  int port_ = 0;
  int pin_ = 0;
  double half_period_ = 0;  // ns; fractions kept so that no drift builds up
  Nanos start_ = 0;
  Nanos end_ = 0;
  uint64_t toggles_ = 0;  // made so far; also the index of the next
  Nanos next_ = 0;
};

}  // namespace sim
