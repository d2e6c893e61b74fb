// The panel's model without a terminal: the board's event lines into what
// the panel shows, its keys into commands of the board's control language,
// the program's output into lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/board_view.h"
#include "panel/keys.h"
#include "panel/line_splitter.h"
#include "panel/output_log.h"
#include "tests/support/check_row.h"

namespace {

using panel::BoardView;
using panel::Driver;
using panel::KeyAction;

// The good line from which the cases below are derived. Its fields agree: p1=f7 is 11110111 in
// binary, so bit 3 is low, and drive1=cccxcccc has its x at index 3, counted from the left.
// Expectations of f7, 61 and pin 3 below depend on these values.
const std::string kLine =
    "1.250000 board clock=real cable=in expander=answers int-wiring=normal p0=00 p1=f7 "
    "drive0=oooooooo drive1=cccxcccc int=0 gpio4=0 i2c=61 i2c-failed=2 last=read:1:f7";

// The line with one field's value replaced.
std::string with(const std::string& key, const std::string& value) {
  std::string line = kLine;
  // The 2 counts the leading space and the equals sign: for p1 the value starts 4 characters past
  // the found space. The equals sign in the search keeps int from finding int-wiring, and i2c from
  // finding i2c-failed. The key must be one that kLine has, since the result of find is used as it
  // is.
  const auto at = line.find(" " + key + "=") + key.size() + 2;
  // The value runs to the next space. The field named last has none after it, so there the
  // replacement runs to the end of the line.
  line.replace(
      at, line.find(' ', at) == std::string::npos ? std::string::npos : line.find(' ', at) - at,
      value);
  return line;
}

struct EventCase {
  const char* name;
  std::vector<std::string> lines;  // fed in order
  bool last_taken;                 // what the last line's apply returns
  // Runs on the view whether the last line was taken or refused, which lets the bad rows assert
  // that nothing changed.
  std::function<void(const BoardView&)> check;
};

TEST(PanelEvents, LinesIntoTheView) {
  // Not const: the rows for the bad lines are appended below and go through the same loop.
  std::vector<EventCase> cases = {
      {"every field of a board line",
       {kLine},
       true,
       [](const BoardView& v) {
         EXPECT_TRUE(v.seen);
         EXPECT_DOUBLE_EQ(v.seconds, 1.25);
         EXPECT_FALSE(v.virtual_clock);
         EXPECT_TRUE(v.cable_in);
         EXPECT_TRUE(v.answering);
         EXPECT_EQ(v.int_wiring, "normal");
         EXPECT_EQ(v.pins[0], 0x00);
         EXPECT_EQ(v.pins[1], 0xf7);
         // Bit n of the byte is pin n: f7 has its one zero at bit 3, so pin 3 reads 0 and pin 2
         // reads 1.
         EXPECT_EQ(v.level(1, 3), 0);
         EXPECT_EQ(v.level(1, 2), 1);
         EXPECT_EQ(v.drivers[0][5], Driver::output);
         EXPECT_EQ(v.drivers[1][3], Driver::outside);
         EXPECT_EQ(v.drivers[1][0], Driver::cable);
         EXPECT_EQ(v.int_level, 0);
         EXPECT_EQ(v.gpio4, 0);
         EXPECT_EQ(v.transfers, 61u);
         EXPECT_EQ(v.failed, 2u);
         EXPECT_EQ(v.last, "read:1:f7");
         // kLine has neither field, so both are unset rather than holding a default text.
         EXPECT_FALSE(v.power);
         EXPECT_FALSE(v.address);
       }},
      {"the other values of the switches",
       {with("clock", "virtual"), with("cable", "out"), with("expander", "silent")},
       true,
       [](const BoardView& v) {
         EXPECT_FALSE(v.virtual_clock);  // each line is the whole state
         EXPECT_TRUE(v.cable_in);
         EXPECT_FALSE(v.answering);
       }},
      {"a pull-up and an unwired INT",
       {with("drive1", "uuuuuuuu") + " int-wiring=unwired"},
       true,
       [](const BoardView& v) {
         EXPECT_EQ(v.drivers[1][7], Driver::pull_up);
         // This line carries int-wiring twice, normal from kLine and unwired at its end; the later
         // one counts.
         EXPECT_EQ(v.int_wiring, "unwired");
       }},
      {"a newer board's fields: power and address shown, others ignored",
       {kLine + " power=off address=0x20 colour=blue"},
       true,
       [](const BoardView& v) {
         EXPECT_EQ(v.power, "off");
         EXPECT_EQ(v.address, "0x20");
         EXPECT_EQ(v.pins[1], 0xf7);
       }},
      {"free text shown as printable ASCII only: a right-to-left override, escapes",
       {with("last", "read:1:\u202e") + " power=o\x1b[2Jn address=0x\x7f" "27"},
       true,
       [](const BoardView& v) {
         // The override character is three bytes in UTF-8, and each byte becomes its own question
         // mark.
         EXPECT_EQ(v.last, "read:1:???");
         EXPECT_EQ(v.power, "o?[2Jn");
         EXPECT_EQ(v.address, "0x?27");
       }},
      {"the end of the run",
       {kLine, "2.000000 end"},
       true,
       [](const BoardView& v) {
         EXPECT_TRUE(v.ended);
         EXPECT_DOUBLE_EQ(v.seconds, 2.0);
         // The end line names no pins, so the level from the line before it stays.
         EXPECT_EQ(v.pins[1], 0xf7);
       }},
  };
  // Each bad line leaves the view as the good line before it made it.
  const std::vector<std::string> bad = {
      "",
      "board p0=00",
      "-1.0 board p0=00",
      "1.0 trace p0=00",
      with("p1", "f"),
      with("p1", "F7"),
      with("p1", "0x7"),
      with("drive0", "ooooooo"),
      with("drive0", "oooooooz"),
      with("int", "2"),
      with("gpio4", "low"),
      with("i2c", "-1"),
      with("i2c", "99999999999999999999"),
      with("cable", "maybe"),
      with("int-wiring", "loose"),
      with("clock", "fast"),
      kLine + " =x",
      kLine + " lonely",
      with("last", ""),
  };
  for (const std::string& line : bad) {
    // kLine goes first so that there is a state to keep: f7 and 61 are its values. The refusals
    // include a count too large for 64 bits, a drive string of seven letters and upper-case hex.
    EventCase rejected{"a bad line", {kLine, line}, false, [](const BoardView& v) {
                         EXPECT_EQ(v.pins[1], 0xf7);
                         EXPECT_EQ(v.transfers, 61u);
                       }};
    cases.push_back(rejected);
  }
  for (const EventCase& c : cases) {
    // The bad rows share one name, so the last line is added to tell them apart. Each row needs at
    // least one line for back().
    SCOPED_TRACE(std::string(c.name) + ": " + c.lines.back());
    BoardView view;
    bool taken = false;
    // Each line overwrites taken, so the result compared below is the last line's; earlier lines
    // are not asserted on their own.
    for (const std::string& line : c.lines) taken = panel::apply_event_line(line, view);
    EXPECT_EQ(taken, c.last_taken);
    c.check(view);
  }
}

TEST(PanelEvents, TheBusCountingAloneIsNotALevelOrWiringChange) {
  struct Case {
    std::string next;
    bool differs;
  };
  // The first four rows change just the counters, the last transfer or the time, and must not
  // count as a difference. The time has no key for with() to find, so that row puts a new number
  // before the rest of kLine, from its first space on.
  const std::vector<Case> cases = {
      {with("i2c", "62"), false},
      {with("i2c-failed", "3"), false},
      {with("last", "write:2:ff"), false},
      {"9.000000" + kLine.substr(kLine.find(' ')), false},
      {with("p0", "01"), true},
      {with("p1", "ff"), true},
      {with("drive0", "xooooooo"), true},
      {with("cable", "out"), true},
      {with("expander", "silent"), true},
      {with("int-wiring", "stuck"), true},
      {with("int", "1"), true},
      {with("gpio4", "1"), true},
      {kLine + " power=on", true},
      {"2.000000 end", true},
  };
  for (const Case& c : cases) {
    // A failed ASSERT returns from the lambda, not from the test function.
    support::check_row(c.next, [&] {
      BoardView before;
      ASSERT_TRUE(panel::apply_event_line(kLine, before));
      // Starting from a copy means that any difference comes from the second line alone.
      BoardView after = before;
      ASSERT_TRUE(panel::apply_event_line(c.next, after)) << c.next;
      EXPECT_EQ(panel::levels_or_wiring_differ(before, after), c.differs) << c.next;
    });
  }
}

struct KeyCase {
  int key;
  std::string board_line;  // the board as shown when the key is typed
  KeyAction action;
  std::string command;
};

TEST(PanelKeys, EachKeyIsOneCommandOfTheBoardsLanguage) {
  const std::string pressed3 = with("drive1", "cccxcccc");
  const std::string free3 = with("drive1", "cccccccc");
  // A digit acts on what the view shows for that pin: x gives a release, c a press. The row for 7
  // has u at pin 6 and x at pin 7, so reading the neighbouring pin would give the wrong command.
  // The i key goes round normal, stuck, unwired and back to normal. 8 is one past the last pin,
  // and W shows that case matters.
  const std::vector<KeyCase> cases = {
      {'3', free3, KeyAction::command, "p1.3 0"},
      {'3', pressed3, KeyAction::command, "p1.3 release"},
      {'0', pressed3, KeyAction::command, "p1.0 0"},
      {'7', with("drive1", "ccccccux"), KeyAction::command, "p1.7 release"},
      {'w', kLine, KeyAction::command, "wiring off"},
      {'w', with("cable", "out"), KeyAction::command, "wiring on"},
      {'d', kLine, KeyAction::command, "device off"},
      {'d', with("expander", "silent"), KeyAction::command, "device on"},
      {'i', kLine, KeyAction::command, "int stuck"},
      {'i', with("int-wiring", "stuck"), KeyAction::command, "int unwired"},
      {'i', with("int-wiring", "unwired"), KeyAction::command, "int normal"},
      {'?', kLine, KeyAction::help, ""},
      {'q', kLine, KeyAction::quit, ""},
      {3, kLine, KeyAction::quit, ""},  // Ctrl-C
      {'8', kLine, KeyAction::none, ""},
      {'W', kLine, KeyAction::none, ""},
      {'x', kLine, KeyAction::none, ""},
  };
  for (const KeyCase& c : cases) {
    support::check_row("key " + std::to_string(c.key) + " on " + c.board_line, [&] {
      BoardView view;
      ASSERT_TRUE(panel::apply_event_line(c.board_line, view));
      const panel::KeyResult result = panel::key_result(c.key, view);
      EXPECT_EQ(result.action, c.action);
      EXPECT_EQ(result.command, c.command);
    });
  }
}

// With no line applied, no pin is shown as driven from outside, so the digit presses instead of
// releasing.
TEST(PanelKeys, BeforeTheFirstEventAPinKeyPresses) {
  const panel::KeyResult result = panel::key_result('5', BoardView{});
  EXPECT_EQ(result.command, "p1.5 0");
}

TEST(PanelOutput, LinesArePrintableAndBounded) {
  struct Case {
    std::string raw;
    std::string shown;
  };
  // One trailing carriage return is dropped, so of two the first remains and is shown as an
  // escape. A trailing space is kept, a tab becomes a space, and other bytes outside printable
  // ASCII are escaped one by one, two for the accented letter.
  const std::vector<Case> cases = {
      {"port 1:f7\r", "port 1:f7"},
      {"cfg_port0:0 \r", "cfg_port0:0 "},
      {"a\tb", "a b"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"caf\xc3\xa9", "caf\\xc3\\xa9"},
      {"\r\r", "\\x0d"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(panel::printable(c.raw), c.shown) << c.raw;

  // Five lines into a log of three: 0 and 1 fall out, leaving 2, 3 and 4. Odd numbers were added
  // as err, so index 1, the text 3, is err and the last is out.
  panel::OutputLog log(3);
  for (int i = 0; i < 5; ++i)
    log.add(i % 2 ? panel::Source::err : panel::Source::out, std::to_string(i));
  // ASSERT, because front(), back() and the index below need the lines to be there.
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines().front().text, "2");
  EXPECT_EQ(log.lines().back().text, "4");
  EXPECT_EQ(log.lines().back().source, panel::Source::out);
  EXPECT_EQ(log.lines()[1].source, panel::Source::err);
}

TEST(PanelOutput, BytesIntoLinesAcrossReadsWithLongOnesCut) {
  panel::LineSplitter splitter(16);
  EXPECT_EQ(splitter.feed("port 1", 6), std::vector<std::string>{});
  // The newline completes the text held from the first read. The carriage return stays in the line
  // here, and "op" waits for the next read.
  EXPECT_EQ(splitter.feed(":0\r\nop", 6), std::vector<std::string>{"port 1:0\r"});
  EXPECT_EQ(splitter.feed("en\n\n", 4), (std::vector<std::string>{"open", ""}));
  EXPECT_EQ(splitter.rest(), "");
  panel::LineSplitter short_lines(8);
  // At 8 bytes a line is handed out without waiting for a newline, and the remaining two bytes
  // start the next one.
  EXPECT_EQ(short_lines.feed("0123456789", 10), std::vector<std::string>{"01234567"});
  EXPECT_EQ(short_lines.rest(), "89");
  // rest() hands over the unfinished text and empties it, so a second call has nothing to give.
  EXPECT_EQ(short_lines.rest(), "");
}

}  // namespace
