// Pieces of scenario files that tests build.
#pragma once

#include <string>

namespace support {

// A timed statement, `at SECONDS COMMAND`, with its line's end; the time
// to the microsecond, as the board keeps it.
std::string at(double seconds, const std::string& command);

}  // namespace support
