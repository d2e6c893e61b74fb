#include "board.h"

#include <unistd.h>

#include "memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace sim {

namespace {

// Seconds of sleep beyond this are cut short in virtual time; the clock
// would overflow long before anybody waited for it.
constexpr double kLongestSleep = 1e7;

// Of a run of toggles between two other events, only the last ones can
// leave a trace on the board: two toggles give the same edges as the two
// before, so 64 refill each line's 16-event buffer twice over.
constexpr uint64_t kKeptToggles = 64;

// In real time the stimulus thread wakes at most this often for a chatter
// and makes all the toggles due by then.
constexpr Nanos kChatterWake = 100 * kMicrosecond;

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

Board::Board(Scenario scenario, Trace trace, Vcd vcd)
    : scenario_(std::move(scenario)),
      clock_(scenario_.virtual_time),
      trace_(std::move(trace)),
      vcd_(std::move(vcd)),
      alerts_(clock_, trace_, *this, scenario_.miss_wakeup) {
  bus_.attach(kExpanderAddress, expander_);
  std::lock_guard<std::mutex> lock(mutex_);
  bus_.seed(scenario_.seed);
  update();
  apply_due(0);
  if (next_command_ < scenario_.timeline.size()) start_stimulus_thread();
}

void Board::start_stimulus_thread() {
  if (clock_.is_virtual() || stimulus_.joinable()) return;
  stimulus_ = std::thread([this] { play_in_real_time(); });
}

Board::~Board() {
  // The FIFO's reader applies commands under the mutex: it stops first,
  // without the mutex held.
  std::unique_ptr<ControlFifo> control;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    control = std::move(control_);
  }
  control.reset();
  stimulus_wake_.notify_all();
  if (stimulus_.joinable()) stimulus_.join();
  alerts_.stop();
  vcd_.finish(clock_.now());
}

void Board::listen(std::unique_ptr<ControlFifo> control) {
  ControlFifo& fifo = *control;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    control_ = std::move(control);
  }
  fifo.start(
      [this](const Command& command, const std::string& text) { apply_control(command, text); });
}

// ---- GPIO ----

const HandleEntry* Board::chip_handle(int handle) const {
  return handles_.find(handle, HandleKind::chip);
}

int Board::chip_open(int chip) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& chips = scenario_.chips;
  // A missing chip and one that may not be opened look alike to lgpio.
  if (std::find(chips.begin(), chips.end(), chip) == chips.end()) return LG_CANNOT_OPEN_CHIP;
  const int handle = handles_.open({HandleKind::chip, chip, 0});
  if (handle < 0) return LG_CANNOT_OPEN_CHIP;
  alerts_.start();
  return handle;
}

int Board::chip_close(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (chip_handle(handle) == nullptr) return LG_BAD_HANDLE;
  chip_.release_all(handle);
  handles_.close(handle);
  update();
  sync_alerts(AlertThread::Signal::close);
  return LG_OKAY;
}

int Board::claim_input(int handle, int flags, int gpio) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (chip_handle(handle) == nullptr) return LG_BAD_HANDLE;
  if (gpio < 0 || gpio >= GpioChip::kLines) return LG_BAD_GPIO_NUMBER;
  const int result = chip_.claim_input(handle, flags, gpio);
  update();
  sync_alerts(AlertThread::Signal::none);
  return result;
}

int Board::claim_output(int handle, int flags, int gpio, int level) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (chip_handle(handle) == nullptr) return LG_BAD_HANDLE;
  if (gpio < 0 || gpio >= GpioChip::kLines) return LG_BAD_GPIO_NUMBER;
  const int result = chip_.claim_output(handle, flags, gpio, level);
  update();
  sync_alerts(AlertThread::Signal::none);
  return result;
}

int Board::claim_alert(int handle, int flags, int edges, int gpio, int nfy_handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* chip = chip_handle(handle);
  if (chip == nullptr) return LG_BAD_HANDLE;
  if (gpio < 0 || gpio >= GpioChip::kLines) return LG_BAD_GPIO_NUMBER;
  // Notification pipes are not modelled: records go to the callback only.
  const int result = chip_.claim_alert(handle, flags, edges, gpio, chip->device, nfy_handle);
  update();
  sync_alerts(result == LG_OKAY ? AlertThread::Signal::claim : AlertThread::Signal::none);
  return result;
}

int Board::gpio_free(int handle, int gpio) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (chip_handle(handle) == nullptr) return LG_BAD_HANDLE;
  if (gpio < 0 || gpio >= GpioChip::kLines) return LG_BAD_GPIO_NUMBER;
  const int result = chip_.free(handle, gpio);
  update();
  sync_alerts(AlertThread::Signal::none);
  return result;
}

int Board::gpio_read(int handle, int gpio) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (chip_handle(handle) == nullptr) return LG_BAD_HANDLE;
  if (gpio < 0 || gpio >= GpioChip::kLines) return LG_BAD_GPIO_NUMBER;
  const int result = chip_.read(handle, gpio);
  update();
  return result;
}

int Board::gpio_write(int handle, int gpio, int level) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (chip_handle(handle) == nullptr) return LG_BAD_HANDLE;
  if (gpio < 0 || gpio >= GpioChip::kLines) return LG_BAD_GPIO_NUMBER;
  const Nanos now = clock_.now();
  const int result = chip_.write(handle, gpio, level, now, clock_.monotonic_ns(now));
  update();
  sync_alerts(AlertThread::Signal::none);
  return result;
}

void Board::set_samples_func(lgGpioAlertsFunc_t function, void* userdata) {
  alerts_.set_callback(function, userdata);
}

int Board::tx_pwm(int handle, int gpio, float frequency, float duty_cycle, int offset,
                  int cycles) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (chip_handle(handle) == nullptr) return LG_BAD_HANDLE;
  if (gpio < 0 || gpio >= GpioChip::kLines) return LG_BAD_GPIO_NUMBER;
  const int result = chip_.tx_pwm(handle, gpio, {frequency, duty_cycle, offset, cycles});
  update();
  return result;
}

// ---- I2C ----

int Board::i2c_open(int bus, int address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bus != kI2cBus || !scenario_.i2c_bus) return LG_BAD_I2C_BUS;
  // Nothing crosses the bus at open: an absent device shows at the first
  // transfer.
  const int handle = handles_.open({HandleKind::i2c, bus, address});
  return handle < 0 ? LG_I2C_OPEN_FAILED : handle;
}

int Board::i2c_close(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (handles_.find(handle, HandleKind::i2c) == nullptr) return LG_BAD_HANDLE;
  handles_.close(handle);
  return LG_OKAY;
}

int Board::i2c_read(int handle, int reg) {
  std::unique_lock<std::mutex> lock(mutex_);
  const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
  if (device == nullptr) return LG_BAD_HANDLE;
  const std::optional<uint8_t> value = bus_.read_byte_data(device->unit, static_cast<uint8_t>(reg));
  vcd_.transfer(clock_.now(), Vcd::Direction::read, static_cast<uint8_t>(reg), value);
  update();  // reading an input register may release INT
  if (!value) return LG_I2C_READ_FAILED;
  auto during = std::find_if(during_reads_.begin(), during_reads_.end(),
                             [reg](const DuringRead& d) { return d.reg == reg; });
  if (during == during_reads_.end()) return *value;
  // The device has answered; now the pins change, and the alert thread's
  // call for that change comes before this read returns.
  drive(during->drive);
  during_reads_.erase(during);
  update();
  const Nanos changed = clock_.now();
  lock.unlock();
  wait_for_alert_call(changed);
  return *value;
}

int Board::i2c_write(int handle, int reg, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* device = handles_.find(handle, HandleKind::i2c);
  if (device == nullptr) return LG_BAD_HANDLE;
  const bool written = bus_.write_byte_data(device->unit, static_cast<uint8_t>(reg),
                                            static_cast<uint8_t>(value));
  vcd_.transfer(clock_.now(), Vcd::Direction::write, static_cast<uint8_t>(reg),
                written ? std::optional<uint8_t>(static_cast<uint8_t>(value)) : std::nullopt);
  update();
  return written ? LG_OKAY : LG_I2C_WRITE_FAILED;
}

// ---- SPI ----

int Board::spi_open(int device, int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& devices = scenario_.spi_devices;
  if (std::find(devices.begin(), devices.end(), std::make_pair(device, channel)) ==
      devices.end()) {
    return LG_SPI_OPEN_FAILED;
  }
  const int handle = handles_.open({HandleKind::spi, device, channel});
  return handle < 0 ? LG_SPI_OPEN_FAILED : handle;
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
  if (!(seconds > 0)) return;
  const Nanos length =
      static_cast<Nanos>(std::llround(std::min(seconds, kLongestSleep) * static_cast<double>(kSecond)));
  if (!clock_.is_virtual()) {
    Clock::sleep_realtime(length);
    return;
  }
  // A callback that sleeps on the alert thread would have to wait for its
  // own passes; its sleep takes no virtual time.
  if (alerts_.on_alert_thread()) return;
  advance_to(clock_.now() + length);
}

void Board::advance_to(Nanos target) {
  alerts_.run_passes_until(target);
  play_until(target);
  clock_.set(target);
}

void Board::wait_for_alert_call(Nanos changed) {
  if (clock_.is_virtual()) {
    // The transfer stretches until the alert thread's next pass that can
    // deliver the change's records (they must be 0.5 ms old).
    if (!alerts_.on_alert_thread()) advance_to(changed + 2 * AlertThread::kPassInterval);
  } else {
    alerts_.wait_for_pass_at(changed + AlertThread::kPassInterval);
  }
}

void Board::play_until(Nanos t) {
  std::lock_guard<std::mutex> lock(mutex_);
  apply_due(t);
}

void Board::play_in_real_time() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const Nanos due = next_stimulus();
    if (due == kNever) {
      // Until a chatter from the control FIFO, or the end.
      stimulus_wake_.wait(lock);
      continue;
    }
    Nanos wait = due - clock_.now();
    if (wait > 0) {
      if (chatter_count_ > 0) wait = std::max(wait, kChatterWake);
      stimulus_wake_.wait_for(lock, std::chrono::nanoseconds(wait));
    } else {
      apply_due(clock_.now());
    }
  }
}

void Board::collect(Nanos t, AlertBuffer& into) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (clock_.is_virtual()) {
    apply_due(t);
    clock_.set(t);
  }
  chip_.drain(t, [&into](const LineEvent& event) {
    lgGpioAlert_t alert{};
    alert.report.timestamp = event.timestamp;
    alert.report.chip = event.chip;
    alert.report.gpio = event.gpio;
    alert.report.level = event.level;
    alert.nfyHandle = event.nfy_handle;
    into.add(alert);
  });
}

// ---- Stimulus and wiring ----

void Board::apply_due(Nanos t) {
  // The timeline and the chatters merged in time order; at equal times the
  // timeline comes first.
  for (;;) {
    const Nanos scheduled = next_command_ < scenario_.timeline.size()
                                ? scenario_.timeline[next_command_].at
                                : kNever;
    int first = -1;
    Nanos chatter_at = kNever;
    for (int i = 0; i < chatter_count_; ++i) {
      const Nanos at = chatters_[i].next_event();
      if (at < chatter_at) {
        chatter_at = at;
        first = i;
      }
    }
    if (std::min(scheduled, chatter_at) > t) return;
    if (scheduled <= chatter_at) {
      const TimedCommand& timed = scenario_.timeline[next_command_++];
      if (clock_.is_virtual()) clock_.set(std::max(clock_.now(), timed.at));
      apply(timed);
    } else {
      // Toggles are skipped up to the timeline's next statement; with two
      // chatters the interleaving of the skipped ones is lost, but not
      // the levels, and each chatter's last toggles are made in order.
      step_chatter(first, std::min(scheduled, t + 1));
    }
  }
}

Nanos Board::next_stimulus() const {
  Nanos due = next_command_ < scenario_.timeline.size() ? scenario_.timeline[next_command_].at
                                                        : kNever;
  for (int i = 0; i < chatter_count_; ++i) due = std::min(due, chatters_[i].next_event());
  return due;
}

void Board::end_chatter_on_pin(const Command& command) {
  const auto* start = std::get_if<StartChatter>(&command);
  if (start == nullptr) return;
  for (int i = 0; i < chatter_count_; ++i) {
    if (chatters_[i].port() == start->port && chatters_[i].pin() == start->pin) {
      end_chatter(i);
      return;
    }
  }
}

void Board::start_chatter(const StartChatter& start) {
  chatters_[chatter_count_++] = Chatter(start.port, start.pin, start.hz, clock_.now(), start.length);
  ++chattering_[start.port];
  start_stimulus_thread();
  stimulus_wake_.notify_all();
}

// The chatter's next event; toggles before `before` (the timeline's next
// statement, or just beyond the time being played up to) may be skipped.
void Board::step_chatter(int index, Nanos before) {
  Chatter& chatter = chatters_[index];
  // The waveform file shows every toggle; without it a long run of them
  // is cut to its last few.
  if (!vcd_.on() && chatter.toggles() > 0) chatter.skip_all_but(kKeptToggles, before);
  if (clock_.is_virtual()) clock_.set(std::max(clock_.now(), chatter.next_event()));
  if (chatter.ends_next()) {
    end_chatter(index);
    return;
  }
  // Each toggle inverts the pin's level as it is, so that the wave goes on
  // whatever else drove the pin meanwhile.
  const int port = chatter.port();
  const uint8_t mask = chatter.mask();
  external_mask_[port] |= mask;
  external_levels_[port] = static_cast<uint8_t>(
      (external_levels_[port] & ~mask) | (~expander_.pins(port) & mask));
  chatter.toggled();
  update();
}

void Board::end_chatter(int index) {
  const Chatter chatter = chatters_[index];
  chatters_[index] = chatters_[--chatter_count_];
  --chattering_[chatter.port()];
  external_mask_[chatter.port()] &= static_cast<uint8_t>(~chatter.mask());
  trace_.line(clock_.now(), "chatter end p%d.%d toggles %llu", chatter.port(), chatter.pin(),
              static_cast<unsigned long long>(chatter.toggles()));
  update();  // the levels after it, now traced again
}

void Board::apply(const TimedCommand& timed) {
  end_chatter_on_pin(timed.command);
  trace_.line(clock_.now(), "scenario %s", timed.text.c_str());
  apply(timed.command);
}

void Board::apply_control(const Command& command, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  end_chatter_on_pin(command);
  trace_.line(clock_.now(), "control %s", text.c_str());
  apply(command);
}

void Board::apply(const Command& command) {
  std::visit(Overloaded{
                 [this](const PinDrive& d) { drive(d); },
                 [this](const SetWiring& w) { wired_ = w.connected; },
                 [this](const SetDeviceAnswering& d) {
                   bus_.set_answering(kExpanderAddress, d.answering);
                 },
                 [this](const FailTransfers& f) { bus_.fail_next(f.count, f.kind); },
                 [this](const FailRate& f) { bus_.fail_at_rate(f.probability, f.kind); },
                 [this](const SetIntWiring& i) { int_wiring_ = i.wiring; },
                 [this](const StartChatter& c) { start_chatter(c); },
                 [this](const ReportMemory&) { trace_.line(clock_.now(), "rss %ld", resident_kib()); },
                 [this](const DuringRead& d) { during_reads_.push_back(d); },
                 [this](const EndRun&) { end_run(); },
             },
             command);
  update();
}

void Board::drive(const PinDrive& d) {
  if (d.levels) {
    external_mask_[d.port] |= d.mask;
    external_levels_[d.port] =
        static_cast<uint8_t>((external_levels_[d.port] & ~d.mask) | (*d.levels & d.mask));
  } else {
    external_mask_[d.port] &= static_cast<uint8_t>(~d.mask);
  }
}

void Board::update() {
  // Each pin's level comes from what drives it: the scenario's external
  // drive first, else an expander output, else the weak pull-up. The
  // loopback cable joins pin n of port 0 and pin n of port 1 into one net;
  // where two drivers of one kind disagree, the low one wins.
  std::array<uint8_t, 2> levels{};
  const auto resolve = [](uint8_t ext_mask, uint8_t ext_levels, uint8_t out_mask,
                          uint8_t out_levels) {
    return static_cast<uint8_t>((ext_mask & ext_levels) | (~ext_mask & out_mask & out_levels) |
                                (~ext_mask & ~out_mask));
  };
  if (wired_) {
    // Drivers that do not drive count as high in the wired-AND.
    const auto and_of = [](uint8_t mask0, uint8_t levels0, uint8_t mask1, uint8_t levels1) {
      return static_cast<uint8_t>((levels0 | ~mask0) & (levels1 | ~mask1));
    };
    const uint8_t ext_mask = external_mask_[0] | external_mask_[1];
    const uint8_t out_mask = expander_.output_mask(0) | expander_.output_mask(1);
    const uint8_t net = resolve(
        ext_mask, and_of(external_mask_[0], external_levels_[0], external_mask_[1], external_levels_[1]),
        out_mask,
        and_of(expander_.output_mask(0), expander_.output_levels(0), expander_.output_mask(1),
               expander_.output_levels(1)));
    levels = {net, net};
  } else {
    for (int port = 0; port < 2; ++port) {
      levels[port] = resolve(external_mask_[port], external_levels_[port],
                             expander_.output_mask(port), expander_.output_levels(port));
    }
  }
  expander_.set_pins(0, levels[0]);
  expander_.set_pins(1, levels[1]);

  // INT is open drain; the board's pull-up holds GPIO 4 high while the
  // expander lets go, or when INT is not connected; a stuck line holds it
  // low.
  const Nanos now = clock_.now();
  const int int_level = expander_.int_asserted() ? 0 : 1;
  int line_level = int_level;
  if (int_wiring_ == IntWiring::stuck) line_level = 0;
  if (int_wiring_ == IntWiring::unwired) line_level = 1;
  chip_.set_external(kIntGpio, line_level, now, clock_.monotonic_ns(now));
  const int gpio4 = chip_.physical_level(kIntGpio);

  // A chattering port's changes, and INT's and GPIO 4's with them, would
  // be a line a toggle: they are traced again once the chatter ends.
  for (int port = 0; port < 2; ++port) {
    if (chattering_[port] == 0 && levels[port] != traced_pins_[port]) {
      traced_pins_[port] = levels[port];
      trace_.line(now, "P%d %02x", port, levels[port]);
    }
  }
  if (chatter_count_ > 0) {
    vcd_.levels(now, {levels, int_level, gpio4});
    return;
  }
  if (int_level != traced_int_) {
    traced_int_ = int_level;
    trace_.line(now, "INT %d", int_level);
  }
  if (gpio4 != traced_gpio4_) {
    traced_gpio4_ = gpio4;
    trace_.line(now, "GPIO4 %d", gpio4);
  }
  vcd_.levels(now, {levels, int_level, gpio4});
}

void Board::sync_alerts(AlertThread::Signal signal) {
  alerts_.alerts_changed(chip_.armed_alerts(), signal);
}

void Board::end_run() {
  trace_.line(clock_.now(), "end calls %llu empty %llu",
              static_cast<unsigned long long>(alerts_.calls()),
              static_cast<unsigned long long>(alerts_.empty_calls()));
  trace_.flush();
  vcd_.finish(clock_.now());
  if (control_) control_->remove();
  std::fflush(stdout);
  std::fflush(stderr);
  // Straight out: the program's threads are still running, and nothing of
  // the process should be torn down under them.
  _exit(0);
}

// ---- Back doors ----

const char* Board::last_spi_buffer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_spi_buffer_;
}

uint8_t Board::expander_register(uint8_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return expander_.peek(reg);
}

bool Board::int_asserted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return expander_.int_asserted();
}

std::string Board::waveforms() {
  std::lock_guard<std::mutex> lock(mutex_);
  return vcd_.text();
}

int Board::gpio_level(int gpio) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chip_.physical_level(gpio);
}

}  // namespace sim
