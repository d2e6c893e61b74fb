// The one simulated board: a GPIO chip, I2C bus 1 with the expander at
// 0x27 whose INT output is wired to GPIO 4, the loopback cable from port 0
// to port 1, SPI devices, the alert thread, and the scenario that drives
// them. Every lgpio call lands here after its argument checks.
#pragma once

#include <lgpio.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alert_thread.h"
#include "chatter.h"
#include "clock.h"
#include "control_fifo.h"
#include "expander.h"
#include "gpio_chip.h"
#include "handles.h"
#include "i2c_bus.h"
#include "scenario.h"
#include "trace.h"
#include "vcd.h"

namespace sim {

class Board final : private AlertSource {
 public:
  static constexpr int kI2cBus = 1;
  static constexpr int kExpanderAddress = 0x27;
  static constexpr int kIntGpio = 4;
  static constexpr int kLongestSpiWrite = 65536;

  Board(Scenario scenario, Trace trace, Vcd vcd = Vcd());
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // lgpio's calls; each returns what lgpio would.
  int chip_open(int chip);
  int chip_close(int handle);
  int claim_input(int handle, int flags, int gpio);
  int claim_output(int handle, int flags, int gpio, int level);
  int claim_alert(int handle, int flags, int edges, int gpio, int nfy_handle);
  int gpio_free(int handle, int gpio);
  int gpio_read(int handle, int gpio);
  int gpio_write(int handle, int gpio, int level);
  void set_samples_func(lgGpioAlertsFunc_t function, void* userdata);
  int i2c_open(int bus, int address);
  int i2c_close(int handle);
  int i2c_read(int handle, int reg);
  int i2c_write(int handle, int reg, int value);
  int spi_open(int device, int channel);
  int spi_write(int handle, const char* data, int count);
  int tx_pwm(int handle, int gpio, float frequency, float duty_cycle, int offset, int cycles);
  void sleep(double seconds);
  uint64_t timestamp() const { return clock_.realtime_ns(); }

  Nanos now() const { return clock_.now(); }
  Trace& trace() { return trace_; }
  const Scenario& scenario() const { return scenario_; }

  // The live board: commands written to the FIFO take effect at once.
  void listen(std::unique_ptr<ControlFifo> control);

  // Back doors for tests.
  const char* last_spi_buffer() const;
  uint8_t expander_register(uint8_t reg) const;
  bool int_asserted() const;
  int gpio_level(int gpio) const;
  uint64_t alert_calls() const { return alerts_.calls(); }
  uint64_t empty_alert_calls() const { return alerts_.empty_calls(); }
  std::string waveforms();

 private:
  void collect(Nanos t, AlertBuffer& into) override;
  void play_until(Nanos t);

  // With mutex_ held:
  const HandleEntry* chip_handle(int handle) const;
  void apply_due(Nanos t);
  Nanos next_stimulus() const;
  void step_chatter(int index, Nanos before);
  // A new chatter on a pin replaces the old one, which ends (and is traced
  // as ended) before the new one's line.
  void end_chatter_on_pin(const Command& command);
  void start_chatter(const StartChatter& start);
  void end_chatter(int index);
  void start_stimulus_thread();
  void apply(const TimedCommand& timed);
  void apply(const Command& command);
  void apply_control(const Command& command, const std::string& text);
  void drive(const PinDrive& drive);
  void update();
  void sync_alerts(AlertThread::Signal signal);
  [[noreturn]] void end_run();

  void advance_to(Nanos target);
  void wait_for_alert_call(Nanos changed);
  void play_in_real_time();

  mutable std::mutex mutex_;
  const Scenario scenario_;
  size_t next_command_ = 0;
  Clock clock_;
  Trace trace_;
  Vcd vcd_;
  HandleTable handles_;
  GpioChip chip_;
  Expander expander_;
  I2cBus bus_;

  // Pins driven from outside by the scenario, per port.
  std::array<uint8_t, 2> external_mask_{0, 0};
  std::array<uint8_t, 2> external_levels_{0, 0};
  bool wired_ = true;
  IntWiring int_wiring_ = IntWiring::normal;
  // The chatters running, at most one a pin, in [0, chatter_count_).
  std::array<Chatter, 16> chatters_{};
  int chatter_count_ = 0;
  std::array<int, 2> chattering_{0, 0};  // per port
  std::vector<DuringRead> during_reads_;
  const char* last_spi_buffer_ = nullptr;

  // The levels last traced.
  std::array<uint8_t, 2> traced_pins_{0xff, 0xff};
  int traced_int_ = 1;
  int traced_gpio4_ = 1;

  AlertThread alerts_;
  std::condition_variable stimulus_wake_;
  bool stopping_ = false;
  std::thread stimulus_;  // real time only
  std::unique_ptr<ControlFifo> control_;
};

}  // namespace sim
