#include "sim/control/fifo_place.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "sim/files/environment_variable.h"
#include "sim/files/message_text.h"

namespace sim {

namespace {

constexpr std::string_view kPrefix = "lgpio-sim-";
constexpr std::string_view kFifoSuffix = ".fifo";
// mkdtemp's random part: the XXXXXX of lgpio-sim-PID-XXXXXX.
constexpr size_t kRandomPart = 6;

// What failed, with the errno that says why (by default the one just set).
[[noreturn]] void fail(const std::string& path, const std::string& what, int error = errno) {
  throw std::system_error(error, std::generic_category(), escaped(path) + ": " + what);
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

std::string mode_text(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return mode;
}

// Why nobody but root and the user must be able to rename or replace what
// is in the directory st, or empty: it is root's or the user's, and
// nobody else may write it, or only with the sticky bit.
std::string unsafe(const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    return "owned by uid " + std::to_string(st.st_uid);
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    return "writable by group or others without the sticky bit (mode " + mode_text(st) + ")";
  }
  return {};
}

// A directory that nobody else can bend: its path with every link
// resolved, each step opened from the root without following a link, and
// each checked on what was opened. Throws std::runtime_error when path
// cannot be resolved or opened; why says why it may not be used (and the
// descriptor is then closed).
struct SafeDir {
  Fd fd;
  std::string path;
  std::string why;
};

SafeDir open_safe_dir(const std::string& path, const std::string& shown, const char* what) {
  SafeDir dir;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) fail(shown, what);
  dir.path = resolved;
  // The first step by its absolute path, the root not opened alone: under
  // an emulator's library prefix (qemu -L) "/" names the prefix.
  size_t from = std::min(dir.path.find('/', 1), dir.path.size());
  std::string walked = dir.path.substr(0, from);
  dir.fd = Fd(open(walked.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  for (++from;;) {
    struct stat st {};
    if (!dir.fd.valid() || fstat(dir.fd.get(), &st) != 0) fail(shown, what);
    dir.why = unsafe(st);
    if (!dir.why.empty()) {
      dir.why = (walked.empty() ? "/" : walked) + ": " + dir.why;
      dir.fd.reset();
      return dir;
    }
    if (from >= dir.path.size()) return dir;
    const size_t slash = std::min(dir.path.find('/', from), dir.path.size());
    const std::string step = dir.path.substr(from, slash - from);
    walked += "/" + step;
    dir.fd =
        Fd(openat(dir.fd.get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    from = slash + 1;
  }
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
    // A live board holds its FIFO's lock, whatever its PID says here (in
    // another PID namespace, say): only a FIFO whose lock can be had goes.
    const Fd fifo(openat(dir_fd, entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!fifo.valid() || fstat(fifo.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino || flock(fifo.get(), LOCK_EX | LOCK_NB) != 0) {
      return;
    }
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
    // A live board holds its directory's lock for its whole life.
    if (!inside.valid() || fstat(inside.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino || flock(inside.get(), LOCK_EX | LOCK_NB) != 0) {
      return;
    }
    sweep_stale_fifos(inside.get());
    // Fails, and leaves the directory, if anything else is in it.
    unlinkat(dir_fd, entry.c_str(), AT_REMOVEDIR);
  });
}

namespace {

// A fresh directory lgpio-sim-PID-XXXXXX in the directory dir, open,
// checked to be the user's alone, and locked for the board's life.
void make_private_dir(FifoPlace& place, const SafeDir& parent, pid_t pid) {
  const std::string base = parent.path == "/" ? "" : parent.path;
  std::string dir = base + "/" + std::string(kPrefix) + std::to_string(pid) + "-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) fail(parent.path, "cannot make a private directory");
  const std::string name = dir.substr(dir.rfind('/') + 1);
  place.dir_fd =
      Fd(openat(parent.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  const bool opened = place.dir_fd.valid() && fstat(place.dir_fd.get(), &st) == 0;
  if (!opened || st.st_uid != geteuid() || (st.st_mode & 07777) != 0700 ||
      flock(place.dir_fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = opened ? EPERM : errno;
    place.dir_fd.reset();
    unlinkat(parent.fd.get(), name.c_str(), AT_REMOVEDIR);
    fail(dir, "cannot open the private directory", error);
  }
  place.dir = dir;
  place.path = dir + "/" + place.name;
  place.made_dir = true;
}

}  // namespace

FifoPlace private_place(pid_t pid) {
  FifoPlace place;
  place.name = fifo_name(pid);
  if (const char* runtime = variable("XDG_RUNTIME_DIR")) {
    try {
      SafeDir dir = open_safe_dir(runtime, runtime, "cannot open the runtime directory");
      struct stat st {};
      if (dir.why.empty() && fstat(dir.fd.get(), &st) == 0 && private_to_user(st)) {
        sweep_stale_fifos(dir.fd.get());
        place.dir_fd = std::move(dir.fd);
        place.dir = dir.path;
        place.path = (place.dir == "/" ? "" : place.dir) + "/" + place.name;
        return place;
      }
    } catch (const std::runtime_error&) {
    }
    // Not the user's own, or reached through a place somebody else could
    // bend: somebody else could make or replace a FIFO there. A fresh
    // directory instead.
  }
  const char* tmpdir = variable("TMPDIR");
  const std::string temp = tmpdir != nullptr ? tmpdir : "/tmp";
  SafeDir parent = open_safe_dir(temp, temp, "cannot open the temporary directory");
  if (!parent.why.empty() && tmpdir != nullptr) {
    // Somebody else could rename the fresh directory away and put one of
    // theirs in its place: /tmp instead.
    SafeDir fallback = open_safe_dir("/tmp", "/tmp", "cannot open the temporary directory");
    if (fallback.why.empty()) parent = std::move(fallback);
  }
  if (!parent.why.empty()) {
    throw std::runtime_error(escaped(parent.why) + "; no private directory is made there");
  }
  sweep_stale_dirs(parent.fd.get());
  make_private_dir(place, parent, pid);
  return place;
}

FifoPlace chosen_place(const std::string& path) {
  FifoPlace place;
  place.chosen = true;
  const size_t slash = path.rfind('/');
  place.dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    fail(path, "names a directory, not a FIFO", EISDIR);
  }
  SafeDir dir = open_safe_dir(place.dir, path, "cannot open its directory");
  if (!dir.why.empty())
    throw std::runtime_error(escaped(path) + ": " + escaped(dir.why) + "; refused");
  place.dir_fd = std::move(dir.fd);
  place.dir = dir.path;
  place.path = (place.dir == "/" ? "" : place.dir) + "/" + place.name;
  return place;
}

}  // namespace sim
