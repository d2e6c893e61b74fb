#include "panel/work_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace panel {

namespace {

constexpr char kPrefix[] = "cat9555-panel-";
constexpr char kFifo[] = "control.fifo";

// The PID in cat9555-panel-PID-XXXXXX, or 0.
pid_t pid_of(const std::string& name) {
  const size_t from = sizeof kPrefix - 1;
  const size_t dash = name.rfind('-');
  if (name.rfind(kPrefix, 0) != 0 || dash <= from || name.size() - dash - 1 != 6) return 0;
  long pid = 0;
  for (size_t i = from; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return static_cast<pid_t>(pid);
}

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Opens name in dir_fd as the kind of file wanted, without following a
// link, and takes its lock: -1 unless it is the same file lstat saw, the
// user's own, and nobody holds its lock.
int open_unlocked(int dir_fd, const char* name, const struct stat& seen, int flags) {
  const int fd = openat(dir_fd, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat opened {};
  if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev &&
      opened.st_ino == seen.st_ino && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

// The directories of panels that were killed: the user's own, mode 0700,
// their PID gone and their lock free; with the board's FIFO in them, when
// nobody holds that either. Anything else in one keeps it.
void sweep(const std::string& parent) {
  const int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return;
  DIR* listing = fdopendir(dup(parent_fd));
  std::vector<std::string> stale;
  while (listing != nullptr) {
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    const pid_t pid = pid_of(name);
    struct stat st {};
    if (pid <= 0 || fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0700) continue;
    if (gone(pid)) stale.push_back(name);
  }
  if (listing != nullptr) closedir(listing);
  for (const std::string& name : stale) {
    struct stat st {};
    if (fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const int dir_fd = open_unlocked(parent_fd, name.c_str(), st, O_RDONLY | O_DIRECTORY);
    if (dir_fd < 0) continue;
    struct stat fifo {};
    if (fstatat(dir_fd, kFifo, &fifo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(fifo.st_mode) &&
        fifo.st_uid == geteuid()) {
      const int fifo_fd = open_unlocked(dir_fd, kFifo, fifo, O_RDONLY);
      if (fifo_fd >= 0) {
        unlinkat(dir_fd, kFifo, 0);
        close(fifo_fd);
      }
    }
    unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
    close(dir_fd);
  }
  close(parent_fd);
}

}  // namespace

WorkDir::WorkDir() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string parent = (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  sweep(parent);
  const std::string pattern = parent + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes it 0700: nobody else can put anything at the FIFO's path.
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make a directory " + pattern + ": " + std::strerror(errno));
  }
  path_ = name.data();
  lock_fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock_fd_ < 0 || flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (lock_fd_ >= 0) close(lock_fd_);
    rmdir(path_.c_str());
    throw std::runtime_error("cannot lock " + path_ + ": " + std::strerror(error));
  }
}

WorkDir::~WorkDir() {
  // Only what the board puts there; a directory that holds anything else stays.
  unlink(control_fifo().c_str());
  rmdir(path_.c_str());
  close(lock_fd_);
}

}  // namespace panel
