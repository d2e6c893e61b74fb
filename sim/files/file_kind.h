// What kind of file a stat says it is, as a message names it: "a regular
// file", "a directory", "a FIFO", ...
#pragma once

#include <sys/types.h>

namespace sim {

const char* file_kind(mode_t mode);

}  // namespace sim
