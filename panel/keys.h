// The panel's keys: each one is one command of the board's control
// language, chosen from what the board shows now.
#pragma once

#include <optional>
#include <string>

#include "panel/board_view.h"

namespace panel {

// What a key does in the panel itself, besides sending a command.
enum class KeyAction { none, command, help, quit };

struct KeyResult {
  KeyAction action = KeyAction::none;
  std::string command;  // KeyAction::command: the line to send, without its line feed
};

// 0..7: pin N of port 1 driven low, or let go where something outside
// drives it already; w: the loopback cable pulled or plugged; d: the
// expander silenced or answering again; i: INT's wiring cycled normal,
// stuck, unwired; ?: the keys; q (and Ctrl-C): stop.
KeyResult key_result(int key, const BoardView& board);

}  // namespace panel
