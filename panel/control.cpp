/*
 * Opens the board's FIFO on demand and writes commands to it without waiting on the board. Each
 * send goes through open_fifo, which reuses the descriptor it already has. A write error other
 * than a full FIFO drops that descriptor, so that the next command opens the path afresh.
 */
#include "panel/control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace panel {

Control::~Control() {
  if (fd_ >= 0) close(fd_);
}

bool Control::open_fifo(std::string& why) {
  if (fd_ >= 0) return true;
  // With O_NONBLOCK, opening a FIFO that has no reader fails with ENXIO instead of hanging the
  // panel.
  const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ENOENT ? "the board has no control FIFO (not yet, or in virtual time)"
                          : "cannot open the board's FIFO: " + std::string(std::strerror(errno));
    return false;
  }
  struct stat st {};
  // The checks look at the open descriptor, not the path, so they hold for the very file written
  // to even if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    why = "the board's FIFO is not a FIFO of this user's";
    return false;
  }
  fd_ = fd;
  return true;
}

bool Control::send(const std::string& command, std::string& why) {
  if (!open_fifo(why)) return false;
  const std::string line = command + "\n";  // far below PIPE_BUF: written whole or not at all
  for (;;) {
    const ssize_t written = write(fd_, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written == static_cast<ssize_t>(line.size())) return true;
    why = written < 0 && errno == EAGAIN
              ? "the board's FIFO is full"
              : "cannot write to the board's FIFO: " + std::string(std::strerror(errno));
    // A full FIFO still has its reader and is kept; an error such as EPIPE, whose reader has gone,
    // is not.
    if (written < 0 && errno != EAGAIN) {
      close(fd_);
      fd_ = -1;
    }
    return false;
  }
}

}  // namespace panel
