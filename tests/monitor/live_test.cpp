// The live board: the program runs in real time on the simulated board, and
// commands written to the control FIFO change the board while it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/vcd_reader.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"

namespace {

// Generous: each wait ends as soon as what it waits for comes.
constexpr double kStartTimeout = 20.0;
constexpr double kTimeout = 10.0;

std::string file_text(const std::string& path) { return support::read_file(path); }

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

// The program in real time, its standard output and error on pipes, with
// none of the board's variables of this process but those given.
support::Launch live_program(const support::Settings& settings) {
  return support::board_launch(settings, 60);
}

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
  const support::TempDir dir("live");
  const std::string fifo = dir.file("control.fifo");
  const std::string trace = dir.file("trace.txt");
  const std::string vcd = dir.file("live.vcd");
  support::Child program(live_program(
      {{"LGPIO_SIM_CONTROL", fifo}, {"LGPIO_SIM_TRACE", trace}, {"LGPIO_SIM_VCD", vcd}}));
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
  const support::Outcome outcome = program.wait();
  EXPECT_TRUE(outcome.exited_with(0)) << outcome.describe();
  EXPECT_FALSE(exists(fifo));

  // The trace has each good command once, and port 1 took only the levels
  // the commands gave it after the first.
  std::vector<std::string> controls;
  std::vector<std::string> port1_after;
  bool after_fe = false;
  for (const support::TraceLine& line : support::parse_trace(file_text(trace))) {
    if (const auto* control = line.as<support::trace::Control>()) {
      controls.push_back(control->command);
    }
    if (line.event == "control p1 0xfe") after_fe = true;
    const auto* levels = line.as<support::trace::PortLevels>();
    if (after_fe && levels != nullptr && levels->port == 1) port1_after.push_back(line.event);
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
  const support::TempDir dir("live");
  // A FIFO of a process that has gone, as a killed run leaves it.
  pid_t gone = 0;
  {
    support::Launch command;
    command.argv = {"/bin/true"};
    support::Child child(command);
    gone = child.pid();
    ASSERT_TRUE(child.wait().exited_with(0));
  }
  const std::string stale = dir.file("lgpio-sim-" + std::to_string(gone) + ".fifo");
  ASSERT_EQ(mkfifo(stale.c_str(), 0600), 0);

  support::Child program(live_program({{"XDG_RUNTIME_DIR", dir.path()}}));
  const std::string fifo = dir.file("lgpio-sim-" + std::to_string(program.pid()) + ".fifo");
  ASSERT_TRUE(program.wait_for_err("; control: write commands to " + fifo + "\n", kStartTimeout))
      << program.err();
  EXPECT_FALSE(exists(stale));
  EXPECT_TRUE(exists(fifo));

  // A killed process cannot remove its FIFO; the next run sweeps it.
  const support::Outcome outcome = program.stop(SIGTERM);
  EXPECT_EQ(outcome.ending, support::Outcome::Ending::signalled) << outcome.describe();
  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_TRUE(exists(fifo));
  unlink(fifo.c_str());
}

}  // namespace
