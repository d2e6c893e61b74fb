/*
 * Turns lines written to a named pipe into commands. The constructor makes and opens the pipe,
 * then starts a thread in which read_lines() gathers bytes, cuts them at newlines and passes each
 * line to take(), which parses it and calls apply_ on that same thread. A second pipe carries no
 * data: closing its write end is what ends the thread. The destructor therefore closes that end
 * first, joins, and only then closes the descriptors the thread was polling.
 */
#include "control_fifo.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace sim {

namespace {

constexpr const char* kPrefix = "lgpio-sim-";
constexpr const char* kSuffix = ".fifo";
// A line longer than this is no command; it is dropped whole.
constexpr size_t kLongestLine = 4096;

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Uses lstat, so a symbolic link that points to a FIFO does not count as one.
bool is_fifo(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

void report(const std::string& message) {
  std::fprintf(stderr, "lgpio-sim: control: %s\n", message.c_str());
}

}  // namespace

ControlFifo::ControlFifo(std::string path, Apply apply)
    : path_(std::move(path)), apply_(std::move(apply)) {
  // A FIFO left by an earlier run at this path is taken over.
  if (mkfifo(path_.c_str(), 0600) != 0 && !(errno == EEXIST && is_fifo(path_))) {
    fail("cannot make the FIFO " + path_);
  }
  // Opened for writing too, so that the reader never sees end of file when
  // a writer closes: writers come and go, the FIFO stays open.
  fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    // unlink may change errno, which fail() reads, so the error is kept across it.
    const int error = errno;
    unlink(path_.c_str());
    errno = error;
    fail("cannot open the FIFO " + path_);
  }
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0) {
    const int error = errno;
    close(fd_);
    unlink(path_.c_str());
    errno = error;
    fail("cannot make a pipe");
  }
  stop_read_ = stop[0];
  stop_write_ = stop[1];
  // Started last, because the thread uses fd_ and stop_read_ at once.
  reader_ = std::thread([this] { read_lines(); });
}

ControlFifo::~ControlFifo() {
  close(stop_write_);
  reader_.join();
  close(stop_read_);
  close(fd_);
  remove();
}

void ControlFifo::remove() const { unlink(path_.c_str()); }

std::string ControlFifo::path_for(const std::string& dir, pid_t pid) {
  return dir + "/" + kPrefix + std::to_string(pid) + kSuffix;
}

void ControlFifo::remove_stale(const std::string& dir) {
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return;
  const std::string prefix = kPrefix;
  const std::string suffix = kSuffix;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // Prefix and suffix take 15 characters, so a name needs at least 16 to have anything between
    // them.
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    char* end = nullptr;
    const long pid = std::strtol(digits.c_str(), &end, 10);
    // strtol stops at the first character that is no digit: for "12x", end points at the x and the
    // entry is skipped.
    if (*end != '\0' || pid <= 0) continue;
    std::string path = dir;
    path.append("/").append(name);
    // kill(pid, 0) probes without signalling; only a process that is gone
    // (ESRCH) gives up its FIFO.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH && is_fifo(path)) {
      unlink(path.c_str());
    }
  }
  closedir(folder);
}

void ControlFifo::read_lines() {
  std::string pending;
  bool dropping = false;  // within a line that grew too long
  char buffer[512];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Closing the write end shows as POLLHUP, not POLLIN, so any event counts. Checked before the
    // read, so lines still in the FIFO are then left unread.
    if (fds[1].revents != 0) return;
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    // A read may end within a line: "p1 0x" waits in pending until "fe" and the newline arrive.
    pending.append(buffer, static_cast<size_t>(got));
    size_t newline = 0;
    while ((newline = pending.find('\n')) != std::string::npos) {
      if (!dropping) take(std::string_view(pending).substr(0, newline));
      dropping = false;
      pending.erase(0, newline + 1);
    }
    // What is left here has no newline. Once it is discarded, dropping stays set until the next
    // newline, so that the tail of the long line is not taken for a command.
    if (pending.size() > kLongestLine) {
      if (!dropping) report("a line longer than " + std::to_string(kLongestLine) + " bytes");
      dropping = true;
      pending.clear();
    }
  }
}

void ControlFifo::take(std::string_view line) {
  // Without a '#', find gives npos and substr keeps the whole line.
  line = line.substr(0, line.find('#'));
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return;  // blank or a comment
  const size_t last = line.find_last_not_of(" \t\r");
  const std::string text(line.substr(first, last - first + 1));
  Command command;
  try {
    command = parse_command(text);
  } catch (const std::invalid_argument& error) {
    report(error.what());
    return;
  }
  apply_(command, text);
}

}  // namespace sim
