// lgpio's software PWM on one line, as its transmit thread runs it: a
// queue of up to ten settings, each a number of cycles (or for ever). At
// each start of a cycle the thread takes the next setting once the
// current one has run its cycles (at once when it runs for ever), and
// after the last finite one writes the line low and stops. A cycle writes
// the line high for its on part and low for its off part; a part of 0 us
// writes nothing. The writes are made one at a time, at their times, by
// whoever plays the board's time; a run of whole cycles that nobody
// watches may be skipped at once, leaving what its last cycle leaves.
#pragma once

#include <array>

#include "sim/hardware/clock.h"

namespace sim {

class Pwm {
 public:
  static constexpr int kQueue = 10;

  struct Setting {
    int micros_on;
    int micros_off;
    int cycles;  // -1: for ever
  };

  // lgpio's split of a period into its high and low parts.
  static Setting setting(float frequency, float duty_cycle, int cycles);
  // A pulse train of those parts; cycles 0: for ever.
  static Setting pulses(int micros_on, int micros_off, int cycles) {
    return {micros_on, micros_off, cycles > 0 ? cycles : -1};
  }

  // A new PWM whose first cycle starts offset_us after now.
  Pwm(const Setting& first, Nanos now, int offset_us);

  // Whether it still runs: false once it wrote its last low.
  bool running() const { return active_; }
  // Queues a setting: the room left in the queue, or LG_TX_QUEUE_FULL.
  int queue(const Setting& next);
  // The room left in the queue: all of it once it has stopped.
  int room() const { return active_ ? kQueue - count_ : kQueue; }

  // When its next write of the line is due; kNever once it has stopped.
  Nanos next_write() const { return active_ ? next_at_ : kNever; }
  // Makes the write due at next_write(): the level it writes (0 or 1).
  int write_next();
  // Skips the whole cycles that start before `until` but the last `kept`,
  // as far as the queue allows; the level the line has after them, or -1
  // when none was skipped.
  int skip_cycles(Nanos until, int kept);

 private:
  bool at_cycle_start() const { return high_next_ || entries_[0].micros_on == 0; }
  void take_next();

  std::array<Setting, kQueue> entries_{};
  int count_ = 1;
  bool active_ = true;
  bool high_next_ = true;  // the next write starts a cycle
  Nanos next_at_;          // of the next write
};

}  // namespace sim
