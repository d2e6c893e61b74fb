// The groups lgpio's group calls claimed (api_gpio_group.cpp), for the
// calls of other families that act on a whole group: lgTxWave.
#pragma once

#include <vector>

#include "sim/board/board.h"

namespace sim::api {

// The lines of the group that holds gpio through handle, in the group's
// order (whichever of them gpio is, as lgpio's group write takes its bits
// in that order from any member); gpio alone when no group holds it.
std::vector<int> group_of(Board& board, int handle, int gpio);

}  // namespace sim::api
