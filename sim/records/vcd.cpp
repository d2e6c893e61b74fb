#include "sim/records/vcd.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "sim/files/file_text.h"

namespace sim {

namespace {

// The signals in the order of Vcd::Signal: a name and, for a bit of a
// byte, its number. The identifier of signal i is '!' + i.
struct Variable {
  const char* name;
  int bit;  // -1: a signal of its own
};

constexpr size_t kSignalCount = 37;

constexpr std::array<Variable, kSignalCount> variables() {
  std::array<Variable, kSignalCount> v{};
  size_t i = 0;
  const auto byte = [&v, &i](const char* name) {
    for (int bit = 0; bit < 8; ++bit) v[i++] = {name, bit};
  };
  byte("p0");
  byte("p1");
  v[i++] = {"INT", -1};
  v[i++] = {"GPIO4", -1};
  byte("i2c_reg");
  byte("i2c_value");
  v[i++] = {"i2c_read", -1};
  v[i++] = {"i2c_write", -1};
  v[i++] = {"i2c_nack", -1};
  return v;
}

constexpr std::array<Variable, kSignalCount> kVariables = variables();

char identifier(int signal) { return static_cast<char>('!' + signal); }

}  // namespace

Vcd Vcd::to_file(const std::string& path, bool flush_each, int64_t limit, uint64_t lines) {
  return Vcd(OutputFile::open(path, "waveform file", limit), flush_each, lines);
}

Vcd Vcd::in_memory(uint64_t lines) {
  return Vcd(OutputFile::temporary("waveform file"), false, lines);
}

Vcd::Vcd(OutputFile out, bool flush_each, uint64_t lines)
    : out_(std::move(out)), flush_each_(flush_each), lines_(lines) {
  static_assert(kSignalCount == kSignals);
  written_.fill(kUnset);
  header();
}

void Vcd::header() {
  std::FILE* f = out_.stream();
  std::fputs("$version lgpio-sim simulated board $end\n$timescale 1 us $end\n", f);
  std::fputs("$scope module board $end\n", f);
  for (int i = 0; i < kSignals; ++i) {
    const Variable& v = kVariables[i];
    if (v.bit < 0) {
      std::fprintf(f, "$var wire 1 %c %s $end\n", identifier(i), v.name);
    } else {
      std::fprintf(f, "$var wire 1 %c %s [%d] $end\n", identifier(i), v.name, v.bit);
    }
  }
  for (int gpio = 0; gpio < kMostLines; ++gpio) {
    if ((lines_ >> gpio & 1U) != 0) {
      std::fprintf(f, "$var wire 1 %c GPIO%d $end\n", identifier(line_signal(gpio)), gpio);
    }
  }
  std::fputs("$upscope $end\n$enddefinitions $end\n", f);
}

Vcd::Signal Vcd::line_signal(int gpio) const {
  // After the fixed signals, in the order of the lines.
  const uint64_t below = gpio == 0 ? 0 : lines_ & ((uint64_t{1} << gpio) - 1);
  return static_cast<Signal>(kSignals + std::popcount(below));
}

void Vcd::write_levels(Nanos t, const Levels& now) {
  const int64_t us = t / kMicrosecond;
  if (now_us_ < 0) {
    begin(us, &now);
  } else {
    moment(us);
    set_levels(now);
  }
  done();
}

void Vcd::write_transfer(Nanos t, Direction direction, uint8_t reg, std::optional<uint8_t> value) {
  int64_t us = t / kMicrosecond;
  // Transfers take no virtual time; one at the instant of the one before
  // goes 2 us later, so that each shows as a pulse of its own.
  if (last_transfer_us_ >= 0) us = std::max(us, last_transfer_us_ + 2);
  if (now_us_ < 0) {
    begin(us, nullptr);
  } else {
    us = moment(us);
  }
  set_byte(kI2cReg, reg);
  set_byte(kI2cValue, value ? *value : kUnknown);
  set(direction == Direction::read ? kI2cRead : kI2cWrite, 1);
  if (!value) set(kI2cNack, 1);
  last_transfer_us_ = us;
  done();
}

void Vcd::write_finish(Nanos t) {
  const int64_t us = t / kMicrosecond;
  if (now_us_ < 0) begin(us, nullptr);
  // A time stamp after the last change, so that viewers draw the last
  // stretch; it also ends a pulse still open.
  moment(std::max(us, now_us_ + 1));
  std::fflush(out_.stream());
}

void Vcd::begin(int64_t us, const Levels* levels) {
  stamp(us);
  std::fputs("$dumpvars\n", out_.stream());
  if (levels != nullptr) {
    set_levels(*levels);
  } else {
    for (int i = kPort0; i < kI2cReg; ++i) set(static_cast<Signal>(i), kUnknown);
    for (int gpio = 0; gpio < kMostLines; ++gpio) {
      if ((lines_ >> gpio & 1U) != 0) set(line_signal(gpio), kUnknown);
    }
  }
  set_byte(kI2cReg, kUnknown);
  set_byte(kI2cValue, kUnknown);
  set(kI2cRead, 0);
  set(kI2cWrite, 0);
  set(kI2cNack, 0);
  std::fputs("$end\n", out_.stream());
}

void Vcd::set_levels(const Levels& now) {
  set_byte(kPort0, now.ports[0]);
  set_byte(kPort1, now.ports[1]);
  set(kInt, now.int_level);
  set(kGpio4, now.gpio4);
  for (int gpio = 0; gpio < kMostLines && lines_ >> gpio != 0; ++gpio) {
    if ((lines_ >> gpio & 1U) != 0) set(line_signal(gpio), static_cast<int>(now.lines >> gpio & 1U));
  }
}

// Moves the dump on to us (never back: time stamps only grow), ending the
// last transfer's pulse 1 us after it began.
int64_t Vcd::moment(int64_t us) {
  if (us <= now_us_) return now_us_;
  const int64_t pulse_end = last_transfer_us_ + 1;
  if (last_transfer_us_ >= 0 && pulse_end > now_us_ && pulse_end < us) {
    stamp(pulse_end);
    end_pulse();
  }
  stamp(us);
  if (pulse_end == us) end_pulse();
  return us;
}

void Vcd::stamp(int64_t us) {
  std::fprintf(out_.stream(), "#%lld\n", static_cast<long long>(us));
  now_us_ = us;
}

void Vcd::end_pulse() {
  set(kI2cRead, 0);
  set(kI2cWrite, 0);
  set(kI2cNack, 0);
}

void Vcd::set(Signal signal, int value) {
  if (written_[signal] == value) return;
  written_[signal] = value;
  std::fprintf(out_.stream(), "%c%c\n", value == kUnknown ? 'x' : static_cast<char>('0' + value),
               identifier(signal));
}

void Vcd::set_byte(Signal first, int value) {
  for (int bit = 0; bit < 8; ++bit) {
    set(static_cast<Signal>(first + bit), value == kUnknown ? kUnknown : (value >> bit) & 1);
  }
}

void Vcd::done() {
  if (flush_each_) std::fflush(out_.stream());
}

std::string Vcd::text() {
  if (!on()) return {};
  return file_text(out_.stream());
}

}  // namespace sim
