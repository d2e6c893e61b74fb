// The panel as a user meets it: `make panel`'s panel and program in an
// 80x24 tmux window (ASCII, the C locale), read with capture-pane. The
// loopback pulled, pin 3 of port 1 pressed and released, then the panel
// stopped with q or Ctrl-C: the program gone, the FIFO and its directory
// removed, the terminal back from the panel's screen.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "tests/panel/tmux_session.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"

namespace {

using support::read_file;

// The words of the screen's row that starts with the label.
std::vector<std::string> row_words(const std::string& screen, const std::string& label) {
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    if (row.rfind(label, 0) != 0) continue;
    std::istringstream words(row.substr(label.size()));
    std::vector<std::string> found;
    for (std::string word; words >> word;) found.push_back(word);
    return found;
  }
  return {};
}

// The number after "pid " on the screen's first row.
pid_t program_pid(const std::string& screen) {
  const auto at = screen.find("pid ");
  return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(screen.substr(at + 4)));
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

const std::vector<std::string> kAllHigh = {"1", "1", "1", "1", "1", "1", "1", "1", "ff"};
const std::vector<std::string> kPin3Low = {"1", "1", "1", "0", "1", "1", "1", "1", "f7"};

class PanelInTmux : public ::testing::TestWithParam<const char*> {};

// The program by a path far longer than the window is wide, as a clone
// in a deep directory gives: a link to it there.
std::string long_path_to(const support::TempDir& dir, const std::string& program) {
  const std::string deep = dir.file(std::string(100, 'd'));
  EXPECT_EQ(mkdir(deep.c_str(), 0700), 0);
  std::string path = deep + "/cat9555";
  EXPECT_EQ(symlink(program.c_str(), path.c_str()), 0);
  return path;
}

// The panel's directories under dir.
std::vector<std::string> panel_dirs(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : entries(dir)) {
    if (name.rfind("cat9555-panel-", 0) == 0) found.push_back(name);
  }
  return found;
}

// Whether the process is gone (or a zombie its new parent has yet to reap).
bool gone(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close_paren = stat.rfind(')');
  return stat.empty() || (close_paren != std::string::npos && stat.size() > close_paren + 2 &&
                          stat[close_paren + 2] == 'Z');
}

// The parent of a process, from /proc.
pid_t parent_of(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close_paren + 2));
  std::string state;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

TEST_P(PanelInTmux, PressAPinSeeItAndLeaveClean) {
  if (!support::TmuxSession::available()) GTEST_SKIP() << "tmux is absent";
  const support::TempDir dir("cat9555-panel-test");
  const std::string program = long_path_to(dir, support::kAlertProgram);
  // The terminal's settings before and after, from the shell that runs the
  // panel; bounded even if the test dies before it types q.
  const std::string script =
      "stty -g > \"$0/stty.before\"; timeout --foreground 120 \"$1\" \"$2\"; status=$?; "
      "stty -g > \"$0/stty.after\"; echo \"panel exit $status\"; sleep 60";
  const std::string command = "exec env TMPDIR='" + dir.path() + "' LC_ALL=C sh -c '" + script +
                              "' '" + dir.path() + "' '" CAT9555_PANEL "' '" + program + "'";
  support::TmuxSession tmux(dir, command);

  ASSERT_TRUE(tmux.wait_for("out port 1:ff", 30)) << tmux.screen();
  std::string screen = tmux.screen();
  EXPECT_NE(screen.find("out open pi gpiochip"), std::string::npos) << screen;
  EXPECT_NE(screen.find("err lgpio-sim: simulated board"), std::string::npos) << screen;
  EXPECT_NE(screen.find("loopback cable in"), std::string::npos) << screen;
  const pid_t pid = program_pid(screen);
  ASSERT_GT(pid, 0) << screen;
  ASSERT_EQ(kill(pid, 0), 0) << "the program runs";
  // At 80x24 the board's state is whole fields: the one that does not fit
  // is left out, none is cut.
  EXPECT_NE(screen.find("\n  INT 1 released | GPIO 4 1 | INT wiring normal | expander answers | "
                        "power on\n"),
            std::string::npos)
      << screen;

  // The keys' list, and after it the board again, with nothing of the
  // board left beside the list nor of the list after it.
  tmux.keys("?");
  ASSERT_TRUE(tmux.wait_for("keys (each sends one command", 10)) << tmux.screen();
  screen = tmux.screen();
  {
    std::istringstream rows(screen);
    std::string row;
    for (int i = 0; std::getline(rows, row) && i < 12; ++i) {
      if (i < 2) continue;
      EXPECT_LE(row.find_last_not_of(' ') + 1, 76U) << "row " << i << " beside the list\n" << screen;
    }
  }
  tmux.keys("?");
  ASSERT_TRUE(tmux.wait_for("loopback cable in", 10)) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("keys (each sends"), std::string::npos) << tmux.screen();

  tmux.keys("w");
  ASSERT_TRUE(tmux.wait_for("loopback cable out", 10)) << tmux.screen();
  EXPECT_NE(tmux.screen().find("sent: wiring off"), std::string::npos);
  ASSERT_TRUE(tmux.wait_for("drive pull  pull  pull  pull", 10)) << tmux.screen();

  tmux.keys("3");
  // The program's line and the board's state come on their own channels:
  // the screen has both within a redraw or two of each other.
  const auto pressed = [](const std::string& s) {
    return s.find("out port 1:f7") != std::string::npos &&
           row_words(s, "  port 1  level") == kPin3Low;
  };
  ASSERT_TRUE(tmux.wait_until(pressed, 10)) << tmux.screen();
  screen = tmux.screen();
  EXPECT_NE(screen.find("sent: p1.3 0"), std::string::npos) << screen;
  EXPECT_EQ(row_words(screen, "          drive"),
            (std::vector<std::string>{"out", "out", "out", "out", "out", "out", "out", "out"}))
      << "port 0's drivers come first\n"
      << screen;

  tmux.keys("3");
  ASSERT_TRUE(tmux.wait_for("sent: p1.3 release", 10)) << tmux.screen();
  // The program prints port 1 again, after the f7.
  const auto released = [](const std::string& s) {
    const auto f7 = s.find("out port 1:f7");
    return f7 != std::string::npos && s.find("out port 1:ff", f7) != std::string::npos;
  };
  const auto all_high = [&released](const std::string& s) {
    return released(s) && row_words(s, "  port 1  level") == kAllHigh;
  };
  EXPECT_TRUE(tmux.wait_until(all_high, 10)) << tmux.screen();

  tmux.keys(GetParam());
  ASSERT_TRUE(tmux.wait_for("panel exit", 20)) << tmux.screen();
  EXPECT_EQ(tmux.pane("#{alternate_on}"), "0") << "the panel left the alternate screen";
  screen = tmux.screen();
  EXPECT_EQ(screen.find("board panel"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("panel: cat9555 killed by signal 15 (Terminated)\n"
                        "panel exit 0\n"),
            0u)
      << "the panel's last line where the shell's cursor was, its exit status 0\n"
      << screen;
  const std::string before = read_file(dir.file("stty.before"));
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(read_file(dir.file("stty.after")), before) << "the terminal's settings restored";
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "the program is gone";
  for (const std::string& name : entries(dir.path())) {
    EXPECT_EQ(name.rfind("cat9555-panel-", 0), std::string::npos)
        << name << ": the panel's directory and FIFO are removed";
  }
}

INSTANTIATE_TEST_SUITE_P(QuitKeys, PanelInTmux, ::testing::Values("q", "C-c"),
                         [](const auto& info) {
                           return std::string(info.param) == "q" ? "q" : "CtrlC";
                         });

// The program runs in a session of its own: it has no controlling terminal,
// so it cannot write to the panel's past the panel (a title, a clear).
TEST(PanelInTmux, TheProgramCannotReachThePanelsTerminal) {
  if (!support::TmuxSession::available()) GTEST_SKIP() << "tmux is absent";
  const support::TempDir dir("cat9555-panel-test");
  const std::string program = dir.write(
      "program", "#!/bin/sh\n"
                 "if (printf '\\033]2;taken\\007' >/dev/tty) 2>/dev/null; then echo reached-tty;"
                 " else echo no-tty; fi\n"
                 "exec sleep 60\n");
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  const std::string command = "exec env TMPDIR='" + dir.path() + "' LC_ALL=C timeout 60 '" +
                              CAT9555_PANEL + "' '" + program + "'";
  support::TmuxSession tmux(dir, command);
  const auto said = [](const std::string& s) {
    return s.find("out no-tty") != std::string::npos ||
           s.find("out reached-tty") != std::string::npos;
  };
  ASSERT_TRUE(tmux.wait_until(said, 20)) << tmux.screen();
  EXPECT_NE(tmux.screen().find("out no-tty"), std::string::npos) << tmux.screen();
  EXPECT_NE(tmux.pane("#{pane_title}"), "taken");
  tmux.keys("q");
}

// A panel killed without its cleanup (kill -9) takes its program with it;
// the next panel sweeps the directory it left.
TEST(PanelInTmux, AKilledPanelsProgramEndsAndItsDirectoryIsSwept) {
  if (!support::TmuxSession::available()) GTEST_SKIP() << "tmux is absent";
  const support::TempDir dir("cat9555-panel-test");
  const std::string script =
      "\"$1\" \"$2\"; exec timeout --foreground 60 \"$1\" \"$2\"";
  const std::string command = "exec env TMPDIR='" + dir.path() + "' LC_ALL=C sh -c '" + script +
                              "' sh '" CAT9555_PANEL "' '" + support::kAlertProgram + "'";
  support::TmuxSession tmux(dir, command);
  ASSERT_TRUE(tmux.wait_for("out port 1:ff", 30)) << tmux.screen();
  const pid_t program = program_pid(tmux.screen());
  ASSERT_GT(program, 0) << tmux.screen();
  const pid_t panel = parent_of(program);
  ASSERT_GT(panel, 1);
  const std::vector<std::string> first_dirs = panel_dirs(dir.path());
  ASSERT_EQ(first_dirs.size(), 1u);
  ASSERT_EQ(kill(panel, SIGKILL), 0);
  for (int tries = 0; !gone(program) && tries < 500; ++tries) usleep(10000);
  EXPECT_TRUE(gone(program)) << "the program outlived its panel";

  // The second panel (the killed one left the terminal in its screen): the
  // first's directory is swept, its own made.
  const auto second_runs = [program](const std::string& screen) {
    const pid_t pid = program_pid(screen);
    return pid > 0 && pid != program && screen.find("out port 1:ff") != std::string::npos;
  };
  ASSERT_TRUE(tmux.wait_until(second_runs, 30)) << tmux.screen();
  const std::vector<std::string> second_dirs = panel_dirs(dir.path());
  ASSERT_EQ(second_dirs.size(), 1u);
  EXPECT_NE(second_dirs.front(), first_dirs.front());
  tmux.keys("q");
}

// A terminal ncurses cannot drive ends the panel before any program runs,
// and the panel leaves nothing behind.
TEST(Panel, ATerminalItCannotDriveStartsNoProgram) {
  const support::TempDir dir("cat9555-panel-test");
  const std::string marker = dir.file("started");
  const std::string program =
      dir.write("program", "#!/bin/sh\ntouch '" + marker + "'\nexec sleep 60\n");
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  support::Launch launch;
  launch.argv = {CAT9555_PANEL, program};
  launch.env = support::environment_with({{"TERM", "nosuchterm"}, {"TMPDIR", dir.path()}});
  launch.limits.wall_s = 20;
  support::Child panel(launch);
  const support::Outcome outcome = panel.wait();
  EXPECT_TRUE(outcome.exited_with(1)) << outcome.describe() << panel.err();
  // Its first line: under LeakSanitizer a report follows, of what ncurses
  // keeps from a newterm that failed.
  EXPECT_EQ(panel.err().substr(0, panel.err().find('\n') + 1),
            "panel: cannot drive the terminal (TERM=nosuchterm)\n");
  // A program started at all would have made its marker by now.
  usleep(500000);
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a program was started";
  EXPECT_TRUE(panel_dirs(dir.path()).empty()) << "the panel's directory is removed";
}

}  // namespace
