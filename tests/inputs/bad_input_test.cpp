// Every bad input to the board gets one clear line on standard error and
// changes nothing: a scenario that does not parse, a scenario path that is
// no regular file or too large, a control FIFO the board may not take
// over; and standard streams closed by the caller cannot become the
// board's files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/check_row.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"

namespace {

using namespace std::string_literals;

constexpr double kTimeout = 30.0;

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string file_text(const std::string& path) { return support::read_file(path); }

// How many `end` lines the trace's text holds.
int ends_in(const std::string& trace) {
  int ends = 0;
  for (const support::TraceLine& line : support::parse_trace(trace)) {
    ends += line.as<support::trace::End>() != nullptr;
  }
  return ends;
}

// The program with only the given board variables, its temporary files
// (the private FIFO's directory among them) in dir.
support::Launch program(const support::TempDir& dir, support::Settings settings) {
  bool tmpdir = false;
  for (const auto& [name, value] : settings) tmpdir = tmpdir || name == "TMPDIR";
  if (!tmpdir) settings.emplace_back("TMPDIR", dir.path());
  return support::board_launch(settings, kTimeout);
}

struct BadInput {
  const char* name;
  // Makes the input in dir; gives the board's variables and the line
  // expected on standard error.
  std::function<std::pair<support::Settings, std::string>(const support::TempDir& dir)> make;
};

std::pair<support::Settings, std::string> scenario(const support::TempDir& dir,
                                                   const std::string& text,
                                                   const std::string& error) {
  const std::string path = dir.write("bad.scenario", text);
  return {{{"LGPIO_SIM_SCENARIO", path}}, path + error};
}

std::pair<support::Settings, std::string> control(const std::string& path,
                                                  const std::string& error) {
  return {{{"LGPIO_SIM_CONTROL", path}}, "lgpio-sim: control: " + path + error};
}

std::string fifo(const support::TempDir& dir, const std::string& name, mode_t mode) {
  std::string path = dir.file(name);
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return path;
}

const BadInput kBadInputs[] = {
    {"a vertical tab before a sign",
     [](const auto& dir) {
       return scenario(dir, "at \v-5 p1 0xfe\n", ":1: column 4: '\\x0b' is not printable ASCII");
     }},
    {"a form feed before a sign",
     [](const auto& dir) {
       return scenario(dir, "clock virtual\nat \f-1e300 p1 0\n",
                       ":2: column 4: '\\x0c' is not printable ASCII");
     }},
    {"a hex float as a time",
     [](const auto& dir) {
       return scenario(dir, "at 0x1p-4 p1 0\n", ":1: time is not a number of seconds: '0x1p-4'");
     }},
    {"a NUL in a word",
     [](const auto& dir) {
       return scenario(dir, "at 1 p1 0x\0ff\n"s, ":1: column 11: '\\x00' is not printable ASCII");
     }},
    {"terminal escapes",
     [](const auto& dir) {
       return scenario(dir, "at 0.05 unknown\033[2J\033]0;pwned\007\n",
                       ":1: column 16: '\\x1b' is not printable ASCII");
     }},
    {"a register the expander does not have",
     [](const auto& dir) {
       return scenario(dir, "at 1 during-read 0x99 p1 0\n",
                       ":1: register out of range: '0x99' (0..7)");
     }},
    {"a directory as the scenario",
     [](const support::TempDir& dir) {
       return std::pair<support::Settings, std::string>{
           {{"LGPIO_SIM_SCENARIO", dir.path()}}, dir.path() + ": a directory, not a regular file"};
     }},
    {"a device as the scenario",
     [](const support::TempDir&) {
       return std::pair<support::Settings, std::string>{
           {{"LGPIO_SIM_SCENARIO", "/dev/zero"}},
           "/dev/zero: a character device, not a regular file"};
     }},
    {"a FIFO without a writer as the scenario",
     [](const support::TempDir& dir) {
       const std::string path = fifo(dir, "scenario.fifo", 0600);
       return std::pair<support::Settings, std::string>{{{"LGPIO_SIM_SCENARIO", path}},
                                                        path + ": a FIFO, not a regular file"};
     }},
    {"a scenario over 16 MiB",
     [](const support::TempDir& dir) {
       const std::string path = dir.write("large.scenario", "clock virtual\n");
       EXPECT_EQ(truncate(path.c_str(), (16 << 20) + 1), 0);  // sparse: no disk taken
       return std::pair<support::Settings, std::string>{
           {{"LGPIO_SIM_SCENARIO", path}},
           path + ": 16777217 bytes, more than the 16777216 a scenario may have"};
     }},
    {"no scenario file",
     [](const support::TempDir& dir) {
       return std::pair<support::Settings, std::string>{
           {{"LGPIO_SIM_SCENARIO", dir.file("none")}},
           dir.file("none") + ": cannot read: No such file or directory"};
     }},
    {"a control FIFO open to all",
     [](const auto& dir) {
       return control(fifo(dir, "open.fifo", 0666),
                      ": open to group or others (mode 0666); refused");
     }},
    {"a link as the control FIFO",
     [](const support::TempDir& dir) {
       const std::string link = dir.file("link.fifo");
       EXPECT_EQ(symlink(fifo(dir, "private.fifo", 0600).c_str(), link.c_str()), 0);
       return control(link, ": a symbolic link, not a FIFO; refused");
     }},
    {"a file as the control FIFO",
     [](const support::TempDir& dir) {
       return control(dir.write("commands", "end\n"), ": a regular file, not a FIFO; refused");
     }},
};

// Each is refused at the board's first call: its line on standard error,
// exit status 2, and nothing ran: no output, no trace, what was there
// still there.
TEST(BadInput, EachIsRefusedWithItsLineBeforeAnythingRuns) {
  for (const BadInput& input : kBadInputs) {
    const support::TempDir dir("bad-input");
    auto [settings, line] = input.make(dir);
    const std::string trace = dir.file("trace");
    settings.emplace_back("LGPIO_SIM_TRACE", trace);
    std::vector<std::pair<std::string, struct stat>> before;
    for (const auto& [name, value] : settings) {
      struct stat st {};
      if (lstat(value.c_str(), &st) == 0) before.emplace_back(value, st);
    }
    support::Child child(program(dir, settings));
    const support::Outcome outcome = child.wait();
    EXPECT_TRUE(outcome.exited_with(2)) << input.name << ": " << outcome.describe();
    EXPECT_EQ(child.err(), line + "\n") << input.name;
    EXPECT_EQ(child.out(), "") << input.name;
    EXPECT_FALSE(exists(trace)) << input.name;
    for (const auto& [path, st] : before) {
      struct stat now {};
      EXPECT_EQ(lstat(path.c_str(), &now), 0) << input.name << ": " << path;
      EXPECT_EQ(now.st_ino, st.st_ino) << input.name << ": " << path;
      EXPECT_EQ(now.st_mode, st.st_mode) << input.name << ": " << path;
      EXPECT_EQ(now.st_size, st.st_size) << input.name << ": " << path;
    }
  }
}

// The scenario's path swapped between a regular file and a FIFO while
// the board starts, again and again: the board never opens the FIFO (an
// open of it would let a waiting writer through, and opening a device may
// do things). inotify sees every open of the FIFO.
TEST(BadInput, AScenarioSwappedForAFifoIsNeverOpened) {
  const support::TempDir dir("swapped");
  const std::string path = dir.file("scenario");
  const std::string regular = dir.write("regular", "clock virtual\nat 0 end\n");
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  std::atomic<bool> stop{false};
  // The path and another name hold the regular file and the FIFO, and
  // trade them, one system call a swap.
  const std::string other = dir.file("other");
  ASSERT_EQ(link(regular.c_str(), path.c_str()), 0);
  ASSERT_EQ(link(fifo.c_str(), other.c_str()), 0);
  std::atomic<bool> swapping{true};
  std::thread swapper([&] {
    while (!stop) {
      if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) {
        swapping = false;
        return;
      }
    }
  });
  int ran = 0;
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    support::Child child(program(dir, {{"LGPIO_SIM_SCENARIO", path}}));
    const support::Outcome outcome = child.wait();
    ran += outcome.exited_with(0) ? 1 : 0;
    refused += outcome.exited_with(2) ? 1 : 0;
  }
  stop = true;
  swapper.join();
  EXPECT_TRUE(swapping) << "no renameat2 here";
  EXPECT_EQ(ran + refused, 200);
  char events[4096];
  const ssize_t got = read(watch, events, sizeof events);
  close(watch);
  EXPECT_LT(got, 0) << "the FIFO was opened (" << ran << " runs, " << refused << " refused)";
}

// `cat9555 >&-`: the program's standard output closed. The board puts
// /dev/null there before it opens anything, so neither its trace nor its
// FIFO becomes the program's output.
support::Launch with_stdout_closed(support::Launch command) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" >&-", "sh"};
  argv.insert(argv.end(), command.argv.begin(), command.argv.end());
  command.argv = argv;
  return command;
}

TEST(BadInput, AClosedStandardOutputIsNoFileOfTheBoard) {
  if (support::emulated()) GTEST_SKIP() << "the emulator opens files of its own before the program";
  {
    // Virtual time: the trace is the first file the board opens.
    const support::TempDir dir("closed-stdout");
    const std::string trace = dir.file("trace");
    support::Child child(with_stdout_closed(
        program(dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", "clock virtual\nat 3.5 end\n")},
                      {"LGPIO_SIM_TRACE", trace}})));
    const support::Outcome outcome = child.wait();
    EXPECT_TRUE(outcome.exited_with(0)) << outcome.describe() << child.err();
    const std::string text = file_text(trace);
    EXPECT_EQ(ends_in(text), 1) << text.substr(0, 200);
    for (const char* printed : {"open pi", "cfg_port", "port 1:"}) {
      EXPECT_EQ(text.find(printed), std::string::npos) << printed;
    }
  }
  {
    // Real time: the control FIFO's directory and the FIFO, then the trace.
    const support::TempDir dir("closed-stdout");
    const std::string trace = dir.file("trace");
    support::Child child(
        with_stdout_closed(program(dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", "at 1.5 end\n")},
                                         {"LGPIO_SIM_CONTROL", dir.file("control.fifo")},
                                         {"LGPIO_SIM_TRACE", trace}})));
    ASSERT_TRUE(child.wait_for_err("; control: write commands to ", kTimeout)) << child.err();
    char target[256] = {};
    const std::string fd1 = "/proc/" + std::to_string(child.pid()) + "/fd/1";
    ASSERT_GT(readlink(fd1.c_str(), target, sizeof target - 1), 0) << fd1;
    EXPECT_STREQ(target, "/dev/null");
    const support::Outcome outcome = child.wait();
    EXPECT_TRUE(outcome.exited_with(0)) << outcome.describe() << child.err();
    // Its own lines never came back through the FIFO as commands.
    EXPECT_EQ(child.err().find("lgpio-sim: control: "), std::string::npos) << child.err();
    for (const support::TraceLine& line : support::parse_trace(file_text(trace))) {
      EXPECT_EQ(line.as<support::trace::Control>(), nullptr) << line.event;
    }
  }
}

// Without a place for its own FIFO the board says why on its banner line
// and runs on.
TEST(BadInput, WithoutAPlaceForItsFifoTheBoardSaysSoAndRuns) {
  const support::TempDir dir("no-place");
  support::Child child(program(
      dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", "at 0.5 end\n")}, {"TMPDIR", dir.file("none")}}));
  const support::Outcome outcome = child.wait();
  EXPECT_TRUE(outcome.exited_with(0)) << outcome.describe();
  EXPECT_EQ(child.err().rfind("lgpio-sim: simulated board, not the hardware: ", 0), 0U)
      << child.err();
  EXPECT_NE(child.err().find("real time; control: " + dir.file("none") +
                             ": cannot open the temporary directory: No such file or directory; "
                             "the board runs without it\n"),
            std::string::npos)
      << child.err();
}

int lines_with(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A chatter at the board's fastest rate floods nothing in virtual time:
// over the loopback cable neither port's level lines are traced while it
// runs, and the waveform file gets a bounded number of its toggles.
TEST(BadInput, AFastChatterFloodsNeitherTraceNorWaveforms) {
  const support::TempDir dir("flood");
  const std::string vcd = dir.file("run.vcd");
  support::Options options;
  options.scenario = "clock virtual\nat 1 chatter p1.0 50000000 0.5\nat 2 end\n";
  options.env = {{"LGPIO_SIM_VCD", vcd}};
  const support::Run run = support::run(options);
  ASSERT_EQ(run.exit_status, 0) << run.ending() << run.err;
  int levels_during = 0;
  bool chattering = false;
  for (const auto& line : run.trace) {
    if (line.event == "scenario chatter p1.0 50000000 0.5") chattering = true;
    if (line.as<support::trace::ChatterEnd>() != nullptr) chattering = false;
    if (chattering && line.as<support::trace::PortLevels>() != nullptr) ++levels_during;
  }
  EXPECT_EQ(levels_during, 0);
  EXPECT_EQ(run.count("chatter end p1.0 toggles 50000000"), 1);
  struct stat st {};
  ASSERT_EQ(stat(vcd.c_str(), &st), 0);
  // 0.5 s of board time: at most 64 toggles a 0.5 ms pass, about 1 MB.
  EXPECT_LT(st.st_size, 2 << 20);
}

// A during-read for a register the program never reads waits for ever: at
// most 16 may wait, and each one more is refused, from a scenario as from
// the FIFO, with its line, and is not applied.
TEST(BadInput, DuringReadsThatWaitAreBounded) {
  std::string text = "clock virtual\n";
  for (int i = 0; i < 20; ++i) text += "at 0.5 during-read 7 p1 0\n";
  support::Options options;
  options.scenario = text + "at 1 end\n";
  const support::Run run = support::run(options);
  EXPECT_EQ(run.exit_status, 0) << run.ending() << run.err;
  EXPECT_EQ(run.count("scenario during-read 7 p1 0"), 16);
  EXPECT_EQ(lines_with(run.err,
                       "lgpio-sim: scenario: at 0.500000 'during-read 7 p1 0' refused: 16 "
                       "during-read changes wait for a read already\n"),
            4)
      << run.err;
}

// Refusals of one kind without end: the first 10 said in full, then one
// line at each power of ten of their count, from a scenario as from the
// FIFO (a bad command there), so that standard error stays small.
TEST(BadInput, RefusalsOfOneKindAreSaidABoundedNumberOfTimes) {
  const std::string refused =
      "'during-read 7 p1 0' refused: 16 during-read changes wait for a read already\n";
  std::string text = "clock virtual\n";
  for (int i = 0; i < 16 + 2000; ++i) text += "at 0.5 during-read 7 p1 0\n";
  support::Options options;
  options.scenario = text + "at 1 end\n";
  const support::Run run = support::run(options);
  EXPECT_EQ(run.exit_status, 0) << run.ending();
  EXPECT_EQ(lines_with(run.err, "lgpio-sim: scenario: at 0.500000 " + refused), 10);
  for (const char* count : {"100", "1000"}) {
    EXPECT_EQ(lines_with(run.err, std::string("lgpio-sim: scenario: ") + count +
                                      " of these so far, only the first 10 said; the last: at "
                                      "0.500000 " + refused),
              1)
        << count;
  }
  EXPECT_EQ(lines_with(run.err, "\n"), 1 + 10 + 2) << "the banner and the refusals";

  const support::TempDir dir("fifo-repeats");
  const std::string fifo = dir.file("control.fifo");
  support::Child child(program(dir, {{"LGPIO_SIM_CONTROL", fifo}}));
  ASSERT_TRUE(child.wait_for_out("cfg_port1:ff \r\n", kTimeout)) << child.err();
  std::string commands;
  for (int i = 0; i < 150; ++i) commands += "bogus\n";
  commands += "p1 0x5b\n";
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
  close(fd);
  ASSERT_TRUE(child.wait_for_out("port 1:5b\r\n", kTimeout)) << child.err();
  // Standard error comes on its own pipe: the count's line is there by now,
  // the last one the bad commands make.
  ASSERT_TRUE(child.wait_for_err("the last: unknown command 'bogus'\n", kTimeout)) << child.err();
  EXPECT_EQ(lines_with(child.err(), "lgpio-sim: control: unknown command 'bogus'\n"), 10)
      << "10 in full\n"
      << child.err();
  EXPECT_EQ(lines_with(child.err(), "lgpio-sim: control: 100 of these so far, only the first 10 "
                                    "said; the last: unknown command 'bogus'\n"),
            1)
      << child.err();
}

// Through the FIFO: the refusals, and a line with terminal escapes, each
// get their line, escaped, and nothing of them reaches the board.
TEST(BadInput, TheFifosRefusalsAreEscapedAndChangeNothing) {
  const support::TempDir dir("fifo-refusals");
  const std::string fifo = dir.file("control.fifo");
  const std::string trace = dir.file("trace");
  support::Child child(program(dir, {{"LGPIO_SIM_CONTROL", fifo}, {"LGPIO_SIM_TRACE", trace}}));
  ASSERT_TRUE(child.wait_for_out("cfg_port1:ff \r\n", kTimeout)) << child.err();
  std::string commands = "wiring off\n";
  for (int i = 0; i < 20; ++i) commands += "during-read 7 p1 0\n";
  commands += "p1 0x5a\033]0;pwned\007\nunknown\033[2J\np1 0x5b\n";
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
  close(fd);
  ASSERT_TRUE(child.wait_for_out("port 1:5b\r\n", kTimeout)) << child.out() << child.err();
  const std::string& err = child.err();
  EXPECT_EQ(lines_with(err,
                       "lgpio-sim: control: 'during-read 7 p1 0' refused: 16 during-read "
                       "changes wait for a read already\n"),
            4)
      << err;
  EXPECT_NE(err.find("lgpio-sim: control: column 8: '\\x1b' is not printable ASCII\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("lgpio-sim: control: column 8: '\\x1b' is not printable ASCII\n",
                     err.find("not printable") + 1),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find('\033'), std::string::npos);
  // Port 1 went from the loopback's level to 0x5b alone: 0x5a never came.
  EXPECT_EQ(child.out().find("port 1:5a"), std::string::npos) << child.out();
  const std::string traced = file_text(trace);
  int during_reads = 0;
  for (const support::TraceLine& line : support::parse_trace(traced)) {
    const auto* control = line.as<support::trace::Control>();
    during_reads += control != nullptr && control->command == "during-read 7 p1 0";
  }
  EXPECT_EQ(during_reads, 16);
  EXPECT_EQ(traced.find("5a"), std::string::npos);
}

}  // namespace

// The trace and the waveforms are the user's alone: made with mode 0600,
// and a symbolic link planted at their path is refused, not followed.
TEST(BadInput, OutputFilesArePrivateAndNoLinkIsFollowed) {
  for (const char* variable : {"LGPIO_SIM_TRACE", "LGPIO_SIM_VCD"}) {
    support::check_row(variable, [&] {
      const support::TempDir dir("output-files");
      const std::string scenario = dir.write("s", "clock virtual\nat 0.1 end\n");
      {
        const std::string path = dir.file("made");
        support::Child child(program(dir, {{"LGPIO_SIM_SCENARIO", scenario}, {variable, path}}));
        EXPECT_TRUE(child.wait().exited_with(0)) << child.err();
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600U);
      }
      {
        const std::string victim = dir.write("victim", "kept\n");
        const std::string link = dir.file("link");
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        support::Child child(program(dir, {{"LGPIO_SIM_SCENARIO", scenario}, {variable, link}}));
        EXPECT_TRUE(child.wait().exited_with(2)) << child.err();
        const std::string what =
            std::string(variable) == "LGPIO_SIM_TRACE" ? "trace file " : "waveform file ";
        EXPECT_EQ(child.err(), "lgpio-sim: cannot open " + what + link +
                                   ": Too many levels of symbolic links\n");
        EXPECT_EQ(child.out(), "");
        EXPECT_EQ(file_text(victim), "kept\n");
      }
    });
  }
}
