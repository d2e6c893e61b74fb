#include "gpio_chip.h"

#include <lgpio.h>

namespace sim {

namespace {

constexpr int kBiasFlags = LG_SET_PULL_UP | LG_SET_PULL_DOWN | LG_SET_PULL_NONE;

int active_low(int flags) { return (flags & LG_SET_ACTIVE_LOW) != 0 ? 1 : 0; }

}  // namespace

int GpioChip::level_of(const Line& line) {
  if (line.mode == Mode::output) return line.out_level ^ active_low(line.flags);
  // The Pi's push-pull driver wins over what is outside; an input takes
  // the outside level, and a floating one its bias (a floating pin without
  // bias reads whatever it picks up: here, low).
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
  // A request without a bias flag leaves the pin's bias as the hardware
  // has it.
  if ((flags & LG_SET_PULL_UP) != 0) line.bias = Bias::pull_up;
  if ((flags & LG_SET_PULL_DOWN) != 0) line.bias = Bias::pull_down;
  if ((flags & LG_SET_PULL_NONE) != 0) line.bias = Bias::none;
}

void GpioChip::unclaim(Line& line) {
  line.mode = Mode::unclaimed;
  line.owner = -1;
  line.edges = 0;
  line.event_count = 0;
  line.pwm.reset();
}

int GpioChip::claim_input(int handle, int flags, int gpio) {
  Line& line = lines_[gpio];
  if (busy(line, handle)) return LG_GPIO_BUSY;
  if (line.mode == Mode::input) return LG_OKAY;  // lgpio changes nothing
  // An alert line is freed, which drops its alerts; an output stops
  // driving.
  unclaim(line);
  request(line, handle, Mode::input, flags);
  return LG_OKAY;
}

int GpioChip::claim_output(int handle, int flags, int gpio, int level) {
  Line& line = lines_[gpio];
  if (busy(line, handle)) return LG_GPIO_BUSY;
  unclaim(line);
  request(line, handle, Mode::output, flags);
  line.out_level = level != 0 ? 1 : 0;
  return LG_OKAY;
}

int GpioChip::claim_alert(int handle, int flags, int edges, int gpio, int chip_number,
                          int nfy_handle) {
  Line& line = lines_[gpio];
  if (busy(line, handle)) return LG_BAD_EVENT_REQUEST;
  // lgpio always frees the line and requests it anew with only the flags
  // given now; the edge detector starts from the level the line has then.
  unclaim(line);
  request(line, handle, Mode::alert, flags);
  line.edges = edges & LG_BOTH_EDGES;
  line.chip_number = chip_number;
  line.nfy_handle = nfy_handle;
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
  if (busy(line, handle)) return LG_GPIO_BUSY;
  if (line.mode == Mode::unclaimed) request(line, handle, Mode::input, 0);
  return level_of(line) ^ active_low(line.flags);
}

int GpioChip::write(int handle, int gpio, int level, Nanos now, uint64_t timestamp) {
  Line& line = lines_[gpio];
  if (busy(line, handle)) return LG_GPIO_BUSY;
  const int before = level_of(line);
  if (line.mode != Mode::output) {
    // The kernel refuses to set an input's value; lgpio re-claims the line
    // as an output at that level instead.
    unclaim(line);
    request(line, handle, Mode::output, 0);
  }
  line.out_level = level != 0 ? 1 : 0;
  note_level_change(line, gpio, before, now, timestamp);
  return LG_OKAY;
}

int GpioChip::tx_pwm(int handle, int gpio, const Pwm& pwm) {
  Line& line = lines_[gpio];
  if (pwm.frequency == 0.0F) {
    if (!line.pwm || line.owner != handle) return LG_BAD_PWM_MICROS;
    line.pwm.reset();
    return LG_OKAY;
  }
  if (!(pwm.frequency >= 0.1F && pwm.frequency <= 10000.0F)) return LG_BAD_PWM_FREQ;
  if (!(pwm.duty_cycle >= 0.0F && pwm.duty_cycle <= 100.0F)) return LG_BAD_PWM_DUTY;
  if (busy(line, handle)) return LG_GPIO_BUSY;
  if (line.mode == Mode::alert) return LG_GPIO_NOT_AN_OUTPUT;
  if (line.mode != Mode::output) {
    unclaim(line);
    request(line, handle, Mode::output, 0);
    line.out_level = 0;
  }
  // Only the latest setting is kept: lgpio's queue of pulse trains is not
  // modelled, so a running PWM is replaced and the room left is always
  // that of a new one.
  line.pwm = pwm;
  return 9;
}

void GpioChip::drain(Nanos until, AlertBuffer& into) {
  for (Line& line : lines_) {
    while (line.event_count > 0 && line.events[line.first_event].time <= until) {
      const LineEvent& event = line.events[line.first_event];
      lgGpioAlert_t alert{};
      alert.report.timestamp = event.timestamp;
      alert.report.chip = event.chip;
      alert.report.gpio = event.gpio;
      alert.report.level = event.level;
      alert.nfyHandle = event.nfy_handle;
      into.add(alert);
      line.first_event = (line.first_event + 1) % kEventBuffer;
      --line.event_count;
    }
  }
}

void GpioChip::release_all(int handle) {
  for (Line& line : lines_) {
    if (line.owner == handle) unclaim(line);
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
