/*
 * Formats events into lines of a stdio file that the trace owns and closes. A null file means off:
 * writing and flushing do nothing, and the text is empty.
 */
#include "trace.h"

#include <cstdarg>
#include <stdexcept>
#include <utility>

#include "file_text.h"
#include "output_file.h"

namespace sim {

Trace Trace::to_file(const std::string& path, bool line_buffered) {
  std::FILE* file = open_output_file(path, "trace file");
  // The C library wants the buffering set before any other operation on the stream.
  if (line_buffered) std::setvbuf(file, nullptr, _IOLBF, 0);
  return Trace(file);
}

Trace Trace::in_memory() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("cannot create a temporary trace file");
  return Trace(file);
}

// Only the file moves, and no mutex is taken, so no other thread may be using either trace
// meanwhile.
Trace::Trace(Trace&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

Trace& Trace::operator=(Trace&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

Trace::~Trace() {
  if (file_ != nullptr) std::fclose(file_);
}

void Trace::line(Nanos t, const char* format, ...) {
  if (file_ == nullptr) return;
  char text[512];
  va_list args;
  va_start(args, format);
  // A longer message is cut to 511 characters; formatting into the local buffer needs no lock.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const TimeText time(t);
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(file_, "%s %s\n", time.text, text);
}

void Trace::flush() {
  if (file_ == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::fflush(file_);
}

std::string Trace::text() {
  if (file_ == nullptr) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return file_text(file_);
}

}  // namespace sim
