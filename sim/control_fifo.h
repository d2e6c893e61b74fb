// The live board's control FIFO: a named pipe that anyone may write
// commands to, one a line in the language of a scenario's timed statements
// (`p1 0xfe`, `wiring off`). A thread of its own reads the lines and hands
// each command on; a bad one gets an error line on standard error instead.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "scenario.h"

namespace sim {

class ControlFifo {
 public:
  using Apply = std::function<void(const Command& command, const std::string& text)>;

  // Makes the FIFO at path (or takes the FIFO already there) and starts
  // reading it. Throws std::system_error when it cannot.
  ControlFifo(std::string path, Apply apply);
  // Stops the reader and removes the FIFO.
  ~ControlFifo();
  ControlFifo(const ControlFifo&) = delete;
  ControlFifo& operator=(const ControlFifo&) = delete;

  const std::string& path() const { return path_; }
  // Removes the FIFO only, for a process about to exit at once.
  void remove() const;

  // The FIFO's name for a process in a directory: DIR/lgpio-sim-PID.fifo.
  static std::string path_for(const std::string& dir, pid_t pid);
  // Removes FIFOs of that name in dir whose process has gone: a killed
  // program cannot remove its own.
  static void remove_stale(const std::string& dir);

 private:
  void read_lines();
  void take(std::string_view line);

  std::string path_;
  Apply apply_;
  int fd_ = -1;
  int stop_read_ = -1;  // the reader wakes when stop_write_ closes
  int stop_write_ = -1;
  std::thread reader_;
};

}  // namespace sim
