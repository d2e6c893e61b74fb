// The board's live panel: runs a program linked to the simulated board and
// shows the board, live, beside the program's output; keys drive the board
// through its control FIFO.
//
//   panel [--scenario FILE] PROGRAM [ARGUMENT...]
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "panel/board_view.h"
#include "panel/control.h"
#include "panel/keys.h"
#include "panel/line_splitter.h"
#include "panel/output_log.h"
#include "panel/program.h"
#include "panel/program_start.h"
#include "panel/screen.h"
#include "panel/work_dir.h"

namespace {

// At most about 30 redraws a second for a change of the board's levels or
// wiring, a key or the program's output; ten for the counting of the bus
// and the clock, which moves on screen in tenths of a second. While a
// redraw is due the board's events wait in their socket, so that a busy
// bus costs one read a redraw, not one a transfer.
constexpr double kFrameSeconds = 1.0 / 30;
constexpr double kSlowFrameSeconds = 0.1;

int signal_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 's';
  [[maybe_unused]] const ssize_t ignored = write(signal_pipe[1], &byte, 1);
  errno = saved;
}

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void catch_stop_signals() {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  // A FIFO whose reader has gone is an error to report, not the panel's end.
  signal(SIGPIPE, SIG_IGN);
}

struct Arguments {
  std::string scenario;
  std::vector<std::string> program;
};

bool parse_arguments(int argc, char** argv, Arguments& arguments) {
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--scenario") == 0) {
    arguments.scenario = argv[i + 1];
    i += 2;
  }
  for (; i < argc; ++i) arguments.program.emplace_back(argv[i]);
  return !arguments.program.empty() && arguments.program.front().rfind('-', 0) != 0;
}

// Reads what one of the program's descriptors holds; closes it at its end.
template <typename OnLine>
void drain(int& fd, panel::LineSplitter& splitter, OnLine&& on_line) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      for (const std::string& line : splitter.feed(buffer, static_cast<size_t>(got))) on_line(line);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    const std::string rest = splitter.rest();
    if (!rest.empty()) on_line(rest);
    close(fd);
    fd = -1;
    return;
  }
}

// The program by its name alone, so that the panel's lines fit a
// terminal whatever the path it was started by.
std::string program_name(const std::string& program) {
  return program.substr(program.rfind('/') + 1);
}

// How the program ended.
std::string run(const Arguments& arguments) {
  panel::WorkDir dir;
  // The screen first: a terminal ncurses cannot drive ends the panel here,
  // before any program runs.
  panel::Screen screen;
  panel::Program program({arguments.program, arguments.scenario, dir.control_fifo()});
  panel::Control control(dir.control_fifo());

  panel::BoardView board;
  panel::OutputLog log;
  panel::PanelStatus status;
  // By its name alone, as the last line says it: the first row fits.
  status.program = program_name(arguments.program.front());
  status.pid = program.pid();
  status.state = "running";
  status.sent = "nothing yet; ? shows the keys";
  panel::LineSplitter out_lines;
  panel::LineSplitter err_lines;
  panel::LineSplitter event_lines(4096);
  double event_at = now_s();  // when the board's last line arrived
  double drawn_at = 0;
  bool dirty = true;        // due within kFrameSeconds of the last redraw
  bool dirty_slow = false;  // due within kSlowFrameSeconds
  bool quit = false;

  while (!quit) {
    const double now = now_s();
    const bool clock_runs = board.seen && !board.virtual_clock && !board.ended && !program.ended();
    status.board_seconds = board.seconds + (clock_runs ? now - event_at : 0);
    const double since = now - drawn_at;
    if ((dirty && since >= kFrameSeconds) || (dirty_slow && since >= kSlowFrameSeconds)) {
      screen.draw(board, log, status);
      drawn_at = now;
      dirty = dirty_slow = false;
    }
    // At least once a second: a program whose output a child of its own
    // still holds open ends without an end of file to wake the panel.
    int timeout_ms = 1000;
    if (dirty || dirty_slow) {
      const double frame = dirty ? kFrameSeconds : kSlowFrameSeconds;
      timeout_ms = std::max(0, static_cast<int>((frame - (now_s() - drawn_at)) * 1000) + 1);
    } else if (clock_runs) {
      timeout_ms = static_cast<int>(kSlowFrameSeconds * 1000);
    }
    const bool take_events = !dirty && !dirty_slow;
    pollfd fds[] = {{STDIN_FILENO, POLLIN, 0},
                    {program.out_fd(), POLLIN, 0},
                    {program.err_fd(), POLLIN, 0},
                    {take_events ? program.events_fd() : -1, POLLIN, 0},
                    {signal_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, 5, timeout_ms);
    if (ready == 0 && clock_runs) dirty_slow = true;
    if (program.out_fd() >= 0 && fds[1].revents != 0) {
      drain(program.out_fd(), out_lines,
            [&](const std::string& l) { log.add(panel::Source::out, l); });
      dirty = true;
    }
    if (program.err_fd() >= 0 && fds[2].revents != 0) {
      drain(program.err_fd(), err_lines,
            [&](const std::string& l) { log.add(panel::Source::err, l); });
      dirty = true;
    }
    if (fds[3].fd >= 0 && fds[3].revents != 0) {
      const panel::BoardView before = board;
      drain(program.events_fd(), event_lines, [&](const std::string& line) {
        if (panel::apply_event_line(line, board)) event_at = now_s();
      });
      if (panel::levels_or_wiring_differ(before, board)) {
        dirty = true;
      } else {
        dirty_slow = true;
      }
    }
    // A stop signal, or a terminal that went away.
    if (fds[4].revents != 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) quit = true;
    for (int key = screen.read_key(); key != ERR; key = screen.read_key()) {
      dirty = true;
      if (key == KEY_RESIZE) continue;
      const panel::KeyResult result = panel::key_result(key, board);
      switch (result.action) {
        case panel::KeyAction::quit:
          quit = true;
          break;
        case panel::KeyAction::help:
          status.help = !status.help;
          break;
        case panel::KeyAction::command: {
          std::string why;
          if (program.ended()) {
            status.sent = result.command + ": not sent, the program has ended";
          } else if (control.send(result.command, why)) {
            status.sent = result.command;
          } else {
            status.sent = result.command + ": not sent, " + why;
          }
          break;
        }
        case panel::KeyAction::none:
          break;
      }
    }
    if (!program.ended() && program.poll_exit()) {
      status.state = program.ending() + "; q to leave";
      dirty = true;
    }
  }
  status.state = "stopping";
  screen.draw(board, log, status);
  program.stop();
  return program.ending();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], panel::kStartFlag) == 0) {
    return panel::start_program(argc, argv);
  }
  std::setlocale(LC_ALL, "");
  Arguments arguments;
  if (!parse_arguments(argc, argv, arguments)) {
    std::fprintf(stderr, "usage: panel [--scenario FILE] PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  try {
    catch_stop_signals();
    const std::string ending = run(arguments);
    // The terminal is the shell's again. Past stdio, whose buffer ncurses
    // had for the screen.
    dprintf(STDOUT_FILENO, "panel: %s %s\n", program_name(arguments.program.front()).c_str(),
            ending.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "panel: %s\n", error.what());
    return 1;
  }
}
