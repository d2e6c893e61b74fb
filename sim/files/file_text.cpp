/*
 * Takes the stream's position as the file's length, so the stream must stand at its end when
 * called.
 */
#include "sim/files/file_text.h"

namespace sim {

std::string file_text(std::FILE* file) {
  std::fflush(file);
  const long end = std::ftell(file);
  std::string out(end > 0 ? static_cast<size_t>(end) : 0, '\0');
  std::rewind(file);
  const size_t got = std::fread(out.data(), 1, out.size(), file);
  out.resize(got);
  std::fseek(file, 0, SEEK_END);
  return out;
}

}  // namespace sim
