// The board's trace and waveform files on a shared machine and a small
// one: only the user's own files are written, nothing at their path can
// hang the board, every failed write is said once and makes the run's end
// fail, and each file stops at its limit while the run goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/check_row.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"

namespace {

constexpr double kTimeout = 30.0;
constexpr uid_t kNobody = 65534;
constexpr int kLostOutput = 3;

const char* const kVariables[] = {"LGPIO_SIM_TRACE", "LGPIO_SIM_VCD"};

std::string what_of(const std::string& variable) {
  return variable == "LGPIO_SIM_TRACE" ? "trace file " : "waveform file ";
}

std::string file_text(const std::string& path) { return support::read_file(path); }

int lines_with(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The program with only the given board variables, its FIFO's directory
// in dir; with sigxfsz_ignored, a write past RLIMIT_FSIZE fails (EFBIG)
// instead of killing it, as a full disk would make it fail.
support::Launch program(const support::TempDir& dir, support::Settings settings,
                        int64_t file_bytes = support::kFileLimitBytes,
                        bool sigxfsz_ignored = false) {
  settings.emplace_back("TMPDIR", dir.path());
  support::Launch command = support::board_launch(settings, kTimeout);
  if (sigxfsz_ignored) {
    command.argv.insert(command.argv.begin(), {"/bin/sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh"});
  }
  command.limits.file_bytes = file_bytes;
  return command;
}

// Five virtual seconds of a chattering pin: about 600 kB of trace (an
// alert line every 0.5 ms) and more of waveforms.
const char kBusy[] = "clock virtual\nat 0 wiring off\nat 1 chatter p1.0 10000 4\nat 5 end\n";

TEST(OutputFiles, AFailedWriteIsSaidOnceAndTheEndFails) {
  for (const char* variable : kVariables) {
    SCOPED_TRACE(variable);
    const support::TempDir dir("write-fails");
    const std::string path = dir.file("out");
    support::Child child(program(
        dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", kBusy)}, {variable, path}}, 64 << 10, true));
    const support::Outcome outcome = child.wait();
    EXPECT_TRUE(outcome.exited_with(kLostOutput)) << outcome.describe() << child.err();
    EXPECT_EQ(lines_with(child.err(), "lgpio-sim: "), 2) << child.err();  // the banner and it
    EXPECT_EQ(lines_with(child.err(), "lgpio-sim: " + what_of(variable) + path +
                                          ": write failed: File too large\n"),
              1)
        << child.err();
    // The run went on to its end (only `end` exits), the program with it.
    EXPECT_NE(child.out().find("port 1:fe"), std::string::npos) << child.out();
  }
}

// The full disk, as root: a 64 KiB tmpfs.
TEST(OutputFiles, AFullDiskIsSaidOnceAndTheEndFails) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  for (const char* variable : kVariables) {
    support::check_row(variable, [&] {
      const support::TempDir dir("full-disk");
      const std::string small = dir.file("small");
      ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
      if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
      }
      const std::string path = small + "/out";
      support::Child child(
          program(dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", kBusy)}, {variable, path}}));
      const support::Outcome outcome = child.wait();
      umount2(small.c_str(), MNT_DETACH);
      EXPECT_TRUE(outcome.exited_with(kLostOutput)) << outcome.describe() << child.err();
      EXPECT_EQ(lines_with(child.err(), "lgpio-sim: " + what_of(variable) + path +
                                            ": write failed: No space left on device\n"),
                1)
          << child.err();
      EXPECT_NE(child.out().find("port 1:fe"), std::string::npos) << child.out();
    });
  }
}

// At its limit a file says so once and stops on a whole line; the run
// goes on and ends well. The default limit is 64 MiB.
TEST(OutputFiles, EachStopsAtItsLimitAndTheRunGoesOn) {
  for (const char* variable : kVariables) {
    SCOPED_TRACE(variable);
    const support::TempDir dir("limit");
    const std::string path = dir.file("out");
    support::Child child(program(dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", kBusy)},
                                       {variable, path},
                                       {"LGPIO_SIM_FILE_LIMIT", "100000"}}));
    const support::Outcome outcome = child.wait();
    EXPECT_TRUE(outcome.exited_with(0)) << outcome.describe() << child.err();
    EXPECT_EQ(lines_with(child.err(), "lgpio-sim: " + what_of(variable) + path +
                                          ": 100000 bytes, the most it may have "
                                          "(LGPIO_SIM_FILE_LIMIT); no more is written\n"),
              1)
        << child.err();
    EXPECT_NE(child.out().find("port 1:fe"), std::string::npos) << child.out();
    const std::string text = file_text(path);
    EXPECT_LE(text.size(), 100000U);
    EXPECT_GT(text.size(), 90000U);
    EXPECT_EQ(text.back(), '\n');
  }
  // Sixteen chattering pins: about 9 MB of waveforms a virtual second
  // without a limit, so a quarter of a second is past this limit twice
  // over (and runs in seconds under the thread sanitizer); the default
  // limit is shown in-process (OutputFile.StopsAtItsLimitOnAWholeLine).
  const support::TempDir dir("sixteen");
  std::string scenario = "clock virtual\nat 0 wiring off\n";
  for (int port = 0; port < 2; ++port) {
    for (int pin = 0; pin < 8; ++pin) {
      scenario +=
          "at 0 chatter p" + std::to_string(port) + "." + std::to_string(pin) + " 50000000 1\n";
    }
  }
  scenario += "at 0.25 end\n";
  const std::string path = dir.file("run.vcd");
  support::Child child(program(dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", scenario)},
                                     {"LGPIO_SIM_VCD", path},
                                     {"LGPIO_SIM_FILE_LIMIT", "1000000"}}));
  const support::Outcome outcome = child.wait();
  EXPECT_TRUE(outcome.exited_with(0)) << outcome.describe() << child.err();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_LE(st.st_size, 1000000);
  EXPECT_GT(st.st_size, 990000);
  EXPECT_NE(child.err().find(": 1000000 bytes, the most it may have"), std::string::npos)
      << child.err();
}

TEST(OutputFiles, ABadLimitIsRefused) {
  for (const char* limit : {"0", "-1", "64M", "1e6", "1125899906842625"}) {
    const support::TempDir dir("bad-limit");
    support::Child child(program(dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", kBusy)},
                                       {"LGPIO_SIM_TRACE", dir.file("trace")},
                                       {"LGPIO_SIM_FILE_LIMIT", limit}}));
    EXPECT_TRUE(child.wait().exited_with(2)) << limit;
    EXPECT_EQ(child.err(), std::string("lgpio-sim: LGPIO_SIM_FILE_LIMIT: '") + limit +
                               "' is no number of bytes (1..1125899906842624)\n");
    EXPECT_EQ(child.out(), "");
    EXPECT_NE(access(dir.file("trace").c_str(), F_OK), 0) << limit;
  }
}

struct Planted {
  const char* name;
  bool needs_root;
  bool with_reader;  // a FIFO opens for writing only while somebody reads it
  bool opened;       // refused for what it is (else: it cannot be opened)
  // Makes what is at path; gives the end of the line it is refused with.
  std::function<std::string(const std::string& path)> make;
};

const Planted kPlanted[] = {
    {"a FIFO without a reader", false, false, false,
     [](const std::string& path) {
       EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
       return ": No such device or address";
     }},
    {"a file open to all", false, false, true,
     [](const std::string& path) {
       std::ofstream(path) << "kept\n";
       EXPECT_EQ(chmod(path.c_str(), 0666), 0);
       return ": writable by group or others (mode 0666); refused";
     }},
    {"a file the group may write", false, false, true,
     [](const std::string& path) {
       std::ofstream(path) << "kept\n";
       EXPECT_EQ(chmod(path.c_str(), 0620), 0);
       return ": writable by group or others (mode 0620); refused";
     }},
    {"a FIFO as plain mkfifo makes it, with a reader", false, true, true,
     [](const std::string& path) {
       EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
       EXPECT_EQ(chmod(path.c_str(), 0644), 0);
       return ": a FIFO open to group or others (mode 0644); refused";
     }},
    {"a FIFO the group may read, with a reader", false, true, true,
     [](const std::string& path) {
       EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
       EXPECT_EQ(chmod(path.c_str(), 0640), 0);
       return ": a FIFO open to group or others (mode 0640); refused";
     }},
    {"a directory", false, false, false,
     [](const std::string& path) {
       EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
       return ": Is a directory";
     }},
    {"another user's file", true, false, true,
     [](const std::string& path) {
       std::ofstream(path) << "kept\n";
       EXPECT_EQ(chmod(path.c_str(), 0644), 0);
       EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
       return ": owned by uid 65534, not by uid 0 that runs the board; refused";
     }},
    {"another user's FIFO open to all, with a reader", true, true, true,
     [](const std::string& path) {
       EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
       EXPECT_EQ(chmod(path.c_str(), 0666), 0);
       EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
       return ": owned by uid 65534, not by uid 0 that runs the board; refused";
     }},
};

// What another user (or the user's own slip) left at the path is refused
// at once, exit status 2, and left as it was: no hang on a FIFO, no write
// into a file somebody else may read or write.
TEST(OutputFiles, OnlyTheUsersOwnFileIsWritten) {
  for (const char* variable : kVariables) {
    for (const Planted& planted : kPlanted) {
      support::check_row(std::string(variable) + ": " + planted.name, [&] {
        if (planted.needs_root && geteuid() != 0) return;
        const support::TempDir dir("planted");
        const std::string path = dir.file("out");
        const std::string ending = planted.make(path);
        const int reader =
            planted.with_reader ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (planted.with_reader) {
          ASSERT_GE(reader, 0);
        }
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        support::Child child(
            program(dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", "clock virtual\nat 1 end\n")},
                          {variable, path}}));
        const support::Outcome outcome = child.wait();
        if (reader >= 0) close(reader);
        EXPECT_TRUE(outcome.exited_with(2)) << outcome.describe();
        EXPECT_EQ(child.err(), std::string("lgpio-sim: ") + (planted.opened ? "" : "cannot open ") +
                                   what_of(variable) + path + ending + "\n");
        EXPECT_EQ(child.out(), "");
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
      });
    }
  }
}

// The user's own file is emptied and written; its mode stays. The user's
// own private FIFO (a reader following the trace live) and the null
// device are written too.
TEST(OutputFiles, TheUsersOwnFileFifoAndTheNullDeviceAreWritten) {
  const support::TempDir dir("own");
  const std::string path = dir.write("trace", std::string(100000, 'x') + "\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  support::Child child(
      program(dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", "clock virtual\nat 1 end\n")},
                    {"LGPIO_SIM_TRACE", path},
                    {"LGPIO_SIM_VCD", "/dev/null"}}));
  EXPECT_TRUE(child.wait().exited_with(0)) << child.err();
  const std::string text = file_text(path);
  EXPECT_EQ(text.find('x'), std::string::npos);
  const auto lines = support::parse_trace(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().as<support::trace::End>(), nullptr) << lines.back().event;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
}

// A FIFO's reader that goes away mid-run: the next write is EPIPE, said
// once as any failed write, and the run goes on to its end, which fails;
// the board is not killed by SIGPIPE.
TEST(OutputFiles, AFifosReaderThatGoesIsAFailedWrite) {
  for (const char* variable : kVariables) {
    SCOPED_TRACE(variable);
    const support::TempDir dir("reader-goes");
    const std::string path = dir.file("out");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Far more than the pipe holds: the board waits on a full pipe, which
    // the reader's going ends.
    support::Child child(program(dir, {{"LGPIO_SIM_SCENARIO", dir.write("s", kBusy)}, {variable, path}}));
    std::string got;
    char buffer[4096];
    for (int tries = 0; got.size() < 100 && tries < 3000; ++tries) {
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
      if (n <= 0) usleep(10000);
    }
    close(reader);
    ASSERT_GE(got.size(), 100u) << "the board wrote to the FIFO";
    const support::Outcome outcome = child.wait();
    EXPECT_TRUE(outcome.exited_with(kLostOutput)) << outcome.describe() << child.err();
    EXPECT_EQ(lines_with(child.err(), "lgpio-sim: " + what_of(variable) + path +
                                          ": write failed: Broken pipe\n"),
              1)
        << child.err();
    EXPECT_NE(child.out().find("port 1:fe"), std::string::npos) << child.out();
  }
}

}  // namespace
