// The terminal the panel draws on, with ncurses: the board's pins and
// their drivers, INT and GPIO 4, the cable, the clock, the bus, the
// command sent last and the program's output, on 80x24 or more, with or
// without colour. The terminal is restored when it goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "panel/board_view.h"
#include "panel/glyphs.h"
#include "panel/output_log.h"

namespace panel {

// What the screen shows besides the board.
struct PanelStatus {
  std::string program;  // the program's path as given
  pid_t pid = -1;
  std::string state;  // "running", or how it ended
  std::string sent;   // the last command sent, or why a key sent none
  bool help = false;
  double board_seconds = 0;  // the board's time now
};

class Screen {
 public:
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void draw(const BoardView& board, const OutputLog& log, const PanelStatus& status);
  // The next key typed, KEY_RESIZE after a resize, or -1 (ERR) for none.
  int read_key();

 private:
  void draw_pins(int row, const BoardView& board);
  void draw_board(int row, const BoardView& board);
  void draw_output(int row, const OutputLog& log);
  void draw_help();
  void rule(int row, const std::string& title);
  // Fields joined by the dot, each whole or left out where it does not fit.
  void fields(int row, int column, const std::vector<std::string>& fields, int attributes = 0);
  void text(int row, int column, const std::string& s, int attributes = 0);

  const Glyphs& glyphs_;
  bool colour_ = false;
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace panel
