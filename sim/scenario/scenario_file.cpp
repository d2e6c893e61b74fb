#include "sim/scenario/scenario_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "sim/files/fd.h"
#include "sim/files/file_kind.h"
#include "sim/files/message_text.h"

namespace sim {

namespace {

[[noreturn]] void cannot_read(const std::string& shown) {
  throw std::system_error(errno, std::generic_category(), shown + ": cannot read");
}

[[noreturn]] void too_large(const std::string& shown, long long size) {
  throw std::runtime_error(shown + ": " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(kLargestScenario) + " a scenario may have");
}

}  // namespace

// The path is first opened without access (O_PATH, which opens no FIFO
// or device) and looked at, then what that descriptor holds is opened to
// be read, so that a FIFO or a device swapped in meanwhile is never
// opened.
std::string scenario_text(const char* path) {
  const std::string shown = escaped(path);
  Fd where(open(path, O_PATH | O_CLOEXEC));
  struct stat st {};
  if (!where.valid() || fstat(where.get(), &st) != 0) cannot_read(shown);
  if (!S_ISREG(st.st_mode)) {
    throw std::runtime_error(shown + ": " + file_kind(st.st_mode) + ", not a regular file");
  }
  if (st.st_size > kLargestScenario) too_large(shown, st.st_size);
  const std::string held = "/proc/self/fd/" + std::to_string(where.get());
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Fd file(open(held.c_str(), kFlags));
  // Without /proc, or without a descriptor to spare beside the one held:
  // the path again, checked below to be the same file.
  if (!file.valid() && (errno == ENOENT || errno == EMFILE)) {
    where.reset();
    file = Fd(open(path, kFlags));
  }
  if (!file.valid()) cannot_read(shown);
  struct stat opened {};
  if (fstat(file.get(), &opened) != 0) cannot_read(shown);
  if (!S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
    throw std::runtime_error(shown + ": replaced while it was opened");
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) cannot_read(shown);
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    // It grew while it was read.
    if (text.size() > static_cast<size_t>(kLargestScenario)) {
      too_large(shown, static_cast<long long>(text.size()));
    }
  }
}

Scenario load_scenario(const char* path) { return parse_scenario(scenario_text(path), path); }

}  // namespace sim
