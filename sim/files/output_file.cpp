#include "sim/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "sim/files/file_kind.h"
#include "sim/files/message_text.h"

namespace sim {

struct OutputFile::State {
  int fd = -1;
  std::string name;  // "trace file PATH", as messages show it
  int64_t limit = kDefaultFileLimit;
  int64_t written = 0;
  // Read by other threads than the one writing (the end of a run).
  std::atomic<bool> failed{false};
  std::atomic<bool> full{false};
};

namespace {

using State = OutputFile::State;

void say(const State& state, const std::string& what) {
  std::fprintf(stderr, "lgpio-sim: %s: %s\n", state.name.c_str(), what.c_str());
}

void fail(State& state, int error) {
  state.failed = true;
  say(state, std::string("write failed: ") + std::strerror(error));
}

// The stream's writes. What cannot go to the file is dropped, said once:
// the run goes on, and stdio never sees an error to retry.
ssize_t write_out(void* cookie, const char* data, size_t size) {
  State& state = *static_cast<State*>(cookie);
  if (state.failed || state.full) return static_cast<ssize_t>(size);
  size_t take = size;
  const auto room = static_cast<uint64_t>(state.limit - state.written);
  if (size > room) {
    // The last whole line that fits, so that a reader sees no torn one.
    const std::string_view fits(data, static_cast<size_t>(room));
    const size_t newline = fits.rfind('\n');
    take = newline == std::string_view::npos ? 0 : newline + 1;
    state.full = true;
  }
  for (size_t done = 0; done < take;) {
    const ssize_t n = ::write(state.fd, data + done, take - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(state, n < 0 ? errno : ENOSPC);
      return static_cast<ssize_t>(size);
    }
    done += static_cast<size_t>(n);
    state.written += n;
  }
  if (state.full) {
    say(state, std::to_string(state.limit) +
                   " bytes, the most it may have (LGPIO_SIM_FILE_LIMIT); no more is written");
  }
  return static_cast<ssize_t>(size);
}

// Reads and seeks serve file_text(), for the in-memory files of tests.
ssize_t read_in(void* cookie, char* data, size_t size) {
  return ::read(static_cast<State*>(cookie)->fd, data, size);
}

int seek(void* cookie, off64_t* offset, int whence) {
  const off_t at = lseek(static_cast<State*>(cookie)->fd, static_cast<off_t>(*offset), whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

// The stream owns the descriptor; the state stays with the OutputFile.
int close_fd(void* cookie) {
  State& state = *static_cast<State*>(cookie);
  const int result = ::close(state.fd);
  // A late error of a write (NFS, a full disk) shows first at the close.
  if (result != 0 && errno != EINTR && !state.failed) fail(state, errno);
  state.fd = -1;
  return 0;
}

bool null_device(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

// Why the opened file may not be written, or empty: only the user's own
// regular file or FIFO that nobody else may write, or the null device.
std::string refusal(const struct stat& st) {
  if (null_device(st)) return {};
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    return std::string(file_kind(st.st_mode)) + ", not a regular file";
  }
  if (st.st_uid != geteuid()) {
    return "owned by uid " + std::to_string(st.st_uid) + ", not by uid " +
           std::to_string(geteuid()) + " that runs the board";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("writable by group or others (mode ") + mode + ")";
  }
  return {};
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::OutputFile(std::unique_ptr<State> state, std::FILE* file)
    : state_(std::move(state)), file_(file) {}

OutputFile OutputFile::open(const std::string& path, const std::string& what, int64_t limit) {
  auto state = std::make_unique<State>();
  state->name = what + " " + escaped(path);
  state->limit = limit;
  const auto cannot = [&state](const char* doing) {
    const int error = errno;  // before the close, which may set its own
    if (state->fd >= 0) ::close(state->fd);
    throw std::system_error(error, std::generic_category(), std::string(doing) + " " + state->name);
  };
  // Not blocking: a FIFO without a reader fails at once (ENXIO) rather
  // than hang the board; no link followed; no terminal taken on.
  state->fd = ::open(path.c_str(),
                     O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (state->fd < 0) cannot("cannot open");
  struct stat st {};
  if (fstat(state->fd, &st) != 0) cannot("cannot look at");
  const std::string why = refusal(st);
  if (!why.empty()) {
    ::close(state->fd);
    throw std::runtime_error(state->name + ": " + why + "; refused");
  }
  const int flags = fcntl(state->fd, F_GETFL);
  if (flags < 0 || fcntl(state->fd, F_SETFL, flags & ~O_NONBLOCK) != 0) cannot("cannot set up");
  // Emptied only now that it is known to be the user's own.
  if (S_ISREG(st.st_mode) && ftruncate(state->fd, 0) != 0) cannot("cannot empty");
  static constexpr cookie_io_functions_t kIo = {read_in, write_out, seek, close_fd};
  std::FILE* file = fopencookie(state.get(), "w+", kIo);
  if (file == nullptr) cannot("cannot open");
  return OutputFile(std::move(state), file);
}

OutputFile OutputFile::temporary(const std::string& what) {
  auto state = std::make_unique<State>();
  state->name = "temporary " + what;
  std::FILE* anonymous = std::tmpfile();
  if (anonymous != nullptr) state->fd = fcntl(fileno(anonymous), F_DUPFD_CLOEXEC, 0);
  if (anonymous != nullptr) std::fclose(anonymous);
  static constexpr cookie_io_functions_t kIo = {read_in, write_out, seek, close_fd};
  std::FILE* file = state->fd < 0 ? nullptr : fopencookie(state.get(), "w+", kIo);
  if (file == nullptr) {
    if (state->fd >= 0) ::close(state->fd);
    throw std::runtime_error("cannot create a " + state->name);
  }
  return OutputFile(std::move(state), file);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : state_(std::move(other.state_)), file_(std::exchange(other.file_, nullptr)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

OutputFile::~OutputFile() { close(); }

void OutputFile::close() {
  if (file_ != nullptr) std::fclose(file_);  // flushes: a failure is said there
  file_ = nullptr;
  state_.reset();
}

bool OutputFile::failed() const { return state_ != nullptr && state_->failed; }

bool OutputFile::full() const { return state_ != nullptr && state_->full; }

}  // namespace sim
