// One GPIO chip as lgpio sees it through the kernel's GPIO character
// device: line claims per handle with their flags, physical and logical
// levels, edge detection on the logical level, each line's event buffer,
// and the line information the kernel gives; and beside the kernel's,
// lgpio's own state of each line for each handle (its alert settings) and
// of each armed alert line (alert_line.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/hardware/alert_buffer.h"
#include "sim/hardware/alert_line.h"
#include "sim/hardware/chip_layout.h"
#include "sim/hardware/clock.h"
#include "sim/hardware/pwm.h"
#include "sim/hardware/wave.h"

namespace sim {

struct LineEvent {
  Nanos time;
  uint64_t timestamp;  // CLOCK_MONOTONIC ns
  uint8_t chip;        // the chip number of the handle that armed the alert
  uint8_t gpio;
  uint8_t level;  // logical level after the edge
  int nfy_handle;
};

// What lgGpioGetLineInfo gives of a line.
struct LineInfo {
  uint32_t flags;  // lgpio's LG_GPIO_IS_* bits, and the asking handle's own claim << 8
  std::string name;
  std::string user;
};

class GpioChip {
 public:
  static constexpr int kEventBuffer = 16;  // the kernel's default per line

  explicit GpioChip(ChipDevice device);

  const ChipDevice& device() const { return device_; }
  int lines() const { return device_.lines; }

  // lgTxPwm's arguments after its own checks; frequency 0 stops.
  struct PwmCall {
    float frequency;
    float duty_cycle;
    int offset;
    int cycles;
  };

  // Each returns what lgpio gives, after lgpio's checks of the handle and
  // the line number. A handle sees only its own claims: a line held
  // through another handle is one that the kernel refuses to request.
  // chip_number is what the handle's open was given.
  int claim_input(int handle, int flags, int gpio);
  int claim_output(int handle, int flags, int gpio, int level);
  // claim orders the claim among all alert claims of the board.
  int claim_alert(int handle, int flags, int edges, int gpio, int chip_number, int nfy_handle,
                  uint64_t claim);
  int free(int handle, int gpio);
  // The logical level, or an error code.
  int read(int handle, int gpio);
  int write(int handle, int gpio, int level, Nanos now, uint64_t timestamp);
  int tx_pwm(int handle, int gpio, const PwmCall& pwm, Nanos now);
  // A pulse train of whole microseconds (lgTxPulse, lgTxServo): both 0
  // stop one that runs.
  int tx_pulses(int handle, int gpio, const Pwm::Setting& train, int offset, Nanos now);
  // A wave (lgTxWave) on the group of lines `group` (gpio's own, in the
  // group's order; gpio alone when it has none); a refusal, when not 0, is
  // the answer once the line has been claimed as lgpio claims it.
  int tx_wave(int handle, int gpio, const std::vector<int>& group, std::vector<WavePulse> pulses,
              int refusal, Nanos now);
  // The room in gpio's PWM or wave queue, as lgTxRoom gives it: all of it
  // (Pwm::kQueue) when none runs there. lgpio asks by line, whichever
  // handle started it. Every write due has been made (tx_write_next).
  int tx_room(int gpio, bool wave) const {
    const Line& line = lines_[gpio];
    if (wave) return line.wave ? line.wave->room() : Wave::kQueue;
    return line.pwm ? line.pwm->room() : Pwm::kQueue;
  }
  // The transmit's writes of the lines: the earliest one due, its line,
  // and whether a wave makes it (kNever: no transmit runs on this chip).
  struct TxWrite {
    Nanos at;
    int gpio;
    bool wave;
  };
  TxWrite next_tx_write() const;
  // Makes the write due at now: the output levels move, as lgpio's
  // transmit thread writes them.
  void tx_write_next(const TxWrite& write, Nanos now, uint64_t timestamp);
  // Skips the whole cycles of every PWM on the chip that start before
  // until, but the last `kept` of each, on the lines keep(gpio) is false
  // for: nothing watches their edges one by one.
  template <typename Keep>
  void tx_skip_cycles(Nanos until, int kept, Keep&& keep) {
    if (tx_count_ == 0) return;
    for (int gpio = 0; gpio < lines(); ++gpio) {
      Line& line = lines_[gpio];
      if (!line.pwm || keep(gpio)) continue;
      const int level = line.pwm->skip_cycles(until, kept);
      if (level >= 0) line.out_level = level;
    }
  }
  // Whether a PWM runs on gpio, or a wave on a group that holds it.
  bool tx_drives(int gpio) const;
  // Also forgets the handle's alert settings, as lgpio's chip close does.
  void release_all(int handle);

  // lgpio's debounce, watchdog and alerts function of a line for a handle,
  // kept whether the line is claimed or not; a change reaches the line's
  // armed alert at once when that handle claimed it.
  AlertSettings alert_settings(int handle, int gpio) const;
  void set_alert_settings(int handle, int gpio, const AlertSettings& settings);
  // Another consumer (an overlay's driver, a second process) holds the
  // line as an input, under that consumer's name: this process's claims of
  // it are refused as busy.
  void hold_elsewhere(int gpio, const std::string& consumer);
  // That consumer lets go (the kernel frees its request): the line is
  // unclaimed and free to claim. A line it does not hold is left alone.
  void let_go_elsewhere(int gpio);

  // How many alert lines were let go since the last call. Their events
  // stay for the alert thread's last pass over them, until
  // drop_released_events().
  int take_released_alerts();
  void drop_released_events();

  // What the board connects to a line from outside; nullopt leaves it
  // floating, so that its bias decides.
  void set_external(int gpio, std::optional<int> level, Nanos now, uint64_t timestamp);
  int physical_level(int gpio) const;

  // The kernel's line information, as asked through handle.
  LineInfo line_info(int handle, int gpio) const;

  int armed_alerts() const;
  // Moves the events that happened by `until` out of the line buffers,
  // through each line's debounce and watchdog, into lgpio's alert records;
  // each line's records come together, and a line with its own alerts
  // function adds its call.
  void drain(Nanos until, AlertBuffer& into, std::vector<LineCall>& calls);
  // A pass's look at each armed line at monotonic time t without an edge:
  // the debounces and watchdogs whose time is up.
  void time_out(uint64_t t, AlertBuffer& into, std::vector<LineCall>& calls);

 private:
  enum class Mode { unclaimed, input, output, alert };
  enum class Bias { none, pull_up, pull_down };

  struct Line {
    Mode mode = Mode::unclaimed;
    int owner = -1;
    int flags = 0;
    int edges = 0;
    int out_level = 0;  // logical
    int chip_number = 0;
    int nfy_handle = -1;
    Bias bias = Bias::none;
    std::optional<int> external;
    std::optional<Pwm> pwm;
    std::optional<Wave> wave;
    std::vector<int> wave_group;  // the lines the wave writes, in its bits' order
    std::array<LineEvent, kEventBuffer> events{};
    int first_event = 0;
    int event_count = 0;
    std::string consumer;            // of a line held by another consumer
    std::optional<AlertLine> alert;  // lgpio's record of the armed alert
  };

  // No handle of this process has this number: lgpio's table has 1,024.
  static constexpr int kOtherConsumer = 1 << 20;

  bool held_elsewhere(const Line& line, int handle) const {
    return line.owner >= 0 && line.owner != handle;
  }
  static int level_of(const Line& line);
  void request(Line& line, int handle, Mode mode, int flags);
  void unclaim(Line& line);
  void note_level_change(Line& line, int gpio, int before, Nanos now, uint64_t timestamp);
  static void note_call(const Line& line, int gpio, int first, const AlertBuffer& into,
                        std::vector<LineCall>& calls);
  int start_tx(Line& line, int handle, bool stop, const Pwm::Setting& train, int offset, Nanos now);
  void drop_pwm(Line& line);
  void drop_wave(Line& line);
  // lgpio's claim of a line for its transmit: as an output at 0 (its
  // flags the kernel's output bit, which is its open-drain flag).
  void claim_for_tx(Line& line, int handle);

  ChipDevice device_;
  std::vector<Line> lines_;
  int released_alerts_ = 0;
  std::map<std::pair<int, int>, AlertSettings> settings_;  // by handle and line
  int tx_count_ = 0;  // PWMs and waves set
};

}  // namespace sim
