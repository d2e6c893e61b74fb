#include "sim/hardware/gpio_chip.h"

#include <lgpio.h>

#include <algorithm>
#include <utility>

#include "sim/hardware/line_flags.h"

namespace sim {

namespace {

int active_low(int flags) { return (flags & LG_SET_ACTIVE_LOW) != 0 ? 1 : 0; }

// lgpio's answer to a claim that the kernel refuses: bad flags are found
// before the line is looked at; anything but EBUSY is unexpected to lgpio.
int refused(int request_flags) {
  return kernel_accepts(request_flags) ? LG_GPIO_BUSY : LG_UNEGPECTED_ERROR;
}

// lgpio's LG_GPIO_IS_* bits, from the kernel's line flags, and its own
// claim bits, which only the handle that claimed sees.
constexpr uint32_t kIsUsed = 1;
constexpr uint32_t kIsOutput = 2;
constexpr uint32_t kIsActiveLow = 4;
constexpr uint32_t kIsOpenDrain = 8;
constexpr uint32_t kIsOpenSource = 16;
constexpr uint32_t kIsPullUp = 32;
constexpr uint32_t kIsPullDown = 64;
constexpr uint32_t kIsPullNone = 128;
constexpr uint32_t kIsInput = 65536;
constexpr uint32_t kIsRisingEdge = 131072;
constexpr uint32_t kIsFallingEdge = 262144;
constexpr uint32_t kClaimedInput = 1U << 8;
constexpr uint32_t kClaimedOutput = 2U << 8;
constexpr uint32_t kClaimedAlert = 4U << 8;

// The kernel's consumer of a line that lgpio requested.
constexpr const char* kLgpioConsumer = "lg";

}  // namespace

GpioChip::GpioChip(ChipDevice device) : device_(std::move(device)), lines_(device_.lines) {}

LineInfo GpioChip::line_info(int handle, int gpio) const {
  const Line& line = lines_[gpio];
  LineInfo info{0, "", ""};
  if (static_cast<size_t>(gpio) < device_.line_names.size()) info.name = device_.line_names[gpio];
  info.flags = line.mode == Mode::output ? kIsOutput : kIsInput;
  if (line.mode == Mode::unclaimed) return info;
  // A released line keeps none of its request's flags.
  info.flags |= kIsUsed;
  info.user = line.owner == kOtherConsumer ? line.consumer : kLgpioConsumer;
  const std::pair<int, uint32_t> shown[] = {
      {LG_SET_ACTIVE_LOW, kIsActiveLow},   {LG_SET_OPEN_DRAIN, kIsOpenDrain},
      {LG_SET_OPEN_SOURCE, kIsOpenSource}, {LG_SET_PULL_UP, kIsPullUp},
      {LG_SET_PULL_DOWN, kIsPullDown},     {LG_SET_PULL_NONE, kIsPullNone},
      {LG_RISING_EDGE, kIsRisingEdge},     {LG_FALLING_EDGE, kIsFallingEdge}};
  for (const auto& [flag, bit] : shown) {
    // Edge bits are only an alert's.
    const bool edge = flag == LG_RISING_EDGE || flag == LG_FALLING_EDGE;
    if ((edge ? line.edges : line.flags) & flag) info.flags |= bit;
  }
  if (line.owner == handle) {
    if (line.mode == Mode::input) info.flags |= kClaimedInput;
    if (line.mode == Mode::output) info.flags |= kClaimedOutput;
    if (line.mode == Mode::alert) info.flags |= kClaimedAlert;
  }
  return info;
}

int GpioChip::level_of(const Line& line) {
  if (line.mode == Mode::output) {
    // The Pi's push-pull driver wins over what is outside; an open-drain
    // output lets go when high, an open-source one when low.
    const int driven = line.out_level ^ active_low(line.flags);
    const bool released = ((line.flags & LG_SET_OPEN_DRAIN) != 0 && driven == 1) ||
                          ((line.flags & LG_SET_OPEN_SOURCE) != 0 && driven == 0);
    if (!released) return driven;
  }
  // A line let go takes the outside level, and a floating one its bias (a
  // floating pin without bias reads whatever it picks up: here, low).
  if (line.external) return *line.external;
  return line.bias == Bias::pull_up ? 1 : 0;
}

void GpioChip::request(Line& line, int handle, Mode mode, int flags) {
  line.mode = mode;
  line.owner = handle;
  line.flags = flags;
  line.edges = 0;
  line.event_count = 0;
  line.first_event = 0;
  line.alert.reset();
  // A request without a bias flag leaves the pin's bias as the hardware
  // has it.
  if ((flags & LG_SET_PULL_UP) != 0) line.bias = Bias::pull_up;
  if ((flags & LG_SET_PULL_DOWN) != 0) line.bias = Bias::pull_down;
  if ((flags & LG_SET_PULL_NONE) != 0) line.bias = Bias::none;
}

void GpioChip::unclaim(Line& line) {
  // An alert line's events stay for the alert thread's last pass.
  if (line.mode == Mode::alert) {
    ++released_alerts_;
  } else {
    line.event_count = 0;
  }
  line.mode = Mode::unclaimed;
  line.owner = -1;
  line.edges = 0;
  drop_pwm(line);
  drop_wave(line);
}

// lgpio frees a line's claim before it requests the new one, so a refused
// request leaves the line unclaimed.

int GpioChip::claim_input(int handle, int flags, int gpio) {
  Line& line = lines_[gpio];
  const int request_flags = (flags & ~LG_SET_OUTPUT) | LG_SET_INPUT;
  if (held_elsewhere(line, handle)) return refused(request_flags);
  if (line.mode == Mode::input) return LG_OKAY;  // lgpio changes nothing
  unclaim(line);
  if (!kernel_accepts(request_flags)) return LG_UNEGPECTED_ERROR;
  request(line, handle, Mode::input, flags);
  return LG_OKAY;
}

int GpioChip::claim_output(int handle, int flags, int gpio, int level) {
  Line& line = lines_[gpio];
  const int request_flags = (flags & ~LG_SET_INPUT) | LG_SET_OUTPUT;
  if (held_elsewhere(line, handle)) return refused(request_flags);
  if (line.mode == Mode::output) return LG_OKAY;  // nor here, not even the level
  unclaim(line);
  if (!kernel_accepts(request_flags)) return LG_UNEGPECTED_ERROR;
  request(line, handle, Mode::output, flags);
  line.out_level = level != 0 ? 1 : 0;
  return LG_OKAY;
}

int GpioChip::claim_alert(int handle, int flags, int edges, int gpio, int chip_number,
                          int nfy_handle, uint64_t claim) {
  Line& line = lines_[gpio];
  // The edge flags join the line flags: an edge value of 4 is active-low.
  const int line_flags = flags | edges;
  if (held_elsewhere(line, handle)) return LG_BAD_EVENT_REQUEST;
  unclaim(line);
  if (!kernel_accepts(line_flags | LG_SET_INPUT)) return LG_BAD_EVENT_REQUEST;
  // The edge detector starts from the level the line has now.
  request(line, handle, Mode::alert, line_flags);
  line.edges = line_flags & LG_BOTH_EDGES;
  line.chip_number = chip_number;
  line.nfy_handle = nfy_handle;
  lgGpioAlert_t base{};
  base.report.chip = static_cast<uint8_t>(chip_number);
  base.report.gpio = static_cast<uint8_t>(gpio);
  base.nfyHandle = nfy_handle;
  line.alert.emplace(handle, edges, claim, base, alert_settings(handle, gpio));
  return LG_OKAY;
}

int GpioChip::free(int handle, int gpio) {
  Line& line = lines_[gpio];
  if (line.owner != handle) return LG_GPIO_NOT_ALLOCATED;
  unclaim(line);
  return LG_OKAY;
}

int GpioChip::read(int handle, int gpio) {
  Line& line = lines_[gpio];
  // The automatic input claim fails, and the line stays unallocated.
  if (held_elsewhere(line, handle)) return LG_GPIO_NOT_ALLOCATED;
  if (line.mode == Mode::unclaimed) request(line, handle, Mode::input, 0);
  return level_of(line) ^ active_low(line.flags);
}

int GpioChip::write(int handle, int gpio, int level, Nanos now, uint64_t timestamp) {
  Line& line = lines_[gpio];
  if (held_elsewhere(line, handle)) return LG_GPIO_BUSY;
  const int before = level_of(line);
  if (line.mode != Mode::output) {
    // The kernel refuses to set an input's value; lgpio claims the line
    // as an output at that level instead.
    unclaim(line);
    request(line, handle, Mode::output, 0);
  }
  line.out_level = level != 0 ? 1 : 0;
  note_level_change(line, gpio, before, now, timestamp);
  return LG_OKAY;
}

int GpioChip::tx_pwm(int handle, int gpio, const PwmCall& call, Nanos now) {
  const bool stop = call.frequency == 0.0F;
  const Pwm::Setting train =
      stop ? Pwm::Setting{0, 0, 0} : Pwm::setting(call.frequency, call.duty_cycle, call.cycles);
  return start_tx(lines_[gpio], handle, stop, train, call.offset, now);
}

int GpioChip::tx_pulses(int handle, int gpio, const Pwm::Setting& train, int offset, Nanos now) {
  const bool stop = train.micros_on == 0 && train.micros_off == 0;
  return start_tx(lines_[gpio], handle, stop, train, offset, now);
}

void GpioChip::claim_for_tx(Line& line, int handle) {
  unclaim(line);
  request(line, handle, Mode::output, LG_SET_OPEN_DRAIN);
  line.out_level = 0;
}

int GpioChip::start_tx(Line& line, int handle, bool stop, const Pwm::Setting& train, int offset,
                       Nanos now) {
  // Another handle's line cannot be made an output through this one.
  if (held_elsewhere(line, handle)) return LG_GPIO_NOT_AN_OUTPUT;
  // lgpio claims the line first, even to stop.
  if (line.mode != Mode::output) claim_for_tx(line, handle);
  if (line.pwm) {
    // lgpio's thread forgets a stopped one: the line keeps its last level.
    if (stop) {
      drop_pwm(line);
      return LG_OKAY;
    }
    return line.pwm->queue(train);
  }
  if (stop) return LG_BAD_PWM_MICROS;  // nothing runs to stop
  line.pwm.emplace(train, now, offset);
  ++tx_count_;
  return Pwm::kQueue - 1;
}

int GpioChip::tx_wave(int handle, int gpio, const std::vector<int>& group,
                      std::vector<WavePulse> pulses, int refusal, Nanos now) {
  Line& line = lines_[gpio];
  if (held_elsewhere(line, handle)) return LG_GPIO_NOT_AN_OUTPUT;
  // A line of a group stays as its group has it; one alone is claimed.
  if (line.mode != Mode::output && group.size() <= 1) claim_for_tx(line, handle);
  if (line.mode != Mode::output) return LG_GPIO_NOT_AN_OUTPUT;
  if (refusal != 0) return refusal;
  if (line.wave) return line.wave->queue(std::move(pulses));
  line.wave.emplace(std::move(pulses), now);
  line.wave_group = group;
  ++tx_count_;
  return Wave::kQueue - 1;
}

void GpioChip::drop_pwm(Line& line) {
  if (!line.pwm) return;
  line.pwm.reset();
  --tx_count_;
}

void GpioChip::drop_wave(Line& line) {
  if (!line.wave) return;
  line.wave.reset();
  line.wave_group.clear();
  --tx_count_;
}

bool GpioChip::tx_drives(int gpio) const {
  if (tx_count_ == 0) return false;
  if (lines_[gpio].pwm) return true;
  for (const Line& line : lines_) {
    const std::vector<int>& group = line.wave_group;
    if (line.wave && std::find(group.begin(), group.end(), gpio) != group.end()) return true;
  }
  return false;
}

GpioChip::TxWrite GpioChip::next_tx_write() const {
  TxWrite next{kNever, -1, false};
  if (tx_count_ == 0) return next;
  for (int gpio = 0; gpio < lines(); ++gpio) {
    const Line& line = lines_[gpio];
    if (line.pwm && line.pwm->next_write() < next.at) next = {line.pwm->next_write(), gpio, false};
    if (line.wave && line.wave->next_write() < next.at) next = {line.wave->next_write(), gpio, true};
  }
  return next;
}

void GpioChip::tx_write_next(const TxWrite& write, Nanos now, uint64_t timestamp) {
  Line& line = lines_[write.gpio];
  if (!write.wave) {
    if (!line.pwm) return;
    const int before = level_of(line);
    line.out_level = line.pwm->write_next();
    if (!line.pwm->running()) drop_pwm(line);
    note_level_change(line, write.gpio, before, now, timestamp);
    return;
  }
  if (!line.wave) return;
  const std::optional<WavePulse> pulse = line.wave->write_next();
  if (!pulse) {
    drop_wave(line);
    return;
  }
  // The group's lines that are still this handle's outputs.
  const int owner = line.owner;
  const std::vector<int>& group = line.wave_group;
  for (size_t i = 0; i < group.size() && i < 64; ++i) {
    Line& target = lines_[group[i]];
    if ((pulse->mask >> i & 1U) == 0 || target.mode != Mode::output || target.owner != owner) {
      continue;
    }
    const int before = level_of(target);
    target.out_level = static_cast<int>(pulse->bits >> i & 1U);
    note_level_change(target, group[i], before, now, timestamp);
  }
}

void GpioChip::release_all(int handle) {
  for (Line& line : lines_) {
    if (line.owner == handle) unclaim(line);
  }
  auto first = settings_.lower_bound({handle, 0});
  settings_.erase(first, settings_.lower_bound({handle + 1, 0}));
}

AlertSettings GpioChip::alert_settings(int handle, int gpio) const {
  const auto found = settings_.find({handle, gpio});
  return found == settings_.end() ? AlertSettings{} : found->second;
}

void GpioChip::set_alert_settings(int handle, int gpio, const AlertSettings& settings) {
  settings_[{handle, gpio}] = settings;
  Line& line = lines_[gpio];
  if (line.alert && line.alert->handle() == handle) line.alert->set(settings);
}

void GpioChip::hold_elsewhere(int gpio, const std::string& consumer) {
  Line& line = lines_[gpio];
  unclaim(line);
  line.mode = Mode::input;
  line.owner = kOtherConsumer;
  line.consumer = consumer;
}

void GpioChip::let_go_elsewhere(int gpio) {
  if (gpio < 0 || static_cast<size_t>(gpio) >= lines_.size()) return;
  Line& line = lines_[gpio];
  if (line.owner != kOtherConsumer) return;
  unclaim(line);
  line.consumer.clear();
}

int GpioChip::take_released_alerts() {
  const int released = released_alerts_;
  released_alerts_ = 0;
  return released;
}

void GpioChip::drop_released_events() {
  for (Line& line : lines_) {
    if (line.mode != Mode::alert) {
      line.event_count = 0;
      line.alert.reset();
    }
  }
}

void GpioChip::set_external(int gpio, std::optional<int> level, Nanos now, uint64_t timestamp) {
  Line& line = lines_[gpio];
  const int before = level_of(line);
  line.external = level;
  note_level_change(line, gpio, before, now, timestamp);
}

int GpioChip::physical_level(int gpio) const { return level_of(lines_[gpio]); }

int GpioChip::armed_alerts() const {
  int armed = 0;
  for (const Line& line : lines_) {
    if (line.mode == Mode::alert) ++armed;
  }
  return armed;
}

void GpioChip::drain(Nanos until, AlertBuffer& into, std::vector<LineCall>& calls) {
  for (size_t gpio = 0; gpio < lines_.size(); ++gpio) {
    Line& line = lines_[gpio];
    if (!line.alert) continue;  // a line without one has no events either
    const int first = into.size();
    const int read = line.event_count;
    uint64_t last = 0;
    while (line.event_count > 0 && line.events[line.first_event].time <= until) {
      const LineEvent& event = line.events[line.first_event];
      line.alert->edge(event.timestamp, event.level, into);
      last = event.timestamp;
      line.first_event = (line.first_event + 1) % kEventBuffer;
      --line.event_count;
    }
    if (line.event_count != read) line.alert->read_ended(last);
    note_call(line, static_cast<int>(gpio), first, into, calls);
  }
}

void GpioChip::time_out(uint64_t t, AlertBuffer& into, std::vector<LineCall>& calls) {
  for (size_t gpio = 0; gpio < lines_.size(); ++gpio) {
    Line& line = lines_[gpio];
    if (!line.alert) continue;
    const int first = into.size();
    line.alert->time_out(t, into);
    note_call(line, static_cast<int>(gpio), first, into, calls);
  }
}

void GpioChip::note_call(const Line& line, int gpio, int first, const AlertBuffer& into,
                         std::vector<LineCall>& calls) {
  const AlertSettings& settings = line.alert->settings();
  if (into.size() == first || settings.function == nullptr) return;
  calls.push_back(LineCall{first, into.size() - first, line.alert->claim(), gpio, settings.function,
                           settings.userdata});
}

void GpioChip::note_level_change(Line& line, int gpio, int before, Nanos now, uint64_t timestamp) {
  const int after = level_of(line);
  if (line.mode != Mode::alert || after == before) return;
  // Edges are those of the logical level: with active-low, a rising edge
  // is a physical fall.
  const int logical = after ^ active_low(line.flags);
  const int wanted = logical == 1 ? LG_RISING_EDGE : LG_FALLING_EDGE;
  if ((line.edges & wanted) == 0) return;
  if (line.event_count == kEventBuffer) {  // the kernel drops the oldest
    line.first_event = (line.first_event + 1) % kEventBuffer;
    --line.event_count;
  }
  const int slot = (line.first_event + line.event_count) % kEventBuffer;
  line.events[slot] = LineEvent{now,
                                timestamp,
                                static_cast<uint8_t>(line.chip_number),
                                static_cast<uint8_t>(gpio),
                                static_cast<uint8_t>(logical),
                                line.nfy_handle};
  ++line.event_count;
}

}  // namespace sim
