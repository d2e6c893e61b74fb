#include "sim/control/control_fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "sim/files/file_kind.h"
#include "sim/files/message_text.h"

namespace sim {

namespace {

// A line longer than this is no command; it is dropped whole.
constexpr size_t kLongestLine = 4096;

void report(const std::string& message) {
  std::fprintf(stderr, "lgpio-sim: control: %s\n", message.c_str());
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

ControlFifo::ControlFifo(FifoPlace place) : place_(std::move(place)) {
  try {
    open_fifo();
  } catch (...) {
    remove();
    throw;
  }
}

void ControlFifo::open_fifo() {
  const std::string shown = escaped(place_.path);
  const auto fail = [&shown](const char* what) {
    throw std::system_error(errno, std::generic_category(), shown + ": " + what);
  };
  const auto refuse = [&shown](const std::string& what) {
    throw std::runtime_error(shown + ": " + what + "; refused");
  };
  const int dir = place_.dir_fd.get();
  const char* name = place_.name.c_str();
  struct stat there {};
  const bool made = mkfifoat(dir, name, 0600) == 0;
  if (!made) {
    if (errno != EEXIST || !place_.chosen) fail("cannot make the FIFO");
    if (fstatat(dir, name, &there, AT_SYMLINK_NOFOLLOW) != 0) fail("cannot look at what is there");
    // Not opened at all: opening a device may do things.
    if (!S_ISFIFO(there.st_mode)) refuse(std::string(file_kind(there.st_mode)) + ", not a FIFO");
  }
  // Read and write, so that the reader never sees end of file when a
  // writer closes; non-blocking, so that neither the open nor a read ever
  // waits; no link followed, should one be swapped in meanwhile.
  fd_ = Fd(openat(dir, name, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd_.valid()) {
    if (errno == ELOOP) refuse("a symbolic link, not a FIFO");
    fail("cannot open the FIFO");
  }
  struct stat opened {};
  if (fstat(fd_.get(), &opened) != 0) fail("cannot look at the FIFO");
  if (!made && !same_file(opened, there)) refuse("replaced while it was opened");
  if (!S_ISFIFO(opened.st_mode)) refuse(std::string(file_kind(opened.st_mode)) + ", not a FIFO");
  if (opened.st_uid != geteuid()) {
    refuse("owned by uid " + std::to_string(opened.st_uid) + ", not by uid " +
           std::to_string(geteuid()) + " that runs the board");
  }
  if ((opened.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(opened.st_mode & 07777));
    refuse(std::string("open to group or others (mode ") + mode + ")");
  }
  // Held for the board's life: the sweep of another run leaves a locked
  // FIFO alone, and a second board refuses it.
  if (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) refuse("in use by another board");
    fail("cannot lock the FIFO");
  }
  // Made by the board only if what it opened is the user's own FIFO of
  // mode 0600: a FIFO renamed into its name meanwhile is nobody's to
  // remove.
  if (made && (opened.st_mode & 07777) == 0600) {
    made_fifo_ = true;
    made_dev_ = opened.st_dev;
    made_ino_ = opened.st_ino;
  }
}

ControlFifo::~ControlFifo() {
  if (reader_.joinable()) {
    stop_write_.reset();
    reader_.join();
  }
  remove();
}

void ControlFifo::start(Apply apply) {
  apply_ = std::move(apply);
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
  }
  stop_read_ = Fd(stop[0]);
  stop_write_ = Fd(stop[1]);
  reader_ = std::thread([this] { read_lines(); });
}

void ControlFifo::remove() const {
  const int dir = place_.dir_fd.get();
  struct stat st {};
  if (made_fifo_ && fstatat(dir, place_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_dev == made_dev_ && st.st_ino == made_ino_) {
    unlinkat(dir, place_.name.c_str(), 0);
  }
  struct stat held {};
  if (place_.made_dir && fstat(dir, &held) == 0 && lstat(place_.dir.c_str(), &st) == 0 &&
      same_file(held, st)) {
    rmdir(place_.dir.c_str());
  }
}

void ControlFifo::read_lines() {
  std::string pending;
  bool dropping = false;  // within a line that grew too long
  char buffer[512];
  for (;;) {
    pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      report(std::string("cannot wait for commands: ") + std::strerror(errno));
      return;
    }
    if (fds[1].revents != 0) return;
    const ssize_t got = read(fd_.get(), buffer, sizeof buffer);
    if (got == 0) {
      report(escaped(place_.path) + ": end of file; no more commands are read");
      return;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      report(escaped(place_.path) + ": cannot read: " + std::strerror(errno));
      return;
    }
    pending.append(buffer, static_cast<size_t>(got));
    size_t newline = 0;
    while ((newline = pending.find('\n')) != std::string::npos) {
      if (!dropping && newline > kLongestLine) {
        report("a line longer than " + std::to_string(kLongestLine) + " bytes");
      } else if (!dropping) {
        take(std::string_view(pending).substr(0, newline));
      }
      dropping = false;
      pending.erase(0, newline + 1);
    }
    if (pending.size() > kLongestLine) {
      if (!dropping) report("a line longer than " + std::to_string(kLongestLine) + " bytes");
      dropping = true;
      pending.clear();
    }
  }
}

void ControlFifo::take(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = line.substr(0, line.find('#'));
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return;  // blank or a comment
  const size_t last = line.find_last_not_of(" \t");
  const std::string text(line.substr(first, last - first + 1));
  Command command;
  try {
    command = parse_command(text);
  } catch (const std::invalid_argument& error) {
    report(error.what());
    return;
  }
  const std::string why = apply_(command, text);
  if (!why.empty()) report(shown(text) + " refused: " + why);
}

}  // namespace sim
