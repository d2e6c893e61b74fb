#include "control_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "scenario.h"

namespace sim {

namespace {

constexpr std::string_view kPrefix = "lgpio-sim-";
constexpr std::string_view kFifoSuffix = ".fifo";
// mkdtemp's random part: the XXXXXX of lgpio-sim-PID-XXXXXX.
constexpr size_t kRandomPart = 6;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(escaped(path) + ": " + what + ": " + std::strerror(errno));
}

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The PID that text (decimal digits, no leading zero) names, or 0.
pid_t pid_of(std::string_view text) {
  if (text.empty() || text.size() > 9 || text[0] == '0') return 0;
  long pid = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

// Whether the process is gone: kill(pid, 0) probes without signalling,
// and only ESRCH says that no such process exists. This process's own PID
// left by an earlier process counts as gone: this one has made nothing yet.
bool gone(pid_t pid) { return pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH); }

// Whether st is the effective user's own and closed to everybody else.
bool private_to_user(const struct stat& st) {
  return st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The directory at path, open, if it is the effective user's alone.
Fd open_private_dir(const char* path) {
  Fd dir(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!dir.valid() || fstat(dir.get(), &st) != 0 || !private_to_user(st)) return Fd();
  return dir;
}

// Calls each(name) for every entry of the directory open as dir_fd.
template <class Each>
void for_each_entry(int dir_fd, Each each) {
  const int copy = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  DIR* folder = fdopendir(copy);
  if (folder == nullptr) {
    close(copy);
    return;
  }
  rewinddir(folder);
  while (const dirent* entry = readdir(folder)) each(std::string_view(entry->d_name));
  closedir(folder);
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string fifo_name(pid_t pid) {
  return std::string(kPrefix) + std::to_string(pid) + std::string(kFifoSuffix);
}

void sweep_stale_fifos(int dir_fd) {
  for_each_entry(dir_fd, [dir_fd](std::string_view name) {
    if (name.size() <= kPrefix.size() + kFifoSuffix.size() ||
        name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kFifoSuffix.size()) != kFifoSuffix) {
      return;
    }
    const pid_t pid =
        pid_of(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kFifoSuffix.size()));
    const std::string entry(name);
    struct stat st {};
    if (pid <= 0 || fstatat(dir_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISFIFO(st.st_mode) || st.st_uid != geteuid() || !gone(pid)) return;
    unlinkat(dir_fd, entry.c_str(), 0);
  });
}

void sweep_stale_dirs(int dir_fd) {
  for_each_entry(dir_fd, [dir_fd](std::string_view name) {
    if (name.size() <= kPrefix.size() + 1 + kRandomPart ||
        name.substr(0, kPrefix.size()) != kPrefix || name[name.size() - kRandomPart - 1] != '-') {
      return;
    }
    const pid_t pid =
        pid_of(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kRandomPart - 1));
    const std::string entry(name);
    struct stat st {};
    if (pid <= 0 || fstatat(dir_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode) || !private_to_user(st) || !gone(pid)) return;
    const Fd inside(openat(dir_fd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!inside.valid() || fstat(inside.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
      return;
    }
    sweep_stale_fifos(inside.get());
    // Fails, and leaves the directory, if anything else is in it.
    unlinkat(dir_fd, entry.c_str(), AT_REMOVEDIR);
  });
}

FifoPlace private_place(pid_t pid) {
  FifoPlace place;
  place.name = fifo_name(pid);
  if (const char* runtime = variable("XDG_RUNTIME_DIR")) {
    place.dir_fd = open_private_dir(runtime);
    if (place.dir_fd.valid()) {
      sweep_stale_fifos(place.dir_fd.get());
      place.dir = without_trailing_slashes(runtime);
      place.path = (place.dir == "/" ? "" : place.dir) + "/" + place.name;
      return place;
    }
    // Not the user's own: somebody else could make or replace a FIFO
    // there. A fresh directory instead.
  }
  const char* tmpdir = variable("TMPDIR");
  const std::string temp = without_trailing_slashes(tmpdir != nullptr ? tmpdir : "/tmp");
  const Fd parent(open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) fail(temp, "cannot open the temporary directory");
  sweep_stale_dirs(parent.get());
  std::string dir =
      (temp == "/" ? "" : temp) + "/" + std::string(kPrefix) + std::to_string(pid) + "-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) fail(temp, "cannot make a private directory");
  place.dir_fd = Fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!place.dir_fd.valid()) {
    const int error = errno;
    rmdir(dir.c_str());
    errno = error;
    fail(dir, "cannot open the private directory");
  }
  place.dir = dir;
  place.path = dir + "/" + place.name;
  place.made_dir = true;
  return place;
}

FifoPlace chosen_place(const std::string& path) {
  FifoPlace place;
  place.chosen = true;
  place.path = path;
  const size_t slash = path.rfind('/');
  place.dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    errno = EISDIR;
    fail(path, "names a directory, not a FIFO");
  }
  place.dir_fd = Fd(open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!place.dir_fd.valid()) fail(path, "cannot open its directory");
  return place;
}

}  // namespace sim
