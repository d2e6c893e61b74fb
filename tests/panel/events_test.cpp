// The board's machine events (LGPIO_SIM_EVENTS_FD) from the built program
// as a process, read with the panel's own parser: what the board did shows
// in them, in order; a descriptor the board cannot use is refused before
// anything runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "panel/board_view.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"

namespace {

// Runs the program with fd 3 opened by the shell as `redirection` says of
// the file, and LGPIO_SIM_EVENTS_FD set to fd.
// With options, the run's other settings (limits, variables); the shell
// runs `before` first.
support::Run run_with_events(const std::string& scenario, const std::string& redirection,
                             const std::string& file, const std::string& fd = "3",
                             support::Options options = {}, const std::string& before = "") {
  const support::TempDir dir;
  options.scenario = scenario;
  options.env.emplace_back("LGPIO_SIM_EVENTS_FD", fd);
  support::Launch command = support::program_launch(options, dir);
  std::vector<std::string> argv = {
      "/bin/sh", "-c", before + "exec 3" + redirection + "\"$0\"; exec \"$@\"", file};
  argv.insert(argv.end(), command.argv.begin(), command.argv.end());
  command.argv = argv;
  support::Child child(command);
  support::Run run;
  run.outcome = child.wait();
  run.exit_status =
      run.outcome.ending == support::Outcome::Ending::exited ? run.outcome.exit_status : -1;
  run.out = child.out();
  run.err = child.err();
  return run;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(BoardEvents, EveryChangeOfTheBoardInOrder) {
  const support::TempDir dir;
  const std::string events = dir.file("events");
  const support::Run run = run_with_events(
      "clock virtual\n"
      "at 1.5 wiring off\n"
      "at 1.6 p1.3 0\n"
      "at 1.7 device off\n"
      "at 1.8 int stuck\n"
      "at 2 end\n",
      ">", events);
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_NE(run.out.find("port 1:f7"), std::string::npos) << run.out;
  const std::vector<std::string> lines = lines_of(events);
  ASSERT_GE(lines.size(), 5u);

  panel::BoardView view;
  panel::BoardView before;
  double last_seconds = 0;
  bool pressed_seen = false;
  bool silent_failures_seen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    before = view;
    ASSERT_TRUE(panel::apply_event_line(lines[i], view));
    EXPECT_GE(view.seconds, last_seconds);
    last_seconds = view.seconds;
    if (view.ended) {
      EXPECT_EQ(i, lines.size() - 1) << "the end line is the last";
      continue;
    }
    EXPECT_TRUE(view.virtual_clock);
    EXPECT_GE(view.transfers, before.transfers);
    // A line is written only when something changed.
    if (i > 0) {
      const bool same = view.pins == before.pins && view.drivers == before.drivers &&
                        view.transfers == before.transfers && view.cable_in == before.cable_in &&
                        view.answering == before.answering &&
                        view.int_wiring == before.int_wiring && view.gpio4 == before.gpio4 &&
                        view.int_level == before.int_level;
      EXPECT_FALSE(same);
    }
    if (view.seconds < 1.5) {
      EXPECT_TRUE(view.cable_in);
      EXPECT_EQ(view.drivers[0][3],
                view.transfers > 0 ? panel::Driver::output : panel::Driver::pull_up);
    }
    if (view.seconds >= 1.6 && view.seconds < 1.7) {
      EXPECT_FALSE(view.cable_in);
      EXPECT_EQ(view.drivers[1][3], panel::Driver::outside);
      EXPECT_EQ(view.drivers[1][2], panel::Driver::pull_up);
      EXPECT_EQ(view.level(1, 3), 0);
      pressed_seen = pressed_seen || view.last == "read:1:f7";
    }
    if (view.seconds > 1.7) {
      EXPECT_FALSE(view.answering);
      EXPECT_EQ(view.last.substr(view.last.rfind(':')), ":failed");
      silent_failures_seen = silent_failures_seen || view.failed > before.failed;
    }
  }
  EXPECT_TRUE(pressed_seen) << "the program's read of port 1 with pin 3 low";
  EXPECT_TRUE(silent_failures_seen);
  EXPECT_TRUE(view.ended);
  EXPECT_EQ(before.int_wiring, "stuck");
  EXPECT_EQ(before.gpio4, 0);
  struct stat st {};
  ASSERT_EQ(stat(events.c_str(), &st), 0);
}

TEST(BoardEvents, AChatterHoldsTheStateBackUntilItEnds) {
  // 500 toggles from 1 s to 1.5 s, on whichever port: a line each would
  // bury the state; the state shows again when it ends.
  const struct {
    const char* name;
    const char* scenario;
  } cases[] = {
      {"port 1, cable in", "clock virtual\nat 1 chatter p1.0 1000 0.5\nat 2 end\n"},
      {"port 0, cable out",
       "clock virtual\nat 0.5 wiring off\nat 1 chatter p0.3 1000 0.5\nat 2 end\n"},
  };
  for (const auto& c : cases) {
    const support::TempDir dir;
    const std::string events = dir.file("events");
    const support::Run run = run_with_events(c.scenario, ">", events);
    EXPECT_EQ(run.exit_status, 0) << c.name << ": " << run.ending() << "\n" << run.err;
    panel::BoardView view;
    int before = 0;
    int during = 0;
    int at_end = 0;
    for (const std::string& line : lines_of(events)) {
      EXPECT_TRUE(panel::apply_event_line(line, view)) << c.name << ": " << line;
      if (view.ended) continue;
      if (view.seconds < 1.0) ++before;
      if (view.seconds >= 1.0 && view.seconds < 1.4999995) ++during;
      if (view.seconds >= 1.4999995 && view.seconds < 1.5000005) ++at_end;
    }
    EXPECT_GT(before, 0) << c.name;
    EXPECT_EQ(during, 0) << c.name;
    EXPECT_GE(at_end, 1) << c.name;
    EXPECT_TRUE(view.ended) << c.name;
  }
}

TEST(BoardEvents, ADescriptorTheBoardCannotUseIsRefused) {
  struct Case {
    const char* fd;
    const char* redirection;  // how the shell opens fd 3 on the file
    const char* file;         // in the test's directory, or a path
    const char* line;
  };
  const support::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string plain = dir.write("plain", "");
  const std::vector<Case> cases = {
      {"three", ">", plain.c_str(),
       "lgpio-sim: LGPIO_SIM_EVENTS_FD: 'three' is not a file descriptor number"},
      {"", ">", plain.c_str(), nullptr},  // empty: no stream, the run goes on
      {"2", ">", plain.c_str(), "lgpio-sim: LGPIO_SIM_EVENTS_FD: fd 2 is a standard stream"},
      {"9", ">", plain.c_str(), "lgpio-sim: LGPIO_SIM_EVENTS_FD: fd 9: Bad file descriptor"},
      {"3", "<", plain.c_str(), "lgpio-sim: LGPIO_SIM_EVENTS_FD: fd 3: not open for writing"},
      {"3", "<>", fifo.c_str(),
       "lgpio-sim: LGPIO_SIM_EVENTS_FD: fd 3: a FIFO, not a socket or a regular file"},
      {"3", ">", "/dev/null",
       "lgpio-sim: LGPIO_SIM_EVENTS_FD: fd 3: a character device, not a socket or a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("fd '") + c.fd + "' " + c.redirection + " " + c.file);
    const support::Run run =
        run_with_events("clock virtual\nat 0.1 end\n", c.redirection, c.file, c.fd);
    if (c.line == nullptr) {
      EXPECT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      continue;
    }
    EXPECT_EQ(run.exit_status, 2) << run.ending();
    EXPECT_NE(run.err.find(std::string(c.line) + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing runs";
  }
}

// A regular file gets the events as the trace gets its lines: at the
// limit one line says so and the file ends on a whole line, the run going
// on to exit 0; a write that fails (past RLIMIT_FSIZE, as a full disk) is
// said once, and the end fails with status 3.
TEST(BoardEvents, ARegularFileIsLimitedAndEveryWriteChecked) {
  std::string scenario = "clock virtual\nat 0.5 wiring off\n";
  for (int i = 0; i < 200; ++i) {
    scenario += "at " + std::to_string(1 + i / 100.0) + " p1.0 " + (i % 2 == 0 ? "0" : "1") + "\n";
  }
  scenario += "at 4 end\n";
  const support::TempDir dir;
  const std::string events = dir.file("events");
  {
    support::Options options;
    options.trace_path = "/dev/null";
    options.env = {{"LGPIO_SIM_FILE_LIMIT", "4000"}};
    const support::Run run = run_with_events(scenario, ">", events, "3", options);
    EXPECT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
    const std::string text = support::read_file(events);
    EXPECT_LE(text.size(), 4000u);
    EXPECT_GT(text.size(), 3000u);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "a whole line last";
    EXPECT_NE(run.err.find("lgpio-sim: events fd 3: 4000 bytes, the most it may have "
                           "(LGPIO_SIM_FILE_LIMIT); no more is written\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("port 1:fe"), std::string::npos) << "the run went on\n" << run.out;
  }
  {
    support::Options options;
    options.trace_path = "/dev/null";
    options.file_limit_bytes = 4000;
    const support::Run run = run_with_events(scenario, ">", events, "3", options, "trap '' XFSZ; ");
    EXPECT_EQ(run.exit_status, 3) << run.ending() << "\n" << run.err;
    const std::string line = "lgpio-sim: events fd 3: write failed: File too large\n";
    const size_t at = run.err.find(line);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << "said once\n" << run.err;
    const std::string text = support::read_file(events);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "a whole line last";
  }
}

}  // namespace
