/*
 * Starts a child through this process's own binary, hands it pipes and a socket, and later reaps
 * or stops it. The constructor prepares descriptors, environment and arguments, spawns, then reads
 * a status pipe to learn whether the final exec worked. From then on poll_exit() and stop() share
 * pid_, status_ and ended_: once the child is reaped, ended_ keeps both from waiting on or
 * signalling a PID the system may have given to another process. ending() reads status_ only when
 * ended_ is set.
 */
#include "panel/program.h"

#include "panel/program_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace panel {

namespace {

// The descriptor the board's events go to in the program.
constexpr int kEventsFd = 3;

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// This process's environment, less the board's variables the panel sets.
std::vector<std::string> program_environment(const ProgramSetup& setup) {
  // Inherited values of the three variables are dropped, so the program gets no second entry of
  // the same name. An inherited scenario goes even when the setup names none.
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("LGPIO_SIM_CONTROL=", 0) == 0 || text.rfind("LGPIO_SIM_EVENTS_FD=", 0) == 0 ||
        text.rfind("LGPIO_SIM_SCENARIO=", 0) == 0)
      continue;
    env.push_back(text);
  }
  env.push_back("LGPIO_SIM_EVENTS_FD=" + std::to_string(kEventsFd));
  env.push_back("LGPIO_SIM_CONTROL=" + setup.control_fifo);
  if (!setup.scenario.empty()) env.push_back("LGPIO_SIM_SCENARIO=" + setup.scenario);
  return env;
}

// The file actions and attributes of one posix_spawn call.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  // A copy would destroy the same actions and attributes twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// A descriptor numbered above the standard ones and kEventsFd, so that
// the child's dup2 onto them never meets itself (and keeps close-on-exec).
int high(int fd) {
  // Takes the lowest free descriptor from 10 up. errno is saved before close(), which may
  // overwrite it.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  const int error = errno;
  close(fd);
  if (moved < 0) fail("fcntl", error);
  return moved;
}

void sleep_ms(long ms) {
  // tv_nsec must stay below one second, so ms has to be under 1000; stop() passes 10.
  const timespec pause{0, ms * 1000000L};
  nanosleep(&pause, nullptr);
}

}  // namespace

Program::Program(const ProgramSetup& setup) {
  int out[2];
  int err[2];
  int events[2];
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) fail("pipe", errno);
  if (pipe2(out, O_CLOEXEC) != 0) fail("pipe", errno);
  if (pipe2(err, O_CLOEXEC) != 0) fail("pipe", errno);
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, events) != 0) fail("socketpair", errno);
  const int child_out = high(out[1]);
  const int child_err = high(err[1]);
  const int child_events = high(events[1]);
  const int child_started = high(started[1]);

  SpawnSetup spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, child_out, 1);
  posix_spawn_file_actions_adddup2(&spawn.actions, child_err, 2);
  posix_spawn_file_actions_adddup2(&spawn.actions, child_events, kEventsFd);
  posix_spawn_file_actions_adddup2(&spawn.actions, child_started, kStartStatusFd);
  // The actions run in the order they were added: the dup2 calls still need the high descriptors,
  // which this one closes with everything else from 5 up.
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, kStartStatusFd + 1);
  // Blocked and ignored signals survive an exec. An empty mask and default actions keep the
  // panel's own settings from reaching the program, where a blocked or ignored SIGTERM would make
  // stop() wait for its SIGKILL.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH}) {
    sigaddset(&defaults, s);
  }
  // A session of its own: a process group of its own too (the terminal's
  // Ctrl-C reaches the panel, not it), and no controlling terminal.
  posix_spawnattr_setflags(&spawn.attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);

  std::vector<std::string> env = program_environment(setup);
  // The panel's own binary first (program_start.h), then the program.
  std::vector<std::string> words = {"panel", kStartFlag, std::to_string(getpid())};
  words.insert(words.end(), setup.argv.begin(), setup.argv.end());
  std::vector<char*> argv;
  // argv and envp hold pointers into words and env, so neither of those may change before the
  // spawn.
  argv.reserve(words.size() + 1);
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int spawned =
      posix_spawn(&pid_, "/proc/self/exe", &spawn.actions, &spawn.attributes, argv.data(),
                  envp.data());
  // The panel's copy of the status pipe's write end must be closed before the read below: while it
  // is open, a successful exec would not bring end of file and the read would wait for ever.
  for (int fd : {child_out, child_err, child_events, child_started}) close(fd);
  if (spawned == 0) {
    // Nothing comes through once the program is exec'd; its errno if not.
    int error = 0;
    ssize_t got = 0;
    do {
      got = read(started[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    // A whole int is the errno of a failed start. The child is reaped here because the constructor
    // will throw, and then no destructor runs to do it.
    if (got == sizeof error) {
      spawned = error;
      while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
    }
  }
  close(started[0]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  events_fd_ = events[0];
  // The flag belongs to the panel's ends alone; the program's own ends stay blocking.
  for (int fd : {out_fd_, err_fd_, events_fd_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (spawned != 0) {
    for (int fd : {out_fd_, err_fd_, events_fd_}) close(fd);
    out_fd_ = err_fd_ = events_fd_ = -1;
    pid_ = -1;
    fail("cannot start " + setup.argv[0], spawned);
  }
}

Program::~Program() {
  stop();
  for (int fd : {out_fd_, err_fd_, events_fd_}) {
    if (fd >= 0) close(fd);
  }
}

bool Program::poll_exit() {
  // WNOHANG makes waitpid return 0 while the child runs, which leaves ended_ false.
  if (ended_ || pid_ < 0) return ended_;
  const pid_t reaped = waitpid(pid_, &status_, WNOHANG);
  if (reaped == pid_) ended_ = true;
  return ended_;
}

std::string Program::ending() const {
  if (!ended_) return "running";
  if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) {
    const int signal = WTERMSIG(status_);
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  return "ended";
}

void Program::stop() {
  if (pid_ < 0 || poll_exit()) return;
  kill(pid_, SIGTERM);
  // About 200 rounds of 10 ms make the 2 s. SIGKILL cannot be caught or ignored, so the wait after
  // it has no limit.
  for (int waited_ms = 0; waited_ms < 2000; waited_ms += 10) {
    if (poll_exit()) return;
    sleep_ms(10);
  }
  kill(pid_, SIGKILL);
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
}

}  // namespace panel
