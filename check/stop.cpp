/*
 * Collects the stopping signals synchronously instead of through a handler, so that none cuts into
 * a step. Stop_hold has to run first, since the other calls rely on the signals staying blocked
 * and pending. Stop_take consumes one signal a call, while Stop_pending leaves it for a later
 * Stop_take.
 */
#include "check/stop.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

sigset_t Stopping_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void Stop_hold() {
  const sigset_t set = Stopping_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int Stop_take() {
  const sigset_t set = Stopping_signals();
  const timespec now = {0, 0};
  for (;;) {
    // The zero timeout makes this a poll: with nothing pending it fails at once with EAGAIN, which
    // ends the loop with 0.
    const int signal = sigtimedwait(&set, nullptr, &now);
    if (signal > 0) return signal;
    if (errno != EINTR) return 0;
  }
}

bool Stop_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
         sigismember(&pending, SIGHUP) == 1;
}

const char* Stop_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "SIGHUP";
  }
}
