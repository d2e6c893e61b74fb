/*
 * Opens an output file through a descriptor, because the mode and the symbolic-link refusal are
 * flags of open() that fopen() cannot portably express.
 */
#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace sim {

std::FILE* open_output_file(const std::string& path, const std::string& what) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "w");
  if (file == nullptr) {
    const int error = errno;
    // fdopen() failed, so the descriptor is still ours to close.
    if (fd >= 0) close(fd);
    errno = error;  // the caller reports it
    throw std::runtime_error("cannot open " + what + " " + path);
  }
  return file;
}

}  // namespace sim
