// The board that lgpio's free functions reach: built at the first call,
// from the environment.
#pragma once

#include <memory>

#include "sim/board/board.h"

namespace sim {

// The board, held for the length of one call: a reset meanwhile replaces
// it at once for the calls that come after, and destroys it once this
// hold and every other are let go.
std::shared_ptr<Board> board();

}  // namespace sim
