// The live board's control FIFO and where it goes: private to its user,
// refusing what it may not take over, removing only what it made, and
// sweeping only its own user's stale FIFOs.
#include "sim/control/control_fifo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/control/fifo_place.h"
#include "tests/support/temp_dir.h"

namespace {

// No process has this PID: it is beyond the largest pid_max.
constexpr pid_t kGonePid = 999999999;

class ControlFifoTest : public testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace("control");
    dir_ = temp_->path();
  }
  void TearDown() override { temp_.reset(); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string make_fifo(const std::string& name, mode_t mode) const {
    std::string at = path(name);
    EXPECT_EQ(mkfifo(at.c_str(), 0600), 0);
    EXPECT_EQ(chmod(at.c_str(), mode), 0);  // past the umask
    return at;
  }

  std::optional<support::TempDir> temp_;
  std::string dir_;
};

struct stat status_of(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) st.st_ino = 0;
  return st;
}

bool exists(const std::string& path) { return status_of(path).st_ino != 0; }

// The commands' texts a FIFO hands on, as its reader thread gives them.
// Made before the FIFO, so that it outlives the reader.
class Commands {
 public:
  void listen(sim::ControlFifo& fifo) {
    fifo.start([this](const sim::Command&, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      texts_.push_back(text);
      arrived_.notify_all();
      return std::string();
    });
  }
  // Whether at least count have come, within 10 s.
  bool wait_for(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return texts_.size() >= count; });
  }
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> texts_;
};

// Writes lines to the FIFO at path at once, as a writer that does not wait.
void write_lines(const std::string& path, const std::string& lines) {
  const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  close(writer);
}

// The message a FIFO at path is refused with, or "accepted".
std::string refusal(const std::string& path) {
  try {
    sim::ControlFifo fifo(sim::chosen_place(path));
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "accepted";
}

TEST_F(ControlFifoTest, MadePrivateAndRemovedWithTheBoard) {
  const std::string at = path("made.fifo");
  {
    sim::ControlFifo fifo(sim::chosen_place(at));
    EXPECT_EQ(fifo.path(), at);
    const struct stat st = status_of(at);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 077, 0U);
  }
  EXPECT_FALSE(exists(at));
}

TEST_F(ControlFifoTest, RemovesOnlyTheFifoItMade) {
  const std::string at = path("made.fifo");
  const std::string moved = path("moved.fifo");
  {
    sim::ControlFifo fifo(sim::chosen_place(at));
    // Somebody puts another file at its name meanwhile.
    ASSERT_EQ(rename(at.c_str(), moved.c_str()), 0);
    make_fifo("made.fifo", 0600);
  }
  EXPECT_TRUE(exists(at));
  EXPECT_TRUE(exists(moved));
}

TEST_F(ControlFifoTest, TakesOverTheUsersOwnPrivateFifoAndLeavesIt) {
  const std::string at = make_fifo("mine.fifo", 0600);
  const ino_t inode = status_of(at).st_ino;
  Commands commands;
  {
    sim::ControlFifo fifo(sim::chosen_place(at));
    commands.listen(fifo);
    write_lines(at, "  p1 0xfe \r\n# a comment\n\nbogus\nwiring off # unplugged\n");
    ASSERT_TRUE(commands.wait_for(2));
  }
  EXPECT_EQ(commands.texts(), (std::vector<std::string>{"p1 0xfe", "wiring off"}));
  EXPECT_EQ(status_of(at).st_ino, inode);
}

// A line over 4,096 bytes is no command, also when its newline comes in
// the same read as the rest of it; the lines around it still are.
TEST_F(ControlFifoTest, ALineOverTheLimitIsNeverACommand) {
  const std::string at = path("long.fifo");
  Commands commands;
  sim::ControlFifo fifo(sim::chosen_place(at));
  commands.listen(fifo);
  write_lines(at, "p1 0x01\n" + std::string(4090, ' ') + "p1 0xfe\n" + std::string(4089, ' ') +
                      "p1 0x02\nwiring off\n");
  ASSERT_TRUE(commands.wait_for(3));
  // 4,097 bytes refused; 4,096 taken.
  EXPECT_EQ(commands.texts(), (std::vector<std::string>{"p1 0x01", "p1 0x02", "wiring off"}));
}

TEST_F(ControlFifoTest, RefusesWhatItMayNotTakeOverAndLeavesItAsItWas) {
  const std::string target = path("target");
  std::ofstream(target) << "nothing to run\n";
  const struct {
    const char* name;
    std::function<std::string()> make;
    std::string ending;
  } cases[] = {
      {"open to all", [this] { return make_fifo("all.fifo", 0666); },
       ": open to group or others (mode 0666); refused"},
      {"open to the group", [this] { return make_fifo("group.fifo", 0620); },
       ": open to group or others (mode 0620); refused"},
      {"a link to a private FIFO",
       [this] {
         std::string link = path("link.fifo");
         EXPECT_EQ(symlink(make_fifo("private.fifo", 0600).c_str(), link.c_str()), 0);
         return link;
       },
       ": a symbolic link, not a FIFO; refused"},
      {"a link to a file",
       [this, &target] {
         std::string link = path("file-link.fifo");
         EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
         return link;
       },
       ": a symbolic link, not a FIFO; refused"},
      {"a regular file", [&target] { return std::string(target); },
       ": a regular file, not a FIFO; refused"},
      {"a directory", [this] { return dir_; }, ": a directory, not a FIFO; refused"},
      {"a device", [] { return std::string("/dev/null"); },
       ": a character device, not a FIFO; refused"},
  };
  for (const auto& c : cases) {
    const std::string at = c.make();
    const struct stat before = status_of(at);
    EXPECT_EQ(refusal(at), at + c.ending) << c.name;
    const struct stat after = status_of(at);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
  }
  std::ifstream file(target);
  std::string text;
  std::getline(file, text);
  EXPECT_EQ(text, "nothing to run");
}

TEST_F(ControlFifoTest, APathWithoutAFifoNameOrDirectoryIsRefused) {
  EXPECT_EQ(refusal(dir_ + "/"), dir_ + "/: names a directory, not a FIFO: Is a directory");
  EXPECT_EQ(refusal(dir_ + "/none/x.fifo"),
            dir_ + "/none/x.fifo: cannot open its directory: No such file or directory");
}

// The board's own place: the runtime directory only when it is the user's
// alone, else a fresh private one under the temporary directory.
class PlaceTest : public ControlFifoTest {
 protected:
  void SetUp() override {
    ControlFifoTest::SetUp();
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    ASSERT_EQ(mkdir(path("tmp").c_str(), 0700), 0);
    setenv("TMPDIR", path("tmp").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    ControlFifoTest::TearDown();
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(PlaceTest, TheRuntimeDirectoryWhenItIsTheUsersAlone) {
  ASSERT_EQ(mkdir(path("run").c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", path("run").c_str(), 1);
  const sim::FifoPlace place = sim::private_place(1234);
  EXPECT_EQ(place.path, path("run") + "/lgpio-sim-1234.fifo");
  EXPECT_FALSE(place.made_dir);
  EXPECT_FALSE(place.chosen);
}

TEST_F(PlaceTest, AFreshPrivateDirectoryElseRemovedWithTheFifo) {
  ASSERT_EQ(mkdir(path("shared").c_str(), 0700), 0);
  ASSERT_EQ(chmod(path("shared").c_str(), 01777), 0);
  for (const char* runtime : {"", "shared", "none"}) {
    if (*runtime == '\0') {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", path(runtime).c_str(), 1);
    }
    std::string dir;
    {
      sim::ControlFifo fifo(sim::private_place(getpid()));
      dir = fifo.path().substr(0, fifo.path().rfind('/'));
      const std::string prefix = path("tmp") + "/lgpio-sim-" + std::to_string(getpid()) + "-";
      EXPECT_EQ(dir.substr(0, prefix.size()), prefix) << runtime;
      EXPECT_EQ(fifo.path(), dir + "/lgpio-sim-" + std::to_string(getpid()) + ".fifo");
      const struct stat st = status_of(dir);
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << runtime;
      EXPECT_EQ(st.st_mode & 07777, 0700U) << runtime;
      EXPECT_EQ(st.st_uid, geteuid()) << runtime;
    }
    EXPECT_FALSE(exists(dir)) << runtime;
  }
  // Nothing was made in the shared directory.
  EXPECT_TRUE(std::filesystem::is_empty(path("shared")));
}

TEST_F(PlaceTest, NeverTakesOverAFifoAtItsOwnPlace) {
  ASSERT_EQ(mkdir(path("run").c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", path("run").c_str(), 1);
  // A FIFO of a live process (the parent of this one) at the name.
  const std::string at = path("run") + "/lgpio-sim-" + std::to_string(getppid()) + ".fifo";
  ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
  try {
    sim::ControlFifo fifo(sim::private_place(getppid()));
    ADD_FAILURE() << "taken over: " << fifo.path();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), at + ": cannot make the FIFO: File exists");
  }
  EXPECT_TRUE(exists(at));
}

std::string stale(pid_t pid) { return "lgpio-sim-" + std::to_string(pid) + ".fifo"; }

// A place somebody else could bend is not used: a temporary directory
// that others may write without the sticky bit (they could rename the
// board's fresh directory away and put theirs there), and a runtime
// directory reached through a link (its owner could point it elsewhere):
// the board resolves it and prints the FIFO's path as it opened it.
TEST_F(PlaceTest, APlaceSomebodyElseCouldBendIsNotUsed) {
  unsetenv("XDG_RUNTIME_DIR");
  const std::string open_dir = path("open");
  ASSERT_EQ(mkdir(open_dir.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
  setenv("TMPDIR", open_dir.c_str(), 1);
  {
    sim::ControlFifo fifo(sim::private_place(getpid()));
    EXPECT_EQ(fifo.path().rfind(open_dir, 0), std::string::npos) << fifo.path();
    char resolved[PATH_MAX];
    ASSERT_NE(realpath("/tmp", resolved), nullptr);
    EXPECT_EQ(fifo.path().rfind(std::string(resolved) + "/lgpio-sim-", 0), 0U) << fifo.path();
  }
  EXPECT_TRUE(std::filesystem::is_empty(open_dir));

  setenv("TMPDIR", path("tmp").c_str(), 1);
  ASSERT_EQ(mkdir(path("run").c_str(), 0700), 0);
  ASSERT_EQ(symlink(path("run").c_str(), path("link").c_str()), 0);
  setenv("XDG_RUNTIME_DIR", path("link").c_str(), 1);
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(path("run").c_str(), resolved), nullptr);
  {
    sim::ControlFifo fifo(sim::private_place(getpid()));
    EXPECT_EQ(fifo.path(), std::string(resolved) + "/" + stale(getpid()));
  }
  // A chosen FIFO too is shown as the board opened it, and refused in a
  // directory that others may write without the sticky bit.
  {
    sim::ControlFifo fifo(sim::chosen_place(path("link") + "/chosen.fifo"));
    EXPECT_EQ(fifo.path(), std::string(resolved) + "/chosen.fifo");
  }
  ASSERT_NE(realpath(open_dir.c_str(), resolved), nullptr);
  EXPECT_EQ(refusal(open_dir + "/chosen.fifo"),
            open_dir + "/chosen.fifo: " + resolved +
                ": writable by group or others without the sticky bit (mode 0777); refused");
  EXPECT_TRUE(std::filesystem::is_empty(open_dir));
}

// The lock a live board holds on its FIFO: a second board refuses it.
TEST_F(ControlFifoTest, ASecondBoardRefusesAFifoInUse) {
  const std::string at = make_fifo("shared.fifo", 0600);
  {
    sim::ControlFifo first(sim::chosen_place(at));
    EXPECT_EQ(refusal(at), at + ": in use by another board; refused");
  }
  EXPECT_EQ(refusal(at), "accepted");
  {
    sim::ControlFifo made(sim::chosen_place(path("made.fifo")));
    EXPECT_EQ(refusal(path("made.fifo")), path("made.fifo") + ": in use by another board; refused");
  }
}

// A live board holds a lock on its FIFO and its directory for its whole
// life: the sweep leaves them, whatever the PID says (a board in another
// PID namespace has a PID that this one does not see).
TEST_F(ControlFifoTest, TheSweepLeavesWhatALiveBoardHoldsLocked) {
  const std::string fifo = make_fifo(stale(kGonePid), 0600);
  const std::string dir = path("lgpio-sim-" + std::to_string(kGonePid) + "-abcdef");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string inside = dir + "/" + stale(kGonePid);
  ASSERT_EQ(mkfifo(inside.c_str(), 0600), 0);
  const sim::Fd held_fifo(open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  const sim::Fd held_dir(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(flock(held_fifo.get(), LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(flock(held_dir.get(), LOCK_EX | LOCK_NB), 0);
  const sim::Fd here(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  sim::sweep_stale_fifos(here.get());
  sim::sweep_stale_dirs(here.get());
  EXPECT_TRUE(exists(fifo));
  EXPECT_TRUE(exists(inside));
}

TEST_F(ControlFifoTest, TheSweepTakesOnlyTheUsersStaleFifos) {
  const std::string gone = make_fifo(stale(kGonePid), 0600);
  const std::string living = make_fifo(stale(getppid()), 0600);
  const std::string file = path(stale(kGonePid - 1));
  std::ofstream(file) << "a file\n";
  const std::string link = path(stale(kGonePid - 2));
  ASSERT_EQ(symlink(make_fifo("target.fifo", 0600).c_str(), link.c_str()), 0);
  const std::string zero = make_fifo("lgpio-sim-0999.fifo", 0600);
  const std::string other = make_fifo(stale(kGonePid - 3), 0600);
  const bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
  }

  const sim::Fd dir(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  sim::sweep_stale_fifos(dir.get());
  EXPECT_FALSE(exists(gone));
  EXPECT_TRUE(exists(living));
  EXPECT_TRUE(exists(file));
  EXPECT_TRUE(exists(link));
  EXPECT_TRUE(exists(path("target.fifo")));
  EXPECT_TRUE(exists(zero));
  // Another user's: only root can make one here.
  EXPECT_EQ(exists(other), as_root);
}

TEST_F(ControlFifoTest, TheSweepTakesOnlyTheUsersStalePrivateDirectories) {
  const auto make_dir = [this](const std::string& name, mode_t mode, bool with_fifo) {
    std::string at = path(name);
    EXPECT_EQ(mkdir(at.c_str(), 0700), 0);
    const std::string inside = name.substr(0, name.size() - 7);  // less -XXXXXX
    if (with_fifo) {
      EXPECT_EQ(mkfifo((at + "/" + inside + ".fifo").c_str(), 0600), 0);
    }
    EXPECT_EQ(chmod(at.c_str(), mode), 0);
    return at;
  };
  const std::string gone = "lgpio-sim-" + std::to_string(kGonePid);
  const std::string stale_dir = make_dir(gone + "-abcdef", 0700, true);
  const std::string holding = make_dir(gone + "-ghijkl", 0700, true);
  std::ofstream(holding + "/notes") << "kept\n";
  const std::string open_dir = make_dir(gone + "-mnopqr", 0755, true);
  const std::string living =
      make_dir("lgpio-sim-" + std::to_string(getppid()) + "-stuvwx", 0700, true);

  const sim::Fd dir(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  sim::sweep_stale_dirs(dir.get());
  EXPECT_FALSE(exists(stale_dir));
  EXPECT_TRUE(exists(holding + "/notes"));
  EXPECT_FALSE(exists(holding + "/" + gone + ".fifo"));
  EXPECT_TRUE(exists(open_dir + "/" + gone + ".fifo"));
  EXPECT_TRUE(exists(living));
}

}  // namespace
