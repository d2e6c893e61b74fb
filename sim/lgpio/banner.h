// The board's one line on standard error at its first call, saying that it
// is not the hardware and what it simulates.
#pragma once

#include <string>

#include "sim/scenario/scenario.h"

namespace sim {

// "lgpio-sim: simulated board, not the hardware: " and the scenario's
// chips, its I2C bus with the expander's address, the wiring, the lines
// held elsewhere and the clock.
std::string banner(const Scenario& scenario);

}  // namespace sim
