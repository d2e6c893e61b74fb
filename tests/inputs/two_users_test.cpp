// A second local user against the first one's live board: it cannot
// drive, read or delete the first one's FIFO, cannot have its own FIFOs
// taken over in a shared directory, and the first one's sweep of stale
// FIFOs leaves the second one's alone. The first user is this process's
// (root, as CI runs); the second is nobody, by setpriv.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr double kTimeout = 30.0;
// No process has these PIDs: they are beyond the largest pid_max.
const std::string kGone = "999999999";
const std::string kGoneToo = "999999998";

struct stat status_of(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) st.st_ino = 0;
  return st;
}

bool exists(const std::string& path) { return status_of(path).st_ino != 0; }

// A shell command as nobody, with the arguments as $0, $1, ...: its
// exit status and what it said.
support::Outcome as_nobody(const std::string& script, const std::vector<std::string>& args,
                           std::string* err = nullptr) {
  support::Launch command;
  command.argv = {"/usr/bin/setpriv",
                  "--reuid=" + std::to_string(kNobody),
                  "--regid=" + std::to_string(kNobody),
                  "--clear-groups",
                  "--",
                  "/bin/sh",
                  "-c",
                  script};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.env = support::environment_with({});
  command.limits.wall_s = 10;
  support::Child child(command);
  const support::Outcome outcome = child.wait();
  if (err != nullptr) *err = child.err();
  return outcome;
}

// The board in real time, as this process's user.
support::Launch board(const support::Settings& settings) {
  return support::board_launch(settings, kTimeout);
}

// The FIFO's path that the board's banner line ends with, or empty.
std::string banner_fifo(support::Child& program) {
  const std::string banner = "; control: write commands to ";
  if (!program.wait_for_err(banner, kTimeout) || !program.wait_for_err("\n", kTimeout)) return {};
  const std::string& err = program.err();
  const size_t from = err.find(banner) + banner.size();
  return err.substr(from, err.find('\n', from) - from);
}

// Ends the board through its FIFO, as its user does.
void end_through(const std::string& fifo) {
  support::Launch end;
  end.argv = {"/bin/sh", "-c", "printf 'end\\n' > \"$0\"", fifo};
  end.env = support::environment_with({});
  end.limits.wall_s = 10;
  support::Child writer(end);
  EXPECT_TRUE(writer.wait().exited_with(0));
}

class TwoUsers : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a second user needs root to be had (setpriv)";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/setpriv";
    // The second user passes through the test's directory to a shared one,
    // mode 1777 like /tmp.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
    ASSERT_EQ(mkdir(shared_.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
  }

  support::TempDir dir_{"two-users"};
  const std::string shared_ = dir_.file("shared");
};

TEST_F(TwoUsers, TheSecondCannotTakeOverDriveReadOrDeleteTheFirstsFifo) {
  // The second user makes world-writable FIFOs under every name the first
  // one's next runs could choose in the shared directory.
  const std::string first = std::to_string(getpid());
  std::string said;
  ASSERT_TRUE(as_nobody("umask 0; n=$1; while [ $n -le $2 ]; do mkfifo -m 666 "
                        "\"$0/lgpio-sim-$n.fifo\" || exit 1; n=$((n + 1)); done",
                        {shared_, first, std::to_string(getpid() + 200)}, &said)
                  .exited_with(0))
      << said;
  // A stale private directory of each user, as a killed run leaves it.
  const std::string theirs = shared_ + "/lgpio-sim-" + kGone + "-bbbbbb";
  ASSERT_TRUE(as_nobody("mkdir -m 700 \"$0\" && mkfifo -m 600 \"$0/lgpio-sim-$1.fifo\"",
                        {theirs, kGone}, &said)
                  .exited_with(0))
      << said;
  const std::string mine = shared_ + "/lgpio-sim-" + kGoneToo + "-aaaaaa";
  ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((mine + "/lgpio-sim-" + kGoneToo + ".fifo").c_str(), 0600), 0);

  support::Child program(board({{"XDG_RUNTIME_DIR", shared_}, {"TMPDIR", shared_}}));
  const std::string banner = "; control: write commands to ";
  ASSERT_TRUE(program.wait_for_err(banner, kTimeout)) << program.err();
  ASSERT_TRUE(program.wait_for_err("\n", kTimeout)) << program.err();
  const std::string& err = program.err();
  const size_t from = err.find(banner) + banner.size();
  const std::string fifo = err.substr(from, err.find('\n', from) - from);
  // Not in the shared directory itself: in a fresh one of its own there.
  const std::string own = shared_ + "/lgpio-sim-" + std::to_string(program.pid()) + "-";
  ASSERT_EQ(fifo.substr(0, own.size()), own) << fifo;
  const std::string own_dir = fifo.substr(0, fifo.rfind('/'));
  EXPECT_EQ(status_of(own_dir).st_mode & 07777, 0700U);

  // The second user can neither write nor read it, nor remove it.
  EXPECT_FALSE(as_nobody("printf 'wiring off\\np1 0x5a\\nend\\n' > \"$0\"", {fifo}).exited_with(0));
  EXPECT_FALSE(as_nobody("dd if=\"$0\" iflag=nonblock count=0 status=none", {fifo}).exited_with(0));
  EXPECT_FALSE(as_nobody("rm -f \"$0\"", {fifo}).exited_with(0));
  EXPECT_TRUE(exists(fifo));

  // The sweep took the first user's stale directory, not the second's.
  EXPECT_FALSE(exists(mine));
  EXPECT_TRUE(exists(theirs + "/lgpio-sim-" + kGone + ".fifo"));
  for (pid_t n = getpid(); n <= getpid() + 200; ++n) {
    const struct stat st = status_of(shared_ + "/lgpio-sim-" + std::to_string(n) + ".fifo");
    ASSERT_TRUE(S_ISFIFO(st.st_mode)) << n;
    ASSERT_EQ(st.st_uid, kNobody) << n;
    ASSERT_EQ(st.st_mode & 0777, 0666U) << n;
  }

  // The first user's own commands still work; the second's never came.
  ASSERT_EQ(access(fifo.c_str(), W_OK), 0);
  {
    support::Launch end;
    end.argv = {"/bin/sh", "-c", "printf 'end\\n' > \"$0\"", fifo};
    end.env = support::environment_with({});
    end.limits.wall_s = 10;
    support::Child writer(end);
    EXPECT_TRUE(writer.wait().exited_with(0));
  }
  const support::Outcome outcome = program.wait();
  EXPECT_TRUE(outcome.exited_with(0)) << outcome.describe();
  EXPECT_EQ(program.out().find("port 1:5a"), std::string::npos) << program.out();
  EXPECT_EQ(program.err().find("control p1 0x5a"), std::string::npos);
  EXPECT_FALSE(exists(own_dir));
}

TEST_F(TwoUsers, TheFirstRefusesWhatTheSecondLeftAtItsChosenPath) {
  const std::string private_fifo = dir_.file("mine.fifo");
  ASSERT_EQ(mkfifo(private_fifo.c_str(), 0600), 0);
  std::string said;
  ASSERT_TRUE(as_nobody("umask 0; mkfifo -m 600 \"$0/theirs.fifo\" && mkfifo -m 666 "
                        "\"$0/open.fifo\" && ln -s \"$1\" \"$0/link.fifo\"",
                        {shared_, private_fifo}, &said)
                  .exited_with(0))
      << said;
  const std::string refused = "; refused\n";
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"theirs.fifo", ": owned by uid 65534, not by uid 0 that runs the board" + refused},
      {"open.fifo", ": owned by uid 65534, not by uid 0 that runs the board" + refused},
      {"link.fifo", ": a symbolic link, not a FIFO" + refused},
  };
  for (const auto& c : cases) {
    const std::string path = shared_ + "/" + c.name;
    const struct stat before = status_of(path);
    support::Child program(board({{"LGPIO_SIM_CONTROL", path}}));
    const support::Outcome outcome = program.wait();
    EXPECT_TRUE(outcome.exited_with(2)) << c.name << ": " << outcome.describe();
    EXPECT_EQ(program.err(), "lgpio-sim: control: " + path + c.line) << c.name;
    EXPECT_EQ(program.out(), "") << c.name;
    const struct stat after = status_of(path);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_uid, kNobody) << c.name;
  }
}

// A temporary directory that the second user may write, without the
// sticky bit: there it could rename the board's fresh directory away and
// put one of its own with a link at the FIFO's name, and the first user's
// `echo end > FIFO` would write where it says. The board makes its
// directory under /tmp instead, where the second user can rename nothing.
TEST_F(TwoUsers, TheSecondCannotMoveTheFirstsFifoDirectory) {
  const std::string open_dir = dir_.file("open");
  ASSERT_EQ(mkdir(open_dir.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
  support::Child program(board({{"TMPDIR", open_dir}}));
  const std::string fifo = banner_fifo(program);
  ASSERT_FALSE(fifo.empty()) << program.err();
  EXPECT_EQ(fifo.rfind(open_dir, 0), std::string::npos) << fifo;
  const std::string own_dir = fifo.substr(0, fifo.rfind('/'));
  EXPECT_FALSE(as_nobody("mv \"$0\" \"$0.moved\"", {own_dir}).exited_with(0));
  EXPECT_TRUE(exists(fifo));
  end_through(fifo);
  EXPECT_TRUE(program.wait().exited_with(0)) << program.err();
  EXPECT_FALSE(exists(own_dir));
}

// XDG_RUNTIME_DIR reached through the second user's link: the board
// prints the FIFO's resolved path, so that the link pointed elsewhere
// later leads nobody's command astray.
TEST_F(TwoUsers, TheBannerShowsTheFifoAsOpenedNotThroughTheSecondsLink) {
  const std::string runtime = dir_.file("runtime");
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string link = shared_ + "/runtime-link";
  ASSERT_TRUE(as_nobody("ln -s \"$1\" \"$0\"", {link, runtime}).exited_with(0));
  support::Child program(board({{"XDG_RUNTIME_DIR", link}}));
  const std::string fifo = banner_fifo(program);
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(runtime.c_str(), resolved), nullptr);
  EXPECT_EQ(fifo, std::string(resolved) + "/lgpio-sim-" + std::to_string(program.pid()) + ".fifo")
      << program.err();
  // The second user points its link at a directory of its own.
  const std::string theirs = shared_ + "/theirs";
  ASSERT_TRUE(as_nobody("mkdir \"$1\" && ln -sfn \"$1\" \"$0\"", {link, theirs}).exited_with(0));
  end_through(fifo);
  EXPECT_TRUE(program.wait().exited_with(0)) << program.err();
  EXPECT_FALSE(exists(fifo));
}

// A chosen FIFO in a directory that the second user may write without the
// sticky bit: it could swap its own FIFO in between the board's making and
// opening of it, and have the board remove it. Refused.
TEST_F(TwoUsers, TheFirstRefusesAChosenFifoWhereTheSecondCanRename) {
  const std::string open_dir = dir_.file("open");
  ASSERT_EQ(mkdir(open_dir.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
  const std::string path = open_dir + "/control.fifo";
  support::Child program(board({{"LGPIO_SIM_CONTROL", path}}));
  const support::Outcome outcome = program.wait();
  EXPECT_TRUE(outcome.exited_with(2)) << outcome.describe();
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(open_dir.c_str(), resolved), nullptr);
  EXPECT_EQ(program.err(), "lgpio-sim: control: " + path + ": " + resolved +
                               ": writable by group or others without the sticky bit (mode "
                               "0777); refused\n");
  EXPECT_FALSE(exists(path));
}

TEST_F(TwoUsers, TheSweepLeavesAnotherUsersStaleFifos) {
  // The first user's own runtime directory; root can put the second
  // user's FIFO there as a shared one would have it.
  const std::string runtime = dir_.file("runtime");
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string theirs = runtime + "/lgpio-sim-" + kGone + ".fifo";
  const std::string mine = runtime + "/lgpio-sim-" + kGoneToo + ".fifo";
  ASSERT_EQ(mkfifo(theirs.c_str(), 0600), 0);
  ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(mkfifo(mine.c_str(), 0600), 0);

  support::Child program(board({{"XDG_RUNTIME_DIR", runtime}}));
  ASSERT_TRUE(program.wait_for_err("; control: write commands to " + runtime + "/lgpio-sim-" +
                                       std::to_string(program.pid()) + ".fifo\n",
                                   kTimeout))
      << program.err();
  EXPECT_TRUE(exists(theirs));
  EXPECT_FALSE(exists(mine));
}

// A FIFO as plain mkfifo makes it (mode 0644 under umask 022), which the
// second user opens to read: the first's board refuses it, and the second
// reads nothing of its trace.
TEST_F(TwoUsers, TheSecondCannotReadTheFirstsTraceThroughAFifo) {
  const std::string fifo = dir_.file("trace.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(chmod(fifo.c_str(), 0644), 0);
  support::Launch read_it;
  read_it.argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                  "--regid=" + std::to_string(kNobody), "--clear-groups", "--", "/bin/sh", "-c",
                  "exec cat \"$0\"", fifo};
  read_it.env = support::environment_with({});
  read_it.limits.wall_s = 20;
  // The first user's own end keeps the FIFO open for both, whenever each opens.
  const int held = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  support::Child reader(read_it);
  // The second has it open (its cat, by its PID) before the board starts.
  const auto reading = [&] {
    const std::string fd_dir = "/proc/" + std::to_string(reader.pid()) + "/fd/";
    char target[PATH_MAX];
    for (int fd = 0; fd < 8; ++fd) {
      const ssize_t n = readlink((fd_dir + std::to_string(fd)).c_str(), target, sizeof target);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == fifo) return true;
    }
    return false;
  };
  for (int tries = 0; !reading() && tries < 1000; ++tries) usleep(10000);
  ASSERT_TRUE(reading()) << "the second user's reader opened the FIFO";
  support::Child program(board({{"LGPIO_SIM_SCENARIO", dir_.write("s", "clock virtual\nat 1 end\n")},
                                {"LGPIO_SIM_TRACE", fifo},
                                {"TMPDIR", dir_.path()}}));
  const support::Outcome outcome = program.wait();
  close(held);
  reader.wait();
  EXPECT_TRUE(outcome.exited_with(2)) << outcome.describe() << program.err();
  EXPECT_EQ(program.err(), "lgpio-sim: trace file " + fifo +
                               ": a FIFO open to group or others (mode 0644); refused\n");
  EXPECT_EQ(reader.out(), "") << "the second user read the first's trace";
}

}  // namespace
