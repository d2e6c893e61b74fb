// How fast the program runs in virtual time: simulated seconds per wall
// second over one simulated hour, idle or with port 1 changing ten times a
// second. Negative when the run did not end well.
#pragma once

#include <string>

namespace bench {

double virtual_rate(const std::string& program, bool busy);

}  // namespace bench
