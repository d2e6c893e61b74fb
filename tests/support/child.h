// A child process started with posix_spawn: nothing of ours runs between
// the fork and the exec, so a parent with running threads cannot deadlock
// it. Its argv and whole environment are built here first; its standard
// streams go to /dev/null, to files or to pipes the parent reads; it is
// bounded in wall-clock time, in what it writes to the pipes and, through
// RLIMIT_FSIZE, in the size of every file it writes. Unless its
// environment names a TMPDIR, it gets one of its own, a fresh directory
// under this process's. The destructor kills its process group, reaps it
// and removes that directory with what it left there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace support {

// Where one standard stream of the child goes.
struct Stream {
  enum class Kind { null, file, pipe, inherit };
  Kind kind = Kind::null;
  std::string path;  // Kind::file: read for stdin, else made or truncated (mode 0600)

  static Stream null() { return {Kind::null, {}}; }
  static Stream file(std::string path) { return {Kind::file, std::move(path)}; }
  static Stream pipe() { return {Kind::pipe, {}}; }
  static Stream inherit() { return {Kind::inherit, {}}; }
};

struct Limits {
  double wall_s = 60;               // from the start to the end of wait()
  int64_t output_bytes = 16 << 20;  // both pipes together, what the parent keeps
  int64_t file_bytes = 0;           // largest file the child may write; 0: no limit
  int open_files = 0;               // RLIMIT_NOFILE; 0: as is
};

// What to start: a process, not a scenario command (sim::Command is that).
struct Launch {
  std::vector<std::string> argv;  // argv[0] is the file executed, by its path
  std::vector<std::string> env;   // the whole environment, NAME=VALUE; TMPDIR see above
  Stream in = Stream::null();
  Stream out = Stream::pipe();
  Stream err = Stream::pipe();
  Limits limits;
};

// How a child ended.
struct Outcome {
  enum class Ending { running, exited, signalled, wall_limit, output_limit, file_limit };
  Ending ending = Ending::running;
  int exit_status = -1;  // Ending::exited
  int signal = 0;        // the signal that ended it, when one did
  Limits limits;         // those it ran under, for describe()

  bool exited_with(int status) const { return ending == Ending::exited && exit_status == status; }
  bool hit_a_limit() const;
  // "exit status 0", "killed by signal 15 (Terminated)", "hit the
  // wall-clock limit of 20 s", "hit the file size limit of 67108864 bytes
  // (SIGXFSZ)", "hit the output limit of 16777216 bytes".
  std::string describe() const;
};

class Child {
 public:
  // Throws std::runtime_error when the child cannot be started.
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // What the child wrote to its piped standard output and error so far.
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // Reads the pipes until done() holds (true), or the child ends, a limit
  // is hit or the timeout passes (false).
  bool read_until(const std::function<bool()>& done, double timeout_s);
  bool wait_for_out(const std::string& text, double timeout_s);
  bool wait_for_err(const std::string& text, double timeout_s);

  // Writes to its piped standard input; closes it.
  bool write_in(const std::string& text);
  void close_in();

  // Sends a signal to the child alone.
  void signal(int signal_number);
  // Reads the pipes until the child ends, or kills it when it hits a
  // limit.
  Outcome wait();
  // Sends the signal, then waits as wait() does.
  Outcome stop(int signal_number);
  const Outcome& outcome() const { return outcome_; }

 private:
  void pump(int timeout_ms);
  bool reap(bool block);
  void kill_group();
  void drain(int& fd, std::string& into);
  void end_with(Outcome::Ending ending);

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  bool overflowed_ = false;  // the pipes brought more than the output limit
  Limits limits_;
  double start_s_ = 0;
  Outcome outcome_;
  std::optional<TempDir> tmp_dir_;  // its TMPDIR, unless the command named one
};

}  // namespace support
