// The board's own output files, the trace and the waveform dump, opened so
// that on a shared machine nobody else can read them or redirect them.
#pragma once

#include <cstdio>
#include <string>

namespace sim {

// Opens path for writing, made or emptied: a new file is the user's alone
// (mode 0600), and a symbolic link at path is refused rather than followed.
// Throws std::runtime_error naming what and the path when it cannot, with
// errno set to why.
std::FILE* open_output_file(const std::string& path, const std::string& what);

}  // namespace sim
