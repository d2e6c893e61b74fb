// The whole of a file that is being written, for the in-memory trace and
// waveform dump that tests read back.
#pragma once

#include <cstdio>
#include <string>

namespace sim {

// Everything written to file so far; it is left positioned at its end.
std::string file_text(std::FILE* file);

}  // namespace sim
