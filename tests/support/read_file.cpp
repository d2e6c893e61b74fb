/*
 * Copies a file into a string through its stream buffer, in binary so no byte is translated.
 */
#include "tests/support/read_file.h"

#include <fstream>
#include <sstream>

namespace support {

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace support
