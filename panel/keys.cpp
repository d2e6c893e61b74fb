/*
 * Maps a key to a command text or a panel action, without sending anything or keeping any state of
 * its own. Each toggle is worked out from the board as last reported, so a key pressed twice
 * before the board reports again gives the same command twice.
 */
#include "panel/keys.h"

namespace panel {

namespace {

constexpr int kCtrlC = 3;

std::string next_int_wiring(const std::string& now) {
  if (now == "normal") return "stuck";
  if (now == "stuck") return "unwired";
  return "normal";
}

KeyResult command(std::string text) { return {KeyAction::command, std::move(text)}; }

}  // namespace

KeyResult key_result(int key, const BoardView& board) {
  if (key >= '0' && key <= '7') {
    const int pin = key - '0';
    const std::string name = "p1." + std::to_string(pin);
    // Key '3' gives "p1.3 release" when something outside drives that pin, and "p1.3 0" otherwise.
    return command(board.drivers[1][pin] == Driver::outside ? name + " release" : name + " 0");
  }
  switch (key) {
    case 'w':
      return command(board.cable_in ? "wiring off" : "wiring on");
    case 'd':
      return command(board.answering ? "device off" : "device on");
    case 'i':
      return command("int " + next_int_wiring(board.int_wiring));
    case '?':
      return {KeyAction::help, {}};
    case 'q':
    case kCtrlC:
      return {KeyAction::quit, {}};
    default:
      return {};
  }
}

}  // namespace panel
