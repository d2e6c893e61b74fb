/*
 * Looks the name up with getenv and turns an empty value into null.
 */
#include "sim/files/environment_variable.h"

#include <cstdlib>

namespace sim {

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace sim
