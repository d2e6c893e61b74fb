// The process's environment as the board reads it.
#pragma once

namespace sim {

// A variable's value, or null when it is unset or empty.
const char* variable(const char* name);

}  // namespace sim
