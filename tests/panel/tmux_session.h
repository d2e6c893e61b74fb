// A tmux server of a test's own, its socket and configuration in the
// test's directory: one window of a given size runs a command, keys are
// typed into it and its screen is read back with capture-pane. Every tmux
// command is a support::Child, bounded; the server is killed when the
// session goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace support {

class TmuxSession {
 public:
  // Whether tmux is installed (the tests that need it skip without).
  static bool available();

  // Starts `command` (a shell command line) in a window of columns x rows,
  // in this process's environment.
  TmuxSession(const TempDir& dir, const std::string& command, int columns = 80, int rows = 24);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The screen as text, one line per row.
  std::string screen();
  // Polls the screen until it holds the text, or the test of it holds;
  // false after the timeout.
  bool wait_for(const std::string& text, double timeout_s);
  bool wait_until(const std::function<bool(const std::string& screen)>& done, double timeout_s);
  // Types keys as tmux's send-keys names them ("w", "3", "C-c").
  void keys(const std::string& keys);
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string pane(const std::string& format);

 private:
  std::string tmux(const std::vector<std::string>& arguments, bool* worked = nullptr);

  std::string socket_;
  std::string config_;
};

}  // namespace support
