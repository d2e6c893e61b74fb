// The live board's control FIFO: a named pipe that only the board's user
// may write commands to, one a line in the language of a scenario's timed
// statements (`p1 0xfe`, `wiring off`). A thread of its own reads the
// lines and hands each command on; a bad one gets an error line on
// standard error instead.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "sim/control/fifo_place.h"
#include "sim/files/fd.h"
#include "sim/scenario/scenario.h"

namespace sim {

class ControlFifo {
 public:
  // Gives why the command could not take effect, or empty when it did.
  using Apply = std::function<std::string(const Command& command, const std::string& text)>;

  // Makes the FIFO in place, mode 0600, opens it and holds its lock
  // (flock) for the board's life. At a place the user chose, a FIFO
  // already there is taken over if it is the effective user's, open to
  // nobody else and not locked by another board; at the board's own place
  // nothing already there is. Having removed whatever it made, it throws
  // std::system_error ("PATH: what", and the errno) when it cannot, and
  // std::runtime_error ("PATH: what; refused") when it may not.
  explicit ControlFifo(FifoPlace place);
  // Stops the reader and removes what the board made.
  ~ControlFifo();
  ControlFifo(const ControlFifo&) = delete;
  ControlFifo& operator=(const ControlFifo&) = delete;

  const std::string& path() const { return place_.path; }
  // Starts reading: each good command goes to apply, on the reader's own
  // thread.
  void start(Apply apply);
  // Removes what the board made and nothing else: the FIFO while its name
  // still holds the same file, and the directory if the board made it.
  // Also for a process about to exit at once.
  void remove() const;

 private:
  void open_fifo();
  void read_lines();
  void take(std::string_view line);

  FifoPlace place_;
  Apply apply_;
  Fd fd_;
  bool made_fifo_ = false;
  dev_t made_dev_ = 0;  // the FIFO the board made
  ino_t made_ino_ = 0;
  Fd stop_read_;  // the reader wakes when stop_write_ closes
  Fd stop_write_;
  std::thread reader_;
};

}  // namespace sim
