/*
 * Gathers facts about the machine with plain file calls, each path first going through Host_path
 * so that a simulated build can move the root. The functions that return text empty it before
 * anything can fail, so callers may use it without looking at the result.
 */
#include "check/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Built against the simulated board, the check may be pointed at a
// directory of a test's own in place of /.
#ifndef CAT9555_CHECK_SIM
#define CAT9555_CHECK_SIM 0
#endif

namespace {

constexpr size_t kPathMax = 512;

}  // namespace

bool Host_path(const char* path, char* out, size_t size) {
  const char* root = "";
  if (CAT9555_CHECK_SIM) {
    const char* chosen = getenv("CAT9555_CHECK_ROOT");
    if (chosen != nullptr) root = chosen;
  }
  const int length = snprintf(out, size, "%s%s", root, path);
  // snprintf returns the length the whole path needs without its NUL, so a length equal to size
  // was already cut: 511 characters fit in 512 bytes, 512 do not.
  return length >= 0 && static_cast<size_t>(length) < size;
}

bool Host_is_pi5(char* model, size_t size) {
  model[0] = '\0';
  char path[kPathMax];
  if (!Host_path("/proc/cpuinfo", path, sizeof path)) return false;
  FILE* cpuinfo = fopen(path, "r");
  if (cpuinfo == nullptr) return false;
  bool pi5 = false;
  char line[256];
  while (fgets(line, sizeof line, cpuinfo) != nullptr) {
    // The loop runs on after a match, because the model text may stand on a later line.
    if (strstr(line, "Pi 5") != nullptr) pi5 = true;
    if (strncmp(line, "Model", 5) != 0) continue;
    const char* value = strchr(line, ':');
    if (value == nullptr) continue;
    // Steps over the colon and the blanks after it: for ": Raspberry" strspn counts 1, plus 1 for
    // the colon.
    value += strspn(value + 1, " \t") + 1;
    snprintf(model, size, "%.*s", static_cast<int>(strcspn(value, "\r\n")), value);
  }
  fclose(cpuinfo);
  return pi5;
}

Node_state Host_node(const char* name) {
  char dev[64];
  snprintf(dev, sizeof dev, "/dev/%s", name);
  char path[kPathMax];
  if (!Host_path(dev, path, sizeof path)) return node_missing;
  if (access(path, F_OK) != 0) return node_missing;
  return access(path, R_OK | W_OK) == 0 ? node_usable : node_closed;
}

int Host_read(const char* path, char* text, int size) {
  text[0] = '\0';
  char full[kPathMax];
  if (!Host_path(path, full, sizeof full)) return -1;
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer.
  const int fd = open(full, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int used = 0;
  // A read may return less than asked, so it repeats until end of file or a full buffer; an error
  // other than EINTR keeps what has arrived.
  while (used < size - 1) {
    const ssize_t got = read(fd, text + used, static_cast<size_t>(size - 1 - used));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    used += static_cast<int>(got);
  }
  close(fd);
  text[used] = '\0';
  return used;
}

bool Host_link_name(const char* path, char* name, int size) {
  name[0] = '\0';
  char full[kPathMax];
  if (!Host_path(path, full, sizeof full)) return false;
  char target[kPathMax];
  // readlink writes no NUL, hence the byte held back for it.
  const ssize_t length = readlink(full, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const char* last = strrchr(target, '/');
  snprintf(name, static_cast<size_t>(size), "%s", last != nullptr ? last + 1 : target);
  return name[0] != '\0';
}
