/*
 * Works out a square wave's toggle times from a count, rounding each from the start and not from
 * the toggle before. toggled moves the count on by one, skip_all_but by an even number, and both
 * then set next_ from it.
 */
#include "sim/hardware/chatter.h"

#include <algorithm>
#include <cmath>

namespace sim {

Chatter::Chatter(int port, int pin, double hz, Nanos start, Nanos length)
    : port_(port),
      pin_(pin),
      half_period_(static_cast<double>(kSecond) / (2 * hz)),
      start_(start),
      end_(start + length),
      next_(start) {}

Nanos Chatter::time_of(uint64_t toggle) const {
  return start_ + static_cast<Nanos>(std::llround(static_cast<double>(toggle) * half_period_));
}

void Chatter::toggled() {
  ++toggles_;
  next_ = time_of(toggles_);
}

void Chatter::skip_all_but(uint64_t keep, Nanos before) {
  const Nanos limit = std::min(before, end_);
  if (next_ >= limit) return;
  // The first toggle not due: estimated, then put right against time_of's
  // rounding.
  auto first_not_due =
      static_cast<uint64_t>(std::ceil(static_cast<double>(limit - start_) / half_period_));
  while (first_not_due > toggles_ && time_of(first_not_due - 1) >= limit) --first_not_due;
  while (time_of(first_not_due) < limit) ++first_not_due;
  const uint64_t due = first_not_due - toggles_;
  if (due <= keep) return;
  // Rounding down to even keeps the pin's level right: with 7 due and keep 2, 4 are skipped and 3
  // remain.
  toggles_ += (due - keep) & ~uint64_t{1};
  next_ = time_of(toggles_);
}

}  // namespace sim
