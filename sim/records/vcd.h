// The board's waveforms as a Value Change Dump (IEEE 1364), timescale 1 us:
// the pins of ports 0 and 1, INT, GPIO 4, and each I2C transfer as a
// one-microsecond pulse with its register and value; then the header's
// lines the scenario names (`waveform-lines`), as GPIO N. Every signal is one
// bit wide, a byte as bits `p0 [0]` .. `p0 [7]`: PulseView's importer takes
// single bits only, and GTKWave joins such bits into a bus.
// Off (no file), or once its file has stopped (failed or full), every call
// is a test or two.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "sim/files/output_file.h"
#include "sim/hardware/clock.h"
#include "sim/hardware/levels.h"

namespace sim {

class Vcd {
 public:
  enum class Direction { read, write };

  Vcd() = default;  // off
  // A dump into the file at path, of at most limit bytes; flushed after
  // every change in real time, so that it survives a killed process.
  // Throws std::runtime_error as OutputFile::open does.
  // lines: the header's lines shown besides GPIO 4, bit N for line N.
  static Vcd to_file(const std::string& path, bool flush_each, int64_t limit = kDefaultFileLimit,
                     uint64_t lines = 0);
  // A dump kept in an anonymous temporary file, read back by text().
  static Vcd in_memory(uint64_t lines = 0);
  // The header's lines it shows besides GPIO 4.
  uint64_t lines() const { return lines_; }

  bool on() const { return out_.stream() != nullptr; }
  // Whether a write to the file failed: the dump is missing changes.
  bool failed() const { return out_.failed(); }
  // Whether changes are still written (on, and neither failed nor full).
  bool recording() const { return on() && !out_.stopped(); }

  // The levels at t; only those that changed are written.
  void levels(Nanos t, const Levels& now) {
    if (on() && !out_.stopped()) write_levels(t, now);
  }
  // A transfer at t; a read that failed (no acknowledge) has no value.
  void transfer(Nanos t, Direction direction, uint8_t reg, std::optional<uint8_t> value) {
    if (on() && !out_.stopped()) write_transfer(t, direction, reg, value);
  }
  // Ends the dump at t and flushes it; later changes still append.
  void finish(Nanos t) {
    if (on() && !out_.stopped()) write_finish(t);
  }
  std::string text();

 private:
  // A byte takes eight signals, bit 0 first.
  enum Signal : uint8_t {
    kPort0,
    kPort1 = kPort0 + 8,
    kInt = kPort1 + 8,
    kGpio4,
    kI2cReg,
    kI2cValue = kI2cReg + 8,
    kI2cRead = kI2cValue + 8,
    kI2cWrite,
    kI2cNack,
    kSignals,
  };
  static constexpr int kUnknown = -1;  // 'x'
  static constexpr int kUnset = -2;    // not written yet

  static constexpr int kMostLines = 64;

  Vcd(OutputFile out, bool flush_each, uint64_t lines);
  // The signal of the header's line gpio, one of lines_.
  Signal line_signal(int gpio) const;
  void write_levels(Nanos t, const Levels& now);
  void write_transfer(Nanos t, Direction direction, uint8_t reg, std::optional<uint8_t> value);
  void write_finish(Nanos t);

  void header();
  void begin(int64_t us, const Levels* levels);
  void set_levels(const Levels& now);
  int64_t moment(int64_t us);
  void stamp(int64_t us);
  void end_pulse();
  void set(Signal signal, int value);
  void set_byte(Signal first, int value);
  void done();

  OutputFile out_;
  bool flush_each_ = false;
  uint64_t lines_ = 0;
  std::array<int, kSignals + kMostLines> written_{};
  int64_t now_us_ = -1;  // the last time stamp written
  int64_t last_transfer_us_ = -1;
};

}  // namespace sim
