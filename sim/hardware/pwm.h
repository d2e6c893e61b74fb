// lgpio's software PWM on one line, as its transmit thread runs it: a
// queue of up to ten settings, each a number of cycles (or for ever); the
// thread takes the next one at the start of a cycle once the current one
// has run its cycles, or at once when it runs for ever, and stops after
// the last finite one. The waveform itself is not made.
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

  // A new PWM whose first cycle starts offset_us after now.
  Pwm(const Setting& first, Nanos now, int offset_us);

  // Whether it still runs at now.
  bool running(Nanos now);
  // Queues a setting: the room left in the queue, or LG_TX_QUEUE_FULL.
  int queue(const Setting& next, Nanos now);
  // The room left in the queue at now: all of it once it has stopped.
  int room(Nanos now) {
    catch_up(now);
    return active_ ? kQueue - count_ : kQueue;
  }

 private:
  void catch_up(Nanos now);
  void take_next();

  std::array<Setting, kQueue> entries_{};
  int count_ = 1;
  bool active_ = true;
  Nanos next_start_;  // of the next cycle
};

}  // namespace sim
