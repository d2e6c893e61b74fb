#include "check/host.h"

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

// root + path into out; false when it does not fit.
bool Host_path(const char* path, char* out, size_t size) {
  const char* root = "";
  if (CAT9555_CHECK_SIM) {
    const char* chosen = getenv("CAT9555_CHECK_ROOT");
    if (chosen != nullptr) root = chosen;
  }
  const int length = snprintf(out, size, "%s%s", root, path);
  return length >= 0 && static_cast<size_t>(length) < size;
}

}  // namespace

bool Host_is_pi5(char* model, size_t size) {
  model[0] = '\0';
  char path[kPathMax];
  if (!Host_path("/proc/cpuinfo", path, sizeof path)) return false;
  FILE* cpuinfo = fopen(path, "r");
  if (cpuinfo == nullptr) return false;
  bool pi5 = false;
  char line[256];
  while (fgets(line, sizeof line, cpuinfo) != nullptr) {
    if (strstr(line, "Pi 5") != nullptr) pi5 = true;
    if (strncmp(line, "Model", 5) != 0) continue;
    const char* value = strchr(line, ':');
    if (value == nullptr) continue;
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
