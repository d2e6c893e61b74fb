/*
 * Picks one figure out of the kernel's status text for this process.
 */
#include "sim/records/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

long resident_kib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      // strtol skips the padding after the colon and stops at the unit.
      kib = std::strtol(line + 6, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return kib;
}

}  // namespace sim
