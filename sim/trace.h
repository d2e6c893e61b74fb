// The board's trace: one line per event, prefixed with the board time.
// Off (no file), it formats nothing.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "clock.h"

namespace sim {

class Trace {
 public:
  Trace() = default;  // off
  // A trace into the file at path; line-buffered in real time, so that
  // lines survive a killed process, fully buffered in virtual time.
  static Trace to_file(const std::string& path, bool line_buffered);
  // A trace kept in an anonymous temporary file, read back by text().
  static Trace in_memory();

  Trace(Trace&& other) noexcept;
  Trace& operator=(Trace&& other) noexcept;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  ~Trace();

  bool on() const { return file_ != nullptr; }
  void line(Nanos t, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void flush();
  std::string text();

 private:
  explicit Trace(std::FILE* file) : file_(file) {}
  std::FILE* file_ = nullptr;
  std::mutex mutex_;  // keeps text() from interleaving with writes
};

}  // namespace sim
