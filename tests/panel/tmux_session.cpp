/*
 * Drives a private tmux server through tmux's command line. The constructor starts the server with
 * one detached window; after that screen(), keys() and pane() each run one more tmux command
 * against the same socket, and wait_until polls screen() until its condition holds or time runs
 * out. They all go through tmux(), which adds the socket and configuration and bounds the run in
 * time and output. The destructor ends the server over that same socket.
 */
#include "tests/panel/tmux_session.h"

#include <time.h>

#include <stdexcept>

#include "tests/support/child.h"
#include "tests/support/environment.h"

namespace support {

namespace {

constexpr const char* kTmux = "/usr/bin/tmux";

void pause_ms(long ms) {
  // tv_nsec must stay under one second, so ms has to be below 1000; 50 gives 50000000.
  const timespec pause{0, ms * 1000000L};
  nanosleep(&pause, nullptr);
}

double now_s() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

bool TmuxSession::available() {
  Launch command;
  command.argv = {kTmux, "-V"};
  command.env = environment_with({});
  command.limits.wall_s = 10;
  try {
    Child child(command);
    return child.wait().exited_with(0);
  } catch (const std::runtime_error&) {
    return false;
  }
}

TmuxSession::TmuxSession(const TempDir& dir, const std::string& command, int columns, int rows)
    : socket_(dir.file("tmux.socket")),
      // No status line: the window is the pane, columns x rows.
      config_(dir.write("tmux.conf", "set -g status off\n")) {
  bool worked = false;
  const std::string out = tmux(
      {"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), command},
      &worked);
  if (!worked) throw std::runtime_error("tmux new-session failed: " + out);
}

TmuxSession::~TmuxSession() { tmux({"kill-server"}); }

std::string TmuxSession::tmux(const std::vector<std::string>& arguments, bool* worked) {
  Launch command;
  command.argv = {kTmux, "-S", socket_, "-f", config_};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.env = environment_with({});
  command.limits.wall_s = 10;
  command.limits.output_bytes = 1 << 20;
  Child child(command);
  const Outcome outcome = child.wait();
  if (worked != nullptr) *worked = outcome.exited_with(0);
  // Error text is joined to the output, so the constructor's exception can say why new-session
  // failed.
  return child.out() + child.err();
}

std::string TmuxSession::screen() { return tmux({"capture-pane", "-p"}); }

bool TmuxSession::wait_for(const std::string& text, double timeout_s) {
  return wait_until([&text](const std::string& s) { return s.find(text) != std::string::npos; },
                    timeout_s);
}

bool TmuxSession::wait_until(const std::function<bool(const std::string&)>& done,
                             double timeout_s) {
  const double until = now_s() + timeout_s;
  for (;;) {
    // The screen is tested before the clock, so done is tried at least once even with a timeout of
    // 0.
    if (done(screen())) return true;
    if (now_s() > until) return false;
    pause_ms(50);
  }
}

void TmuxSession::keys(const std::string& keys) { tmux({"send-keys", keys}); }

std::string TmuxSession::pane(const std::string& format) {
  // The printed text ends in a newline, which is trimmed so that callers can compare the value
  // exactly.
  std::string text = tmux({"display-message", "-p", format});
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace support
