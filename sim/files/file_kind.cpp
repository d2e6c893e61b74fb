/*
 * Tests the type bits of a stat mode in turn and returns a string literal, which the caller must
 * not free.
 */
#include "sim/files/file_kind.h"

#include <sys/stat.h>

namespace sim {

const char* file_kind(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a file of unknown kind";
}

}  // namespace sim
