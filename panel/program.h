// The program the panel shows, started with posix_spawn in a session of
// its own (the terminal's Ctrl-C reaches the panel, not it, and it has no
// controlling terminal to write to past the panel), through the panel's
// own binary, which ties it to the panel's life (program_start.h):
// standard input from /dev/null, standard output and error into pipes, and
// the board's machine events into a SOCK_SEQPACKET socket handed over as
// LGPIO_SIM_EVENTS_FD=3. The board's control FIFO is put where the panel
// says (LGPIO_SIM_CONTROL).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace panel {

struct ProgramSetup {
  std::vector<std::string> argv;  // argv[0]: a path, or a name looked up in PATH
  std::string scenario;           // a scenario file, or empty
  std::string control_fifo;       // where the board makes its FIFO
};

class Program {
 public:
  // Throws std::runtime_error when it cannot be started.
  explicit Program(const ProgramSetup& setup);
  // Stops it (stop()) if it still runs.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // The parent's ends, non-blocking; -1 once closed.
  int& out_fd() { return out_fd_; }
  int& err_fd() { return err_fd_; }
  int& events_fd() { return events_fd_; }

  // Reaps it when it has ended; true once it has.
  bool poll_exit();
  bool ended() const { return ended_; }
  // "exited with status 0", "killed by signal 9 (Killed)".
  std::string ending() const;
  // SIGTERM to its PID; after 2 s, SIGKILL. Returns once it is reaped.
  void stop();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int events_fd_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace panel
