// The board that lgpio's free functions reach: built at the first call,
// from the environment.
#pragma once

#include "board.h"

namespace sim {

Board& board();

}  // namespace sim
