// The live board: the program runs in real time on the simulated board, and
// commands written to the control FIFO change the board while it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vcd_reader.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Generous: each wait ends as soon as what it waits for comes.
constexpr double kStartTimeout = 20.0;
constexpr double kTimeout = 10.0;

std::string temp_dir() {
  std::string pattern = testing::TempDir() + "live_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  return pattern;
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The program as a child, its standard output and error on pipes.
class Program {
 public:
  explicit Program(const std::vector<std::string>& env) {
    // Everything the child needs is built before fork: the child of a
    // threaded process may only call async-signal-safe functions.
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "LGPIO_SIM_", 10) != 0 &&
          std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) {
        entries.emplace_back(*e);
      }
    }
    entries.insert(entries.end(), env.begin(), env.end());
    std::vector<char*> envp;
    envp.reserve(entries.size() + 1);
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    const std::vector<const char*> emulator{CAT9555_EMULATOR};  // empty natively
    for (const char* word : emulator) argv.push_back(const_cast<char*>(word));
    argv.push_back(const_cast<char*>(CAT9555_PROGRAM));
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  }

  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // Reads both streams until one holds the text or the time is up.
  bool wait_for_out(const std::string& text, double timeout_s) {
    return wait_until([&] { return out_.find(text) != std::string::npos; }, timeout_s);
  }
  bool wait_for_err(const std::string& text, double timeout_s) {
    return wait_until([&] { return err_.find(text) != std::string::npos; }, timeout_s);
  }

  // The wait status once the program has ended, or nullopt if it has not
  // in time. Its pipes close as it exits.
  std::optional<int> wait_for_exit(double timeout_s) {
    wait_until([this] { return out_fd_ < 0 && err_fd_ < 0; }, timeout_s);
    if (out_fd_ >= 0 || err_fd_ >= 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    pid_ = -1;
    return status;
  }

 private:
  template <class Done>
  bool wait_until(Done done, double timeout_s) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      if (out_fd_ < 0 && err_fd_ < 0) return false;
      pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
      if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
      drain(fds[0], out_fd_, out_);
      drain(fds[1], err_fd_, err_);
    }
    return true;
  }

  static void drain(const pollfd& fd, int& owned, std::string& into) {
    if (fd.revents == 0) return;
    char buffer[4096];
    const ssize_t got = read(owned, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      close(owned);
      owned = -1;  // poll skips negative descriptors
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
};

// Non-blocking: the board holds the FIFO open, so the open succeeds at once
// or the FIFO has no reader and the test fails here instead of hanging.
bool write_to(const std::string& fifo, const std::string& text) {
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

TEST(Live, CommandsFromTheFifoDriveTheBoard) {
  const std::string dir = temp_dir();
  const std::string fifo = dir + "/control.fifo";
  const std::string trace = dir + "/trace.txt";
  const std::string vcd = dir + "/live.vcd";
  Program program(
      {"LGPIO_SIM_CONTROL=" + fifo, "LGPIO_SIM_TRACE=" + trace, "LGPIO_SIM_VCD=" + vcd});
  ASSERT_TRUE(program.wait_for_out("cfg_port1:ff \r\n", kStartTimeout)) << program.err();

  // The banner, one line, ends with the FIFO's path.
  const std::vector<std::string> err = lines_of(program.err());
  size_t banner = 0;
  while (banner < err.size() && err[banner].rfind("lgpio-sim: simulated board", 0) != 0) ++banner;
  ASSERT_LT(banner, err.size()) << program.err();
  const std::string ending = "real time; control: write commands to " + fifo;
  ASSERT_GE(err[banner].size(), ending.size()) << err[banner];
  EXPECT_EQ(err[banner].substr(err[banner].size() - ending.size()), ending);

  // Port 0 drives port 1 over the loopback: unplug it, then drive port 1.
  ASSERT_TRUE(write_to(fifo, "wiring off\np1 0xfe\n"));
  ASSERT_TRUE(program.wait_for_out("port 1:fe\r\n", kTimeout)) << program.out();

  ASSERT_TRUE(write_to(fifo, "bogus\n"));
  ASSERT_TRUE(program.wait_for_err("lgpio-sim: control: unknown command 'bogus'\n", kTimeout))
      << program.err();
  ASSERT_TRUE(write_to(fifo, "p1 0xfd\n"));
  ASSERT_TRUE(program.wait_for_out("port 1:fd\r\n", kTimeout)) << program.out();
  // Nothing came between the two: the bad command changed nothing.
  const std::string& out = program.out();
  EXPECT_EQ(out.substr(out.find("port 1:fe\r\n")), "port 1:fe\r\nport 1:fd\r\n");

  // `end` ends the run as in a scenario, and takes the FIFO with it.
  ASSERT_TRUE(write_to(fifo, "end\n"));
  const std::optional<int> status = program.wait_for_exit(kTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_FALSE(exists(fifo));

  // The trace has each good command once, and port 1 took only the levels
  // the commands gave it after the first.
  std::vector<std::string> controls;
  std::vector<std::string> port1_after;
  bool after_fe = false;
  for (const std::string& line : lines_of(file_text(trace))) {
    const std::string event = line.substr(line.find(' ') + 1);
    if (event.rfind("control ", 0) == 0) controls.push_back(event.substr(8));
    if (event == "control p1 0xfe") after_fe = true;
    if (after_fe && event.rfind("P1 ", 0) == 0) port1_after.push_back(event);
  }
  EXPECT_EQ(controls, (std::vector<std::string>{"wiring off", "p1 0xfe", "p1 0xfd", "end"}));
  EXPECT_EQ(port1_after, (std::vector<std::string>{"P1 fe", "P1 fd"}));

  // The waveform file, written as the run went, ends with the same two.
  const VcdFile waves = read_vcd(file_text(vcd));
  EXPECT_TRUE(waves.faults.empty()) << waves.faults.front();
  EXPECT_TRUE(waves.times_increase);
  const std::vector<VcdChange> p1 = waves.bus("p1");
  ASSERT_GE(p1.size(), 2U);
  EXPECT_EQ(p1[p1.size() - 2].value, "11111110");
  EXPECT_EQ(p1.back().value, "11111101");
}

TEST(Live, TheFifoIsNamedAfterTheProcessAndStaleOnesGo) {
  const std::string dir = temp_dir();
  // A FIFO of a process that has gone, as a killed run leaves it.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string stale = dir + "/lgpio-sim-" + std::to_string(gone) + ".fifo";
  ASSERT_EQ(mkfifo(stale.c_str(), 0600), 0);

  Program program({"XDG_RUNTIME_DIR=" + dir});
  const std::string fifo = dir + "/lgpio-sim-" + std::to_string(program.pid()) + ".fifo";
  ASSERT_TRUE(
      program.wait_for_err("; control: write commands to " + fifo + "\n", kStartTimeout))
      << program.err();
  EXPECT_FALSE(exists(stale));
  EXPECT_TRUE(exists(fifo));

  // A killed process cannot remove its FIFO; the next run sweeps it.
  kill(program.pid(), SIGTERM);
  const std::optional<int> status = program.wait_for_exit(kTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  EXPECT_TRUE(exists(fifo));
  unlink(fifo.c_str());
}

}  // namespace
