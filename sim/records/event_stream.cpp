/*
 * Checks a descriptor handed over as text, then writes state lines to it. The checks come first
 * and ownership last, so a refused descriptor is left open. Each state is compared with the last
 * one noted, and a dropped line makes the next note write even if nothing changed.
 */
#include "sim/records/event_stream.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "sim/files/file_kind.h"

namespace sim {

namespace {

int fd_number(const std::string& text) {
  // At most nine digits keeps std::stoi within an int, so it cannot throw out of range.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw std::runtime_error("'" + text + "' is not a file descriptor number");
  const int fd = std::stoi(text);
  // Standard input, output and error are the program's.
  if (fd <= 2) throw std::runtime_error("fd " + text + " is a standard stream");
  return fd;
}

}  // namespace

EventStream EventStream::from_fd_text(const std::string& text) {
  const int fd = fd_number(text);
  struct stat st {};
  if (fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category(), "fd " + text);
  bool socket = false;
  if (S_ISSOCK(st.st_mode)) {
    int type = 0;
    socklen_t size = sizeof type;
    // A SOCK_SEQPACKET socket keeps record bounds, so one send is one line; a stream socket could
    // take part of a line.
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET)
      throw std::runtime_error("fd " + text + ": a socket, but not a SOCK_SEQPACKET one");
    socket = true;
  } else if (!S_ISREG(st.st_mode)) {
    throw std::runtime_error("fd " + text + ": " + file_kind(st.st_mode) +
                             ", not a socket or a regular file");
  }
  // The access mode is a field of two bits, not separate flags, hence the mask before the
  // comparison.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
    throw std::runtime_error("fd " + text + ": not open for writing");
  // Not passed on to what the program starts (the board probe's shell).
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "fd " + text);
  return EventStream(Fd(fd), socket);
}

bool EventStream::write_line(const std::string& line) {
  for (;;) {
    // MSG_NOSIGNAL: a reader that went away costs the program no SIGPIPE.
    const ssize_t sent =
        socket_ ? send(fd_.get(), line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                : write(fd_.get(), line.data(), line.size());
    // A signal came before anything was written, so trying again repeats no bytes.
    if (sent < 0 && errno == EINTR) continue;
    return sent == static_cast<ssize_t>(line.size());
  }
}

void EventStream::note(Nanos t, const BoardState& state) {
  // Before the first whole line written_ is false, so the starting state is written even if it
  // equals last_'s defaults.
  if (!on() || (written_ && state == last_)) return;
  last_ = state;
  written_ = write_line(std::string(TimeText(t).text) + " board " + state_fields(state) + "\n");
}

void EventStream::end(Nanos t) {
  if (on()) write_line(std::string(TimeText(t).text) + " end\n");
}

}  // namespace sim
