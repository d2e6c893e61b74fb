/*
 * Goes through descriptors 0, 1 and 2 in rising order, since open() returns the lowest number that
 * is free.
 */
#include "sim/files/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace sim {

void open_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);  // the lowest free number: fd
    if (null != fd) std::_Exit(2);
  }
}

}  // namespace sim
