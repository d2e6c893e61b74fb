// The scenario file that LGPIO_SIM_SCENARIO names: read only when it is a
// regular file of at most kLargestScenario bytes, and only what was
// checked is opened.
#pragma once

#include <string>

#include "sim/scenario/scenario.h"

namespace sim {

// A scenario is text typed by somebody: 16 MiB is far more than any needs.
constexpr long long kLargestScenario = 16LL * 1024 * 1024;

// The file's text. Throws std::system_error when it cannot be read ("PATH:
// cannot read", and the errno), std::runtime_error when it is no regular
// file, is larger than kLargestScenario or was replaced while it was
// opened ("PATH: what"); the path as messages show it (escaped).
std::string scenario_text(const char* path);

// The file's scenario. Throws as scenario_text does, and
// std::invalid_argument ("PATH:LINE: what is wrong") when it does not
// parse.
Scenario load_scenario(const char* path);

}  // namespace sim
