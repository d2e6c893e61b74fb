#include "src/failure_report.h"

#include <lgpio.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Runs said in full in one minute; the further ones are counted. A noisy
// bus (long wires, a relay's spikes) fails a transfer now and then, each a
// run of its own.
constexpr int kRunsSaidPerMinute = 3;
constexpr int kSecondsPerMinute = 60;

int seconds = 0;
int runs_this_minute = 0;
int runs_counted = 0;
// The run under way is counted, not said: its end is not said either.
bool run_counted = false;
bool run_under_way = false;
// The first failed result of the run under way, for its line.
int run_result = 0;

// True from a lost report until the next one that reaches standard output.
bool output_failing = false;

void Say_bus_failing(int result) {
  fprintf(stderr, "cat9555: expander 0x27 on I2C bus 1 does not answer: %s\n",
          lguErrorText(result));
}

}  // namespace

void Report_bus_failing(int result) {
  run_under_way = true;
  run_result = result;
  ++runs_this_minute;
  run_counted = runs_this_minute > kRunsSaidPerMinute;
  if (run_counted) {
    ++runs_counted;
    return;
  }
  Say_bus_failing(result);
}

void Report_bus_answers() {
  run_under_way = false;
  if (run_counted) return;
  fprintf(stderr, "cat9555: expander 0x27 on I2C bus 1 answers again; configured again\n");
}

void Report_second() {
  if (++seconds < kSecondsPerMinute) return;
  seconds = 0;
  // A counted run that lasts to the end of the minute is no short one: it
  // is said now, as a single long failure is, and so is its end.
  if (run_under_way && run_counted) {
    --runs_counted;
    run_counted = false;
    Say_bus_failing(run_result);
  }
  if (runs_counted > 0) {
    fprintf(stderr,
            "cat9555: expander 0x27 on I2C bus 1: %d more short failure%s in the last 60 s; "
            "a noisy bus? see cat9555-check\n",
            runs_counted, runs_counted == 1 ? "" : "s");
  }
  runs_counted = 0;
  runs_this_minute = run_under_way ? 1 : 0;
}

namespace {

// A standard output inherited non-blocking (a pipe whose reader is slow)
// fails a write with EAGAIN, and stdio drops the line: before a report the
// program waits for room, at most a tick (20 ms), so that a slow reader
// loses no report. Where stdout is ready (a file, a terminal, a pipe with
// room) the poll returns at once.
void Wait_for_stdout() {
  constexpr int kTickMs = 20;
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  while (poll(&out, 1, kTickMs) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Each report is judged on its own: no error of an earlier write counts.
void Start_report() {
  Wait_for_stdout();
  clearerr(stdout);
  errno = 0;
}

void Note_report(int printed, int error) {
  if (printed >= 0 && fflush(stdout) == EOF) error = errno;
  const bool lost = printed < 0 || ferror(stdout) != 0;
  if (lost && !output_failing) {
    output_failing = true;
    fprintf(stderr, "cat9555: cannot write to standard output: %s\n", strerror(error));
  } else if (!lost && output_failing) {
    output_failing = false;
    fprintf(stderr, "cat9555: can write to standard output again\n");
  }
}
