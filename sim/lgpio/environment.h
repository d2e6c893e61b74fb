// The board as the environment sets it up: the scenario, the trace and
// waveform files and their limit, the live board's FIFO and the machine
// events' descriptor, each from its LGPIO_SIM_* variable (docs/board.md).
#pragma once

namespace sim {

class Board;

// Opens what is missing of the standard streams, then builds the board
// from the environment and says its banner on standard error. An input
// the board cannot use is refused before anything runs: one line on
// standard error and exit status 2.
Board* board_from_environment();

}  // namespace sim
