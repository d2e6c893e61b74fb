/*
 * Formats each line on the caller's stack and takes the mutex only to write it, so text() and
 * flush() never cut into a line.
 */
#include "sim/records/trace.h"

#include <cstdarg>
#include <stdexcept>
#include <utility>

#include "sim/files/file_text.h"

namespace sim {

Trace Trace::to_file(const std::string& path, bool line_buffered, int64_t limit) {
  OutputFile out = OutputFile::open(path, "trace file", limit);
  // setvbuf has to come before other operations on the stream.
  if (line_buffered) std::setvbuf(out.stream(), nullptr, _IOLBF, 0);
  return Trace(std::move(out));
}

Trace Trace::in_memory() { return Trace(OutputFile::temporary("trace file")); }

// Moves only the file: a mutex cannot move, so no other thread may be using either trace
// meanwhile.
Trace::Trace(Trace&& other) noexcept : out_(std::move(other.out_)) {}

Trace& Trace::operator=(Trace&& other) noexcept {
  if (this != &other) out_ = std::move(other.out_);
  return *this;
}

void Trace::line(Nanos t, const char* format, ...) {
  if (!on() || out_.stopped()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  // An event longer than 511 characters is cut short here.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const TimeText time(t);
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(out_.stream(), "%s %s\n", time.text, text);
}

void Trace::flush() {
  if (!on()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::fflush(out_.stream());
}

std::string Trace::text() {
  if (!on()) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return file_text(out_.stream());
}

}  // namespace sim
