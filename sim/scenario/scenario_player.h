// The scenario's stimulus over the board's time: the timeline's statements,
// the chatters merged with them in time order, the pin changes held for a
// register read, and the drives from outside that they make. It says its
// next step and takes it when the scheduler has moved the clock there; what
// the step leaves to the rest of the board it returns, and the board does.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sim/hardware/chatter.h"
#include "sim/hardware/clock.h"
#include "sim/hardware/nets.h"
#include "sim/records/trace.h"
#include "sim/scenario/scenario.h"

namespace sim {

// What a step leaves to the board, in this order: a command for its own
// parts (the wiring, the device, failures), a chatter's toggle (the pin's
// level as it is now, inverted), then the pins settle, or the run ends.
struct StepEffect {
  struct Toggle {
    int port;
    uint8_t mask;
  };
  std::optional<WiringCommand> wiring;
  std::optional<Toggle> toggle;
  bool settle = false;
  bool end_run = false;
};

// The process's exit status at `end` when a write to the trace or the
// waveform file failed (0 else); 2 is a refused input's.
constexpr int kLostOutputStatus = 3;

class ScenarioPlayer {
 public:
  // The timeline must outlive the player. Every call is made with the
  // board's lock held.
  ScenarioPlayer(const std::vector<TimedCommand>& timeline, const Clock& clock, Trace& trace);

  // The scheduler's steps: the timeline and the chatters merged in time
  // order; at equal times the timeline comes first. A statement that starts
  // a chatter on a pin that chatters already is two steps: the old
  // chatter's end, then the statement.
  Nanos ready_step(Nanos t);
  StepEffect take_step();
  Nanos next_due() const;
  bool chattering() const { return chatter_count_ > 0; }

  // A command from the control FIFO, now: why it cannot take effect (and
  // nothing changed), or empty; then the end of a chatter it replaces
  // (whether there was one), then the command itself.
  std::string refusal(const Command& command) const;
  bool end_chatter_on_pin(const Command& command);
  StepEffect apply_control(const Command& command, const std::string& text);
  // The pin change to make within this read of reg, if one waits for it.
  std::optional<PinDrive> take_during_read(int reg);
  void drive(const PinDrive& drive);

  PortDrive external(int port) const { return external_[port]; }
  bool chattering(int port) const { return chattering_[port] > 0; }

 private:
  StepEffect step_chatter(int index);
  void start_chatter(const StartChatter& start);
  void end_chatter(int index);
  StepEffect apply(const TimedCommand& timed);
  StepEffect apply(const Command& command);

  const std::vector<TimedCommand>& timeline_;
  size_t next_command_ = 0;
  const Clock& clock_;
  Trace& trace_;

  std::array<PortDrive, 2> external_{};
  // The chatters running, at most one a pin, in [0, chatter_count_).
  std::array<Chatter, 16> chatters_{};
  int chatter_count_ = 0;
  std::array<int, 2> chattering_{0, 0};  // per port
  std::vector<DuringRead> during_reads_;
  // The step ready_step readied: a chatter's index, or -1 for the timeline's.
  int readied_chatter_ = -1;
};

}  // namespace sim
