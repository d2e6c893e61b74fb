// The one simulated board: its GPIO chips (the header's among them), I2C
// bus 1 with the expander at 0x27 whose INT output is wired to GPIO 4, the
// loopback cable from port 0 to port 1, SPI devices, the alert thread, the
// scenario that drives them and the scheduler that owns virtual time.
// Every lgpio call lands here and is checked in board.cpp, in lgpio's
// order; the board applies what each step of the scenario leaves to it.
#pragma once

#include <lgpio.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/handles.h"
#include "sim/board/wiring.h"
#include "sim/control/control_fifo.h"
#include "sim/hardware/clock.h"
#include "sim/hardware/gpio_chip.h"
#include "sim/records/event_stream.h"
#include "sim/records/level_trace.h"
#include "sim/records/trace.h"
#include "sim/records/vcd.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/scenario_player.h"
#include "sim/time/alert_thread.h"
#include "sim/time/scheduler.h"

namespace sim {

class Board final : private AlertSource, private Stimulus {
 public:
  static constexpr int kI2cBus = 1;
  static constexpr int kIntGpio = 4;  // on the header's chip, wired to the expander's INT
  static constexpr int kLongestSpiWrite = 65536;

  Board(Scenario scenario, Trace trace, Vcd vcd = Vcd(), EventStream events = EventStream());
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // lgpio's calls; each returns what lgpio would.
  int chip_open(int chip);
  int chip_close(int handle);
  int chip_info(int handle, lgChipInfo_t* info);
  int line_info(int handle, int gpio, lgLineInfo_t* info);
  int claim_input(int handle, int flags, int gpio);
  int claim_output(int handle, int flags, int gpio, int level);
  int claim_alert(int handle, int flags, int edges, int gpio, int nfy_handle);
  int gpio_free(int handle, int gpio);
  int gpio_read(int handle, int gpio);
  int gpio_write(int handle, int gpio, int level);
  void set_samples_func(lgGpioAlertsFunc_t function, void* userdata);
  // In board_alerts.cpp: lgpio's per-line settings of alerts, after the
  // handle's and the line's checks (their own values checked before).
  int set_debounce(int handle, int gpio, int debounce_us);
  int set_watchdog(int handle, int gpio, int watchdog_us);
  int set_alerts_func(int handle, int gpio, lgGpioAlertsFunc_t function, void* userdata);
  int i2c_open(int bus, int address, int flags);
  int i2c_close(int handle);
  // Transfers on an open I2C handle's bus: to the handle's own address,
  // or to another one, as a combined transfer (I2C_RDWR) names an address
  // in each of its messages.
  static constexpr int kHandleAddress = -1;
  int i2c_read(int handle, int reg, int address = kHandleAddress);
  int i2c_write(int handle, int reg, int value, int address = kHandleAddress);
  int i2c_receive(int handle, int address = kHandleAddress);
  int i2c_send(int handle, int value, int address = kHandleAddress);
  // In board_i2c.cpp: a quick command (the read/write bit alone), and the
  // device at an open I2C handle's address (or another on its bus),
  // without a transfer.
  int i2c_quick(int handle, int bit, int address = kHandleAddress);
  struct I2cTarget {
    int address;     // or LG_BAD_HANDLE, for no open I2C handle
    bool answering;  // a device acknowledges there
    bool paired;     // its registers go in pairs (the expander), else one after another
  };
  I2cTarget i2c_target(int handle, int address = kHandleAddress);
  int spi_open(int device, int channel);
  int spi_write(int handle, const char* data, int count);
  int spi_close(int handle);  // in board_spi.cpp
  int tx_pwm(int handle, int gpio, float frequency, float duty_cycle, int offset, int cycles);
  // A pulse train of whole microseconds (lgTxPulse and lgTxServo after
  // their own checks).
  int tx_pulses(int handle, int gpio, int micros_on, int micros_off, int offset, int cycles);
  // A wave on the lines of gpio's group (GpioChip::tx_wave).
  int tx_wave(int handle, int gpio, const std::vector<int>& group, std::vector<WavePulse> pulses,
              int refusal);
  // In board_tx.cpp: the room in the line's PWM or wave queue (all of it
  // when none runs), or lgpio's code for the handle or the line.
  int tx_room(int handle, int gpio, bool wave);
  void sleep(double seconds);
  uint64_t timestamp() const { return clock_.realtime_ns(); }

  Nanos now() const { return clock_.now(); }
  uint64_t monotonic_ns(Nanos t) const { return clock_.monotonic_ns(t); }
  Trace& trace() { return trace_; }
  const Scenario& scenario() const { return scenario_; }

  // The live board: commands written to the FIFO take effect at once.
  void listen(std::unique_ptr<ControlFifo> control);

  // Back doors for tests.
  const char* last_spi_buffer() const;
  std::string waveforms();
  // Drives pins from outside now, as a scenario's pin command does.
  void drive(const PinDrive& drive);
  // A register as the expander holds it, without a transfer.
  uint8_t expander_register(uint8_t reg) const;
  bool int_asserted() const;

 private:
  // The alert thread's source (board_alerts.cpp).
  void drain(Nanos t, AlertBuffer& into, std::vector<LineCall>& calls) override;
  void time_out(Nanos t, AlertBuffer& into, std::vector<LineCall>& calls) override;
  template <typename Change>
  int change_alert_settings(int handle, int gpio, Change&& change);
  // The scheduler's stimulus, with mutex_ held: the player's steps and
  // the transmit's writes of the lines, merged in time (the player's first
  // at one time); in board_tx.cpp.
  Nanos ready_step(Nanos t) override;
  void take_step() override;
  Nanos next_due() const override;
  bool chattering() const override { return player_.chattering(); }

  // With mutex_ held:
  const HandleEntry* chip_handle(int handle) const;
  // The chip behind an open chip handle.
  GpioChip& chip_of(const HandleEntry& entry) { return chips_[entry.unit]; }
  GpioChip& header_chip() { return chips_[header_]; }
  // After any change: the nets settle, INT's line moves GPIO 4, and the
  // trace, the waveform file and the machine events show the levels.
  void settle();
  // In board_tx.cpp: the earliest transmit write on any chip.
  struct TxWrite {
    Nanos at;
    int chip;  // in chips_
    GpioChip::TxWrite write;
  };
  TxWrite next_tx_write() const;
  // Makes the transmit's writes due by now at once (the stimulus thread,
  // in real time, may not have come to them yet), then settles.
  void play_tx_due();
  // Whether the waveform file shows the line's edges one by one.
  bool tx_watched(int chip, int gpio) const;
  // Whether a transmit drives GPIO 4, whose level the trace then holds back.
  bool tx_on_gpio4() const { return header_chip_const().tx_drives(kIntGpio); }
  const GpioChip& header_chip_const() const { return chips_[header_]; }
  // What a step of the scenario left to the board.
  void apply(const StepEffect& effect);
  void perform(const BoardCommand& command);
  // The run ends: the last lines, the files flushed, the process gone.
  [[noreturn]] void end_run();
  template <typename Call>
  int on_line(int handle, int gpio, Call&& call,
              AlertThread::Signal signal = AlertThread::Signal::none);
  // After a change to the lines: tells the alert thread, and waits for it
  // where lgpio does; may drop the lock meanwhile.
  void sync_alerts(std::unique_lock<std::mutex>& lock, AlertThread::Signal signal);

  mutable std::mutex mutex_;
  int writes_ = 0;  // byte-data writes so far, for raise-at-write
  int reads_ = 0;   // line reads so far, for gpio-read-fails
  uint64_t alert_claims_ = 0;
  const Scenario scenario_;
  Clock clock_;
  Trace trace_;
  Vcd vcd_;
  EventStream events_;
  LevelTrace level_trace_;
  HandleTable handles_;
  // One per chip device of the scenario's layout, and one nobody can open
  // when no chip carries the header: INT's GPIO 4 is on chips_[header_].
  std::vector<GpioChip> chips_;
  int header_ = 0;
  bool i2c_bus_ = true;  // /dev/i2c-1 is there
  Wiring wiring_;
  const char* last_spi_buffer_ = nullptr;
  // The transmit write ready_step readied, or none (chip -1).
  TxWrite readied_tx_{kNever, -1, {}};

  ScenarioPlayer player_;
  // The scheduler, whose queue holds the alert thread's passes, comes first.
  Scheduler scheduler_;
  AlertThread alerts_;
  std::unique_ptr<ControlFifo> control_;
};

}  // namespace sim
