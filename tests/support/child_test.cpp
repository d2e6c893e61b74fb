// The runner: what a child gets (argv, exactly the environment given, its
// streams, no descriptor of ours), how it ends, and each limit stopping a
// child that runs away, as one outcome that names it.
#include "tests/support/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace {

using support::Child;
using support::Launch;
using support::Outcome;
using support::Stream;
using Ending = support::Outcome::Ending;

Launch shell(const std::string& script) {
  Launch command;
  command.argv = {"/bin/sh", "-c", script};
  command.env = {"PATH=/usr/bin:/bin"};
  return command;
}

off_t size_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(Child, StreamsAndStatus) {
  Child child(shell("echo out; echo err >&2; exit 3"));
  const Outcome outcome = child.wait();
  EXPECT_TRUE(outcome.exited_with(3)) << outcome.describe();
  EXPECT_EQ(outcome.describe(), "exit status 3");
  EXPECT_EQ(child.out(), "out\n");
  EXPECT_EQ(child.err(), "err\n");
}

TEST(Child, ArgvAndExactlyTheEnvironmentGiven) {
  Launch command;
  command.argv = {"/usr/bin/env", "SECOND=with space"};
  command.env = {"ONLY=this", "EMPTY=", "TMPDIR=/named"};
  Child child(command);
  EXPECT_TRUE(child.wait().exited_with(0));
  EXPECT_EQ(child.out(), "ONLY=this\nEMPTY=\nTMPDIR=/named\nSECOND=with space\n");
}

// Without a TMPDIR of the test's, a child gets a fresh one of its own,
// private to the user, gone with what the child left in it when the child
// goes, a killed one included.
TEST(Child, ATmpdirOfItsOwnRemovedWithIt) {
  std::string tmpdir;
  {
    Child child(shell("echo $TMPDIR; touch $TMPDIR/left; mkdir $TMPDIR/dir; echo made; sleep 60"));
    ASSERT_TRUE(child.wait_for_out("made\n", 20)) << child.err();
    tmpdir = child.out().substr(0, child.out().find('\n'));
    struct stat st {};
    ASSERT_EQ(stat(tmpdir.c_str(), &st), 0) << tmpdir;
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(access((tmpdir + "/left").c_str(), F_OK), 0);
  }
  struct stat st {};
  EXPECT_NE(lstat(tmpdir.c_str(), &st), 0) << tmpdir;
}

// A child of environment_with's gets neither this process's TMPDIR nor its
// XDG_RUNTIME_DIR: shared by every child, they would outlast it.
TEST(Environment, DropsThisProcesssPlacesForFiles) {
  const support::TempDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  Launch command;
  command.argv = {"/usr/bin/env"};
  command.env = support::environment_with({});
  Child child(command);
  unsetenv("TMPDIR");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(child.wait().exited_with(0));
  EXPECT_EQ(child.out().find("XDG_RUNTIME_DIR="), std::string::npos) << child.out();
  EXPECT_EQ(child.out().find("TMPDIR=" + dir.path() + "\n"), std::string::npos) << child.out();
  EXPECT_NE(child.out().find("TMPDIR=" + dir.path() + "/child-"), std::string::npos) << child.out();
}

TEST(Child, StandardInputFromAPipeAndOutputToAFile) {
  const support::TempDir dir;
  Launch command;
  command.argv = {"/bin/cat"};
  command.in = Stream::pipe();
  command.out = Stream::file(dir.file("out"));
  Child child(command);
  ASSERT_TRUE(child.write_in("line one\nline two\n"));
  child.close_in();
  EXPECT_TRUE(child.wait().exited_with(0));
  std::ifstream file(dir.file("out"));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "line one\nline two\n");
  EXPECT_EQ(child.out(), "");
}

TEST(Child, KeepsNoDescriptorOfOursOpen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // not close-on-exec, as another library might leave one
  Child child(shell("for fd in " + std::to_string(fds[0]) + " " + std::to_string(fds[1]) +
                    "; do test -e /dev/fd/$fd && echo open $fd; done; echo checked"));
  EXPECT_TRUE(child.wait().exited_with(0));
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(child.out(), "checked\n");
}

TEST(Child, SignalsAndTheirNames) {
  Child child(shell("echo ready; exec sleep 30"));
  ASSERT_TRUE(child.wait_for_out("ready\n", 10));
  const Outcome outcome = child.stop(SIGTERM);
  EXPECT_EQ(outcome.ending, Ending::signalled);
  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_EQ(outcome.describe(), std::string("killed by signal 15 (") + strsignal(SIGTERM) + ")");
}

TEST(Child, AMissingProgramIsAnErrorOrExitStatus127) {
  Launch command;
  command.argv = {"/nonexistent/program"};
  try {
    Child child(command);
    // Under qemu-user the exec's failure reaches no one but the child.
    EXPECT_TRUE(child.wait().exited_with(127)) << child.outcome().describe();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/program"), std::string::npos)
        << error.what();
  }
}

// Each limit stops a child that would run on: one outcome naming the limit,
// well before the child would have ended, with what it wrote bounded.
TEST(Child, EachLimitStopsARunaway) {
  const support::TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    support::Limits limits;
    Stream out;
    Ending ending;
    std::string description;
  };
  const std::string file = dir.file("file");
  const Case cases[] = {
      {"wall clock",
       {"/bin/sleep", "60"},
       {0.5, 1 << 20, 0, 0},
       Stream::pipe(),
       Ending::wall_limit,
       "hit the wall-clock limit of 0.5 s"},
      {"output to a pipe",
       {"/usr/bin/yes"},
       {30, 1 << 20, 0, 0},
       Stream::pipe(),
       Ending::output_limit,
       "hit the output limit of 1048576 bytes"},
      {"a file",
       {"/usr/bin/yes"},
       {30, 1 << 20, 1 << 20, 0},
       Stream::file(file),
       Ending::file_limit,
       "hit the file size limit of 1048576 bytes (SIGXFSZ)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch command;
    command.argv = c.argv;
    command.out = c.out;
    command.limits = c.limits;
    const auto start = std::chrono::steady_clock::now();
    Child child(command);
    const Outcome outcome = child.wait();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outcome.ending, c.ending) << outcome.describe();
    EXPECT_EQ(outcome.describe(), c.description);
    EXPECT_LT(took, 15.0);
    EXPECT_LE(static_cast<int64_t>(child.out().size()), c.limits.output_bytes);
    EXPECT_LE(size_of(file), c.limits.file_bytes);
  }
}

TEST(Child, OpenFileLimitReachesTheChild) {
  Launch command = shell("ulimit -n");
  command.limits.open_files = 17;
  Child child(command);
  EXPECT_TRUE(child.wait().exited_with(0));
  EXPECT_EQ(child.out(), "17\n");
}

// What the child started goes with it: the destructor kills its process
// group and reaps it.
TEST(Child, DestructorKillsWhatTheChildStarted) {
  pid_t grandchild = 0;
  pid_t pid = 0;
  {
    Child child(shell("sleep 60 & echo $!; wait"));
    pid = child.pid();
    ASSERT_TRUE(child.wait_for_out("\n", 10));
    grandchild = std::stoi(child.out());
  }
  EXPECT_NE(waitpid(pid, nullptr, WNOHANG), 0) << "the child was not reaped";
  EXPECT_EQ(errno, ECHILD);
  // Killed: gone, or a zombie until its new parent reaps it.
  bool alive = false;
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string pid_field, name, state;
    alive = static_cast<bool>(stat >> pid_field >> name >> state) && state != "Z";
    if (!alive) break;
    usleep(10000);
  }
  EXPECT_FALSE(alive) << "sleep " << grandchild << " outlived its group";
}

}  // namespace
