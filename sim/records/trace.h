// The board's trace: one line per event, prefixed with the board time.
// Off (no file), it formats nothing.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "sim/files/output_file.h"
#include "sim/hardware/clock.h"

namespace sim {

class Trace {
 public:
  Trace() = default;  // off
  // A trace into the file at path, of at most limit bytes; line-buffered
  // in real time, so that lines survive a killed process, fully buffered in
  // virtual time. Throws std::runtime_error as OutputFile::open does.
  static Trace to_file(const std::string& path, bool line_buffered,
                       int64_t limit = kDefaultFileLimit);
  // A trace kept in an anonymous temporary file, read back by text().
  static Trace in_memory();

  Trace(Trace&& other) noexcept;
  Trace& operator=(Trace&& other) noexcept;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  ~Trace() = default;

  bool on() const { return out_.stream() != nullptr; }
  // Whether a write to the file failed: the trace is missing lines.
  bool failed() const { return out_.failed(); }
  // One line `SECONDS EVENT`. Called from trace_events.cpp alone, the one
  // place that says how each kind of line is written.
  void line(Nanos t, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void flush();
  std::string text();

 private:
  explicit Trace(OutputFile out) : out_(std::move(out)) {}
  OutputFile out_;
  std::mutex mutex_;  // keeps text() from interleaving with writes
};

}  // namespace sim
