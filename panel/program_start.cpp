#include "panel/program_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace panel {

int start_program(int argc, char** argv) {
  // argv: panel --start-program-for PID PROGRAM [ARGUMENT...]
  if (argc < 4) return 127;
  const pid_t panel = static_cast<pid_t>(std::atol(argv[2]));
  int error = ESRCH;  // the panel went before the signal was set
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && getppid() == panel &&
      fcntl(kStartStatusFd, F_SETFD, FD_CLOEXEC) == 0) {
    execvp(argv[3], argv + 3);
    error = errno;
  } else if (getppid() == panel) {
    error = errno;  // prctl or fcntl said why
  }
  [[maybe_unused]] const ssize_t said = write(kStartStatusFd, &error, sizeof error);
  return 127;
}

}  // namespace panel
