// Reports that cannot reach standard output: the loss is said once on
// standard error when a run of lost reports starts, and once when a report
// is written again; nothing lost comes out late.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lgpio_sim.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "src/cat9555.h"
#include "src/lgpio.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/board_trace.h"

namespace {

// Points standard output's descriptor at a file until it goes.
class StdoutTo {
 public:
  explicit StdoutTo(const std::string& path) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~StdoutTo() {
    std::fflush(stdout);
    std::clearerr(stdout);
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
  lgpio_sim::reset({.scenario = "clock virtual\n"});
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

}  // namespace
