// A whole file's text, for tests that read back what a run wrote.
#pragma once

#include <string>

namespace support {

// The file's bytes; empty when it cannot be opened.
std::string read_file(const std::string& path);

}  // namespace support
