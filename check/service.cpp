/*
 * Learns the state of the service from systemctl's exit status alone, with its input and output
 * tied to /dev/null. Service_query looks for an executable systemctl, spawns it and hands the
 * child to Wait_bounded, which polls for its end. No binary, a failed spawn, a timeout and a death
 * by signal all come out as service_unknown, so a caller can tell "not running" from "no answer".
 */
#include "check/service.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "check/host.h"

extern char** environ;

namespace {

// Where Debian and Raspberry Pi OS install it (merged /usr, and not).
constexpr const char* kSystemctl[] = {"/usr/bin/systemctl", "/bin/systemctl"};
constexpr int kWaitMs = 2000;
constexpr long kPollNs = 10L * 1000 * 1000;

// The child's exit status, or -1 when it did not end in time (killed).
int Wait_bounded(pid_t child) {
  // The step of 10 is kPollNs in milliseconds, and the two must change together: 0 to 2000 makes
  // 201 polls, a little over two seconds of pauses.
  for (int waited = 0; waited <= kWaitMs; waited += 10) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    const timespec pause = {0, kPollNs};
    nanosleep(&pause, nullptr);
  }
  kill(child, SIGKILL);
  // The killed child still has to be reaped or it stays a zombie. SIGKILL cannot be caught, so a
  // blocking wait is enough here, begun again when a signal interrupts it.
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

}  // namespace

Service_state Service_query() {
  char path[512] = "";
  bool found = false;
  for (const char* candidate : kSystemctl) {
    if (Host_path(candidate, path, sizeof path) && access(path, X_OK) == 0) {
      found = true;
      break;
    }
  }
  if (!found) return service_unknown;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The check holds its stopping signals blocked; systemctl gets them as
  // any program does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char arg0[] = "systemctl";
  char arg1[] = "is-active";
  char arg2[] = "--quiet";
  char arg3[] = "cat9555";
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, path, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly; child holds no process to wait for in that
  // case.
  if (spawned != 0) return service_unknown;
  const int status = Wait_bounded(child);
  if (status < 0) return service_unknown;
  return status == 0 ? service_active : service_inactive;
}
