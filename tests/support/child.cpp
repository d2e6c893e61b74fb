/*
 * Starts a command with posix_spawn, gathers its output through pipes and records in one Outcome
 * how it ended. The waiting calls share read_until, which alternates between reap, to notice an
 * exit, and pump, to empty the pipes. No thread works in the background, so output is collected
 * and the wall-clock and output limits are applied only during such calls. Those two limits kill
 * the process group, while the file size limit is left to the kernel, which sends SIGXFSZ. Once
 * the ending is no longer running, the pid has been given up and must not be signalled again.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace support {

namespace {

// Sets the child's resource limits: prlimit(1) sets them on itself and
// executes the command, as posix_spawn cannot.
constexpr const char* kPrlimit = "/usr/bin/prlimit";

// The steady clock keeps deadlines right when the system's time of day is changed.
double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string format_number(double value) {
  std::string text = std::to_string(value);
  // to_string writes six decimals: 2.500000 becomes 2.5, while 60.000000 stops at the point, 60.,
  // which the next line takes off.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// The error number is a parameter because posix_spawn returns its error, and because closing
// descriptors first could change errno.
[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error("cannot start a child: " + what + ": " + std::strerror(error));
}

// The file actions and attributes of one posix_spawn call, freed when it
// returns.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  // A copy would have the same spawn objects destroyed twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

bool Outcome::hit_a_limit() const {
  return ending == Ending::wall_limit || ending == Ending::output_limit ||
         ending == Ending::file_limit;
}

std::string Outcome::describe() const {
  switch (ending) {
    case Ending::running:
      return "still running";
    case Ending::exited:
      return "exit status " + std::to_string(exit_status);
    case Ending::signalled:
      return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    case Ending::wall_limit:
      return "hit the wall-clock limit of " + format_number(limits.wall_s) + " s";
    case Ending::output_limit:
      return "hit the output limit of " + std::to_string(limits.output_bytes) + " bytes";
    case Ending::file_limit:
      return "hit the file size limit of " + std::to_string(limits.file_bytes) + " bytes (SIGXFSZ)";
  }
  return "?";
}

Child::Child(const Launch& command) : limits_(command.limits) {
  outcome_.limits = limits_;
  if (command.argv.empty()) throw std::runtime_error("cannot start a child: no argv");

  std::vector<std::string> words;
  // With a file size limit of 1000 the command becomes prlimit --fsize=1000 -- argv..., where the
  // -- keeps the command's own words from being read as prlimit's options. prlimit executes the
  // command in its own process, so the pid stays the same. A command that cannot be executed then
  // shows as prlimit's exit status, not as an exception from here.
  if (limits_.file_bytes > 0 || limits_.open_files > 0) {
    words.emplace_back(kPrlimit);
    if (limits_.file_bytes > 0) words.push_back("--fsize=" + std::to_string(limits_.file_bytes));
    if (limits_.open_files > 0) words.push_back("--nofile=" + std::to_string(limits_.open_files));
    words.emplace_back("--");
  }
  words.insert(words.end(), command.argv.begin(), command.argv.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // These pointers lead into the strings of words, so words must not change between here and the
  // spawn.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // A directory of its own for what it makes under TMPDIR (the board's
  // FIFO directory, say), removed when it goes, unless the test names one.
  std::vector<std::string> env = command.env;
  const bool named = std::any_of(env.begin(), env.end(), [](const std::string& entry) {
    return entry.rfind("TMPDIR=", 0) == 0;
  });
  if (!named) {
    tmp_dir_.emplace("child");
    env.push_back("TMPDIR=" + tmp_dir_->path());
  }
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  SpawnSetup setup;
  // The parent's ends are close-on-exec, so that no other child started
  // meanwhile by another thread holds them open.
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) close(fd);
    }
  };
  // Adds the file action for one standard stream. The child reads from target 0 and writes to the
  // others, so it gets the pipe's read end for 0 and the write end otherwise. The duplicate made
  // by dup2 is not close-on-exec, so it survives into the command.
  auto stream = [&](const Stream& s, int target, int(&fds)[2]) {
    switch (s.kind) {
      case Stream::Kind::null:
        posix_spawn_file_actions_addopen(&setup.actions_, target, "/dev/null",
                                         target == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
      case Stream::Kind::file:
        posix_spawn_file_actions_addopen(&setup.actions_, target, s.path.c_str(),
                                         target == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        break;
      case Stream::Kind::pipe:
        if (pipe2(fds, O_CLOEXEC) != 0) {
          const int error = errno;
          close_all();
          fail("pipe", error);
        }
        posix_spawn_file_actions_adddup2(&setup.actions_, target == 0 ? fds[0] : fds[1], target);
        break;
      case Stream::Kind::inherit:
        break;
    }
  };
  stream(command.in, 0, in);
  stream(command.out, 1, out);
  stream(command.err, 2, err);
  // File actions run in the order added, so this has to follow the three streams: closing from 3
  // up any earlier would take away the pipe ends they duplicate.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);

  // Its own process group, so that the destructor also reaches what it
  // started; no signal blocked or ignored, whatever this process does.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec. With SIGXFSZ ignored, a write past the file size
  // limit would merely fail, and the ending file_limit would not be seen.
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGXFSZ, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, s);
  }
  posix_spawnattr_setflags(&setup.attributes_,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 means a new group numbered as the child's pid, which kill_group relies on when it
  // negates pid_.
  posix_spawnattr_setpgroup(&setup.attributes_, 0);
  posix_spawnattr_setsigmask(&setup.attributes_, &none);
  posix_spawnattr_setsigdefault(&setup.attributes_, &defaults);

  start_s_ = now_s();
  const int spawned =
      posix_spawn(&pid_, argv[0], &setup.actions_, &setup.attributes_, argv.data(), envp.data());
  // The child's ends are closed here whether or not the spawn worked. If this process kept a write
  // end open, drain would never read an end of file.
  for (int fd : {in[0], out[1], err[1]}) {
    if (fd >= 0) close(fd);
  }
  in_fd_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  // drain reads until nothing is left, which needs a read that returns EAGAIN instead of blocking.
  // The input end stays blocking.
  for (int fd : {out_fd_, err_fd_}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  if (spawned != 0) {
    pid_ = -1;
    // A constructor that throws gets no destructor call, so the descriptors are closed by hand.
    for (int fd : {in_fd_, out_fd_, err_fd_}) {
      if (fd >= 0) close(fd);
    }
    in_fd_ = out_fd_ = err_fd_ = -1;
    fail(words.front(), spawned);
  }
}

// The kill comes before the blocking reap, which would otherwise wait for the child to finish by
// itself. Reaping also leaves no zombie.
Child::~Child() {
  if (outcome_.ending == Outcome::Ending::running && pid_ > 0) {
    kill_group();
    reap(true);
  }
  for (int fd : {in_fd_, out_fd_, err_fd_}) {
    if (fd >= 0) close(fd);
  }
}

void Child::kill_group() {
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
}

void Child::drain(int& fd, std::string& into) {
  if (fd < 0) return;
  char buffer[65536];
  for (;;) {
    // Both streams share one limit, so room is worked out anew for each read. With a limit of 100
    // and 90 bytes kept, a read of 25 keeps 10 and sets overflowed_; a read of exactly 10 fills
    // the limit without passing it.
    const int64_t room = limits_.output_bytes - static_cast<int64_t>(out_.size() + err_.size());
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // What passes the limit is read, so that the child is not blocked
      // on a full pipe, but not kept.
      into.append(buffer, static_cast<size_t>(std::clamp<int64_t>(room, 0, n)));
      if (n > room) {
        overflowed_ = true;
        return;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Zero means that every writer has closed the pipe. EAGAIN only means that it is empty for
    // now, so the descriptor stays open.
    if (n == 0 || errno != EAGAIN) {
      close(fd);
      fd = -1;  // poll skips negative descriptors
    }
    return;
  }
}

void Child::pump(int timeout_ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) > 0) {
    // Any event counts, not just POLLIN: a closed pipe may report POLLHUP alone, and drain must
    // then read the end and drop the descriptor. With both descriptors gone, poll simply sleeps
    // for the timeout, which paces read_until.
    if (fds[0].revents != 0) drain(out_fd_, out_);
    if (fds[1].revents != 0) drain(err_fd_, err_);
  }
  if (overflowed_ && outcome_.ending == Outcome::Ending::running) {
    end_with(Outcome::Ending::output_limit);
  }
}

// Returns true once the child is gone and its ending recorded, or false if it still runs, which
// only the non-blocking form can report.
bool Child::reap(bool block) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  if (got < 0) {
    outcome_.ending = Outcome::Ending::signalled;  // not ours to reap: gone
    return true;
  }
  if (WIFEXITED(status)) {
    outcome_.ending = Outcome::Ending::exited;
    outcome_.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome_.signal = WTERMSIG(status);
    outcome_.ending = outcome_.signal == SIGXFSZ && limits_.file_bytes > 0
                          ? Outcome::Ending::file_limit
                          : Outcome::Ending::signalled;
  }
  // What it wrote before it ended; a process it left behind may hold the
  // pipes open, so no waiting for their end.
  drain(out_fd_, out_);
  drain(err_fd_, err_);
  // Output found too long in this last drain outranks the exit: a child that wrote too much and
  // exited with 0 is an output_limit.
  if (overflowed_) outcome_.ending = Outcome::Ending::output_limit;
  return true;
}

void Child::end_with(Outcome::Ending ending) {
  kill_group();
  reap(true);
  // Set after reap, which would otherwise overwrite it with the SIGKILL just sent.
  outcome_.ending = ending;
}

bool Child::read_until(const std::function<bool()>& done, double timeout_s) {
  // The earlier deadline wins: a 5 s timeout asked for 58 s into a 60 s limit leaves 2 s.
  const double deadline = std::min(now_s() + timeout_s, start_s_ + limits_.wall_s);
  int interval_ms = 1;
  while (!done()) {
    if (outcome_.ending != Outcome::Ending::running) return false;
    // The final drain in reap may have brought the awaited text, so done is asked once more.
    if (reap(false)) return done();
    const double left = deadline - now_s();
    if (left <= 0) {
      // Running out of the caller's timeout leaves the child running; only the wall-clock limit
      // ends it.
      if (now_s() >= start_s_ + limits_.wall_s) end_with(Outcome::Ending::wall_limit);
      return false;
    }
    // The added 1 ms keeps a remainder below a millisecond from becoming a zero timeout and a busy
    // loop. The pauses grow 1, 2, 4, 8, then stay at 10 ms.
    pump(std::min(interval_ms, static_cast<int>(left * 1000) + 1));
    interval_ms = std::min(interval_ms * 2, 10);
  }
  return true;
}

bool Child::wait_for_out(const std::string& text, double timeout_s) {
  // Searches everything kept since the start, so text that came before this call matches at once.
  return read_until([&] { return out_.find(text) != std::string::npos; }, timeout_s);
}

bool Child::wait_for_err(const std::string& text, double timeout_s) {
  return read_until([&] { return err_.find(text) != std::string::npos; }, timeout_s);
}

bool Child::write_in(const std::string& text) {
  size_t done = 0;
  // A pipe may take only part of the text, so the rest is offered again from done.
  while (in_fd_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(in_fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return in_fd_ >= 0;
}

void Child::close_in() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

void Child::signal(int signal_number) {
  if (outcome_.ending == Outcome::Ending::running) kill(pid_, signal_number);
}

Outcome Child::wait() {
  // The condition is never met, so this returns only when the child has ended or hit a limit.
  // Called again later, it gives the stored outcome at once.
  read_until([] { return false; }, limits_.wall_s);
  return outcome_;
}

Outcome Child::stop(int signal_number) {
  // A child that ignores the signal is still ended by the wall-clock limit inside wait.
  signal(signal_number);
  return wait();
}

}  // namespace support
