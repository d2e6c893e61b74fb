// Reports that cannot reach standard output: the loss is said once on
// standard error when a run of lost reports starts, and once when a report
// is written again; nothing lost comes out late.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lgpio_sim.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "src/cat9555.h"
#include "src/lgpio.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/board_trace.h"
#include "tests/unit/program_state.h"

namespace {

// Points standard output's descriptor at a file (or a descriptor of the
// test's) until it goes. It leaves stdout's error flag as the program left
// it: clearing that before each report is the program's job.
class StdoutTo {
 public:
  explicit StdoutTo(const std::string& path) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  explicit StdoutTo(int fd) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(fd, STDOUT_FILENO);
  }
  ~StdoutTo() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;

 private:
  int saved_;
};

std::string text_of(const std::string& path) { return support::read_file(path); }

// Port 1 reads 0xff on the board; a last printed value of 0x05 makes every
// poll a report.
void Report_port1() {
  p1_val = 0x05;
  int_flag.store(1);
  Poll_port1();
}

TEST(Reports, ALostRunIsSaidOnceAndItsEndOnce) {
  const support::TempDir dir("reports");
  program_state::bus_answers("clock virtual\n");
  LG_I2C_Init(0x27);
  {
    // A report that reaches its file first, whatever earlier tests left.
    const StdoutTo settled(dir.file("settled"));
    Report_port1();
  }
  testing::internal::CaptureStderr();
  {
    const StdoutTo full("/dev/full");
    Report_port1();
    Report_port1();
    Report_port1();
  }
  const std::string lost = board_trace::without_board_lines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(lost, "cat9555: cannot write to standard output: No space left on device\n");

  const std::string file = dir.file("out");
  testing::internal::CaptureStderr();
  {
    const StdoutTo again(file);
    Report_port1();
    Report_port1();
  }
  const std::string back = board_trace::without_board_lines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(back, "cat9555: can write to standard output again\n");
  EXPECT_EQ(text_of(file), "port 1:ff\r\nport 1:ff\r\n");
}

// Whether the thread is blocked in poll, by what /proc says it waits in.
bool in_poll(pid_t thread) {
  const std::string wchan = support::read_file("/proc/self/task/" + std::to_string(thread) + "/wchan");
  return wchan.find("poll") != std::string::npos;
}

// A standard output inherited non-blocking, its pipe full when a report is
// due: the program waits for room (at most a tick) instead of losing the
// report to EAGAIN. The reader drains the pipe once the program waits.
TEST(Reports, AFullNonBlockingPipeIsWaitedFor) {
  if (support::read_file("/proc/self/task/" + std::to_string(gettid()) + "/wchan").empty()) {
    GTEST_SKIP() << "no /proc/PID/task/TID/wchan to see the wait in";
  }
  program_state::bus_answers("clock virtual\n");
  LG_I2C_Init(0x27);
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const int reader = pipe_fds[0];
  const int writer = pipe_fds[1];
  ASSERT_GE(fcntl(writer, F_SETPIPE_SZ, 4096), 4096);
  const int size = fcntl(writer, F_GETPIPE_SZ);
  ASSERT_EQ(fcntl(writer, F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(fcntl(reader, F_SETFL, O_NONBLOCK), 0);
  const std::string filler(static_cast<size_t>(size), 'x');
  ASSERT_EQ(write(writer, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  const pid_t reporting = gettid();
  std::string drained;
  std::atomic<bool> looking{false};
  std::thread drain([&] {
    looking = true;
    // The program's wait, or (where it would not wait) the report's loss
    // after a moment. Looked for without a sleep between two looks: the
    // wait is at most a tick, and the pipe must have room within it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!in_poll(reporting) && std::chrono::steady_clock::now() < give_up) sched_yield();
    char buffer[8192];
    for (int tries = 0; tries < 100; ++tries) {
      const ssize_t got = read(reader, buffer, sizeof buffer);
      if (got > 0) drained.append(buffer, static_cast<size_t>(got));
      if (drained.size() > filler.size()) break;
      usleep(10000);
    }
  });
  // The report only once the drain looks: the wait is at most a tick.
  while (!looking) sched_yield();
  testing::internal::CaptureStderr();
  {
    const StdoutTo slow(writer);
    Report_port1();
  }
  drain.join();
  const std::string said = board_trace::without_board_lines(testing::internal::GetCapturedStderr());
  close(reader);
  close(writer);
  EXPECT_EQ(said, "") << "no report was lost";
  ASSERT_GE(drained.size(), filler.size());
  EXPECT_EQ(drained.substr(filler.size()), "port 1:ff\r\n") << "the report, after the filler";
}

}  // namespace
