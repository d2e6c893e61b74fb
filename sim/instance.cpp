#include "instance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "control_dir.h"
#include "fd.h"
#include "file_kind.h"
#include "lgpio_sim.h"

namespace sim {

namespace {

constexpr const char* kScenarioVariable = "LGPIO_SIM_SCENARIO";
constexpr const char* kTraceVariable = "LGPIO_SIM_TRACE";
constexpr const char* kVcdVariable = "LGPIO_SIM_VCD";
constexpr const char* kControlVariable = "LGPIO_SIM_CONTROL";
constexpr const char* kFileLimitVariable = "LGPIO_SIM_FILE_LIMIT";
// Room enough for any file system; far beyond any run's need.
constexpr long long kLargestFileLimit = 1LL << 50;
constexpr const char* kEventsVariable = "LGPIO_SIM_EVENTS_FD";
// A scenario is text typed by somebody: 16 MiB is far more than any needs.
constexpr long long kLargestScenario = 16LL * 1024 * 1024;

std::mutex instance_mutex;
// Until a reset replaces it. Never destroyed itself: the program's threads
// may call lgpio while the process exits.
std::shared_ptr<Board>& instance = *new std::shared_ptr<Board>;

// A board that a reset replaced is destroyed by the reset, not by the last
// call to let go of it: that may be its own alert thread's samples
// function, which the destructor joins.
std::mutex released_mutex;
std::condition_variable released_changed;
const Board* released = nullptr;

std::shared_ptr<Board> held(Board* board) {
  return std::shared_ptr<Board>(board, [](Board* let_go) {
    std::lock_guard<std::mutex> lock(released_mutex);
    released = let_go;
    released_changed.notify_all();
  });
}

[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(2);
}

// Standard input, output and error open, on /dev/null where one is not:
// else the board's next file would take its number, and the program's
// own lines would land in it.
void open_standard_fds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);  // the lowest free number: fd
    if (null != fd) std::_Exit(2);               // nothing to say it on
  }
}

// The scenario file's text. Only a regular file of at most
// kLargestScenario bytes is read, and only what was checked is opened: the
// path is first opened without access (O_PATH, which opens no FIFO or
// device) and looked at, then what that descriptor holds is opened to be
// read, so that a FIFO or a device swapped in meanwhile is never opened.
std::string scenario_text(const char* path) {
  const std::string shown = escaped(path);
  Fd where(open(path, O_PATH | O_CLOEXEC));
  struct stat st {};
  if (!where.valid() || fstat(where.get(), &st) != 0) {
    refuse(shown + ": cannot read: " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) refuse(shown + ": " + file_kind(st.st_mode) + ", not a regular file");
  const auto too_large = [&shown](long long size) {
    refuse(shown + ": " + std::to_string(size) + " bytes, more than the " +
           std::to_string(kLargestScenario) + " a scenario may have");
  };
  if (st.st_size > kLargestScenario) too_large(st.st_size);
  const std::string held = "/proc/self/fd/" + std::to_string(where.get());
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Fd file(open(held.c_str(), kFlags));
  // Without /proc, or without a descriptor to spare beside the one held:
  // the path again, checked below to be the same file.
  if (!file.valid() && (errno == ENOENT || errno == EMFILE)) {
    where.reset();
    file = Fd(open(path, kFlags));
  }
  if (!file.valid()) refuse(shown + ": cannot read: " + std::strerror(errno));
  struct stat opened {};
  if (fstat(file.get(), &opened) != 0) refuse(shown + ": cannot read: " + std::strerror(errno));
  if (!S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
    refuse(shown + ": replaced while it was opened");
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) refuse(shown + ": cannot read: " + std::strerror(errno));
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    // It grew while it was read.
    if (text.size() > static_cast<size_t>(kLargestScenario))
      too_large(static_cast<long long>(text.size()));
  }
}

Scenario scenario_from_environment() {
  const char* path = std::getenv(kScenarioVariable);
  if (path == nullptr || *path == '\0') return Scenario{};
  const std::string text = scenario_text(path);
  try {
    return parse_scenario(text, path);
  } catch (const std::invalid_argument& error) {
    refuse(error.what());
  }
}

std::string hex_address(int address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", address);
  return text;
}

std::string held_text(const std::vector<int>& lines) {
  std::string text;
  for (const int gpio : lines) text += "GPIO " + std::to_string(gpio) + " held elsewhere, ";
  return text;
}

std::string banner(const Scenario& s) {
  std::string chips;
  for (int chip : s.chips.numbers()) chips += " gpiochip" + std::to_string(chip);
  if (chips.empty()) chips = " no GPIO chip";
  return "lgpio-sim: simulated board, not the hardware:" + chips + ", " +
         (s.i2c_bus ? "I2C bus 1 with a CAT9555 at " + hex_address(s.expander_address) +
                          " (INT on GPIO 4)"
                    : std::string("no I2C bus")) +
         ", port 0 wired to port 1, " + held_text(s.held_lines) +
         (s.virtual_time ? "virtual" : "real") + " time";
}

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The live board's FIFO: at LGPIO_SIM_CONTROL's path (`off`: none), else
// in a directory only the user can enter. A FIFO the user chose and the
// board cannot use is refused, as a bad scenario is; without a choice the
// board runs on without one, and note says why.
std::unique_ptr<ControlFifo> control_from_environment(std::string& note) {
  const char* chosen = variable(kControlVariable);
  if (chosen != nullptr && std::strcmp(chosen, "off") == 0) return nullptr;
  if (chosen != nullptr) {
    try {
      return std::make_unique<ControlFifo>(chosen_place(chosen));
    } catch (const std::runtime_error& error) {
      refuse(std::string("lgpio-sim: control: ") + error.what());
    }
  }
  try {
    return std::make_unique<ControlFifo>(private_place(getpid()));
  } catch (const std::runtime_error& error) {
    note += std::string("; control: ") + error.what() + "; the board runs without it";
    return nullptr;
  }
}

// The most bytes the trace and the waveform file may each have:
// LGPIO_SIM_FILE_LIMIT, a whole number of bytes, else 64 MiB.
int64_t file_limit_from_environment() {
  const char* text = variable(kFileLimitVariable);
  if (text == nullptr) return kDefaultFileLimit;
  long long limit = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, limit);
  if (error != std::errc() || stop != end || limit < 1 || limit > kLargestFileLimit) {
    refuse(std::string("lgpio-sim: ") + kFileLimitVariable + ": " + shown(text) +
           " is no number of bytes (1.." + std::to_string(kLargestFileLimit) + ")");
  }
  return limit;
}

Board* board_from_environment() {
  open_standard_fds();
  Scenario scenario = scenario_from_environment();
  const int64_t file_limit = file_limit_from_environment();
  std::string line = banner(scenario);
  // In virtual time the board runs far faster than anybody types.
  std::unique_ptr<ControlFifo> control;
  if (!scenario.virtual_time) control = control_from_environment(line);
  Trace trace;
  Vcd vcd;
  EventStream events;
  if (const char* fd = variable(kEventsVariable)) {
    try {
      events = EventStream::from_fd_text(fd);
    } catch (const std::runtime_error& error) {
      control.reset();
      refuse(std::string("lgpio-sim: ") + kEventsVariable + ": " + escaped(error.what()));
    }
  }
  try {
    if (const char* path = variable(kTraceVariable)) {
      trace = Trace::to_file(path, !scenario.virtual_time, file_limit);
    }
    if (const char* path = variable(kVcdVariable)) {
      vcd = Vcd::to_file(path, !scenario.virtual_time, file_limit);
    }
  } catch (const std::runtime_error& error) {
    control.reset();
    refuse(std::string("lgpio-sim: ") + error.what());
  }
  if (control) line += "; control: write commands to " + escaped(control->path());
  auto* board = new Board(std::move(scenario), std::move(trace), std::move(vcd), std::move(events));
  if (control) board->listen(std::move(control));
  std::fprintf(stderr, "%s\n", line.c_str());
  return board;
}

}  // namespace

std::shared_ptr<Board> board() {
  std::lock_guard<std::mutex> lock(instance_mutex);
  if (instance == nullptr) instance = held(board_from_environment());
  return instance;
}

}  // namespace sim

namespace lgpio_sim {

void reset(const std::string& scenario_text, bool traced, bool waveforms) {
  sim::Scenario scenario = sim::parse_scenario(scenario_text, "scenario");
  static std::mutex resetting;  // one board waits to be destroyed at a time
  std::lock_guard<std::mutex> one_reset(resetting);
  std::shared_ptr<sim::Board> fresh =
      sim::held(new sim::Board(std::move(scenario), traced ? sim::Trace::in_memory() : sim::Trace(),
                               waveforms ? sim::Vcd::in_memory() : sim::Vcd()));
  std::shared_ptr<sim::Board> old;
  {
    std::lock_guard<std::mutex> lock(sim::instance_mutex);
    old = std::exchange(sim::instance, std::move(fresh));
  }
  if (old == nullptr) return;
  // Calls still running on the old board finish on it; new ones reach the
  // new board. Without any lock held, its threads may call lgpio while
  // they stop.
  sim::Board* const board = old.get();
  old.reset();
  std::unique_lock<std::mutex> lock(sim::released_mutex);
  sim::released_changed.wait(lock, [board] { return sim::released == board; });
  sim::released = nullptr;
  lock.unlock();
  delete board;
}

std::string trace() { return sim::board()->trace().text(); }

std::string waveforms() { return sim::board()->waveforms(); }

const char* last_spi_buffer() { return sim::board()->last_spi_buffer(); }

}  // namespace lgpio_sim
