// Plays a scenario's stimulus over the board's time: the timeline's
// statements, the chatters merged with them in time order, the pin changes
// held for a register read, the stimulus thread that plays them in real
// time, and the end of a run. It drives pins from outside; every other
// command goes to the board, its stage.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chatter.h"
#include "clock.h"
#include "nets.h"
#include "scenario.h"
#include "scheduler.h"
#include "trace.h"

namespace sim {

// What the player needs of the board; each is called with the board's
// lock held.
class Stage {
 public:
  virtual ~Stage() = default;
  // A command for the board's own parts: the wiring, the device, failures.
  virtual void perform(const WiringCommand& command) = 0;
  // What drives the pins from outside changed.
  virtual void settle() = 0;
  // The levels on a port's pins now.
  virtual uint8_t pins(int port) const = 0;
  // The run ends: the board writes its last lines and flushes its files;
  // false when a write to one of them failed.
  virtual bool finish_run() = 0;
};

// The process's exit status at `end` when a write to the trace or the
// waveform file failed (0 else); 2 is a refused input's.
constexpr int kLostOutputStatus = 3;

class ScenarioPlayer final : public Stimulus {
 public:
  // The timeline must outlive the player; lock is the board's, held by
  // every caller of the functions below but stop(). The scheduler moves
  // the clock to each step's time.
  ScenarioPlayer(const std::vector<TimedCommand>& timeline, Clock& clock, Scheduler& scheduler,
                 Trace& trace, Stage& stage, std::mutex& lock);
  ~ScenarioPlayer() override;
  ScenarioPlayer(const ScenarioPlayer&) = delete;
  ScenarioPlayer& operator=(const ScenarioPlayer&) = delete;

  // The statements at time 0, then the stimulus thread if time is real
  // and there is more to play.
  void start();
  // Without the lock: the stimulus thread ends.
  void stop();

  // Plays everything due by t.
  void play_until(Nanos t);

  // The scheduler's steps: the timeline and the chatters merged in time
  // order; at equal times the timeline comes first.
  Nanos next_step(Nanos t) override;
  void take_step() override;
  Nanos next_due() const override { return next_stimulus(); }
  // A command from the control FIFO, now; or why it cannot take effect
  // (and nothing changed): empty when it took effect.
  std::string apply_control(const Command& command, const std::string& text);
  // The pin change to make within this read of reg, if one waits for it.
  std::optional<PinDrive> take_during_read(int reg);
  void drive(const PinDrive& drive);

  PortDrive external(int port) const { return external_[port]; }
  bool chattering(int port) const { return chattering_[port] > 0; }

 private:
  Nanos next_stimulus() const;
  // Why a command cannot take effect now, or empty.
  std::string refusal(const Command& command) const;
  void step_chatter(int index);
  // A new chatter on a pin replaces the old one, which ends (and is traced
  // as ended) before the new one's line.
  void end_chatter_on_pin(const Command& command);
  void start_chatter(const StartChatter& start);
  void end_chatter(int index);
  void start_stimulus_thread();
  void play_in_real_time();
  void apply(const TimedCommand& timed);
  void apply(const Command& command);
  [[noreturn]] void end_run();

  const std::vector<TimedCommand>& timeline_;
  size_t next_command_ = 0;
  Clock& clock_;
  Scheduler& scheduler_;
  Trace& trace_;
  Stage& stage_;
  std::mutex& lock_;

  std::array<PortDrive, 2> external_{};
  // The chatters running, at most one a pin, in [0, chatter_count_).
  std::array<Chatter, 16> chatters_{};
  int chatter_count_ = 0;
  std::array<int, 2> chattering_{0, 0};  // per port
  std::vector<DuringRead> during_reads_;
  // The step next_step readied: a chatter's index, or -1 for the timeline's.
  int readied_chatter_ = -1;

  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // real time only
};

}  // namespace sim
