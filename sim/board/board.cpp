#include "sim/board/board.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sim/records/trace_events.h"
#include "sim/scenario/overloaded.h"

namespace sim {

namespace {

std::vector<GpioChip> make_chips(const ChipLayout& layout) {
  std::vector<GpioChip> chips;
  for (const ChipDevice& device : layout.devices) chips.emplace_back(device);
  if (!layout.header()) chips.emplace_back(default_header_chip());
  return chips;
}

// The kernel's text fields: at most 31 bytes and a NUL, as lgpio copies them.
template <size_t N>
void copy_text(char (&into)[N], const std::string& text) {
  std::memset(into, 0, N);
  std::memcpy(into, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

Board::Board(Scenario scenario, Trace trace, Vcd vcd, EventStream events)
    : scenario_(std::move(scenario)),
      clock_(scenario_.virtual_time),
      trace_(std::move(trace)),
      vcd_(std::move(vcd)),
      events_(std::move(events)),
      chips_(make_chips(scenario_.chips)),
      header_(scenario_.chips.header().value_or(static_cast<int>(scenario_.chips.devices.size()))),
      i2c_bus_(scenario_.i2c_bus),
      wiring_(scenario_.seed, scenario_.expander_address, scenario_.part),
      player_(scenario_.timeline, clock_, trace_),
      scheduler_(clock_, mutex_, *this, alerts_),
      alerts_(clock_, trace_, *this, scheduler_.queue(), scenario_.miss_wakeup) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const int gpio : scenario_.held_lines) header_chip().hold_elsewhere(gpio, scenario_.held_by);
  wiring_.set_cable(scenario_.cable);
  for (const RegisterFileSetUp& file : scenario_.register_files) wiring_.add_register_file(file);
  settle();
  // The statements at time 0; then the scheduler takes the rest (in real
  // time its loop's thread starts).
  scheduler_.play_due(0, static_cast<size_t>(-1));
  scheduler_.stimulus_changed();
}

Board::~Board() {
  // The FIFO's reader applies commands under the mutex: it stops first,
  // without the mutex held.
  std::unique_ptr<ControlFifo> control;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    control = std::move(control_);
  }
  control.reset();
  scheduler_.stop();
  alerts_.stop();
  vcd_.finish(clock_.now());
}

void Board::listen(std::unique_ptr<ControlFifo> control) {
  ControlFifo& fifo = *control;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    control_ = std::move(control);
  }
  fifo.start([this](const Command& command, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string why = player_.refusal(command);
    if (!why.empty()) return why;
    if (player_.end_chatter_on_pin(command)) settle();
    apply(player_.apply_control(command, text));
    scheduler_.stimulus_changed();
    return why;
  });
}

// Each call checks what lgpio checks, in lgpio's order: its parameters,
// then the handle, then the line, then the board's state.

// ---- GPIO ----

const HandleEntry* Board::chip_handle(int handle) const {
  return handles_.find(handle, HandleKind::chip);
}

int Board::chip_open(int chip) {
  if (chip < 0) return LG_BAD_GPIOCHIP;
  std::lock_guard<std::mutex> lock(mutex_);
  // A missing chip and one that may not be opened look alike to lgpio.
  const std::optional<int> device = scenario_.chips.device_of(chip);
  if (!device) return LG_CANNOT_OPEN_CHIP;
  const int handle = handles_.open({HandleKind::chip, chip, *device});
  if (handle < 0) return LG_NOT_ENOUGH_MEMORY;  // lgpio's answer to a full table
  alerts_.start();
  return handle;
}

int Board::chip_close(int handle) {
  std::unique_lock<std::mutex> lock(mutex_);
  const HandleEntry* entry = chip_handle(handle);
  if (entry == nullptr) return LG_BAD_HANDLE;
  chip_of(*entry).release_all(handle);
  handles_.close(handle);
  settle();
  sync_alerts(lock, AlertThread::Signal::close);
  return LG_OKAY;
}

int Board::chip_info(int handle, lgChipInfo_t* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* entry = chip_handle(handle);
  if (entry == nullptr) return LG_BAD_HANDLE;
  // lgpio writes through the pointer unchecked.
  if (info == nullptr) return LG_BAD_POINTER;
  const ChipDevice& device = chip_of(*entry).device();
  info->lines = static_cast<uint32_t>(device.lines);
  copy_text(info->name, scenario_.chips.device_name(entry->unit));
  copy_text(info->label, device.label);
  return LG_OKAY;
}

int Board::line_info(int handle, int gpio, lgLineInfo_t* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* entry = chip_handle(handle);
  if (entry == nullptr) return LG_BAD_HANDLE;
  GpioChip& chip = chip_of(*entry);
  // lgpio compares the number unsigned: a negative one is out of range too.
  if (gpio < 0 || gpio >= chip.lines()) return LG_BAD_GPIO_NUMBER;
  if (info == nullptr) return LG_BAD_POINTER;
  const LineInfo line = chip.line_info(handle, gpio);
  info->offset = static_cast<uint32_t>(gpio);
  info->lFlags = line.flags;
  copy_text(info->name, line.name);
  copy_text(info->user, line.user);
  return LG_OKAY;
}

template <typename Call>
int Board::on_line(int handle, int gpio, Call&& call, AlertThread::Signal signal) {
  std::unique_lock<std::mutex> lock(mutex_);
  const HandleEntry* entry = chip_handle(handle);
  if (entry == nullptr) return LG_BAD_HANDLE;
  GpioChip& chip = chip_of(*entry);
  // lgpio reads past its line table for a line beyond the chip's: here a
  // clear error.
  if (gpio < 0 || gpio >= chip.lines()) return LG_BAD_GPIO_NUMBER;
  play_tx_due();
  const int result = call(chip);
  settle();
  sync_alerts(lock, result == LG_OKAY ? signal : AlertThread::Signal::none);
  return result;
}

int Board::claim_input(int handle, int flags, int gpio) {
  return on_line(handle, gpio,
                 [&](GpioChip& chip) { return chip.claim_input(handle, flags, gpio); });
}

int Board::claim_output(int handle, int flags, int gpio, int level) {
  return on_line(handle, gpio,
                 [&](GpioChip& chip) { return chip.claim_output(handle, flags, gpio, level); });
}

int Board::claim_alert(int handle, int flags, int edges, int gpio, int nfy_handle) {
  // Notification pipes are not modelled: records go to the callback only.
  const auto claim = [&](GpioChip& chip) {
    const int chip_number = chip_handle(handle)->device;
    return chip.claim_alert(handle, flags, edges, gpio, chip_number, nfy_handle, ++alert_claims_);
  };
  return on_line(handle, gpio, claim, AlertThread::Signal::claim);
}

int Board::gpio_free(int handle, int gpio) {
  return on_line(handle, gpio, [&](GpioChip& chip) { return chip.free(handle, gpio); });
}

int Board::gpio_read(int handle, int gpio) {
  return on_line(handle, gpio, [&](GpioChip& chip) {
    const int level = chip.read(handle, gpio);
    if (level < 0 || scenario_.failing_read == 0) return level;
    // The line's value ioctl failing: lgpio says LG_BAD_READ. The count
    // stops where the failures end, so it never wraps.
    const int working_again = scenario_.failing_read + scenario_.failing_reads;
    if (reads_ < working_again) ++reads_;
    const bool failing = reads_ >= scenario_.failing_read &&
                         (scenario_.failing_reads == 0 || reads_ < working_again);
    return failing ? LG_BAD_READ : level;
  });
}

int Board::gpio_write(int handle, int gpio, int level) {
  return on_line(handle, gpio, [&](GpioChip& chip) {
    const Nanos now = clock_.now();
    return chip.write(handle, gpio, level, now, clock_.monotonic_ns(now));
  });
}

void Board::set_samples_func(lgGpioAlertsFunc_t function, void* userdata) {
  alerts_.set_callback(function, userdata);
}

int Board::tx_pwm(int handle, int gpio, float frequency, float duty_cycle, int offset, int cycles) {
  // Frequency 0 stops, and lgpio checks nothing else of it. (A NaN, which
  // lgpio lets through to undefined arithmetic, is a bad frequency here.)
  if (frequency != 0.0F) {
    if (!(frequency >= 0.1F && frequency <= 10000.0F)) return LG_BAD_PWM_FREQ;
    if (!(duty_cycle >= 0.0F && duty_cycle <= 100.0F)) return LG_BAD_PWM_DUTY;
  }
  const GpioChip::PwmCall pwm{frequency, duty_cycle, offset, cycles};
  return on_line(handle, gpio, [&](GpioChip& chip) {
    const int result = chip.tx_pwm(handle, gpio, pwm, clock_.now());
    scheduler_.stimulus_changed();  // its writes join the stimulus
    return result;
  });
}

int Board::tx_pulses(int handle, int gpio, int micros_on, int micros_off, int offset,
                     int cycles) {
  const Pwm::Setting train = Pwm::pulses(micros_on, micros_off, cycles);
  return on_line(handle, gpio, [&](GpioChip& chip) {
    const int result = chip.tx_pulses(handle, gpio, train, offset, clock_.now());
    scheduler_.stimulus_changed();  // its writes join the stimulus
    return result;
  });
}

int Board::tx_wave(int handle, int gpio, const std::vector<int>& group,
                   std::vector<WavePulse> pulses, int refusal) {
  return on_line(handle, gpio, [&](GpioChip& chip) {
    const int result = chip.tx_wave(handle, gpio, group, std::move(pulses), refusal, clock_.now());
    scheduler_.stimulus_changed();
    return result;
  });
}

// ---- I2C ----

int Board::i2c_open(int bus, int address, int flags) {
  if (address < 0 || address > 0x7f) return LG_BAD_I2C_ADDR;
  if (flags != 0) return LG_BAD_I2C_FLAGS;
  std::lock_guard<std::mutex> lock(mutex_);
  if (bus != kI2cBus || !i2c_bus_) return LG_BAD_I2C_BUS;
  // The kernel refuses I2C_SLAVE for an address a driver has bound
  // (i2c-dev: EBUSY), and lgpio closes the node and says the open failed.
  const std::vector<int>& bound = scenario_.driver_addresses;
  if (std::find(bound.begin(), bound.end(), address) != bound.end()) return LG_I2C_OPEN_FAILED;
  // Nothing crosses the bus at open: an absent device shows at the first
  // transfer.
  const int handle = handles_.open({HandleKind::i2c, bus, address});
  return handle < 0 ? LG_NO_MEMORY : handle;  // lgpio's answer to a full table
}

int Board::i2c_close(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (handles_.find(handle, HandleKind::i2c) == nullptr) return LG_BAD_HANDLE;
  handles_.close(handle);
  return LG_OKAY;
}

int Board::i2c_read(int handle, int reg, int address) {
  if (reg < 0 || reg > 0xff) return LG_BAD_I2C_PARAM;
  std::unique_lock<std::mutex> lock(mutex_);
  const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
  if (device == nullptr) return LG_BAD_HANDLE;
  const std::optional<uint8_t> value =
      wiring_.bus().read_byte_data(address < 0 ? device->unit : address, static_cast<uint8_t>(reg));
  vcd_.transfer(clock_.now(), Vcd::Direction::read, static_cast<uint8_t>(reg), value);
  settle();  // reading an input register may release INT
  if (!value) return LG_I2C_READ_FAILED;
  const std::optional<PinDrive> during = player_.take_during_read(reg);
  if (!during) return *value;
  // The device has answered; now the pins change, and the alert thread's
  // call for that change comes before this read returns.
  player_.drive(*during);
  settle();
  const Nanos changed = clock_.now();
  lock.unlock();
  scheduler_.wait_for_delivery(changed);
  return *value;
}

int Board::i2c_receive(int handle, int address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
  if (device == nullptr) return LG_BAD_HANDLE;
  const std::optional<uint8_t> value =
      wiring_.bus().receive_byte(address < 0 ? device->unit : address);
  vcd_.transfer(clock_.now(), Vcd::Direction::read, 0, value);
  settle();  // a receive byte of an input register releases INT as a read does
  return value ? *value : LG_I2C_READ_FAILED;
}

int Board::i2c_send(int handle, int value, int address) {
  if (value < 0 || value > 0xff) return LG_BAD_I2C_PARAM;
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
  if (device == nullptr) return LG_BAD_HANDLE;
  const bool sent =
      wiring_.bus().send_byte(address < 0 ? device->unit : address, static_cast<uint8_t>(value));
  // Shown as a write of the command byte to the register it names.
  vcd_.transfer(clock_.now(), Vcd::Direction::write, static_cast<uint8_t>(value),
                sent ? std::optional<uint8_t>(static_cast<uint8_t>(value)) : std::nullopt);
  return sent ? LG_OKAY : LG_I2C_WRITE_FAILED;
}

int Board::i2c_write(int handle, int reg, int value, int address) {
  if (reg < 0 || reg > 0xff || value < 0 || value > 0xff) return LG_BAD_I2C_PARAM;
  bool raise_now = false;
  bool written = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
    if (device == nullptr) return LG_BAD_HANDLE;
    written = wiring_.bus().write_byte_data(address < 0 ? device->unit : address,
                                            static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
    vcd_.transfer(clock_.now(), Vcd::Direction::write, static_cast<uint8_t>(reg),
                  written ? std::optional<uint8_t>(static_cast<uint8_t>(value)) : std::nullopt);
    settle();
    raise_now = ++writes_ == scenario_.raise_at_write;
  }
  // Without the board's lock: a handler may call the board.
  if (raise_now) raise(scenario_.raise_signal);
  return written ? LG_OKAY : LG_I2C_WRITE_FAILED;
}

// ---- SPI ----

int Board::spi_open(int device, int channel) {
  // lgpio checks neither the channel nor the speed; the device node decides.
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& devices = scenario_.spi_devices;
  if (std::find(devices.begin(), devices.end(), std::make_pair(device, channel)) == devices.end()) {
    return LG_SPI_OPEN_FAILED;
  }
  const int handle = handles_.open({HandleKind::spi, device, channel});
  return handle < 0 ? LG_NO_HANDLE : handle;  // lgpio's answer to a full table
}

int Board::spi_write(int handle, const char* data, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_spi_buffer_ = data;  // what the caller gave, whatever happens to it
  if (count <= 0 || count > kLongestSpiWrite) return LG_BAD_SPI_COUNT;
  if (handles_.find(handle, HandleKind::spi) == nullptr) return LG_BAD_HANDLE;
  // The kernel refuses a transfer from a bad address (EFAULT).
  if (data == nullptr) return LG_SPI_XFER_FAILED;
  return count;
}

// ---- Time ----

void Board::sleep(double seconds) {
  // A callback that sleeps on the alert thread would have to wait for its
  // own passes; its sleep takes no virtual time (the scheduler sees to it).
  scheduler_.sleep(seconds);
}

// ---- The board's parts ----

void Board::settle() {
  const Nanos now = clock_.now();
  const Wiring::Settled nets = wiring_.settle({player_.external(0), player_.external(1)});
  GpioChip& chip = header_chip();
  chip.set_external(kIntGpio, nets.int_line, now, clock_.monotonic_ns(now));
  Levels levels{nets.ports, nets.int_level, chip.physical_level(kIntGpio)};
  for (int gpio = 0; gpio < std::min(chip.lines(), 64) && vcd_.lines() >> gpio != 0; ++gpio) {
    if ((vcd_.lines() >> gpio & 1U) != 0 && chip.physical_level(gpio) != 0) {
      levels.lines |= uint64_t{1} << gpio;
    }
  }
  HeldBack held = held_back({player_.chattering(0), player_.chattering(1)}, nets.loopback);
  // A transmit on GPIO 4 writes it up to 20,000 times a second.
  held.gpio4 = tx_on_gpio4();
  level_trace_.note(trace_, now, levels, held);
  vcd_.levels(now, levels);
  if (!events_.on() || held.whole_state || held.gpio4) return;
  BoardState state;
  state.virtual_clock = clock_.is_virtual();
  wiring_.describe(state);
  state.gpio4 = levels.gpio4;
  events_.note(now, state);
}

void Board::sync_alerts(std::unique_lock<std::mutex>& lock, AlertThread::Signal signal) {
  int released = 0;
  int armed = 0;
  for (GpioChip& chip : chips_) {
    released += chip.take_released_alerts();
    armed += chip.armed_alerts();
  }
  if (alerts_.note_change(armed, signal, released) == AlertThread::Wait::none) return;
  // The thread's last pass over the lines let go, or its last call, comes
  // before this call returns, as lgpio's free waits for it.
  if (scheduler_.on_alert_thread()) return;
  lock.unlock();
  scheduler_.wait_for_let_go();
  lock.lock();
  for (GpioChip& chip : chips_) chip.drop_released_events();
}

void Board::apply(const StepEffect& effect) {
  if (effect.wiring) wiring_.perform(*effect.wiring);
  if (effect.board) perform(*effect.board);
  if (effect.toggle) {
    const uint8_t mask = effect.toggle->mask;
    const int port = effect.toggle->port;
    player_.drive({port, mask, static_cast<uint8_t>(~wiring_.pins(port) & mask)});
  }
  if (effect.end_run) end_run();
  if (effect.settle) settle();
}

void Board::perform(const BoardCommand& command) {
  std::visit(Overloaded{
                 [this](const SetI2cBus& bus) { i2c_bus_ = bus.present; },
                 [this](const ReleaseHeld& release) {
                   for (int gpio = 0; gpio < 64; ++gpio) {
                     if ((release.lines >> gpio) & 1U) header_chip().let_go_elsewhere(gpio);
                   }
                 },
             },
             command);
}

void Board::end_run() {
  trace_events::end(trace_, clock_.now(), alerts_.calls(), alerts_.empty_calls());
  trace_.flush();
  vcd_.finish(clock_.now());
  events_.end(clock_.now());
  if (control_) control_->remove();
  const bool whole = !trace_.failed() && !vcd_.failed() && !events_.failed();
  std::fflush(stdout);
  std::fflush(stderr);
  // Straight out: the program's threads are still running, and nothing of
  // the process should be torn down under them.
  _exit(whole ? 0 : kLostOutputStatus);
}

// ---- Back doors ----

const char* Board::last_spi_buffer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_spi_buffer_;
}

std::string Board::waveforms() {
  std::lock_guard<std::mutex> lock(mutex_);
  return vcd_.text();
}

void Board::drive(const PinDrive& drive) {
  std::lock_guard<std::mutex> lock(mutex_);
  player_.drive(drive);
  settle();
}

uint8_t Board::expander_register(uint8_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wiring_.expander().peek(reg);
}

bool Board::int_asserted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wiring_.expander().int_asserted();
}

}  // namespace sim
