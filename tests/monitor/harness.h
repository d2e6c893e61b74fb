// Runs the built cat9555 program as a child process on the simulated board
// and collects what it printed and what the board traced.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace harness {

struct Options {
  std::string scenario;                                  // scenario file text
  std::vector<std::pair<std::string, std::string>> env;  // extra or replaced variables
  int max_open_files = 0;                                // RLIMIT_NOFILE for the child, 0: as is
  double timeout_s = 20.0;
  // The program to run on the board; empty: the built cat9555.
  std::string program;
  // Where the board writes its trace (a FIFO the caller reads, say); empty:
  // a file of the run's own, read into Run::trace. For run() only.
  std::string trace_path;
};

struct TraceLine {
  double time;
  std::string event;
};

struct Run {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when killed by a signal or the timeout
  std::vector<TraceLine> trace;

  // Standard error lines of the program itself (those starting "cat9555: ").
  std::vector<std::string> program_errors() const;
  // Trace events in order, optionally only those starting with the prefix.
  std::vector<std::string> events(const std::string& prefix = "") const;
  // Number of trace events equal to the text.
  int count(const std::string& event) const;
};

// The emulator command (program and arguments) the built program runs
// through when it was cross-built; empty for a native build.
extern const std::vector<const char*> kEmulator;
bool emulated();

// Runs the program to its end (the scenario's `at T end`) or the timeout.
Run run(const Options& options);
Run run(const std::string& scenario);

// A directory on PATH's front holding a `cat` that prints the given text and
// exits with the given status, whatever its arguments.
std::string fake_cat_dir(const std::string& output, int status = 0);

// A child started with its standard output to a pipe, for real-time tests.
struct Live {
  pid_t pid = -1;
  int out_fd = -1;
  std::string trace_path;
};
Live start_live(const Options& options);
Live start_live(const std::string& scenario);
// Reads standard output until it holds the text or the time is up.
std::string read_until(const Live& live, const std::string& text, double timeout_s);
void kill_live(Live& live, int signal_number);

}  // namespace harness
