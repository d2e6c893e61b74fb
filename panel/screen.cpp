/*
 * Draws the whole panel afresh at each draw() from a board view, an output log and a status.
 * draw() first reads the terminal's size into rows_ and columns_; text(), through which the
 * drawing goes, clips against them and so shows nothing before the first draw(). The rows are
 * fixed: status at 0, pins from 2, board state from 7, keys from 10 and output from 14 to the
 * bottom. Help is drawn last because it overwrites what lies beneath, and refresh() then sends the
 * result to the terminal.
 */
#include "panel/screen.h"

#include <curses.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "panel/status_line.h"

namespace panel {

namespace {

constexpr int kMinRows = 24;
constexpr int kMinColumns = 80;
// Where the pins' columns start, and their width.
constexpr int kPinColumn = 16;
// The longest driver name, "cable", leaves one blank in a pin's six columns. Eight pins from
// column 16 end before 64, where the hex value goes.
constexpr int kPinWidth = 6;
// At the least height, 24 rows, the output gets rows 14 to 23.
constexpr int kOutputRow = 14;

// The numbers start at 1 because ncurses keeps pair 0 for the default colours.
enum Pair : short { kErrPair = 1, kLowPair = 2, kSentPair = 3 };

const char* driver_name(Driver driver) {
  switch (driver) {
    case Driver::output:
      return "out";
    case Driver::outside:
      return "ext";
    case Driver::cable:
      return "cable";
    case Driver::pull_up:
      return "pull";
    case Driver::unknown:
      break;
  }
  return "?";
}

std::string last_transfer(const std::string& last) {
  // read:1:f7 -> read reg 1: f7
  const auto first = last.find(':');
  // Without a first colon the search starts at npos and finds nothing; npos + 1 would wrap to 0.
  // Text with fewer than two colons comes back unchanged.
  const auto second = last.find(':', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return last;
  return last.substr(0, first) + " reg " + last.substr(first + 1, second - first - 1) + ": " +
         last.substr(second + 1);
}

// The first `width` characters of UTF-8 text (each glyph the panel draws
// is one column wide).
std::string fit(const std::string& s, int width) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so only other bytes are counted and a cut
  // never falls inside a character. With width 2, "a─b" is cut before the b, after 4 bytes.
  int characters = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80;
    if (starts_character && characters++ == width) return s.substr(0, i);
  }
  return s;
}

}  // namespace

Screen::Screen() : glyphs_(terminal_glyphs()) {
  // newterm, not initscr: a terminal ncurses cannot drive is an error the
  // panel reports and cleans up after, not an exit inside ncurses.
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot drive the terminal (TERM=") +
                             (term != nullptr ? term : "") + ")");
  }
  set_term(screen);
  raw();  // Ctrl-C is a key: the panel stops the program itself
  noecho();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  curs_set(0);
  if (has_colors()) {
    start_color();
    // This must come before the pairs: it is what lets -1 stand for the terminal's own background.
    use_default_colors();
    init_pair(kErrPair, COLOR_RED, -1);
    init_pair(kLowPair, COLOR_YELLOW, -1);
    init_pair(kSentPair, COLOR_CYAN, -1);
    colour_ = true;
  }
}

Screen::~Screen() { endwin(); }

int Screen::read_key() { return getch(); }

void Screen::text(int row, int column, const std::string& s, int attributes) {
  // Callers need not check that a row or column is on the screen. Past this test column is at most
  // columns_ - 1, so the width given to fit() is never negative.
  if (row < 0 || row >= rows_ || column >= columns_) return;
  attron(attributes);
  // Up to the last column, which is left alone: a character there would
  // move the cursor past the edge.
  mvaddstr(row, column, fit(s, columns_ - 1 - column).c_str());
  attroff(attributes);
}

void Screen::rule(int row, const std::string& title) {
  std::string line;
  // Built one glyph per column, of which text() cuts the last; the title then overwrites the line
  // from column 2.
  for (int i = 0; i < columns_; ++i) line += glyphs_.rule;
  text(row, 0, line);
  if (!title.empty()) text(row, 2, " " + title + " ", A_BOLD);
}

void Screen::draw_pins(int row, const BoardView& board) {
  text(row, 2, "pin");
  for (int pin = 0; pin < 8; ++pin) {
    text(row, kPinColumn + pin * kPinWidth, std::to_string(pin));
  }
  text(row, kPinColumn + 8 * kPinWidth, "hex");
  for (int port = 0; port < 2; ++port) {
    // Each port takes two rows, level and drive. With row 2, port 0 is on rows 3 and 4 and port 1
    // on 5 and 6, just above draw_board() at 7.
    const int level_row = row + 1 + port * 2;
    text(level_row, 2, "port " + std::to_string(port) + "  level");
    text(level_row + 1, 2, "        drive");
    for (int pin = 0; pin < 8; ++pin) {
      const int column = kPinColumn + pin * kPinWidth;
      const int level = board.level(port, pin);
      std::string shown;
      if (glyphs_.utf8) (shown += level == 1 ? glyphs_.high : glyphs_.low) += ' ';
      shown += std::to_string(level);
      // Without colour, reverse video still sets the low pins apart.
      const int low = colour_ ? COLOR_PAIR(kLowPair) | A_BOLD : A_REVERSE;
      text(level_row, column, shown, level == 0 ? low : 0);
      text(level_row + 1, column, driver_name(board.drivers[port][pin]));
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", board.pins[port]);
    text(level_row, kPinColumn + 8 * kPinWidth, hex, A_BOLD);
  }
}

void Screen::fields(int row, int column, const std::vector<std::string>& fields, int attributes) {
  const std::string dot = std::string(" ") + glyphs_.dot + " ";
  // This is the same width text() allows from that column, so no field kept here is cut there.
  text(row, column, fitted_fields(fields, dot, columns_ - 1 - column), attributes);
}

void Screen::draw_board(int row, const BoardView& board) {
  // Each field gets only the room the earlier ones leave, so the optional power and address come
  // last and cannot push out the others.
  std::vector<std::string> state = {
      "INT " + std::to_string(board.int_level) + (board.int_level == 0 ? " asserted" : " released"),
      "GPIO 4 " + std::to_string(board.gpio4), "INT wiring " + board.int_wiring,
      std::string("expander ") + (board.answering ? "answers" : "silent")};
  if (board.power) state.push_back("power " + *board.power);
  if (board.address) state.push_back("address " + *board.address);
  fields(row, 2, state);
  fields(row + 1, 2,
         {std::string("loopback cable ") + (board.cable_in ? "in" : "out"),
          "I2C " + std::to_string(board.transfers) + " transfers, " +
              std::to_string(board.failed) + " failed",
          "last " + last_transfer(board.last)});
  text(row + 2, 2, "out: expander output  ext: from outside  cable: over the cable  pull: pull-up",
       A_DIM);
}

void Screen::draw_output(int row, const OutputLog& log) {
  const int room = rows_ - row;
  const auto& lines = log.lines();
  // draw() stops early below 24 rows, so room is at least 10 and shown is never negative, which
  // the index below relies on.
  const int shown = std::min<int>(room, static_cast<int>(lines.size()));
  for (int i = 0; i < shown; ++i) {
    // Picks the newest lines, oldest of them first: with 50 lines and room for 10, the rows show
    // lines[40] to lines[49].
    const OutputLine& line = lines[lines.size() - shown + i];
    const bool err = line.source == Source::err;
    const int attributes = err ? (colour_ ? COLOR_PAIR(kErrPair) : A_BOLD) : 0;
    text(row + i, 0, err ? "err " : "out ", attributes | A_DIM);
    text(row + i, 4, line.text, attributes);
  }
}

void Screen::draw_help() {
  static const char* const kLines[] = {
      "keys (each sends one command to the board's control FIFO)",
      "",
      "0-7  press pin N of port 1 (p1.N 0); again: let it go (p1.N release)",
      "w    pull or plug the loopback cable (wiring off / wiring on)",
      "d    switch the expander off or on (device off / device on)",
      "i    INT to GPIO 4: normal, stuck, unwired in turn (int ...)",
      "?    show or hide these keys",
      "q    stop the program and leave (Ctrl-C too)",
  };
  const int top = 2;
  const int width = 74;
  // The rows the list covers are cleared whole first: nothing of the board
  // beneath shows at their right edge.
  for (int i = -1; i <= 8; ++i) {
    // The loop covers rows top to top + 8, here 2 to 10: the eight lines of the list and a blank
    // one below. A list of more than nine lines needs a higher bound.
    text(top + 1 + i, 0, std::string(static_cast<size_t>(columns_), ' '));
    text(top + 1 + i, 2, std::string(width, ' '), A_REVERSE);
  }
  int row = top;
  for (const char* line : kLines) text(row++, 4, line, A_REVERSE);
}

void Screen::draw(const BoardView& board, const OutputLog& log, const PanelStatus& status) {
  // Reading the size each time lets a resize take effect at the next draw.
  getmaxyx(stdscr, rows_, columns_);
  erase();
  if (rows_ < kMinRows || columns_ < kMinColumns) {
    text(0, 0, "the panel needs 80x24 or more;");
    text(1, 0, "this terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_));
    text(2, 0, "q: stop the program and leave");
    refresh();
    return;
  }
  fields(0, 1,
         {"board panel", status.program, "pid " + std::to_string(status.pid), status.state},
         A_BOLD);
  rule(1, board.seen ? "board" : "board (waiting for its first event)");
  char clock[48];
  std::snprintf(clock, sizeof clock,
                board.virtual_clock ? " virtual clock %.3f s " : " real clock %.1f s ",
                status.board_seconds);
  // Right-aligned over the rule already drawn, with three columns left: " real clock 12.3 s " has
  // 19 characters, so at 80 columns it starts at 58.
  text(1, columns_ - 3 - static_cast<int>(std::string(clock).size()), clock);
  draw_pins(2, board);
  draw_board(7, board);
  rule(10, "keys");
  fields(11, 2, {"0-7 port 1 pin", "w cable", "d expander", "i INT", "? keys", "q quit"});
  text(12, 2, "sent: " + status.sent, colour_ ? COLOR_PAIR(kSentPair) : 0);
  rule(13, "output: out standard output, err standard error");
  draw_output(kOutputRow, log);
  if (status.help) draw_help();
  refresh();
}

}  // namespace panel
