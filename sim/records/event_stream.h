// The board's events for machines: a line of the board's whole state each
// time it changes, to a file descriptor the board was handed at start (a
// Unix SOCK_SEQPACKET socket, one line a record, or a regular file). A
// line that does not fit in the socket's buffer is dropped, never torn or
// waited for, so a slow reader cannot slow the board; the next change
// writes the whole state again. Off (no descriptor), it formats nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "sim/files/fd.h"
#include "sim/hardware/clock.h"
#include "sim/records/board_state.h"

namespace sim {

class EventStream {
 public:
  EventStream() = default;  // off
  // Takes over the descriptor named by text (a decimal fd number above 2).
  // Throws std::runtime_error saying what is wrong with it (a
  // std::system_error, with the errno, where a call on it failed).
  static EventStream from_fd_text(const std::string& text);

  bool on() const { return fd_.valid(); }
  // Writes the state when it differs from the last one written.
  void note(Nanos t, const BoardState& state);
  // The run ended: one last line.
  void end(Nanos t);

 private:
  EventStream(Fd fd, bool socket) : fd_(std::move(fd)), socket_(socket) {}
  // Whole or not at all; false when it was dropped.
  bool write_line(const std::string& line);

  Fd fd_;
  bool socket_ = false;
  bool written_ = false;  // last_ was written whole
  BoardState last_;
};

}  // namespace sim
