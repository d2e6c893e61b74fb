// The built program (or another built for the board) as a child on the
// simulated board: its scenario, trace and standard streams, every run
// bounded in wall-clock time, in its output and in the size of each file it
// writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_line.h"

namespace support {

// The programs under test, as this build made them: the ALERT build
// (lgpio's alert thread) and the LEVEL build (GPIO 4 read once a tick),
// whichever of them CAT9555_INT_WATCH made `cat9555`. Named here alone:
// every test asks for them.
extern const char* const kAlertProgram;
extern const char* const kLevelProgram;
// Both, for the tests that run each build.
extern const char* const kBuilds[2];

// What the program prints first on a healthy expander: the probe's line
// ("open pi gpiochip", a Pi 4's chip open), then both configuration
// registers as it reads them back.
std::string startup_lines(const std::string& probe_line = "open pi gpiochip");

// The emulator command (program and arguments) a cross-built program runs
// through; empty for a native build.
extern const std::vector<std::string> kEmulator;
bool emulated();
// The argv that runs a built program: the emulator's words, then its path.
std::vector<std::string> program_argv(const std::string& program);

// The largest file a run of the program may write (its trace, its
// waveforms): far above what any test's run writes, far below a full disk.
constexpr int64_t kFileLimitBytes = int64_t{256} << 20;

struct Options {
  std::string scenario;    // scenario file text
  Settings env;            // extra or replaced variables
  int max_open_files = 0;  // RLIMIT_NOFILE for the child, 0: as is
  double timeout_s = 20.0;
  // The program to run on the board; empty: kAlertProgram.
  std::string program;
  // Its arguments.
  std::vector<std::string> args;
  // Where the board writes its trace (a FIFO the caller reads, say); empty:
  // a file of the run's own, read into Run::trace.
  std::string trace_path;
  int64_t file_limit_bytes = kFileLimitBytes;
  int64_t output_limit_bytes = int64_t{16} << 20;
  // Where the program's standard output goes; Run::out holds it when a pipe.
  Stream out = Stream::pipe();
};

struct Run {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 unless it exited
  Outcome outcome;
  std::vector<TraceLine> trace;

  // How it ended, for messages: "exit status 0", "hit the wall-clock
  // limit of 20 s", ...
  std::string ending() const { return outcome.describe(); }
  // Standard error lines of the program itself (those starting "cat9555: ").
  std::vector<std::string> program_errors() const;
  // Trace events in order, as written.
  std::vector<std::string> events() const;
  // The calls named name (every call for ""), as written.
  std::vector<std::string> calls(std::string_view name = "") const;
  // The calls named name whose arguments start with these, as written.
  std::vector<std::string> calls(std::string_view name,
                                 const std::vector<std::string>& leading_args) const;
  // Number of trace events equal to the text.
  int count(const std::string& event) const;
  // The calls the program makes before its first tick (the first
  // lguSleep(0.02)), as written; the sleeps of its wait for the first
  // alert callback left out.
  std::vector<std::string> start_up_calls() const;
};

// What starts the program on the board, its scenario written into dir and
// its trace there too (unless options.trace_path), standard output and
// error to pipes; the board's other variables are not passed on from this
// process.
Launch program_launch(const Options& options, const TempDir& dir);

// What starts a program on the board with only the board's variables
// given (none of this process's, nor its XDG_RUNTIME_DIR), standard output
// and error to pipes, bounded by wall_s and kFileLimitBytes.
Launch board_launch(const Settings& settings, double wall_s,
                    const std::string& program = kAlertProgram);

// Runs the program to its end (the scenario's `at T end`) or a limit.
Run run(const Options& options);
Run run(const std::string& scenario);

// A program started for a test that talks to it while it runs; killed and
// reaped, its files removed, when it goes.
class Program {
 public:
  explicit Program(const Options& options);
  explicit Program(const std::string& scenario);

  Child& child() { return child_; }
  const std::string& trace_path() const { return trace_path_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string trace_path_;
  Child child_;
};

// Writes a `cat` into dir that prints the text and exits with the status,
// whatever its arguments; put dir at PATH's front with path_with().
void write_fake_cat(const TempDir& dir, const std::string& output, int status = 0);
std::string path_with(const std::string& dir);

}  // namespace support
